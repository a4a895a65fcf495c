// The chart widget: its series and axes, and the pacing of its repaints (one per repaint
// interval, however many changes arrive).

#include "ui/Chart.h"

#include <QCoreApplication>

#include <algorithm>

namespace ui {

TChart::TChart(QWidget* parent)
    : QWidget(parent), lines_{&series_}, series_([this] { SeriesChanged(); }),
      leftAxis_(lines_, TChartAxis::Values::Y, QCoreApplication::translate("ui::TChart", "Показания датчика"), 1,
                [this] { ScheduleRepaint(); }),
      bottomAxis_(lines_, TChartAxis::Values::X, QCoreApplication::translate("ui::TChart", "Номер отсчета"), 1,
                  [this] { ScheduleRepaint(); })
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
        const qint64 left = sincePaint_.isValid() ? pendingInterval_.count() - sincePaint_.elapsed() : 0;
        if (left > 0)
            repaintTimer_.start(int(left));
        else {
            emit Repainting();
            update();
        }
    });
}

TLineSeries& TChart::AddLine(const QString& name, QColor color, int capacity)
{
    added_.push_back(std::unique_ptr<TLineSeries>(new TLineSeries([this] { SeriesChanged(); }, capacity, color, name)));
    lines_.push_back(added_.back().get());
    ScheduleRepaint();
    return *added_.back();
}

void TChart::RemoveLines()
{
    lines_.resize(1);
    added_.clear();
    ScheduleRepaint();
}

void TChart::SetRepaintInterval(std::chrono::milliseconds interval)
{
    repaintInterval_ = interval;
    if (repaintTimer_.isActive()) {  // a pending repaint waits the new interval
        pendingInterval_ = interval;
        repaintTimer_.start(interval);
    }
}

void TChart::SetSeriesRepaintInterval(std::chrono::milliseconds interval) { seriesInterval_ = interval; }

void TChart::ScheduleRepaint()
{
    // The first change after a paint starts the timer; the changes until it fires share
    // its single update().
    if (!repaintTimer_.isActive()) {
        pendingInterval_ = repaintInterval_;
        repaintTimer_.start(repaintInterval_);
    } else if (pendingInterval_ > repaintInterval_) {
        ScheduleRepaintAfterPaint(repaintInterval_);
    }
}

void TChart::ScheduleRepaintAfterPaint(std::chrono::milliseconds interval)
{
    if (repaintTimer_.isActive() && pendingInterval_ <= interval)
        return;
    pendingInterval_ = interval;
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : interval.count();
    repaintTimer_.start(int(std::max<qint64>(0, interval.count() - since)));
}

void TChart::SeriesChanged()
{
    if (view_.Paused())  // a paused picture stays as it is
        return;
    if (seriesInterval_)
        ScheduleRepaintAfterPaint(*seriesInterval_);
    else
        ScheduleRepaint();
}

void TChart::Changed()
{
    ScheduleRepaint();
    emit ViewChanged();
}

}  // namespace ui
