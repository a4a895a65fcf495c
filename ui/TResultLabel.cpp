/*
 * Draws a label's text cut with an ellipsis to the width it has, and shows the whole text as a
 * tooltip only while it does not fit; both measure with the same font and contents rectangle.
 */
#include "ui/TResultLabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace ui {

bool TResultLabel::Elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

void TResultLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool TResultLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (Elided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Both cases end here, so QLabel's own tooltip handling is skipped.
        return true;
    }
    return QLabel::event(event);
}

}  // namespace ui
