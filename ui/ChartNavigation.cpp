// The chart's user's view: paused over the history, zoomed and scrolled through it, and
// the mouse and keys that do it.

#include "ui/Chart.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

using operations::TSampleHistory;
using operations::TSampleRecord;
using protocol::kOutOfRange;

namespace {

constexpr int kDragThreshold = 4;  // pixels a press may move and still be a click
constexpr double kSmallestValueSpan = 1e-6;

TChartSpan Scaled(TChartSpan span, double factor, double around)
{
    return {around - (around - span.low) * factor, around + (span.high - around) * factor};
}

}  // namespace

void TChart::SetHistory(const TSampleHistory* history)
{
    history_ = history;
    ScheduleRepaint();
}

void TChart::SetTime(TChartTime time)
{
    // A paused view of the history keeps its samples in view.
    int first = 0;
    int last = -1;
    if (HistoryShown()) {
        first = HistoryLowerBound(pausedTime_.low);
        last = HistoryLowerBound(std::nextafter(pausedTime_.high, HUGE_VAL)) - 1;
    }
    time_ = time;
    const bool seconds = time == TChartTime::Seconds;
    bottomAxis_.SetTitle(seconds ? QCoreApplication::translate("ui::TChart", "Время, с")
                                 : QCoreApplication::translate("ui::TChart", "Номер отсчета"));
    bottomAxis_.SetIncrement(seconds ? 0 : 1);
    smallestTimeSpan_ = seconds ? kSmallestSecondsSpan : kSmallestTimeSpan;
    if (first <= last) {
        pausedTime_ = {TimeOf(history_->At(first)), TimeOf(history_->At(last))};
        ClampTime();
    }
    Changed();
}

double TChart::TimeOf(const TSampleRecord& sample) const
{
    return time_ == TChartTime::Seconds ? sample.seconds : double(sample.number);
}

int TChart::HistoryLowerBound(double time) const
{
    if (!history_)
        return 0;
    return time_ == TChartTime::Seconds ? history_->LowerBoundSeconds(time) : history_->LowerBound(time);
}

bool TChart::HistoryShown() const { return paused_ && history_ && !history_->IsEmpty(); }

TChartSpan TChart::DataTime() const
{
    std::optional<TChartSpan> span;
    ForEachLine([&](const TLineSeries&, int count, auto at, auto) {
        if (count > 0)
            span = span ? TChartSpan{std::min(span->low, at(0).x), std::max(span->high, at(count - 1).x)}
                        : TChartSpan{at(0).x, at(count - 1).x};
    });
    return span.value_or(TChartSpan{});
}

TChartSpan TChart::ShownTime() const
{
    if (paused_)
        return pausedTime_;
    return {bottomAxis_.Minimum(), bottomAxis_.Maximum()};
}

TChartSpan TChart::LiveValues() const { return {leftAxis_.Minimum(), leftAxis_.Maximum()}; }

// The smallest and largest value in range shown over `time`.
TChartSpan TChart::DataValues(TChartSpan time) const
{
    std::optional<TChartSpan> span;
    ForEachLine([&](const TLineSeries&, int count, auto at, auto lowerBound) {
        for (int i = lowerBound(time.low); i < count; ++i) {
            const TChartPoint point = at(i);
            if (point.x > time.high)
                break;
            if (point.outOfRange)
                continue;
            span = span ? TChartSpan{std::min(span->low, point.y), std::max(span->high, point.y)}
                        : TChartSpan{point.y, point.y};
        }
    });
    return span.value_or(TChartSpan{});
}

TChartSpan TChart::ShownValues() const
{
    if (valueZoom_)
        return *valueZoom_;
    if (paused_ && leftAxis_.Automatic())
        return DataValues(pausedTime_);
    return LiveValues();
}

void TChart::Pause()
{
    if (paused_)
        return;
    pausedTime_ = ShownTime();
    paused_ = true;
    ClampTime();
    Changed();
}

void TChart::Resume()
{
    if (!paused_)
        return;
    paused_ = false;
    Changed();
}

void TChart::ResetView()
{
    paused_ = false;
    valueZoom_.reset();
    Changed();
}

// Keeps the paused view on the samples there are, at least a few of them wide.
void TChart::ClampTime()
{
    const TChartSpan data = DataTime();
    const double dataSpan = data.high - data.low;
    double span = std::max(pausedTime_.high - pausedTime_.low, smallestTimeSpan_);
    if (dataSpan >= smallestTimeSpan_)
        span = std::min(span, dataSpan);
    // Recentred only when its width changes: a view set to samples' times keeps them exactly.
    if (span != pausedTime_.high - pausedTime_.low) {
        const double centre = (pausedTime_.low + pausedTime_.high) / 2;
        pausedTime_ = {centre - span / 2, centre + span / 2};
    }
    if (pausedTime_.high > data.high)
        pausedTime_ = {data.high - span, data.high};
    if (pausedTime_.low < data.low)
        pausedTime_ = {data.low, data.low + span};
}

void TChart::ZoomTime(double factor, double around)
{
    if (!paused_ || !(factor > 0))
        return;
    pausedTime_ = Scaled(pausedTime_, factor, around);
    ClampTime();
    Changed();
}

void TChart::ZoomValues(double factor, double around)
{
    if (!(factor > 0))
        return;
    TChartSpan values = Scaled(Opened(ShownValues()), factor, around);
    if (values.high - values.low < kSmallestValueSpan)
        return;
    valueZoom_ = values;
    Changed();
}

void TChart::ScrollTime(double by)
{
    if (!paused_)
        return;
    pausedTime_ = {pausedTime_.low + by, pausedTime_.high + by};
    ClampTime();
    Changed();
}

void TChart::ShowTime(TChartSpan span)
{
    paused_ = true;
    pausedTime_ = {std::min(span.low, span.high), std::max(span.low, span.high)};
    ClampTime();
    Changed();
}

void TChart::ShowValues(TChartSpan span)
{
    const TChartSpan values{std::min(span.low, span.high), std::max(span.low, span.high)};
    if (!std::isfinite(values.low) || !std::isfinite(values.high) || values.high - values.low < kSmallestValueSpan)
        return;
    valueZoom_ = values;
    Changed();
}

std::optional<TChart::TNearest> TChart::NearestPoint(const Layout& layout, QPoint cursor) const
{
    const QPointF at = DataAt(layout, cursor);
    const double xScale = (layout.plot.width() - 1) / (layout.x.high - layout.x.low);
    const double yScale = (layout.plot.height() - 1) / (layout.y.high - layout.y.low);
    std::optional<TNearest> nearest;
    double distance = 0;
    ForEachLine([&](const TLineSeries& line, int count, auto pointAt, auto lowerBound) {
        if (count == 0)
            return;
        const int after = std::min(lowerBound(at.x()), count - 1);
        const int before = std::max(after - 1, 0);
        const TChartPoint point = std::abs(pointAt(before).x - at.x()) <= std::abs(pointAt(after).x - at.x())
                                      ? pointAt(before)
                                      : pointAt(after);
        // On the screen: a point out of range sits on the top edge.
        const double dx = (point.x - at.x()) * xScale;
        const double dy = point.outOfRange ? cursor.y() - layout.plot.top() : (point.y - at.y()) * yScale;
        const double here = dx * dx + dy * dy;
        if (!nearest || here < distance) {
            nearest = TNearest{&line, point, std::nullopt};
            distance = here;
        }
    });
    if (!nearest || nearest->line != &series_)
        return nearest;
    // Samples of one delivery share their seconds: the one of the point's value.
    if (history_)
        for (int index = HistoryLowerBound(nearest->point.x);
             index < history_->Size() && TimeOf(history_->At(index)) == nearest->point.x; ++index) {
            const TSampleRecord& sample = history_->At(index);
            if (sample.value == nearest->point.y && (sample.raw == kOutOfRange) == nearest->point.outOfRange) {
                nearest->sample = sample;
                return nearest;
            }
        }
    nearest->sample =
        TSampleRecord{std::int32_t(nearest->point.x), nearest->point.outOfRange ? kOutOfRange : 0, nearest->point.y, 0};
    return nearest;
}

// ---- mouse and keys ----

void TChart::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const Layout layout = ComputeLayout();
    const QPointF at = DataAt(layout, event->position());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (paused_ && (modifiers & Qt::ShiftModifier))
        ScrollTime(-steps * (layout.x.high - layout.x.low) / 10);
    else if (!paused_ || (modifiers & Qt::ControlModifier))
        ZoomValues(std::pow(kWheelZoom, steps), at.y());
    else
        ZoomTime(std::pow(kWheelZoom, steps), at.x());
    event->accept();
}

void TChart::mousePressEvent(QMouseEvent* event)
{
    dragStart_ = dragAt_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        drag_ = Drag::Band;
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        drag_ = event->button() == Qt::RightButton ? Drag::Menu : Drag::Pan;
        dragTime_ = ShownTime();
        dragValues_ = Opened(ShownValues());
    }
    event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    hover_ = position;
    dragAt_ = position;
    if (drag_ == Drag::Menu && (position - dragStart_).manhattanLength() >= kDragThreshold)
        drag_ = Drag::Pan;
    if (drag_ == Drag::Pan) {
        const QRect plot = ComputeLayout().plot;
        const QPoint moved = position - dragStart_;
        const double dx = -moved.x() * (dragTime_.high - dragTime_.low) / std::max(1, plot.width() - 1);
        const double dy = moved.y() * (dragValues_.high - dragValues_.low) / std::max(1, plot.height() - 1);
        if (paused_) {
            pausedTime_ = {dragTime_.low + dx, dragTime_.high + dx};
            ClampTime();
        }
        valueZoom_ = TChartSpan{dragValues_.low + dy, dragValues_.high + dy};
        Changed();
        return;
    }
    ScheduleRepaint();
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    const Drag drag = std::exchange(drag_, Drag::None);
    const QPoint position = event->position().toPoint();
    if (drag == Drag::Menu) {
        emit ContextMenuRequested(mapToGlobal(position));
    } else if (drag == Drag::Band) {
        const Layout layout = ComputeLayout();
        const QRect band = QRect(dragStart_, position).normalized() & layout.plot;
        if (band.height() >= kDragThreshold && (band.width() >= kDragThreshold || !paused_)) {
            const QPointF low = DataAt(layout, band.bottomLeft());
            const QPointF high = DataAt(layout, band.topRight());
            if (paused_)
                ShowTime({low.x(), high.x()});
            ShowValues({low.y(), high.y()});
        }
        ScheduleRepaint();
    }
    event->accept();
}

void TChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        drag_ = Drag::None;
        ResetView();
    }
    event->accept();
}

void TChart::leaveEvent(QEvent*)
{
    hover_.reset();
    ScheduleRepaint();
}

void TChart::keyPressEvent(QKeyEvent* event)
{
    const double span = ShownTime().high - ShownTime().low;
    switch (event->key()) {
    case Qt::Key_Left:
        ScrollTime(-span / 10);
        break;
    case Qt::Key_Right:
        ScrollTime(span / 10);
        break;
    case Qt::Key_PageUp:
        ScrollTime(-span);
        break;
    case Qt::Key_PageDown:
        ScrollTime(span);
        break;
    case Qt::Key_Escape:
        ResetView();
        break;
    case Qt::Key_Menu:
        emit ContextMenuRequested(mapToGlobal(rect().center()));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

}  // namespace ui
