#pragma once
// The user's view of a chart as a value: following the data (live) or paused over a
// stretch of time, and the value axis as the user zoomed it. The rules that move it live
// here; the chart widget (ui/Chart.h) hands in the spans of its data and draws the result.

#include "ui/ChartModel.h"

#include <optional>

namespace ui {

class TChartView {
public:
    // `smallestTimeSpan`: how narrow a paused view may get, in the bottom axis' units.
    explicit TChartView(double smallestTimeSpan) : smallestTimeSpan_(smallestTimeSpan) {}

    bool Paused() const { return paused_; }
    // The stretch of time a paused view shows; while following, the one it last showed.
    TChartSpan Time() const { return time_; }
    // The value axis as zoomed; none while it follows its data.
    const std::optional<TChartSpan>& ValueZoom() const { return valueZoom_; }
    double SmallestTimeSpan() const { return smallestTimeSpan_; }
    void SetSmallestTimeSpan(double span) { smallestTimeSpan_ = span; }

    // What the bottom axis shows, `live` while following.
    TChartSpan ShownTime(TChartSpan live) const { return paused_ ? time_ : live; }

    // Each change of a paused view keeps it on `data` (the samples' first to last time as
    // the paused view sees them) and at least the smallest span wide; no wider than the
    // data when they are that wide. Those that may do nothing say whether they changed it.
    bool Pause(TChartSpan shown, TChartSpan data);    // freezes what is shown
    bool Resume();                                    // the value zoom stays
    void Reset();                                     // following, the value axis as set up
    void ShowTime(TChartSpan span, TChartSpan data);  // pauses; the limits in either order
    // Ignored while following or for a factor that is not above 0 (below 1 zooms in).
    bool ZoomTime(double factor, double around, TChartSpan data);
    bool ScrollTime(double by, TChartSpan data);  // ignored while following
    // `shown` is what the value axis shows now; a span too narrow to draw is refused.
    bool ZoomValues(double factor, double around, TChartSpan shown);
    bool ShowValues(TChartSpan span);  // refused when not finite or too narrow
    // A drag that started over `time` and `values` and has moved by `dx` and `dy` in data
    // units: the values always, the time while paused.
    void Pan(TChartSpan time, TChartSpan values, double dx, double dy, TChartSpan data);

    bool operator==(const TChartView&) const = default;

private:
    void Clamp(TChartSpan data);

    bool paused_ = false;
    TChartSpan time_;                      // shown while paused
    std::optional<TChartSpan> valueZoom_;  // the value axis as the user zoomed it
    double smallestTimeSpan_;
};

}  // namespace ui
