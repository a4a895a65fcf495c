#pragma once
// The chart's data: its line series, each over a ring buffer (the stream's one of at most
// 500 points), and its two axes, automatic until given limits. Each change is told to the
// chart that owns them, so that it repaints; nothing here draws. Window's thread only.

#include "ui/ChartDecimation.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ui {

class TChart;

// A refused axis setting. Message() is the text the user sees; what() is the same in UTF-8.
class EChartError : public std::runtime_error {
public:
    explicit EChartError(const QString& message);
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// Label step of an axis: a 1, 2 or 5 times a power of ten giving at most `maxLabels`
// labels over `span`, never below `increment` (when it is above 0).
double ChartLabelStep(double span, int maxLabels, double increment);

// A stretch of an axis.
struct TChartSpan {
    double low = 0;
    double high = 0;
    bool operator==(const TChartSpan&) const = default;
};

// A span with room in it: one value is centred in a span of its own.
TChartSpan Opened(TChartSpan span);

// The points of one line of the chart, kept in ascending order of x. Every change is told
// to the chart.
class TLineSeries {
public:
    static constexpr int kCapacity = 500;  // the stream's line

    TLineSeries(const TLineSeries&) = delete;
    TLineSeries& operator=(const TLineSeries&) = delete;

    // Removes every point.
    void Clear();
    // Adds a point, after the points whose x is not above `x`. A full series first drops
    // its oldest point (position 0). A point out of range is drawn as a mark on the top
    // edge, and an automatic axis leaves it out.
    // `breakBefore`: the line is not drawn from the point before to this one.
    void AddXY(double x, double y, bool outOfRange = false, bool breakBefore = false);
    // Removes the point at `index` (0 is the oldest). An index outside 0..Count()-1 is
    // ignored: a stream that counts past 500 frames right after Clear() deletes from an
    // empty series, which is no failure.
    void Delete(int index);

    int Count() const { return count_; }
    // Throw std::out_of_range for an index outside 0..Count()-1.
    double XValue(int index) const;
    double YValue(int index) const;
    bool OutOfRange(int index) const;

    int Capacity() const { return int(points_.size()); }
    QColor SeriesColor() const { return color_; }
    // Its name in the chart's legend.
    const QString& Name() const { return name_; }

private:
    friend class TChart;
    friend class TChartAxis;
    explicit TLineSeries(std::function<void()> changed, int capacity = kCapacity, QColor color = Qt::red,
                         QString name = {})
        : changed_(std::move(changed)), points_(std::size_t(std::max(1, capacity))), color_(color),
          name_(std::move(name))
    {}

    // Position 0..Capacity()-1; no division, as a paint reads every point.
    std::size_t Slot(int index) const
    {
        const std::size_t slot = std::size_t(head_ + index);
        return slot < points_.size() ? slot : slot - points_.size();
    }
    TChartPoint& At(int index) { return points_[Slot(index)]; }
    const TChartPoint& At(int index) const { return points_[Slot(index)]; }
    const TChartPoint& Checked(int index) const;
    int InsertPosition(double x) const;  // first position whose x is above `x`
    int LowerBound(double x) const;      // first position whose x is not below `x`
    void DropOldest();

    std::function<void()> changed_;
    std::vector<TChartPoint> points_;
    QColor color_;
    QString name_;
    int head_ = 0;  // slot of position 0
    int count_ = 0;
};

// One axis of the chart. An automatic axis spans its data (the bottom axis the x of the
// first to the last point, the left axis the smallest to the largest y in range); a fixed
// one keeps the limits it was given.
class TChartAxis {
public:
    TChartAxis(const TChartAxis&) = delete;
    TChartAxis& operator=(const TChartAxis&) = delete;

    const QString& Title() const { return title_; }
    double Increment() const { return increment_; }  // smallest label step
    bool Automatic() const { return automatic_; }
    // The limits shown: the data's while automatic (0 and 0 for no points).
    double Minimum() const;
    double Maximum() const;
    // Both at once: the data is gone through once.
    TChartSpan Limits() const;

    void SetTitle(const QString& title);
    void SetIncrement(double increment);
    // Turning automatic scaling off keeps the limits shown at that moment.
    void SetAutomatic(bool automatic);
    // Setting a limit makes the axis fixed. A maximum below the current minimum, a minimum
    // above the current maximum and a value that is no finite number are refused with
    // EChartError, leaving the axis as it was.
    void SetMaximum(double maximum);
    void SetMinimum(double minimum);
    // Both limits at once; refuses only minimum above maximum (or non-finite values).
    void SetMinMax(double minimum, double maximum);

private:
    friend class TChart;
    enum class Values { X, Y };
    TChartAxis(const std::vector<TLineSeries*>& lines, Values values, QString title, double increment,
               std::function<void()> changed);

    void Fix(double minimum, double maximum);
    // The span of the lines' points: the x of the first to the last, or the smallest to
    // the largest y in range; 0 to 0 for none.
    TChartSpan DataSpan() const;

    const std::vector<TLineSeries*>& lines_;
    Values values_;
    QString title_;
    double increment_;
    std::function<void()> changed_;
    bool automatic_ = true;
    double minimum_ = 0;  // fixed limits; unused while automatic
    double maximum_ = 0;
};

}  // namespace ui
