/*
 * Replaces a status label's text, then resizes the label to fit.
 */
#include "ui/Captions.h"

namespace ui {

void SetCaption(QLabel& label, const QString& text)
{
    label.setText(text);
    label.adjustSize();
}

}  // namespace ui
