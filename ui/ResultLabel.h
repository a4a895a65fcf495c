#pragma once

#include <QFont>
#include <QLabel>

namespace ui {

// A label that never grows past its maximum width: a text too long for it is drawn
// narrower (down to kNarrowest of its width), and if that is not enough cut with an
// ellipsis, the whole text then showing as its tooltip. text() is always the whole text.
class TResultLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The narrowest stretch of the font, in percent.
    static constexpr int kNarrowest = 70;

    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The font the text is drawn in: the label's, narrowed until the text fits.
    QFont FittingFont() const;
};

}  // namespace ui
