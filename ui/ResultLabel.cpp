/*
 * Draws a label's text at the widest stretch that fits the contents rectangle and elides it when
 * none does. Painting and the tooltip both work from FittingFont, computed afresh at each call, so
 * they agree on whether the text is cut.
 */
#include "ui/ResultLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace ui {

namespace {
constexpr int kStretchStep = 5;
}  // namespace

QFont TResultLabel::FittingFont() const
{
    QFont fitting = font();
    const int width = contentsRect().width();
    for (int stretch = 100; stretch >= kNarrowest; stretch -= kStretchStep) {
        fitting.setStretch(stretch);
        if (QFontMetrics(fitting).horizontalAdvance(text()) <= width)
            return fitting;
    }
    // Reached when no stretch fits: 100, 95 and so on down to 70 were tried, and the font still
    // carries the last.
    return fitting;
}

bool TResultLabel::Elided() const
{
    return QFontMetrics(FittingFont()).horizontalAdvance(text()) > contentsRect().width();
}

void TResultLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setFont(FittingFont());
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool TResultLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (Elided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

}  // namespace ui
