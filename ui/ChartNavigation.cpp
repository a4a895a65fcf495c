// The chart's user's view (ui/ChartView.h) over the chart's data: paused over the
// history, zoomed and scrolled through it, and the mouse and keys that do it.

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

// It is also the least side of a band that zooms. A right-button press adds both directions, so 2
// pixels across and 2 down already make it a pan.
constexpr int kDragThreshold = 4;  // pixels a press may move and still be a click

}  // namespace

void TChart::SetHistory(const TSampleHistory* history)
{
    // Only the pointer is kept, so the history has to outlive its use here; null is allowed and
    // leaves the chart with the series alone.
    history_ = history;
    ScheduleRepaint();
}

// Switches the unit of x. The samples in view are remembered by their positions in the history,
// which mean the same in both units, and their times are read again afterwards.
void TChart::SetTime(TChartTime time)
{
    // A paused view of the history keeps its samples in view.
    int first = 0;
    // An empty range to begin with: unless the history is shown and has a sample in view, the view
    // is left as it is.
    int last = -1;
    if (HistoryShown()) {
        first = HistoryLowerBound(view_.Time().low);
        // The search just above the upper end makes the range include a sample lying exactly on
        // it. With numbers 1 to 10 at positions 0 to 9 and an end of 5, the search gives 5 and
        // `last` is 4, the sample numbered 5.
        last = HistoryLowerBound(std::nextafter(view_.Time().high, HUGE_VAL)) - 1;
    }
    // Has to stand between the two uses: HistoryLowerBound above searches in the old unit, TimeOf
    // below answers in the new one.
    time_ = time;
    const bool seconds = time == TChartTime::Seconds;
    bottomAxis_.SetTitle(seconds ? QCoreApplication::translate("ui::TChart", "Время, с")
                                 : QCoreApplication::translate("ui::TChart", "Номер отсчета"));
    // Sample numbers get no labels between whole numbers; 0 sets no lower bound on the step in
    // seconds.
    bottomAxis_.SetIncrement(seconds ? 0 : 1);
    view_.SetSmallestTimeSpan(seconds ? kSmallestSecondsSpan : kSmallestTimeSpan);
    if (first <= last)
        view_.ShowTime({TimeOf(history_->At(first)), TimeOf(history_->At(last))}, DataTime());
    Changed();
}

// The x of a history sample in the axis's present unit. NearestPoint compares it with a point's x
// for equality.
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

// Being paused is not enough: with a null or empty history this is false, which keeps SetTime from
// asking for samples that are not there.
bool TChart::HistoryShown() const { return view_.Paused() && history_ && !history_->IsEmpty(); }

TChartSpan TChart::DataTime() const { return DataTime(HistoryShown()); }

// The extent as it will be once paused. Pause and ShowTime may be called on a live view, when
// HistoryShown() is still false.
TChartSpan TChart::PausedDataTime() const { return DataTime(history_ && !history_->IsEmpty()); }

TChartSpan TChart::DataTime(bool historyShown) const
{
    // The union of the lines' extents: lines over 0 to 50 and 20 to 80 give 0 to 80. Points ascend
    // in x, so the first and the last of a line are enough; lines without points are passed over.
    std::optional<TChartSpan> span;
    ForEachLine(
        [&](const TLineSeries&, int count, auto at, auto) {
            if (count > 0)
                span = span ? TChartSpan{std::min(span->low, at(0).x), std::max(span->high, at(count - 1).x)}
                            : TChartSpan{at(0).x, at(count - 1).x};
        },
        historyShown);
    return span.value_or(TChartSpan{});
}

TChartSpan TChart::ShownTime() const { return view_.ShownTime(bottomAxis_.Limits()); }

TChartSpan TChart::LiveValues() const { return leftAxis_.Limits(); }

// The smallest and largest value in range shown over `time`.
TChartSpan TChart::DataValues(TChartSpan time) const
{
    std::optional<TChartSpan> span;
    ForEachLine([&](const TLineSeries&, int count, auto at, auto lowerBound) {
        // As x ascends, starting at the lower bound and stopping past the upper end visits just
        // the points within `time`.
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
    // Without a value in range the answer is 0 to 0, which ComputeLayout opens before anything is
    // divided by it.
    return span.value_or(TChartSpan{});
}

// A zoom of the values comes first, then, when paused, the values within the time in view. A left
// axis with fixed limits keeps them even when paused.
TChartSpan TChart::ShownValues() const
{
    if (view_.ValueZoom())
        return *view_.ValueZoom();
    if (view_.Paused() && leftAxis_.Automatic())
        return DataValues(view_.Time());
    return LiveValues();
}

void TChart::Pause()
{
    // ShownTime() is taken before the view changes, so the pause starts from the span on the
    // screen at that moment.
    if (view_.Pause(ShownTime(), PausedDataTime()))
        Changed();
}

void TChart::Resume()
{
    if (view_.Resume())
        Changed();
}

void TChart::ResetView()
{
    view_.Reset();
    Changed();
}

void TChart::ZoomTime(double factor, double around)
{
    if (view_.ZoomTime(factor, around, DataTime()))
        Changed();
}

void TChart::ZoomValues(double factor, double around)
{
    // The zoom starts from the values now shown, so the first step goes on from the axis's own
    // limits.
    if (view_.ZoomValues(factor, around, ShownValues()))
        Changed();
}

void TChart::ScrollTime(double by)
{
    if (view_.ScrollTime(by, DataTime()))
        Changed();
}

void TChart::ShowTime(TChartSpan span)
{
    view_.ShowTime(span, PausedDataTime());
    Changed();
}

void TChart::ShowValues(TChartSpan span)
{
    if (view_.ShowValues(span))
        Changed();
}

// Each line offers its nearest point by x alone; the distance on the screen, in both directions,
// then decides between the lines.
std::optional<TChart::TNearest> TChart::NearestPoint(const Layout& layout, QPoint cursor) const
{
    const QPointF at = DataAt(layout, cursor);
    // Pixels per unit, so that x and y can be compared: 101 pixels over a span of 50 give 2.
    const double xScale = (layout.plot.width() - 1) / (layout.x.high - layout.x.low);
    const double yScale = (layout.plot.height() - 1) / (layout.y.high - layout.y.low);
    std::optional<TNearest> nearest;
    double distance = 0;
    ForEachLine([&](const TLineSeries& line, int count, auto pointAt, auto lowerBound) {
        if (count == 0)
            return;
        // With points at 10, 20 and 30 and the cursor at 14, `after` is 1 and `before` 0, and 4
        // against 6 picks the point at 10. Past the last point the search gives `count`, which is
        // pulled back to the last position.
        const int after = std::min(lowerBound(at.x()), count - 1);
        const int before = std::max(after - 1, 0);
        const TChartPoint point = std::abs(pointAt(before).x - at.x()) <= std::abs(pointAt(after).x - at.x())
                                      ? pointAt(before)
                                      : pointAt(after);
        // On the screen: a point out of range sits on the top edge.
        const double dx = (point.x - at.x()) * xScale;
        const double dy = point.outOfRange ? cursor.y() - layout.plot.top() : (point.y - at.y()) * yScale;
        const double here = dx * dx + dy * dy;
        // Squared distances order the same as distances; on a tie the earlier line stays.
        if (!nearest || here < distance) {
            nearest = TNearest{&line, point, std::nullopt};
            distance = here;
        }
    });
    // Points of the other lines leave `sample` empty, by which DrawReadout tells which text to
    // use.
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
    // No history sample matches the point, so a record is made from the point itself and the
    // readout still has something to show.
    nearest->sample =
        TSampleRecord{std::int32_t(nearest->point.x), nearest->point.outOfRange ? kOutOfRange : 0, nearest->point.y, 0};
    return nearest;
}

// ---- mouse and keys ----

void TChart::wheelEvent(QWheelEvent* event)
{
    // Qt counts in eighths of a degree and a usual notch is 120, so one notch is 1 step; finer
    // wheels give fractions, which std::pow takes as well.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const Layout layout = ComputeLayout();
    const QPointF at = DataAt(layout, event->position());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Time can be scrolled or zoomed by the wheel only while paused; in the live view each turn
    // zooms the values, whatever key is held. A notch up with Shift goes back by a tenth of the
    // span.
    if (view_.Paused() && (modifiers & Qt::ShiftModifier))
        ScrollTime(-steps * (layout.x.high - layout.x.low) / 10);
    else if (!view_.Paused() || (modifiers & Qt::ControlModifier))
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
        // The right button waits as Menu until the mouse has moved far enough to pan; the middle
        // one pans at once.
        drag_ = event->button() == Qt::RightButton ? Drag::Menu : Drag::Pan;
        // The spans at the press stay the base of the whole drag. Each move is worked out from
        // them, not from the move before, so rounding does not add up.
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
    // There is no way back to Menu, so a pan that ends where it began opens no menu.
    if (drag_ == Drag::Menu && (position - dragStart_).manhattanLength() >= kDragThreshold)
        drag_ = Drag::Pan;
    if (drag_ == Drag::Pan) {
        const QRect plot = ComputeLayout().plot;
        const QPoint moved = position - dragStart_;
        // The data follows the mouse: 50 pixels to the right on a plot 501 wide showing 100 units
        // move the view by -10. The sign for y is the opposite, as screen y grows downwards.
        const double dx = -moved.x() * (dragTime_.high - dragTime_.low) / std::max(1, plot.width() - 1);
        const double dy = moved.y() * (dragValues_.high - dragValues_.low) / std::max(1, plot.height() - 1);
        view_.Pan(dragTime_, dragValues_, dx, dy, DataTime());
        Changed();
        return;
    }
    ScheduleRepaint();
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    // The drag is over before anything else happens, so a paint caused by what follows draws no
    // band.
    const Drag drag = std::exchange(drag_, Drag::None);
    const QPoint position = event->position().toPoint();
    if (drag == Drag::Menu) {
        emit ContextMenuRequested(mapToGlobal(position));
    } else if (drag == Drag::Band) {
        const Layout layout = ComputeLayout();
        const QRect band = QRect(dragStart_, position).normalized() & layout.plot;
        // In the live view only the values are zoomed, so a narrow band will do there; a paused
        // view needs both sides.
        if (band.height() >= kDragThreshold && (band.width() >= kDragThreshold || !view_.Paused())) {
            // Both corners are read from the layout the user saw, before ShowTime changes the
            // view.
            const QPointF low = DataAt(layout, band.bottomLeft());
            const QPointF high = DataAt(layout, band.topRight());
            if (view_.Paused())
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
        // The release that ends the double click then finds no drag to finish.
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
    // Arrows move by a tenth of the span and the page keys by all of it: 20 and 200 when 200
    // samples are shown.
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
        // The base class decides about other keys; returning here keeps accept() below from
        // overriding it.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

}  // namespace ui
