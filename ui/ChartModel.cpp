/*
 * Keeps a chart line's points in a ring buffer sorted by x, derives axis limits from them and
 * picks label steps. Points enter through AddXY, which drops the oldest when the buffer is full.
 * An automatic axis scans the lines anew whenever its limits are asked for, while a fixed one
 * returns stored numbers. Both report a change through a callback made last, once their own state
 * is consistent.
 */
#include "ui/ChartModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

namespace {

// Comparisons with NaN are false, so without this a NaN limit would pass the setters' order
// checks.
void RequireFinite(double value)
{
    if (!std::isfinite(value))
        throw EChartError(QCoreApplication::translate("Errors", "Недопустимое значение предела оси"));
}

}  // namespace

EChartError::EChartError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

// Rounds the step up to 1, 2, 5 or 10 times a power of ten, but not below `increment`: a span of
// 37 with 10 labels gives 3.7, hence 5.
double ChartLabelStep(double span, int maxLabels, double increment)
{
    const double raw = span / std::max(1, maxLabels);
    // A zero, negative or NaN step has no usable logarithm.
    if (!(raw > 0) || !std::isfinite(raw))
        return increment > 0 ? increment : 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    const double nice = normalised <= 1 ? 1 : normalised <= 2 ? 2 : normalised <= 5 ? 5 : 10;
    return std::max(nice * magnitude, increment);
}

TChartSpan Opened(TChartSpan span)
{
    if (span.high > span.low)
        return span;
    // The relative part keeps the pad from being lost in rounding at large values: 5..5 becomes
    // 4..6, while 2000000 is widened by 2 on each side.
    const double pad = std::max(1.0, std::abs(span.low) * 1e-6);
    return {span.low - pad, span.high + pad};
}

// ---- TLineSeries ----

void TLineSeries::Clear()
{
    head_ = 0;
    count_ = 0;
    changed_();
}

void TLineSeries::AddXY(double x, double y, bool outOfRange, bool breakBefore)
{
    // Room is made first, since dropping the oldest shifts the indices InsertPosition answers in.
    if (count_ == Capacity())
        DropOldest();
    const int position = InsertPosition(x);
    // From the end down, so that no point is overwritten before it has moved.
    for (int i = count_; i > position; --i)
        At(i) = At(i - 1);
    At(position) = TChartPoint{x, y, outOfRange, breakBefore};
    ++count_;
    changed_();
}

void TLineSeries::Delete(int index)
{
    if (index < 0 || index >= count_)
        return;
    // The first point goes by moving the head, without copying the rest.
    if (index == 0) {
        DropOldest();
    } else {
        for (int i = index; i < count_ - 1; ++i)
            At(i) = At(i + 1);
        --count_;
    }
    changed_();
}

double TLineSeries::XValue(int index) const { return Checked(index).x; }

double TLineSeries::YValue(int index) const { return Checked(index).y; }

bool TLineSeries::OutOfRange(int index) const { return Checked(index).outOfRange; }

const TChartPoint& TLineSeries::Checked(int index) const
{
    if (index < 0 || index >= count_)
        throw std::out_of_range("TLineSeries: point index out of range");
    return At(index);
}

// Equal x keep their order of arrival: 2 into 1, 2, 2, 5 goes to index 3, after both.
int TLineSeries::InsertPosition(double x) const
{
    if (count_ == 0 || x >= At(count_ - 1).x)
        return count_;  // the stream's case: a new last point
    int low = 0;
    // The last point is known to lie above `x`, so the answer is at most its index.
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

int TLineSeries::LowerBound(double x) const
{
    int low = 0;
    // One past the last point, the answer when all lie below `x`. For 2 in 1, 2, 2, 5 the search
    // ends at index 1.
    int high = count_;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (At(middle).x < x)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void TLineSeries::DropOldest()
{
    head_ = (head_ + 1) % Capacity();
    --count_;
}

// ---- TChartAxis ----

TChartAxis::TChartAxis(const std::vector<TLineSeries*>& lines, Values values, QString title, double increment,
                       std::function<void()> changed)
    : lines_(lines), values_(values), title_(std::move(title)), increment_(increment), changed_(std::move(changed))
{}

void TChartAxis::SetTitle(const QString& title)
{
    title_ = title;
    changed_();
}

void TChartAxis::SetIncrement(double increment)
{
    increment_ = increment;
    changed_();
}

double TChartAxis::Minimum() const { return automatic_ ? DataSpan().low : minimum_; }

double TChartAxis::Maximum() const { return automatic_ ? DataSpan().high : maximum_; }

TChartSpan TChartAxis::Limits() const { return automatic_ ? DataSpan() : TChartSpan{minimum_, maximum_}; }

TChartSpan TChartAxis::DataSpan() const
{
    std::optional<TChartSpan> span;
    const auto take = [&span](double low, double high) {
        span = span ? TChartSpan{std::min(span->low, low), std::max(span->high, high)} : TChartSpan{low, high};
    };
    for (const TLineSeries* line : lines_) {
        if (line->count_ == 0)
            continue;
        // Points ascend in x, so the two ends give the span; y needs the full scan.
        if (values_ == Values::X) {
            take(line->At(0).x, line->At(line->count_ - 1).x);
            continue;
        }
        double low = HUGE_VAL;
        double high = -HUGE_VAL;
        for (int i = 0; i < line->count_; ++i)
            if (const TChartPoint& point = line->At(i); !point.outOfRange) {
                low = std::min(low, point.y);
                high = std::max(high, point.y);
            }
        // Fails when the line holds only out-of-range points, which then leave the span alone.
        if (low <= high)
            take(low, high);
    }
    return span.value_or(TChartSpan{});
}

void TChartAxis::SetAutomatic(bool automatic)
{
    if (automatic == automatic_)
        return;
    // Read before the flag changes: the limits come from the data only while automatic, so the
    // axis freezes where it stands.
    if (!automatic) {
        minimum_ = Minimum();
        maximum_ = Maximum();
    }
    automatic_ = automatic;
    changed_();
}

// Fixes the other limit too, at its present value: over data from 2 to 8, a maximum of 10 leaves
// the axis at 2..10.
void TChartAxis::SetMaximum(double maximum)
{
    RequireFinite(maximum);
    const double minimum = Minimum();
    if (maximum < minimum)
        throw EChartError(QCoreApplication::translate("Errors", "Максимум оси меньше минимума"));
    Fix(minimum, maximum);
}

void TChartAxis::SetMinimum(double minimum)
{
    RequireFinite(minimum);
    const double maximum = Maximum();
    if (minimum > maximum)
        throw EChartError(QCoreApplication::translate("Errors", "Минимум оси больше максимума"));
    Fix(minimum, maximum);
}

void TChartAxis::SetMinMax(double minimum, double maximum)
{
    RequireFinite(minimum);
    RequireFinite(maximum);
    if (minimum > maximum)
        throw EChartError(QCoreApplication::translate("Errors", "Минимум оси больше максимума"));
    Fix(minimum, maximum);
}

void TChartAxis::Fix(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    automatic_ = false;
    changed_();
}

}  // namespace ui
