// The chart's picture: the layout of the plot and its axes, the lines drawn column by
// column, the marks, the sensor's limits, the legend, the readout, and the chart as an
// image.

#include "ui/Chart.h"

#include "platform/NumberText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ui {

using operations::TSampleRecord;
using protocol::kOutOfRange;

namespace {

constexpr int kTickLength = 4;
constexpr int kGap = 4;
constexpr int kMaxTicks = 200;  // bound for absurd limits; normal axes have about ten
// A mark reaches from 3 pixels left of its column to 4 right of the column's left edge, so it is 7
// wide with its tip in the column's middle.
constexpr int kMarkHalfWidth = 3;
constexpr int kMarkHeight = 6;
const QColor kGridColor(0xd8, 0xd8, 0xd8);
const QColor kLimitColor(0x50, 0x50, 0xa0);

// Calls `visit` with every multiple of `step` from low to high.
template <typename Visit>
void ForEachTick(double low, double high, double step, Visit visit)
{
    // The first multiple not below `low`: 7 with a step of 5 starts at 10. The small allowance
    // keeps a quotient such as 3.0000000000000004 from being rounded up to 4, which would lose the
    // tick on the limit.
    const double first = std::ceil(low / step - 1e-9) * step;
    for (int i = 0; i < kMaxTicks; ++i) {
        // Multiplied afresh rather than added up, so that rounding errors do not grow from tick to
        // tick; the allowance below keeps a tick lying on `high`.
        double value = first + i * step;
        if (value > high + step * 1e-9)
            break;
        if (std::abs(value) < step * 1e-9)
            value = 0;  // no "-0" from rounding
        visit(value);
    }
}

// `low` falls on the first pixel column and `high` on the last, hence the width less 1: with left
// 50, width 101 and limits 0 to 10, a value of 5 lands on 100. The limits must differ, which
// Opened sees to in ComputeLayout.
double MapX(const QRect& plot, double low, double high, double x)
{
    return plot.left() + (x - low) / (high - low) * (plot.width() - 1);
}

// Counted up from the bottom, as screen y grows downwards.
double MapY(const QRect& plot, double low, double high, double y)
{
    return plot.bottom() - (y - low) / (high - low) * (plot.height() - 1);
}

}  // namespace

QRect TChart::PlotArea() const { return ComputeLayout().plot; }

void TChart::SetSensorLimits(double nearLimit, double rangeEnd)
{
    const TChartSpan limits{nearLimit, rangeEnd};
    // Limits not set yet compare as different, so the first call always passes; repeating the same
    // ones costs no repaint.
    if (sensorLimits_ == limits)
        return;
    sensorLimits_ = limits;
    ScheduleRepaint();
}

QString TChart::SecondsText(double seconds)
{
    return QCoreApplication::translate("ui::TChart", "%1 с")
        .arg(platform::FloatToStrFixed(seconds, 10, 3, platform::DecimalSeparator()));
}

void TChart::ClearSensorLimits()
{
    if (!sensorLimits_)
        return;
    sensorLimits_.reset();
    ScheduleRepaint();
}

// An empty function brings back the built-in text of DrawReadout. No repaint is asked for, so a
// new function shows from the next paint on.
void TChart::SetReadoutText(std::function<QString(const TSampleRecord&)> text) { readoutText_ = std::move(text); }

void TChart::SetLineReadoutText(std::function<QString(const TLineSeries&, const TChartPoint&)> text)
{
    lineReadoutText_ = std::move(text);
}

// The reverse of MapX and MapY. A position outside the plot counts as its nearest edge: with left
// 50, width 101 and limits 0 to 10, x of 75 gives 2.5 and x of 20 gives 0.
QPointF TChart::DataAt(const Layout& layout, QPointF position) const
{
    const QRect& plot = layout.plot;
    const double x = std::clamp(position.x(), double(plot.left()), double(plot.right()));
    const double y = std::clamp(position.y(), double(plot.top()), double(plot.bottom()));
    return {layout.x.low + (x - plot.left()) / std::max(1, plot.width() - 1) * (layout.x.high - layout.x.low),
            layout.y.low + (plot.bottom() - y) / std::max(1, plot.height() - 1) * (layout.y.high - layout.y.low)};
}

// The order follows what depends on what: the height gives the value step, its labels give the
// left margin, that gives the width, and the width gives the time step. Nothing is stored, so a
// layout holds only until the view, the data or the size changes.
TChart::Layout TChart::ComputeLayout() const
{
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();

    Layout layout{};
    // Opened gives a single value or an empty extent a width, as the mapping divides by high less
    // low.
    layout.x = Opened(ShownTime());
    layout.y = Opened(ShownValues());

    // Half a line of room, because the topmost label is centred on its tick and may stick out
    // above the plot.
    const int top = lineHeight / 2 + kGap;
    // From the plot down: tick, gap, labels, gap, title, gap. A line height of 15 makes 46 pixels.
    const int bottom = kTickLength + kGap + lineHeight + kGap + lineHeight + kGap;
    const int plotHeight = std::max(0, height() - top - bottom);
    // One label for every two line heights: 300 pixels with lines of 15 allow at most 10.
    layout.yStep = ChartLabelStep(layout.y.high - layout.y.low, plotHeight / (2 * lineHeight), leftAxis_.Increment());
    int labelWidth = 0;
    // Goes through the same ticks as DrawLeftAxis, so the margin fits the widest label it will
    // draw.
    ForEachTick(layout.y.low, layout.y.high, layout.yStep,
                [&](double value) { labelWidth = std::max(labelWidth, TextWidth(LabelText(value, layout.yStep))); });

    const int left = kGap + lineHeight + kGap + labelWidth + kGap + kTickLength;
    // The room of the widest label, from its digits' count: the limits change paint after
    // paint, their lengths seldom.
    const auto room = [&](double value) {
        // Measured as whole numbers, since the real step depends on this width and is not known
        // yet. With each digit made an 8, 1234 and 5678 take the same room, so the plot does not
        // shift as the limits run on, and the kept texts are found again.
        QString text = LabelText(value, 1);
        for (QChar& c : text)
            if (c.isDigit())
                c = QChar('8');
        return TextWidth(text);
    };
    const int widestX = std::max(room(layout.x.low), room(layout.x.high));
    // A label centred on the last pixel column hangs over the plot's right edge by half its width.
    const int right = widestX / 2 + 2 * kGap;
    const int plotWidth = std::max(0, width() - left - right);
    // Three zeros' width keeps neighbouring labels apart.
    const int xLabelRoom = widestX + TextWidth(QStringLiteral("000"));
    layout.xStep = ChartLabelStep(layout.x.high - layout.x.low, plotWidth / xLabelRoom, bottomAxis_.Increment());

    layout.plot = QRect(left, top, plotWidth, plotHeight);
    return layout;
}

// Texts are laid out once and kept: shaping a text costs more than drawing it, and the
// axes show the same few texts paint after paint.
const QStaticText& TChart::Text(const QString& text) const
{
    // The key is the text alone, without the font, which is why changeEvent has to empty the cache
    // when the font changes.
    auto found = texts_.constFind(text);
    if (found == texts_.constEnd()) {
        // Labels of a running time axis keep changing, so the cache is emptied when full instead
        // of growing without end.
        if (texts_.size() >= kKeptTexts)
            texts_.clear();
        QStaticText laidOut(text);
        // Line names come from outside the chart; markup in them is shown as it is written.
        laidOut.setTextFormat(Qt::PlainText);
        // Prepared with the widget's font, so that size() measures what the painter will draw.
        laidOut.prepare(QTransform(), font());
        found = texts_.insert(text, laidOut);
    }
    // The reference points into the cache and holds only until another text is added. A draw call
    // may also ask for the width of the same text, as that one is already kept.
    return *found;
}

// Rounded up, so that the room set aside is never a fraction of a pixel short.
int TChart::TextWidth(const QString& text) const { return qCeil(Text(text).size().width()); }

void TChart::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        texts_.clear();
    QWidget::changeEvent(event);
}

QString TChart::LabelText(double value, double step) const
{
    // As many decimals as the step needs: 0.5 gives 1, 0.05 gives 2, and 1 or more gives none. The
    // allowance keeps a logarithm just above a whole number from adding a decimal.
    const int decimals = step >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 15);
    return locale_.toString(value, 'f', decimals);
}

void TChart::paintEvent(QPaintEvent*)
{
    sincePaint_.start();
    QPainter painter(this);
    const Layout layout = ComputeLayout();
    // At one pixel the width less 1 is 0, and the mapping would put every value in the same place.
    if (layout.plot.width() < 2 || layout.plot.height() < 2) {
        painter.fillRect(rect(), palette().window());
        return;  // too small to draw anything useful
    }

    // The back wall white, the rest around it in the window's colour: each pixel once.
    const QRect& plot = layout.plot;
    const QBrush& window = palette().window();
    painter.fillRect(QRect(0, 0, width(), plot.top()), window);
    // bottom() and right() are the last pixels inside the plot, so the strips beyond begin one
    // further.
    painter.fillRect(QRect(0, plot.bottom() + 1, width(), height() - plot.bottom() - 1), window);
    painter.fillRect(QRect(0, plot.top(), plot.left(), plot.height()), window);
    painter.fillRect(QRect(plot.right() + 1, plot.top(), width() - plot.right() - 1, plot.height()), window);
    painter.fillRect(plot, Qt::white);
    // Later steps cover earlier ones: the grid lies under the limits, the limits under the lines,
    // and the legend, the band and the readout on top.
    DrawLeftAxis(painter, layout);
    DrawBottomAxis(painter, layout);
    DrawSensorLimits(painter, layout);
    DrawSeries(painter, layout);
    DrawLegend(painter, layout);
    painter.setPen(Qt::black);
    // An outline drawn by drawRect falls one pixel past the rectangle's right and bottom, so only
    // the left and top edges are moved.
    painter.drawRect(layout.plot.adjusted(-1, -1, 0, 0));  // frame just outside the wall
    if (drag_ == Drag::Band && !renderingImage_) {
        painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
        painter.drawRect(QRect(dragStart_, dragAt_).normalized() & layout.plot);
    }
    if (hover_ && drag_ == Drag::None && !renderingImage_ && layout.plot.contains(*hover_))
        DrawReadout(painter, layout);
}

void TChart::DrawSeries(QPainter& painter, const Layout& layout)
{
    // Far-off values are pulled in before drawing so that coordinates stay small; the clip
    // keeps what lies beyond the axis off the chart.
    const QRect& plot = layout.plot;
    // Far enough out to be well beyond the plot: 600 by 400 pixels give 16000.
    const double band = 16.0 * (plot.width() + plot.height());
    const auto pixelY = [&](double y) {
        return std::clamp(MapY(plot, layout.y.low, layout.y.high, y), plot.top() - band, plot.bottom() + band);
    };
    std::optional<TColumnEdges> edges;  // made for the first line with more points than columns
    ForEachLine([&](const TLineSeries& line, int count, auto at, auto lowerBound) {
        painter.save();
        painter.setClipRect(plot);
        painter.setPen(QPen(line.SeriesColor(), 0));
        marks_.clear();
        // Ends a line on both ways out, pairing the save() above. The marks come after it, so they
        // lie over their own line.
        const auto done = [&] {
            painter.restore();
            DrawMarks(painter, layout, line.SeriesColor());
        };

        // What is in view, and one point on either side for the lines that leave it.
        const int first = std::max(0, lowerBound(layout.x.low) - 1);
        const int end = std::min(count, lowerBound(std::nextafter(layout.x.high, HUGE_VAL)) + 1);
        const int shown = std::max(0, end - first);
        const int columns = plot.width();

        // 1000 points on 600 columns are reduced; 600 are still drawn one by one.
        if (shown > columns) {
            // More points than pixel columns: each column's smallest and largest value.
            if (!edges)
                edges.emplace(layout.x.low, layout.x.high, columns);
            DecimateToColumns(
                shown, [&](int i) { return at(first + i); }, layout.x.low, layout.x.high, columns, *edges, columns_);
            QVector<QLineF>& lines = columnLines_;
            lines.clear();
            const TChartColumn* previous = nullptr;
            for (const TChartColumn& column : columns_) {
                const double x = plot.left() + column.column;
                if (column.mark)
                    marks_.push_back(x);
                // A column with nothing but marks breaks the line, as an out-of-range point does
                // below.
                if (!column.hasValue) {
                    previous = nullptr;
                    continue;
                }
                // Joins the last value of the column before to the first of this one. They need
                // not be neighbours: with the plot's left at 50, columns 10 and 13 are joined from
                // x 60 to 63.
                if (previous && !column.breakBefore)
                    lines.append(QLineF(x - (column.column - previous->column), pixelY(previous->last), x,
                                        pixelY(column.first)));
                // Points sharing a pixel column cover the stretch from the smallest to the
                // largest, so one upright stroke stands for them all.
                lines.append(QLineF(x, pixelY(column.low), x, pixelY(column.high)));
                previous = &column;
            }
            painter.drawLines(lines);
            return done();
        }

        // Few points: a line through them, broken at each point out of range.
        const auto flush = [&] {
            // A single point between two breaks has no line to show it, so it is drawn as a dot.
            if (polyline_.size() == 1)
                painter.drawPoint(polyline_[0]);
            else if (polyline_.size() > 1)
                painter.drawPolyline(polyline_);
            polyline_.clear();
        };
        polyline_.clear();
        for (int i = first; i < end; ++i) {
            const TChartPoint point = at(i);
            const double x =
                std::clamp(MapX(plot, layout.x.low, layout.x.high, point.x), plot.left() - band, plot.right() + band);
            // Flushed before this point is added, so the gap lies between it and the point before.
            if (point.breakBefore)
                flush();
            if (point.outOfRange) {
                // The point has no place on the value axis: the line ends before it and the next
                // point in range starts a new one.
                flush();
                marks_.push_back(x);
                continue;
            }
            polyline_.append(QPointF(x, pixelY(point.y)));
        }
        flush();
        done();
    });
}

// An out-of-range reading: a small triangle hanging from the top edge.
void TChart::DrawMarks(QPainter& painter, const Layout& layout, const QColor& color)
{
    if (marks_.empty())
        return;
    const QRect& plot = layout.plot;
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    int drawn = std::numeric_limits<int>::min();
    for (const double x : marks_) {
        // Marks come in ascending x, so comparing with the last one drawn is enough to draw each
        // pixel column once. The neighbours taken from outside the view are dropped here too.
        const int at = qRound(x);
        if (at == drawn || at < plot.left() || at > plot.right())
            continue;
        drawn = at;
        const QPointF triangle[] = {QPointF(at - kMarkHalfWidth, plot.top()),
                                    QPointF(at + kMarkHalfWidth + 1, plot.top()),
                                    QPointF(at + 0.5, plot.top() + kMarkHeight)};
        painter.drawPolygon(triangle, 3);
    }
    painter.restore();
}

void TChart::DrawSensorLimits(QPainter& painter, const Layout& layout) const
{
    if (!sensorLimits_)
        return;
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    // The captions are only marked for translation here and looked up by tr() at each paint, under
    // the class's own context, so they follow a change of translator.
    const std::pair<double, const char*> lines[] = {
        {sensorLimits_->low, QT_TRANSLATE_NOOP("ui::TChart", "Начало диапазона")},
        {sensorLimits_->high, QT_TRANSLATE_NOOP("ui::TChart", "Конец диапазона")}};
    painter.save();
    for (const auto& [value, caption] : lines) {
        if (value < layout.y.low || value > layout.y.high)
            continue;
        const int y = qRound(MapY(plot, layout.y.low, layout.y.high, value));
        painter.setPen(QPen(kLimitColor, 0, Qt::DashLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        const QString text = tr(caption);
        // The caption's baseline goes above the line unless the text would leave the plot. With
        // top 10, ascent 12 and descent 3, a line at 30 has it at 26, while one at 20 would need
        // 16, less than 22, and has it below at 33.
        const int textY = y - metrics.descent() - 1 >= plot.top() + metrics.ascent() ? y - metrics.descent() - 1
                                                                                     : y + metrics.ascent() + 1;
        // drawStaticText takes the top left corner, not the baseline, hence the ascent.
        painter.drawStaticText(plot.right() - kGap - TextWidth(text), textY - metrics.ascent(), Text(text));
    }
    painter.restore();
}

void TChart::DrawReadout(QPainter& painter, const Layout& layout) const
{
    // paintEvent calls this only with a cursor position set, so `hover_` can be read directly.
    const std::optional<TNearest> nearest = NearestPoint(layout, *hover_);
    // The nearest point may lie outside the time shown, where a circle would fall off the plot.
    if (!nearest || nearest->point.x < layout.x.low || nearest->point.x > layout.x.high)
        return;
    const QRect& plot = layout.plot;
    // A value beyond the axis is circled at the edge, and an out-of-range point at the top, where
    // its mark hangs.
    const QPointF point(MapX(plot, layout.x.low, layout.x.high, nearest->point.x),
                        nearest->point.outOfRange
                            ? plot.top()
                            : std::clamp(MapY(plot, layout.y.low, layout.y.high, nearest->point.y), double(plot.top()),
                                         double(plot.bottom())));
    QString text;
    // Only points of the stream's own series carry a sample; the added lines are described by
    // their name, x and y.
    if (const std::optional<TSampleRecord>& sample = nearest->sample)
        text = readoutText_ ? readoutText_(*sample)
                            : QStringLiteral("№ %1   %2").arg(sample->number).arg(locale_.toString(sample->value));
    else
        text = lineReadoutText_ ? lineReadoutText_(*nearest->line, nearest->point)
                                : QStringLiteral("%1   %2   %3")
                                      .arg(nearest->line->Name(), locale_.toString(nearest->point.x),
                                           locale_.toString(nearest->point.y));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(point, 3.5, 3.5);
    const QFontMetrics metrics = fontMetrics();
    QRect box = metrics.boundingRect(text).adjusted(-kGap, -kGap / 2, kGap, kGap / 2);
    // Moved down by a mark's height, so that the box leaves the marks along the top edge visible.
    box.moveTopLeft(plot.topLeft() + QPoint(kGap, kGap + kMarkHeight));
    // Smoothing is for the circle; the box keeps sharp one-pixel edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

// The lines added, each its colour and its name, in the top right corner of the plot.
void TChart::DrawLegend(QPainter& painter, const Layout& layout) const
{
    // The stream's own series is not among the added lines, so a chart with that line alone has no
    // legend.
    if (added_.empty())
        return;
    const QFontMetrics metrics = fontMetrics();
    constexpr int kSwatch = 14;
    int width = 0;
    for (const auto& line : added_)
        width = std::max(width, TextWidth(line->Name()));
    const int rowHeight = metrics.height();
    // Two rows of 15 pixels make the box 34 high. The loop below starts half a gap down and
    // advances by the same row height, so the two must stay in step.
    QRect box(0, 0, kGap + kSwatch + kGap + width + kGap, kGap / 2 + int(added_.size()) * rowHeight + kGap / 2);
    box.moveTopRight(layout.plot.topRight() + QPoint(-kGap, kGap));
    painter.save();
    // Long names or many lines are cut at the plot's edge instead of running over the axes.
    painter.setClipRect(layout.plot);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(box);
    int y = box.top() + kGap / 2;
    for (const auto& line : added_) {
        painter.setPen(QPen(line->SeriesColor(), 2));
        const int middle = y + rowHeight / 2;
        painter.drawLine(box.left() + kGap, middle, box.left() + kGap + kSwatch, middle);
        painter.setPen(Qt::black);
        painter.drawStaticText(box.left() + kGap + kSwatch + kGap, y, Text(line->Name()));
        y += rowHeight;
    }
    painter.restore();
}

void TChart::DrawLeftAxis(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    const int labelRight = plot.left() - 1 - kTickLength - kGap;
    ForEachTick(layout.y.low, layout.y.high, layout.yStep, [&](double value) {
        // Rounded to a whole pixel, so that the grid line, the tick and the label agree on one
        // row.
        const int y = qRound(MapY(plot, layout.y.low, layout.y.high, value));
        painter.setPen(kGridColor);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        // The frame takes the column at left less 1, so the tick ends one pixel before it.
        painter.drawLine(plot.left() - 1 - kTickLength, y, plot.left() - 2, y);
        const QString text = LabelText(value, layout.yStep);
        painter.drawStaticText(labelRight - TextWidth(text), y - metrics.height() / 2, Text(text));
    });

    painter.save();
    // After the turn, text runs upwards from the new origin, so starting half its width back
    // centres the title on the plot's height.
    painter.translate(kGap, plot.center().y());
    painter.rotate(-90);
    painter.drawStaticText(-TextWidth(leftAxis_.Title()) / 2, 0, Text(leftAxis_.Title()));
    painter.restore();
}

void TChart::DrawBottomAxis(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    // These offsets, with the title's below, must stay within the room that ComputeLayout sets
    // aside under the plot.
    const int labelTop = plot.bottom() + 2 + kTickLength + kGap / 2;
    ForEachTick(layout.x.low, layout.x.high, layout.xStep, [&](double value) {
        const int x = qRound(MapX(plot, layout.x.low, layout.x.high, value));
        painter.setPen(kGridColor);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(Qt::black);
        // The row just under the plot belongs to the frame, so the tick starts on the next one.
        painter.drawLine(x, plot.bottom() + 2, x, plot.bottom() + 1 + kTickLength);
        const QString text = LabelText(value, layout.xStep);
        painter.drawStaticText(x - TextWidth(text) / 2, labelTop, Text(text));
    });

    // Centred on the plot, not on the widget, whose left margin varies with the labels.
    painter.drawStaticText(plot.left() + (plot.width() - TextWidth(bottomAxis_.Title())) / 2,
                           labelTop + metrics.height() + kGap, Text(bottomAxis_.Title()));
}

QImage TChart::RenderImage(int scale)
{
    scale = std::max(1, scale);
    // A widget of 400 by 300 at scale 2 gives 800 by 600 pixels. With the pixel ratio set to
    // match, the chart is laid out as on screen and comes out finer, not with more room.
    QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    // render() runs paintEvent before it returns, so the flag holds for just that paint; it leaves
    // out the selection band as well.
    renderingImage_ = true;  // as on screen, without the readout
    render(&image);
    renderingImage_ = false;
    return image;
}

}  // namespace ui
