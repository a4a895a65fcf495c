#pragma once
// Many chart points onto few pixel columns: for each column the smallest and largest
// value of the points that fall in it, so that no spike is lost however many points a
// column takes.

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

struct TChartPoint {
    double x = 0;
    double y = 0;
    bool outOfRange = false;   // drawn as a mark on the top edge, not as a value
    bool breakBefore = false;  // not joined to the point before it (a silent stretch lies between)
};

// One pixel column with points in it.
struct TChartColumn {
    int column = 0;            // -1 left of the plot, `columns` right of it
    double first = 0;          // the value of its first point in range
    double last = 0;           // the value of its last point in range
    double low = 0;            // the smallest value in range
    double high = 0;           // the largest value in range
    bool hasValue = false;     // false: only out-of-range points
    bool mark = false;         // an out-of-range point lies in it
    bool breakBefore = false;  // an out-of-range point lies between the previous value and its first
};

// The column of `x` in a plot `columns` pixels wide that shows xLow..xHigh: -1 left of
// it, `columns` right of it.
inline int ColumnOf(double x, double xLow, double xHigh, int columns)
{
    if (x < xLow)
        return -1;
    if (x > xHigh)
        return columns;
    const double scaled = (x - xLow) / (xHigh - xLow) * columns;
    return std::min(columns - 1, int(std::floor(scaled)));
}

// Reduces points 0..count-1 (ascending x; `pointAt(i)` gives point i) to their columns,
// in order, into `out` (emptied first; its memory is reused).
template <typename PointAt>
void DecimateToColumns(int count, PointAt pointAt, double xLow, double xHigh, int columns,
                       std::vector<TChartColumn>& out)
{
    out.clear();
    if (columns < 1 || !(xHigh > xLow))
        return;
    bool markSinceValue = false;
    for (int i = 0; i < count; ++i) {
        const TChartPoint point = pointAt(i);
        const int column = ColumnOf(point.x, xLow, xHigh, columns);
        if (out.empty() || out.back().column != column) {
            out.push_back(TChartColumn{});
            out.back().column = column;
        }
        TChartColumn& at = out.back();
        if (point.breakBefore)
            markSinceValue = true;
        if (point.outOfRange) {
            at.mark = true;
            markSinceValue = true;
            continue;
        }
        if (!at.hasValue) {
            at.hasValue = true;
            at.first = at.low = at.high = point.y;
            at.breakBefore = markSinceValue;
        } else {
            at.low = std::min(at.low, point.y);
            at.high = std::max(at.high, point.y);
        }
        at.last = point.y;
        markSinceValue = false;
    }
}

}  // namespace ui
