#pragma once
// The live chart: one red line series over a ring buffer of at most 500 points (and, for a
// chart of several, lines added in colours of their own with a legend), an automatic
// bottom axis and a left axis that is automatic until it is given limits (ui/ChartModel.h). On top of that, the
// user's view (a value of its own, ui/ChartView.h): paused over the stream's history, zoomed and panned with the
// mouse; a readout of the sample under the cursor, marks for readings out of range and dashed lines at the sensor's
// limits. The widget's members are defined by job: Chart.cpp (its parts and its repaints), ChartNavigation.cpp (the
// user's view over the data, the mouse and keys) and ChartPainting.cpp (layout and drawing). Everything here runs on
// the window's thread only.

#include "operations/SampleHistory.h"
#include "protocol/ReplyDecoder.h"
#include "ui/ChartDecimation.h"
#include "ui/ChartModel.h"
#include "ui/ChartView.h"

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
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// What the bottom axis counts: the samples' numbers, or seconds.
enum class TChartTime { SampleNumber, Seconds };

// The chart widget. Empty title, flat, white back wall; bottom axis "Номер отсчета", or
// "Время, с" once set to seconds (automatic while live), left axis "Показания датчика"
// with label step 1; a legend only for the lines added.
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
    static constexpr double kSmallestSecondsSpan = 0.1;               // with seconds on the bottom axis

    explicit TChart(QWidget* parent = nullptr);

    TLineSeries& Series() { return series_; }
    const TLineSeries& Series() const { return series_; }
    TChartAxis& LeftAxis() { return leftAxis_; }
    const TChartAxis& LeftAxis() const { return leftAxis_; }
    TChartAxis& BottomAxis() { return bottomAxis_; }
    const TChartAxis& BottomAxis() const { return bottomAxis_; }  // the lines' span at all times

    // A line beside the series, in `color` and named in the legend, keeping its newest
    // `capacity` points.
    TLineSeries& AddLine(const QString& name, QColor color, int capacity);
    // The lines added go.
    void RemoveLines();
    // The series first, then the lines added.
    const std::vector<TLineSeries*>& Lines() const { return lines_; }
    // What the bottom axis counts (the samples' numbers until told): its title, its label
    // step, how narrow a paused view may get and where a sample of the history stands
    // follow. The series and the lines keep their points: whoever adds them gives x in
    // the axis' terms.
    void SetTime(TChartTime time);
    TChartTime Time() const { return time_; }
    // Where a sample of the history stands on the bottom axis.
    double TimeOf(const operations::TSampleRecord& sample) const;
    // The first sample of the history not before `time` on the bottom axis; the history's
    // size when there is none, 0 without a history.
    int HistoryLowerBound(double time) const;
    // Seconds as the readouts write them: "12,345 с".
    static QString SecondsText(double seconds);

    // The back wall inside the axes at the widget's current size.
    QRect PlotArea() const;

    void SetRepaintInterval(std::chrono::milliseconds interval);
    // How long a repaint for new points waits since the last paint (the repaint interval
    // unless set); the user's changes keep the repaint interval.
    void SetSeriesRepaintInterval(std::chrono::milliseconds interval);
    // A change waits for its redraw.
    bool RepaintPending() const { return repaintTimer_.isActive(); }

    QSize sizeHint() const override { return {553, 297}; }

    // The samples behind the series, shown while paused (x is their number). Not owned;
    // null for none, then the paused view shows the series.
    void SetHistory(const operations::TSampleHistory* history);
    // Dashed lines at the sensor's near limit and the end of its range (as sample values).
    void SetSensorLimits(double nearLimit, double rangeEnd);
    void ClearSensorLimits();
    // The text of the cursor readout for a sample; by default its number and value.
    void SetReadoutText(std::function<QString(const operations::TSampleRecord&)> text);
    // The same for a point of a line added; by default its name, x and y.
    void SetLineReadoutText(std::function<QString(const TLineSeries& line, const TChartPoint& point)> text);

    bool Paused() const { return view_.Paused(); }
    // The user's view as a value: paused or following, the time shown, the value zoom.
    const TChartView& View() const { return view_; }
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
    // A paced repaint is asked for now: what is to change on screen with the chart may be
    // set here, to be painted in the same pass.
    void Repainting();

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
    struct Layout {
        QRect plot;
        TChartSpan x;
        TChartSpan y;
        double xStep;
        double yStep;
    };

    // The parts' changes: each is drawn at the next repaint.
    void ScheduleRepaint();
    // Due `interval` after the last paint, unless due sooner already.
    void ScheduleRepaintAfterPaint(std::chrono::milliseconds interval);
    void SeriesChanged();
    // The user's view changed.
    void Changed();

    Layout ComputeLayout() const;
    // Calls `use(line, count, at, lowerBound)` for each line the plot draws: the series
    // while live, the history (or the series) in its place while paused, and the lines
    // added. at(i) gives point i; lowerBound(x) the first index whose x is not below.
    template <typename Use>
    void ForEachLine(Use use) const
    {
        ForEachLine(use, HistoryShown());
    }
    // The same with the history in the series' place or not.
    template <typename Use>
    void ForEachLine(Use use, bool historyShown) const;
    bool HistoryShown() const;
    // The samples' span as a paused view sees them, paused or not.
    TChartSpan PausedDataTime() const;
    TChartSpan DataTime(bool historyShown) const;
    // The point under the cursor: the nearest in time on each line, the nearest of those
    // on the screen; with the sample behind it for the series.
    struct TNearest {
        const TLineSeries* line;
        TChartPoint point;
        std::optional<operations::TSampleRecord> sample;
    };
    std::optional<TNearest> NearestPoint(const Layout& layout, QPoint cursor) const;
    TChartSpan LiveValues() const;
    TChartSpan DataValues(TChartSpan time) const;
    QString LabelText(double value, double step) const;
    const QStaticText& Text(const QString& text) const;
    int TextWidth(const QString& text) const;
    QPointF DataAt(const Layout& layout, QPointF position) const;
    void DrawSeries(QPainter& painter, const Layout& layout);
    void DrawLeftAxis(QPainter& painter, const Layout& layout) const;
    void DrawBottomAxis(QPainter& painter, const Layout& layout) const;
    void DrawSensorLimits(QPainter& painter, const Layout& layout) const;
    void DrawReadout(QPainter& painter, const Layout& layout) const;
    void DrawMarks(QPainter& painter, const Layout& layout, const QColor& color);
    void DrawLegend(QPainter& painter, const Layout& layout) const;

    std::vector<TLineSeries*> lines_;  // the series, then the lines added
    TLineSeries series_;
    std::vector<std::unique_ptr<TLineSeries>> added_;
    TChartAxis leftAxis_;
    TChartAxis bottomAxis_;
    QTimer repaintTimer_;
    std::chrono::milliseconds repaintInterval_ = kRepaintInterval;
    std::optional<std::chrono::milliseconds> seriesInterval_;
    std::chrono::milliseconds pendingInterval_ = kRepaintInterval;  // of the repaint pending
    QElapsedTimer sincePaint_;  // a repaint waits until an interval has passed since it
    QLocale locale_;
    static constexpr int kKeptTexts = 256;
    mutable QHash<QString, QStaticText> texts_;  // laid out, by text
    QPolygonF polyline_;                         // reused by every paint
    std::vector<TChartColumn> columns_;          // reused by every paint
    QVector<QLineF> columnLines_;                // reused by every paint
    std::vector<double> marks_;                  // x of the out-of-range marks, reused

    const operations::TSampleHistory* history_ = nullptr;
    std::optional<TChartSpan> sensorLimits_;
    std::function<QString(const operations::TSampleRecord&)> readoutText_;
    std::function<QString(const TLineSeries&, const TChartPoint&)> lineReadoutText_;
    TChartTime time_ = TChartTime::SampleNumber;
    TChartView view_{kSmallestTimeSpan};
    std::optional<QPoint> hover_;
    bool renderingImage_ = false;

    enum class Drag { None, Band, Pan, Menu };
    Drag drag_ = Drag::None;
    QPoint dragStart_;
    QPoint dragAt_;
    TChartSpan dragTime_;
    TChartSpan dragValues_;
};

template <typename Use>
void TChart::ForEachLine(Use use, bool historyShown) const
{
    for (const TLineSeries* line : lines_) {
        if (line == &series_ && historyShown) {
            const operations::TSampleHistory& history = *history_;
            use(
                *line, history.Size(),
                [this, &history](int i) {
                    const operations::TSampleRecord& record = history.At(i);
                    return TChartPoint{TimeOf(record), record.value, record.raw == protocol::kOutOfRange};
                },
                [this](double x) { return HistoryLowerBound(x); });
            continue;
        }
        use(
            *line, line->count_, [line](int i) { return line->At(i); },
            [line](double x) { return line->LowerBound(x); });
    }
}

}  // namespace ui
