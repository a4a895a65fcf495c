#pragma once

#include <QLabel>

namespace ui {

// A label that never grows past its maximum width: a text too long for it is cut with an
// ellipsis, and the whole text shows as its tooltip. text() is always the whole text.
class TResultLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace ui
