/*
 * Holds the arithmetic of a chart's view: pausing, zooming and scrolling the time span, and
 * zooming the values apart from it. Changes of the time span end in Clamp, which needs the data's
 * current span; value changes are not held to the data. Zooming, scrolling and dragging move the
 * time only while paused, whereas ShowTime pauses by itself.
 */
#include "ui/ChartView.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kSmallestValueSpan = 1e-6;

// The point `around` keeps its place on the axis: {0, 10} scaled by 0.5 around 4 gives {2, 7}.
TChartSpan Scaled(TChartSpan span, double factor, double around)
{
    return {around - (around - span.low) * factor, around + (span.high - around) * factor};
}

}  // namespace

bool TChartView::Pause(TChartSpan shown, TChartSpan data)
{
    if (paused_)
        return false;
    time_ = shown;
    paused_ = true;
    Clamp(data);
    return true;
}

bool TChartView::Resume()
{
    if (!paused_)
        return false;
    paused_ = false;
    return true;
}

void TChartView::Reset()
{
    paused_ = false;
    valueZoom_.reset();
}

// Keeps the paused view on the samples there are, at least a few of them wide.
void TChartView::Clamp(TChartSpan data)
{
    const double dataSpan = data.high - data.low;
    double span = std::max(time_.high - time_.low, smallestTimeSpan_);
    if (dataSpan >= smallestTimeSpan_)
        span = std::min(span, dataSpan);
    // Recentred only when its width changes: a view set to samples' times keeps them exactly.
    if (span != time_.high - time_.low) {
        const double centre = (time_.low + time_.high) / 2;
        time_ = {centre - span / 2, centre + span / 2};
    }
    // The low end is checked last and so wins when the data is narrower than the view: with data
    // {0, 3} and a smallest span of 5, a view {0, 5} becomes {-2, 3}, then {0, 5} again.
    if (time_.high > data.high)
        time_ = {data.high - span, data.high};
    if (time_.low < data.low)
        time_ = {data.low, data.low + span};
}

void TChartView::ShowTime(TChartSpan span, TChartSpan data)
{
    paused_ = true;
    time_ = {std::min(span.low, span.high), std::max(span.low, span.high)};
    Clamp(data);
}

bool TChartView::ZoomTime(double factor, double around, TChartSpan data)
{
    // Written as a negation so that NaN is refused too.
    if (!paused_ || !(factor > 0))
        return false;
    time_ = Scaled(time_, factor, around);
    Clamp(data);
    return true;
}

bool TChartView::ScrollTime(double by, TChartSpan data)
{
    if (!paused_)
        return false;
    time_ = {time_.low + by, time_.high + by};
    Clamp(data);
    return true;
}

bool TChartView::ZoomValues(double factor, double around, TChartSpan shown)
{
    if (!(factor > 0))
        return false;
    const TChartSpan values = Scaled(Opened(shown), factor, around);
    if (values.high - values.low < kSmallestValueSpan)
        return false;
    valueZoom_ = values;
    return true;
}

bool TChartView::ShowValues(TChartSpan span)
{
    const TChartSpan values{std::min(span.low, span.high), std::max(span.low, span.high)};
    if (!std::isfinite(values.low) || !std::isfinite(values.high) || values.high - values.low < kSmallestValueSpan)
        return false;
    valueZoom_ = values;
    return true;
}

void TChartView::Pan(TChartSpan time, TChartSpan values, double dx, double dy, TChartSpan data)
{
    if (paused_) {
        // Moved from the spans at the drag's start, not from time_, so repeated calls during one
        // drag do not add up.
        time_ = {time.low + dx, time.high + dx};
        Clamp(data);
    }
    valueZoom_ = TChartSpan{values.low + dy, values.high + dy};
}

}  // namespace ui
