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

// The pixel columns' left edges as ColumnOf places points: edge c is the smallest x whose
// column is c or more. Points in ascending x then find their column by comparisons alone,
// the division done once a column instead of once a point.
class TColumnEdges {
public:
    TColumnEdges(double xLow, double xHigh, int columns) : low_(xLow), high_(xHigh), columns_(columns)
    {
        if (columns < 1 || !(xHigh > xLow))
            return;
        edges_.resize(std::size_t(columns));
        edges_[0] = xLow;
        for (int column = 1; column < columns; ++column)
            edges_[std::size_t(column)] = Edge(column);
    }

    // As ColumnOf(x, xLow, xHigh, columns); quickest when x ascends from call to call.
    int ColumnOf(double x)
    {
        if (x < low_)
            return -1;
        if (x > high_)
            return columns_;
        if (edges_.empty())
            return Exact(x);
        if (x < edges_[std::size_t(at_)])
            at_ = int(std::upper_bound(edges_.begin(), edges_.begin() + at_, x) - edges_.begin()) - 1;
        while (at_ + 1 < columns_ && x >= edges_[std::size_t(at_) + 1])
            ++at_;
        return at_;
    }

private:
    int Exact(double x) const { return ui::ColumnOf(x, low_, high_, columns_); }

    // The smallest x from low_ to high_ in `column` or beyond (0 < column < columns_): a few
    // steps of one unit in the last place from the proportional guess, else halving.
    double Edge(int column) const
    {
        double edge = std::clamp(low_ + (high_ - low_) * column / columns_, low_, high_);
        constexpr int kSteps = 8;
        if (Exact(edge) >= column) {
            for (int step = 0; step < kSteps; ++step) {
                const double below = std::nextafter(edge, -HUGE_VAL);
                if (below < low_ || Exact(below) < column)
                    return edge;
                edge = below;
            }
        } else {
            for (int step = 0; step < kSteps; ++step) {
                edge = std::nextafter(edge, HUGE_VAL);
                if (Exact(edge) >= column)
                    return edge;
            }
        }
        double before = low_;  // in an earlier column
        double after = high_;  // in `column` or beyond
        for (;;) {
            const double middle = before + (after - before) / 2;
            if (middle <= before || middle >= after)
                return after;
            (Exact(middle) >= column ? after : before) = middle;
        }
    }

    double low_;
    double high_;
    int columns_;
    std::vector<double> edges_;
    int at_ = 0;
};

// Reduces points 0..count-1 (ascending x; `pointAt(i)` gives point i) to their columns,
// in order, into `out` (emptied first; its memory is reused). `edges` are those of xLow,
// xHigh and `columns`, made once for all the lines of a paint.
template <typename PointAt>
void DecimateToColumns(int count, PointAt pointAt, double xLow, double xHigh, int columns, TColumnEdges& edges,
                       std::vector<TChartColumn>& out)
{
    out.clear();
    if (columns < 1 || !(xHigh > xLow))
        return;
    bool markSinceValue = false;
    for (int i = 0; i < count; ++i) {
        const TChartPoint point = pointAt(i);
        const int column = edges.ColumnOf(point.x);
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

template <typename PointAt>
void DecimateToColumns(int count, PointAt pointAt, double xLow, double xHigh, int columns,
                       std::vector<TChartColumn>& out)
{
    TColumnEdges edges(xLow, xHigh, columns);
    DecimateToColumns(count, pointAt, xLow, xHigh, columns, edges, out);
}

}  // namespace ui
