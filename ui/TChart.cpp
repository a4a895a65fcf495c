/*
 * Draws samples as a line chart with two axes and lets the user pause, zoom, scroll and read off
 * values. Points enter a ring buffer kept sorted by x, and changes share one timer that limits how
 * often the widget repaints. Each paint computes a Layout from the spans shown and passes it to
 * the drawing methods, which all map data to pixels through it. WithPoints chooses the data: the
 * history while paused, if it has samples, else the series. Mouse and keys alter the paused time
 * span and the value zoom, which override the axes' own limits.
 */
#include "ui/TChart.h"

#include "protocol/ReplyDecoder.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ui {

using operations::TSampleHistory;
using operations::TSampleRecord;
using protocol::kOutOfRange;

namespace {

constexpr int kTickLength = 4;
constexpr int kGap = 4;
constexpr int kMaxTicks = 200;  // bound for absurd limits; normal axes have about ten
const QColor kGridColor(0xd8, 0xd8, 0xd8);

// Needed before the setters compare limits: comparisons with NaN are false, so NaN would pass
// their order checks.
void RequireFinite(double value)
{
    if (!std::isfinite(value))
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Недопустимое значение предела оси")));
}

// Calls `visit` with every multiple of `step` from low to high.
template <typename Visit>
void ForEachTick(double low, double high, double step, Visit visit)
{
    // The small tolerance absorbs rounding: a quotient of 3.0000000000000004 still starts at tick
    // 3, not 4.
    const double first = std::ceil(low / step - 1e-9) * step;
    for (int i = 0; i < kMaxTicks; ++i) {
        // Multiplied out from the first tick, so rounding errors do not add up along the axis.
        double value = first + i * step;
        if (value > high + step * 1e-9)
            break;
        if (std::abs(value) < step * 1e-9)
            value = 0;  // no "-0" from rounding
        visit(value);
    }
}

}  // namespace

EChartError::EChartError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

// Rounds the raw step up to 1, 2, 5 or 10 times a power of ten, and never below `increment`. A
// span of 300 with 8 labels gives 37.5, which is 3.75 times 10, so the step is 50. A span of 3
// with 10 labels gives 0.5, which an increment of 1 raises to 1.
double ChartLabelStep(double span, int maxLabels, double increment)
{
    const double raw = span / std::max(1, maxLabels);
    // Written as a negation so that NaN is caught along with zero and negative spans, before the
    // logarithm.
    if (!(raw > 0) || !std::isfinite(raw))
        return increment > 0 ? increment : 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    const double nice = normalised <= 1 ? 1 : normalised <= 2 ? 2 : normalised <= 5 ? 5 : 10;
    return std::max(nice * magnitude, increment);
}

// ---- TLineSeries ----

void TLineSeries::Clear()
{
    // The old points stay in the buffer; an empty count puts them out of reach.
    head_ = 0;
    count_ = 0;
    chart_.SeriesChanged();
}

// Keeps the points in ascending x, which the axes and the binary searches rely on. Adding x = 3 to
// 1, 2, 4 finds position 2 and moves the 4 to index 3.
void TLineSeries::AddXY(double x, double y, bool outOfRange)
{
    // Room is made before the position is sought, because dropping the first point shifts all
    // indices by one.
    if (count_ == kCapacity)
        DropOldest();
    const int position = InsertPosition(x);
    // Moves from the end backwards; the other direction would overwrite points not yet moved.
    for (int i = count_; i > position; --i)
        At(i) = At(i - 1);
    At(position) = TChartPoint{x, y, outOfRange};
    ++count_;
    chart_.SeriesChanged();
}

void TLineSeries::Delete(int index)
{
    if (index < 0 || index >= count_)
        return;
    // Removing the first point only advances the head, so a sliding window costs no copying.
    if (index == 0) {
        DropOldest();
    } else {
        for (int i = index; i < count_ - 1; ++i)
            At(i) = At(i + 1);
        --count_;
    }
    chart_.SeriesChanged();
}

double TLineSeries::XValue(int index) const { return Checked(index).x; }

double TLineSeries::YValue(int index) const { return Checked(index).y; }

bool TLineSeries::OutOfRange(int index) const { return Checked(index).outOfRange; }

// Bounds check for the public readers; the chart's own loops use At with indices they have already
// limited.
const TChartPoint& TLineSeries::Checked(int index) const
{
    if (index < 0 || index >= count_)
        throw std::out_of_range("TLineSeries: point index out of range");
    return At(index);
}

// Finds the place after all points with the same x, so equal values keep their order of arrival.
// For 1, 2, 2, 5 and x = 2 the search ends at index 3.
int TLineSeries::InsertPosition(double x) const
{
    if (count_ == 0 || x >= At(count_ - 1).x)
        return count_;  // the stream's case: a new last point
    // The last point is known to lie beyond x here, so the answer is within low to high from the
    // start.
    int low = 0;
    int high = count_ - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (At(middle).x > x)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The caller makes sure there is a point to drop. The head wraps to 0 after the buffer's last
// slot.
void TLineSeries::DropOldest()
{
    head_ = (head_ + 1) % kCapacity;
    --count_;
}

// ---- TChartAxis ----

TChartAxis::TChartAxis(TChart& chart, Values values, QString title, double increment)
    : chart_(chart), values_(values), title_(std::move(title)), increment_(increment)
{}

// A fixed axis answers with its stored limit, an automatic one from the series at each call. The
// sorted x needs just the first point; y needs a scan that skips readings out of range, and gives
// 0 if none is left.
double TChartAxis::Minimum() const
{
    if (!automatic_)
        return minimum_;
    const TLineSeries& series = chart_.series_;
    if (series.count_ == 0)
        return 0;
    if (values_ == Values::X)
        return series.At(0).x;
    std::optional<double> low;
    for (int i = 0; i < series.count_; ++i)
        if (const TChartPoint& point = series.At(i); !point.outOfRange)
            low = std::min(low.value_or(point.y), point.y);
    return low.value_or(0);
}

// Mirrors Minimum: the last point for x, a scan for y.
double TChartAxis::Maximum() const
{
    if (!automatic_)
        return maximum_;
    const TLineSeries& series = chart_.series_;
    if (series.count_ == 0)
        return 0;
    if (values_ == Values::X)
        return series.At(series.count_ - 1).x;
    std::optional<double> high;
    for (int i = 0; i < series.count_; ++i)
        if (const TChartPoint& point = series.At(i); !point.outOfRange)
            high = std::max(high.value_or(point.y), point.y);
    return high.value_or(0);
}

void TChartAxis::SetAutomatic(bool automatic)
{
    if (automatic == automatic_)
        return;
    // The limits are taken while the axis is still automatic; once the flag changes, Minimum and
    // Maximum would return the stored, older values.
    if (!automatic) {
        minimum_ = Minimum();
        maximum_ = Maximum();
    }
    automatic_ = automatic;
    chart_.ScheduleRepaint();
}

// On an automatic axis the other limit is taken from the data and both become fixed: with data
// from 2 to 9, a maximum of 20 fixes the axis at 2 to 20. Equal limits are accepted.
void TChartAxis::SetMaximum(double maximum)
{
    RequireFinite(maximum);
    const double minimum = Minimum();
    if (maximum < minimum)
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Максимум оси меньше минимума")));
    Fix(minimum, maximum);
}

void TChartAxis::SetMinimum(double minimum)
{
    RequireFinite(minimum);
    const double maximum = Maximum();
    if (minimum > maximum)
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Минимум оси больше максимума")));
    Fix(minimum, maximum);
}

void TChartAxis::SetMinMax(double minimum, double maximum)
{
    RequireFinite(minimum);
    RequireFinite(maximum);
    if (minimum > maximum)
        throw EChartError(QString::fromUtf8(QT_TRANSLATE_NOOP("Errors", "Минимум оси больше максимума")));
    Fix(minimum, maximum);
}

// Expects limits that are finite and in order; the setters check this before they call it, so a
// refused value leaves the axis untouched.
void TChartAxis::Fix(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    automatic_ = false;
    chart_.ScheduleRepaint();
}

// ---- TChart ----

namespace {

constexpr int kMarkHalfWidth = 3;
constexpr int kMarkHeight = 6;
constexpr int kDragThreshold = 4;  // pixels a press may move and still be a click
// ZoomValues and ShowValues refuse a span narrower than this.
constexpr double kSmallestValueSpan = 1e-6;
const QColor kLimitColor(0x50, 0x50, 0xa0);

// Maps low to the leftmost pixel and high to the rightmost, hence width - 1: with left 50, width
// 101 and a span of 0 to 10, x = 5 lands on 100. The span must not be zero, which Opened sees to
// in ComputeLayout.
double MapX(const QRect& plot, double low, double high, double x)
{
    return plot.left() + (x - low) / (high - low) * (plot.width() - 1);
}

// Runs upwards from the bottom, since pixel rows count downwards.
double MapY(const QRect& plot, double low, double high, double y)
{
    return plot.bottom() - (y - low) / (high - low) * (plot.height() - 1);
}

// A span with room in it: one value is centred in a span of its own.
TChartSpan Opened(TChartSpan span)
{
    if (span.high > span.low)
        return span;
    // The padding grows with the value so that it is not lost in rounding: 5 becomes 4 to 6, and
    // 3000000 gets 3 on either side.
    const double pad = std::max(1.0, std::abs(span.low) * 1e-6);
    return {span.low - pad, span.high + pad};
}

// `around` keeps its place on screen: 0 to 10 scaled by 0.5 around 2 gives 1 to 6.
TChartSpan Scaled(TChartSpan span, double factor, double around)
{
    return {around - (around - span.low) * factor, around + (span.high - around) * factor};
}

}  // namespace

TChart::TChart(QWidget* parent)
    : QWidget(parent), series_(*this),
      leftAxis_(*this, TChartAxis::Values::Y, QCoreApplication::translate("ui::TChart", "Показания датчика"), 1),
      bottomAxis_(*this, TChartAxis::Values::X, QCoreApplication::translate("ui::TChart", "Номер отсчета"), 1)
{
    setAttribute(Qt::WA_OpaquePaintEvent);         // paintEvent fills every pixel
    setMouseTracking(true);                        // the readout follows the cursor
    setContextMenuPolicy(Qt::PreventContextMenu);  // a right click that is no drag asks for it
    locale_ = QLocale::system();
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
    polyline_.reserve(TLineSeries::kCapacity);

    repaintTimer_.setSingleShot(true);
    repaintTimer_.setTimerType(Qt::PreciseTimer);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] {
        // A change made after the timer fired but before the paint came started it early.
        const qint64 left = sincePaint_.isValid() ? repaintInterval_.count() - sincePaint_.elapsed() : 0;
        // With an interval of 32 ms and a paint 20 ms ago, the timer waits the 12 ms that remain.
        if (left > 0)
            repaintTimer_.start(int(left));
        else
            update();
    });
}

void TChart::SetRepaintInterval(std::chrono::milliseconds interval)
{
    repaintInterval_ = interval;
    if (repaintTimer_.isActive())  // a pending repaint waits the new interval
        repaintTimer_.start(interval);
}

void TChart::ScheduleRepaint()
{
    // The first change after a paint starts the timer; the changes until it fires share
    // its single update().
    if (!repaintTimer_.isActive())
        repaintTimer_.start(repaintInterval_);
}

void TChart::SeriesChanged()
{
    if (!paused_)  // a paused picture stays as it is
        ScheduleRepaint();
}

// For changes of the view itself. Unlike SeriesChanged it repaints while paused too, and it tells
// listeners that the samples in view may differ.
void TChart::Changed()
{
    ScheduleRepaint();
    emit ViewChanged();
}

QRect TChart::PlotArea() const { return ComputeLayout().plot; }

// ---- the user's view ----

void TChart::SetHistory(const TSampleHistory* history)
{
    // The pointer is kept and read at later paints, so the history must live as long as it is set
    // here; null goes back to the series alone.
    history_ = history;
    ScheduleRepaint();
}

void TChart::SetSensorLimits(double nearLimit, double rangeEnd)
{
    const TChartSpan limits{nearLimit, rangeEnd};
    // Callers may repeat the same limits with each batch; these cost no repaint.
    if (sensorLimits_ == limits)
        return;
    sensorLimits_ = limits;
    ScheduleRepaint();
}

void TChart::SetReadoutText(std::function<QString(const TSampleRecord&)> text) { readoutText_ = std::move(text); }

bool TChart::HistoryShown() const { return paused_ && history_ && !history_->IsEmpty(); }

// Calls `use` with the count, an accessor by index and a search for the first point at or after an
// x. Callers are thus written once for both sources, each of which must be sorted by x. The
// history's x is the sample number.
template <typename Use>
void TChart::WithPoints(Use use) const
{
    if (HistoryShown()) {
        const TSampleHistory& history = *history_;
        use(
            history.Size(),
            [&history](int i) {
                const TSampleRecord& record = history.At(i);
                return TChartPoint{double(record.number), record.value, record.raw == kOutOfRange};
            },
            [&history](double x) { return history.LowerBound(x); });
        return;
    }
    const TLineSeries& series = series_;
    use(
        series.count_, [&series](int i) { return series.At(i); },
        [&series](double x) {
            // A lower bound, unlike InsertPosition: for 1, 2, 2, 5 and x = 2 it returns index 1,
            // and the count when all points lie before x.
            int low = 0;
            int high = series.count_;
            while (low < high) {
                const int middle = (low + high) / 2;
                if (series.At(middle).x < x)
                    low = middle + 1;
                else
                    high = middle;
            }
            return low;
        });
}

// The first and last point suffice because the points are sorted; no points leave the default
// span.
TChartSpan TChart::DataTime() const
{
    TChartSpan span;
    WithPoints([&](int count, auto at, auto) {
        if (count > 0)
            span = {at(0).x, at(count - 1).x};
    });
    return span;
}

TChartSpan TChart::ShownTime() const
{
    if (paused_)
        return time_;
    return {bottomAxis_.Minimum(), bottomAxis_.Maximum()};
}

TChartSpan TChart::LiveValues() const { return {leftAxis_.Minimum(), leftAxis_.Maximum()}; }

// The smallest and largest value in range shown over `time`.
TChartSpan TChart::DataValues(TChartSpan time) const
{
    std::optional<TChartSpan> span;
    WithPoints([&](int count, auto at, auto lowerBound) {
        // Starts at the first point in view and leaves at the first one past it, so a long history
        // is not scanned whole.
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

// The user's zoom comes first, then a fit to the paused stretch if the axis is automatic, then the
// axis limits. A fixed axis therefore stays fixed during a pause.
TChartSpan TChart::ShownValues() const
{
    if (valueZoom_)
        return *valueZoom_;
    if (paused_ && leftAxis_.Automatic())
        return DataValues(time_);
    return LiveValues();
}

void TChart::Pause()
{
    if (paused_)
        return;
    // Read before the flag is set, since a paused chart would answer with time_ itself. The clamp
    // comes after it, so that it measures the history.
    time_ = ShownTime();
    paused_ = true;
    ClampTime();
    Changed();
}

// Returns to the live time span but keeps a value zoom; ResetView drops both.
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
    double span = std::max(time_.high - time_.low, double(kSmallestTimeSpan));
    // Data narrower than the smallest span does not shrink the view below that width.
    if (dataSpan >= kSmallestTimeSpan)
        span = std::min(span, dataSpan);
    const double centre = (time_.low + time_.high) / 2;
    time_ = {centre - span / 2, centre + span / 2};
    // Shifts the view without changing its width: for data from 0 to 1000, a view of 950 to 1150
    // becomes 800 to 1000. The low end is tested last, so when the data is narrower than the view,
    // the view starts at the first sample and runs past the last.
    if (time_.high > data.high)
        time_ = {data.high - span, data.high};
    if (time_.low < data.low)
        time_ = {data.low, data.low + span};
}

// A factor below 1 zooms in. A live chart ignores it, as its time span comes from the bottom axis;
// the negated test also refuses NaN.
void TChart::ZoomTime(double factor, double around)
{
    if (!paused_ || !(factor > 0))
        return;
    time_ = Scaled(time_, factor, around);
    ClampTime();
    Changed();
}

void TChart::ZoomValues(double factor, double around)
{
    if (!(factor > 0))
        return;
    // Opened first, because a span of zero would stay zero under any factor. A result that is too
    // narrow is dropped and the present zoom stays.
    TChartSpan values = Scaled(Opened(ShownValues()), factor, around);
    if (values.high - values.low < kSmallestValueSpan)
        return;
    valueZoom_ = values;
    Changed();
}

// At either end of the data ClampTime holds the view at its full width, so scrolling stops there.
void TChart::ScrollTime(double by)
{
    if (!paused_)
        return;
    time_ = {time_.low + by, time_.high + by};
    ClampTime();
    Changed();
}

// Pauses the chart by itself and takes the two ends in either order, as a drag may supply them.
void TChart::ShowTime(TChartSpan span)
{
    paused_ = true;
    time_ = {std::min(span.low, span.high), std::max(span.low, span.high)};
    ClampTime();
    Changed();
}

// Works live or paused and leaves the time span alone. A span that is not finite or is too narrow
// changes nothing.
void TChart::ShowValues(TChartSpan span)
{
    const TChartSpan values{std::min(span.low, span.high), std::max(span.low, span.high)};
    if (!std::isfinite(values.low) || !std::isfinite(values.high) || values.high - values.low < kSmallestValueSpan)
        return;
    valueZoom_ = values;
    Changed();
}

// The inverse of MapX and MapY. Positions outside the plot count as its nearest edge, and the
// lower bound of 1 avoids a division by zero in a collapsed plot.
QPointF TChart::DataAt(const Layout& layout, QPointF position) const
{
    const QRect& plot = layout.plot;
    const double x = std::clamp(position.x(), double(plot.left()), double(plot.right()));
    const double y = std::clamp(position.y(), double(plot.top()), double(plot.bottom()));
    return {layout.x.low + (x - plot.left()) / std::max(1, plot.width() - 1) * (layout.x.high - layout.x.low),
            layout.y.low + (plot.bottom() - y) / std::max(1, plot.height() - 1) * (layout.y.high - layout.y.low)};
}

std::optional<TSampleRecord> TChart::NearestSample(double x) const
{
    std::optional<TChartPoint> nearest;
    WithPoints([&](int count, auto at, auto lowerBound) {
        if (count == 0)
            return;
        // The nearest point is either the first at or after x or the one before it. With points at
        // 10 and 20, x = 14 compares 4 with 6 and takes 10; a tie goes to the earlier one. Past
        // the last point the index is held at the end.
        const int after = std::min(lowerBound(x), count - 1);
        const int before = std::max(after - 1, 0);
        nearest = std::abs(at(before).x - x) <= std::abs(at(after).x - x) ? at(before) : at(after);
    });
    if (!nearest)
        return std::nullopt;
    // The history has the full record, so it is asked even when the point came from the series.
    // Without a match a record is made from the point, whose raw value then tells only whether the
    // reading was out of range.
    if (history_) {
        const int index = history_->LowerBound(nearest->x);
        if (index < history_->Size() && history_->At(index).number == nearest->x)
            return history_->At(index);
    }
    return TSampleRecord{std::int32_t(nearest->x), nearest->outOfRange ? kOutOfRange : 0, nearest->y, 0};
}

// ---- mouse and keys ----

void TChart::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 units for one notch of a common wheel; finer devices give fractions of a
    // step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const Layout layout = ComputeLayout();
    const QPointF at = DataAt(layout, event->position());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Shift scrolls a paused chart by a tenth of the view per notch, so 50 for a span of 500. A
    // live chart can only zoom its values; a paused one zooms time unless Ctrl is held. As powers
    // of one factor, a notch back undoes a notch forward.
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
        // A right press may still become a menu click or a drag, which the distance moved decides;
        // the middle button pans at once.
        drag_ = event->button() == Qt::RightButton ? Drag::Menu : Drag::Pan;
        // Moves are measured from these spans as they were at the press, so rounding and clamping
        // do not build up over the drag.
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
    // Horizontal and vertical distance are added: 2 pixels right and 2 down reach the threshold of
    // 4.
    if (drag_ == Drag::Menu && (position - dragStart_).manhattanLength() >= kDragThreshold)
        drag_ = Drag::Pan;
    if (drag_ == Drag::Pan) {
        const QRect plot = ComputeLayout().plot;
        const QPoint moved = position - dragStart_;
        // The data follows the cursor. In a plot 201 pixels wide with a span of 100, a drag of 50
        // to the right moves the view by -25, towards earlier samples; a drag downwards raises the
        // value limits.
        const double dx = -moved.x() * (dragTime_.high - dragTime_.low) / std::max(1, plot.width() - 1);
        const double dy = moved.y() * (dragValues_.high - dragValues_.low) / std::max(1, plot.height() - 1);
        // A live chart keeps following the stream, so there a drag moves the values only.
        if (paused_) {
            time_ = {dragTime_.low + dx, dragTime_.high + dx};
            ClampTime();
        }
        valueZoom_ = TChartSpan{dragValues_.low + dy, dragValues_.high + dy};
        Changed();
        return;
    }
    // Without a pan the view is unchanged, but the readout or the rubber band has to follow the
    // cursor.
    ScheduleRepaint();
}

void TChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before anything else, because a listener may open a menu that runs until it is
    // closed, and paints meanwhile must not see a drag.
    const Drag drag = std::exchange(drag_, Drag::None);
    const QPoint position = event->position().toPoint();
    if (drag == Drag::Menu) {
        emit ContextMenuRequested(mapToGlobal(position));
    } else if (drag == Drag::Band) {
        const Layout layout = ComputeLayout();
        const QRect band = QRect(dragStart_, position).normalized() & layout.plot;
        // A band too small counts as a click and does nothing. Live, its width does not matter,
        // since just the values are zoomed.
        if (band.height() >= kDragThreshold && (band.width() >= kDragThreshold || !paused_)) {
            // Both corners are converted with the same layout before ShowTime changes the view;
            // afterwards the pixels would stand for other values.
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
        // Qt sends the second press as this event, not as mousePressEvent; with no drag set, the
        // release that follows zooms nothing.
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
    // Arrows move by a tenth of the view, the page keys by its whole width. ScrollTime ignores
    // them on a live chart.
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
        // A key press has no cursor position of its own, so the menu opens at the chart's centre.
        emit ContextMenuRequested(mapToGlobal(rect().center()));
        break;
    default:
        // Keys the chart does not use go to the base class, which lets the parent have them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- drawing ----

TChart::Layout TChart::ComputeLayout() const
{
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();

    // The order matters: the plot's height depends on the font alone and sets the value step, the
    // widest value label sets the left margin, and that margin sets the width from which the time
    // step follows.
    Layout layout{};
    layout.x = Opened(ShownTime());
    layout.y = Opened(ShownValues());

    const int top = lineHeight / 2 + kGap;
    const int bottom = kTickLength + kGap + lineHeight + kGap + lineHeight + kGap;
    const int plotHeight = std::max(0, height() - top - bottom);
    // Allows one label per two text lines: a plot 300 pixels high with lines of 15 gets at most 10
    // as its label count.
    layout.yStep = ChartLabelStep(layout.y.high - layout.y.low, plotHeight / (2 * lineHeight), leftAxis_.Increment());
    int labelWidth = 0;
    ForEachTick(layout.y.low, layout.y.high, layout.yStep,
                [&](double value) { labelWidth = std::max(labelWidth, TextWidth(LabelText(value, layout.yStep))); });

    const int left = kGap + lineHeight + kGap + labelWidth + kGap + kTickLength;
    // The room of the widest label, from its digits' count: the limits change paint after
    // paint, their lengths seldom.
    const auto room = [&](double value) {
        // With each digit measured as 8, limits such as 1203 and 1204 share one width, so the plot
        // does not jitter and the kept texts stay few.
        QString text = LabelText(value, 1);
        for (QChar& c : text)
            if (c.isDigit())
                c = QChar('8');
        return TextWidth(text);
    };
    const int widestX = std::max(room(layout.x.low), room(layout.x.high));
    // A label is centred on its tick, so half of the widest one may reach past the plot's right
    // edge.
    const int right = widestX / 2 + 2 * kGap;
    const int plotWidth = std::max(0, width() - left - right);
    // The width of three more digits keeps neighbouring labels apart.
    const int xLabelRoom = widestX + TextWidth(QStringLiteral("000"));
    layout.xStep = ChartLabelStep(layout.x.high - layout.x.low, plotWidth / xLabelRoom, bottomAxis_.Increment());

    layout.plot = QRect(left, top, plotWidth, plotHeight);
    return layout;
}

// Texts are laid out once and kept: shaping a text costs more than drawing it, and the
// axes show the same few texts paint after paint.
const QStaticText& TChart::Text(const QString& text) const
{
    // The reference returned is good until the next call with another text, which may clear or
    // rearrange the kept ones.
    auto found = texts_.constFind(text);
    if (found == texts_.constEnd()) {
        if (texts_.size() >= kKeptTexts)
            texts_.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font());
        found = texts_.insert(text, laidOut);
    }
    return *found;
}

int TChart::TextWidth(const QString& text) const { return qCeil(Text(text).size().width()); }

void TChart::changeEvent(QEvent* event)
{
    // The kept texts were laid out in the old font, and their widths feed the margins.
    if (event->type() == QEvent::FontChange)
        texts_.clear();
    QWidget::changeEvent(event);
}

QString TChart::LabelText(double value, double step) const
{
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 gives 1.3, rounded up
    // to 2. The tolerance keeps 0.1 at one decimal.
    const int decimals = step >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 15);
    return locale_.toString(value, 'f', decimals);
}

void TChart::paintEvent(QPaintEvent*)
{
    // Taken even when nothing is drawn below, since the repaint timer counts its interval from
    // here.
    sincePaint_.start();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const Layout layout = ComputeLayout();
    if (layout.plot.width() < 2 || layout.plot.height() < 2)
        return;  // too small to draw anything useful

    painter.fillRect(layout.plot, Qt::white);
    DrawLeftAxis(painter, layout);
    DrawBottomAxis(painter, layout);
    DrawSensorLimits(painter, layout);
    // Drawn over the grid and before DrawMarks, which uses the mark positions collected here.
    DrawSeries(painter, layout);
    DrawMarks(painter, layout);
    painter.setPen(Qt::black);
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
    // For a plot of 400 by 200 pixels, points are held within 9600 pixels of its edges.
    const double band = 16.0 * (plot.width() + plot.height());
    const auto pixelY = [&](double y) {
        return std::clamp(MapY(plot, layout.y.low, layout.y.high, y), plot.top() - band, plot.bottom() + band);
    };
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(series_.SeriesColor(), 0));
    marks_.clear();

    WithPoints([&](int count, auto at, auto lowerBound) {
        // What is in view, and one point on either side for the lines that leave it.
        const int first = std::max(0, lowerBound(layout.x.low) - 1);
        // nextafter turns the search into one for the first point strictly beyond the right edge,
        // so points exactly on the edge count as in view.
        const int end = std::min(count, lowerBound(std::nextafter(layout.x.high, HUGE_VAL)) + 1);
        const int shown = std::max(0, end - first);
        const int columns = plot.width();

        // Each column adds at most two lines, a vertical one and a joint to the column before, so
        // the cost follows the plot's width and not the number of samples.
        if (shown > columns) {
            // More points than pixel columns: each column's smallest and largest value.
            DecimateToColumns(
                shown, [&](int i) { return at(first + i); }, layout.x.low, layout.x.high, columns, columns_);
            lines_.clear();
            const TChartColumn* previous = nullptr;
            for (const TChartColumn& column : columns_) {
                const double x = plot.left() + column.column;
                if (column.mark)
                    marks_.push_back(x);
                if (!column.hasValue) {
                    // A column without values leaves a gap; forgetting the previous one keeps the
                    // next joint from bridging it.
                    previous = nullptr;
                    continue;
                }
                // Joins the last value of the previous column to the first of this one, as the
                // undecimated line would, unless a break lies between them.
                if (previous && !column.breakBefore)
                    lines_.append(QLineF(x - (column.column - previous->column), pixelY(previous->last), x,
                                         pixelY(column.first)));
                lines_.append(QLineF(x, pixelY(column.low), x, pixelY(column.high)));
                previous = &column;
            }
            painter.drawLines(lines_);
            return;
        }

        // Few points: a line through them, broken at each point out of range.
        const auto flush = [&] {
            // A single point between two breaks has no line segment and would otherwise vanish.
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
            if (point.outOfRange) {
                // Ends the piece before the gap: readings 5, 6, out of range, 7 give a line from 5
                // to 6, a mark and a lone dot.
                flush();
                marks_.push_back(x);
                continue;
            }
            polyline_.append(QPointF(x, pixelY(point.y)));
        }
        flush();
    });
    painter.restore();
}

// An out-of-range reading: a small triangle hanging from the top edge.
void TChart::DrawMarks(QPainter& painter, const Layout& layout)
{
    if (marks_.empty())
        return;
    const QRect& plot = layout.plot;
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(series_.SeriesColor());
    // No pixel has this value, so the first mark is not taken for a repeat.
    int drawn = std::numeric_limits<int>::min();
    for (const double x : marks_) {
        const int at = qRound(x);
        // The marks come in ascending x, so those on the same pixel are neighbours and one
        // triangle serves them. Neighbours fetched from outside the view are skipped.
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
        // The caption stands above its line, or below it where the plot's top leaves too little
        // room.
        const int textY = y - metrics.descent() - 1 >= plot.top() + metrics.ascent() ? y - metrics.descent() - 1
                                                                                     : y + metrics.ascent() + 1;
        painter.drawStaticText(plot.right() - kGap - TextWidth(text), textY - metrics.ascent(), Text(text));
    }
    painter.restore();
}

void TChart::DrawReadout(QPainter& painter, const Layout& layout) const
{
    const std::optional<TSampleRecord> sample = NearestSample(DataAt(layout, *hover_).x());
    if (!sample || sample->number < layout.x.low || sample->number > layout.x.high)
        return;
    const QRect& plot = layout.plot;
    const bool outOfRange = sample->raw == kOutOfRange;
    // A reading out of range is circled at the top edge, where its triangle hangs; other values
    // beyond the axis are held at the nearest edge.
    const QPointF point(MapX(plot, layout.x.low, layout.x.high, sample->number),
                        outOfRange ? plot.top()
                                   : std::clamp(MapY(plot, layout.y.low, layout.y.high, sample->value),
                                                double(plot.top()), double(plot.bottom())));
    const QString text = readoutText_
                             ? readoutText_(*sample)
                             : QStringLiteral("№ %1   %2").arg(sample->number).arg(locale_.toString(sample->value));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(point, 3.5, 3.5);
    const QFontMetrics metrics = fontMetrics();
    QRect box = metrics.boundingRect(text).adjusted(-kGap, -kGap / 2, kGap, kGap / 2);
    // Placed below the strip of triangles, so that the box does not cover them.
    box.moveTopLeft(plot.topLeft() + QPoint(kGap, kGap + kMarkHeight));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void TChart::DrawLeftAxis(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    const int labelRight = plot.left() - 1 - kTickLength - kGap;
    ForEachTick(layout.y.low, layout.y.high, layout.yStep, [&](double value) {
        const int y = qRound(MapY(plot, layout.y.low, layout.y.high, value));
        painter.setPen(kGridColor);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        // The frame takes the pixel column just left of the plot, so the tick ends one pixel
        // before it.
        painter.drawLine(plot.left() - 1 - kTickLength, y, plot.left() - 2, y);
        const QString text = LabelText(value, layout.yStep);
        painter.drawStaticText(labelRight - TextWidth(text), y - metrics.height() / 2, Text(text));
    });

    painter.save();
    painter.translate(kGap, plot.center().y());
    // After the turn the text runs upwards, so half its width to the negative side centres it on
    // the plot's height.
    painter.rotate(-90);
    painter.drawStaticText(-TextWidth(leftAxis_.Title()) / 2, 0, Text(leftAxis_.Title()));
    painter.restore();
}

void TChart::DrawBottomAxis(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics = fontMetrics();
    const int labelTop = plot.bottom() + 2 + kTickLength + kGap / 2;
    ForEachTick(layout.x.low, layout.x.high, layout.xStep, [&](double value) {
        const int x = qRound(MapX(plot, layout.x.low, layout.x.high, value));
        painter.setPen(kGridColor);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(Qt::black);
        painter.drawLine(x, plot.bottom() + 2, x, plot.bottom() + 1 + kTickLength);
        const QString text = LabelText(value, layout.xStep);
        painter.drawStaticText(x - TextWidth(text) / 2, labelTop, Text(text));
    });

    painter.drawStaticText(plot.left() + (plot.width() - TextWidth(bottomAxis_.Title())) / 2,
                           labelTop + metrics.height() + kGap, Text(bottomAxis_.Title()));
}

// The image has `scale` times the pixels but the same logical size: 600 by 400 at scale 2 gives
// 1200 by 800, laid out as on screen with finer detail. A scale below 1 counts as 1.
QImage TChart::RenderImage(int scale)
{
    scale = std::max(1, scale);
    QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    renderingImage_ = true;  // as on screen, without the readout
    // Paints before it returns, so the flag covers just this paint and the rubber band and readout
    // come back on screen.
    render(&image);
    renderingImage_ = false;
    return image;
}

}  // namespace ui
