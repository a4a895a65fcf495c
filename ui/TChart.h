#pragma once
// The live chart: one red line series over a ring buffer of at most 500 points, an
// automatic bottom axis and a left axis that is automatic until it is given limits.
// On top of that, the user's view: paused over the stream's history, zoomed and panned
// with the mouse, a readout of the sample under the cursor, marks for readings out of
// range and dashed lines at the sensor's limits.
// Everything here runs on the window's thread only.

#include "operations/SampleHistory.h"
#include "ui/ChartDecimation.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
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

// The points of the chart, kept in ascending order of x. Every change schedules one redraw.
class TLineSeries {
public:
    static constexpr int kCapacity = 500;

    TLineSeries(const TLineSeries&) = delete;
    TLineSeries& operator=(const TLineSeries&) = delete;

    // Removes every point.
    void Clear();
    // Adds a point, after the points whose x is not above `x`. A full series first drops
    // its oldest point (position 0). A point out of range is drawn as a mark on the top
    // edge, and an automatic axis leaves it out.
    void AddXY(double x, double y, bool outOfRange = false);
    // Removes the point at `index` (0 is the oldest). An index outside 0..Count()-1 is
    // ignored: a stream that counts past 500 frames right after Clear() deletes from an
    // empty series, which is no failure.
    void Delete(int index);

    int Count() const { return count_; }
    // Throw std::out_of_range for an index outside 0..Count()-1.
    double XValue(int index) const;
    double YValue(int index) const;
    bool OutOfRange(int index) const;

    QColor SeriesColor() const { return Qt::red; }

private:
    friend class TChart;
    friend class TChartAxis;
    explicit TLineSeries(TChart& chart) : chart_(chart) {}

    TChartPoint& At(int index) { return points_[(head_ + index) % kCapacity]; }
    const TChartPoint& At(int index) const { return points_[(head_ + index) % kCapacity]; }
    const TChartPoint& Checked(int index) const;
    int InsertPosition(double x) const;  // first position whose x is above `x`
    void DropOldest();

    TChart& chart_;
    std::array<TChartPoint, kCapacity> points_{};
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

// A stretch of an axis.
struct TChartSpan {
    double low = 0;
    double high = 0;
    bool operator==(const TChartSpan&) const = default;
};

// The chart widget. Empty title, no legend, flat, white back wall; bottom axis "Номер
// отсчета" (automatic while live), left axis "Показания датчика" with label step 1.
// Changes are drawn at most once per repaint interval, however many arrive meanwhile.
//
// The user's view: live, the bottom axis follows the series and only the value axis can
// be zoomed; paused, the picture stays as it was while the series goes on, and the user
// scrolls and zooms through the history. Mouse: the wheel zooms the time axis around the
// cursor (Ctrl: the value axis; Shift: scrolls; live: always the value axis), a drag with
// the left button zooms into its rectangle, a drag with the right or middle button pans,
// a double click returns to the live view, a right click asks for the context menu.
class TChart : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRepaintInterval{16};  // one screen frame
    static constexpr double kWheelZoom = 0.8;                         // span factor a wheel step
    static constexpr int kSmallestTimeSpan = 4;                       // samples

    explicit TChart(QWidget* parent = nullptr);

    TLineSeries& Series1() { return series_; }
    const TLineSeries& Series1() const { return series_; }
    TChartAxis& LeftAxis() { return leftAxis_; }
    const TChartAxis& LeftAxis() const { return leftAxis_; }
    const TChartAxis& BottomAxis() const { return bottomAxis_; }  // the series' span at all times

    // The back wall inside the axes at the widget's current size.
    QRect PlotArea() const;

    void SetRepaintInterval(std::chrono::milliseconds interval);
    // A change waits for its redraw.
    bool RepaintPending() const { return repaintTimer_.isActive(); }

    QSize sizeHint() const override { return {553, 297}; }

    // The samples behind the series, shown while paused (x is their number). Not owned;
    // null for none, then the paused view shows the series.
    void SetHistory(const operations::TSampleHistory* history);
    // Dashed lines at the sensor's near limit and the end of its range (as sample values).
    void SetSensorLimits(double nearLimit, double rangeEnd);
    // The text of the cursor readout for a sample; by default its number and value.
    void SetReadoutText(std::function<QString(const operations::TSampleRecord&)> text);

    bool Paused() const { return paused_; }
    // Freezes the picture where it is; the series goes on.
    void Pause();
    // Back to the live view; the value axis keeps its zoom.
    void Resume();
    // Back to the live view with the value axis as set up.
    void ResetView();

    // What the plot shows now.
    TChartSpan ShownTime() const;
    TChartSpan ShownValues() const;
    // The samples' span while paused: the history's (or the series') first to last x.
    TChartSpan DataTime() const;

    // The user's changes of the view, in data units. Live, time changes are ignored.
    void ZoomTime(double factor, double around);  // factor < 1 zooms in
    void ZoomValues(double factor, double around);
    void ScrollTime(double by);
    void ShowTime(TChartSpan span);  // pauses
    void ShowValues(TChartSpan span);

    // The chart as an image at `scale` times its size on screen, without the readout.
    QImage RenderImage(int scale);

signals:
    void ViewChanged();  // paused, resumed, zoomed or scrolled
    void ContextMenuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TLineSeries;
    friend class TChartAxis;

    struct Layout {
        QRect plot;
        TChartSpan x;
        TChartSpan y;
        double xStep;
        double yStep;
    };

    void ScheduleRepaint();
    void SeriesChanged();
    Layout ComputeLayout() const;
    // Calls `use(count, at, lowerBound)` with what the plot draws: the series while live,
    // the history (or the series) while paused. at(i) gives point i; lowerBound(x) the
    // first index whose x is not below.
    template <typename Use>
    void WithPoints(Use use) const;
    bool HistoryShown() const;
    std::optional<operations::TSampleRecord> NearestSample(double x) const;
    TChartSpan LiveValues() const;
    TChartSpan DataValues(TChartSpan time) const;
    void ClampTime();
    void Changed();
    QString LabelText(double value, double step) const;
    const QStaticText& Text(const QString& text) const;
    int TextWidth(const QString& text) const;
    QPointF DataAt(const Layout& layout, QPointF position) const;
    void DrawSeries(QPainter& painter, const Layout& layout);
    void DrawLeftAxis(QPainter& painter, const Layout& layout) const;
    void DrawBottomAxis(QPainter& painter, const Layout& layout) const;
    void DrawSensorLimits(QPainter& painter, const Layout& layout) const;
    void DrawReadout(QPainter& painter, const Layout& layout) const;
    void DrawMarks(QPainter& painter, const Layout& layout);

    TLineSeries series_;
    TChartAxis leftAxis_;
    TChartAxis bottomAxis_;
    QTimer repaintTimer_;
    std::chrono::milliseconds repaintInterval_ = kRepaintInterval;
    QElapsedTimer sincePaint_;  // a repaint waits until an interval has passed since it
    QLocale locale_;
    static constexpr int kKeptTexts = 256;
    mutable QHash<QString, QStaticText> texts_;  // laid out, by text
    QPolygonF polyline_;                         // reused by every paint
    std::vector<TChartColumn> columns_;          // reused by every paint
    QVector<QLineF> lines_;                      // reused by every paint
    std::vector<double> marks_;                  // x of the out-of-range marks, reused

    const operations::TSampleHistory* history_ = nullptr;
    std::optional<TChartSpan> sensorLimits_;
    std::function<QString(const operations::TSampleRecord&)> readoutText_;
    bool paused_ = false;
    TChartSpan time_;                      // shown while paused
    std::optional<TChartSpan> valueZoom_;  // the value axis as the user zoomed it
    std::optional<QPoint> hover_;
    bool renderingImage_ = false;

    enum class Drag { None, Band, Pan, Menu };
    Drag drag_ = Drag::None;
    QPoint dragStart_;
    QPoint dragAt_;
    TChartSpan dragTime_;
    TChartSpan dragValues_;
};

}  // namespace ui
