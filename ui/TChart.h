#pragma once
// The live chart: one red line series over a ring buffer of at most 500 points, an
// automatic bottom axis and a left axis that is automatic until it is given limits.
// Everything here runs on the window's thread only.

#include <QColor>
#include <QLocale>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <stdexcept>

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

// The points of the chart, kept in ascending order of x. Every change schedules one redraw.
class TLineSeries {
public:
    static constexpr int kCapacity = 500;

    TLineSeries(const TLineSeries&) = delete;
    TLineSeries& operator=(const TLineSeries&) = delete;

    // Removes every point.
    void Clear();
    // Adds a point, after the points whose x is not above `x`. A full series first drops
    // its oldest point (position 0).
    void AddXY(double x, double y);
    // Removes the point at `index` (0 is the oldest). An index outside 0..Count()-1 is
    // ignored: a stream that counts past 500 frames right after Clear() deletes from an
    // empty series, which is no failure.
    void Delete(int index);

    int Count() const { return count_; }
    // Throw std::out_of_range for an index outside 0..Count()-1.
    double XValue(int index) const;
    double YValue(int index) const;

    QColor SeriesColor() const { return Qt::red; }

private:
    friend class TChart;
    friend class TChartAxis;
    explicit TLineSeries(TChart& chart) : chart_(chart) {}

    QPointF& At(int index) { return points_[(head_ + index) % kCapacity]; }
    const QPointF& At(int index) const { return points_[(head_ + index) % kCapacity]; }
    const QPointF& Checked(int index) const;
    int InsertPosition(double x) const;  // first position whose x is above `x`
    void DropOldest();

    TChart& chart_;
    std::array<QPointF, kCapacity> points_{};
    int head_ = 0;  // slot of position 0
    int count_ = 0;
};

// One axis of the chart. An automatic axis spans its data (the bottom axis the x of the
// first to the last point, the left axis the smallest to the largest y); a fixed one
// keeps the limits it was given.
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
    TChartAxis(TChart& chart, Values values, QString title, double increment);

    void Fix(double minimum, double maximum);

    TChart& chart_;
    Values values_;
    QString title_;
    double increment_;
    bool automatic_ = true;
    double minimum_ = 0;  // fixed limits; unused while automatic
    double maximum_ = 0;
};

// The chart widget. Empty title, no legend, flat, no zooming, white back wall; bottom axis
// "Номер отсчета" (always automatic), left axis "Показания датчика" with label step 1.
// Changes are drawn at most once per repaint interval, however many arrive meanwhile.
class TChart : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRepaintInterval{16};  // one screen frame

    explicit TChart(QWidget* parent = nullptr);

    TLineSeries& Series1() { return series_; }
    const TLineSeries& Series1() const { return series_; }
    TChartAxis& LeftAxis() { return leftAxis_; }
    const TChartAxis& LeftAxis() const { return leftAxis_; }
    const TChartAxis& BottomAxis() const { return bottomAxis_; }  // automatic at all times

    // The back wall inside the axes at the widget's current size.
    QRect PlotArea() const;

    void SetRepaintInterval(std::chrono::milliseconds interval);
    // A change waits for its redraw.
    bool RepaintPending() const { return repaintTimer_.isActive(); }

    QSize sizeHint() const override { return {553, 297}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TLineSeries;
    friend class TChartAxis;

    struct Span {
        double low;
        double high;
    };
    struct Layout {
        QRect plot;
        Span x;
        Span y;
        double xStep;
        double yStep;
    };

    void ScheduleRepaint();
    Layout ComputeLayout() const;
    QString LabelText(double value, double step) const;
    void DrawSeries(QPainter& painter, const Layout& layout);
    void DrawLeftAxis(QPainter& painter, const Layout& layout) const;
    void DrawBottomAxis(QPainter& painter, const Layout& layout) const;

    TLineSeries series_;
    TChartAxis leftAxis_;
    TChartAxis bottomAxis_;
    QTimer repaintTimer_;
    QLocale locale_;
    QPolygonF polyline_;  // reused by every paint
};
