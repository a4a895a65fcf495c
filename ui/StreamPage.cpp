#include "ui/StreamPage.h"

#include "operations/Operations.h"
#include "protocol/Device.h"
#include "protocol/ReplyDecoder.h"
#include "ui/Captions.h"
#include "ui/Chart.h"
#include "ui/PanelHost.h"
#include "ui/RadioGroup.h"
#include "ui/StreamPanel.h"
#include "ui/Wording.h"

#include <QLabel>
#include <QPushButton>

namespace ui {

using operations::TDistanceOrigin;
using operations::TOperation;
using operations::TSampleBatch;
using operations::TStreamStatus;
using protocol::kChartWindow;
using protocol::kOutOfRange;
using protocol::TSample;

namespace {

constexpr std::pair<TStreamStatus, const char*> kCaptions[] = {
    {TStreamStatus::SettingUp, QT_TRANSLATE_NOOP("ui::TStreamPage", "Запускаем поток...")},
    {TStreamStatus::Starting, QT_TRANSLATE_NOOP("ui::TStreamPage", "Запускаем поток")},
    {TStreamStatus::Started, QT_TRANSLATE_NOOP("ui::TStreamPage", "Поток запущен")},
    {TStreamStatus::Stopping, QT_TRANSLATE_NOOP("ui::TStreamPage", "Останавливаем поток")},
    {TStreamStatus::Stopped, QT_TRANSLATE_NOOP("ui::TStreamPage", "Поток остановлен")},
};

}  // namespace

TStreamPage::TStreamPage(QWidget& page, const TControls& controls, TPanelHost& host)
    : QObject(&page), controls_(controls), host_(host),
      tools_(new TStreamPanel(page, controls.chart, controls.currentResult, host))
{
    connect(&controls_.start, &QPushButton::clicked, this, [this] {
        Guarded(host_, [this] {
            if (host_.HasSensors())
                host_.Operations()->StartStream();
            else
                ShowStatus(NoSensorText());
        });
    });
    LaunchOnClick(*this, controls_.stop, host_, TOperation::StopStream,
                  [this](const QString& text) { ShowStatus(text); });
}

void TStreamPage::ShowStatus(const QString& text) { SetCaption(controls_.status, text); }

void TStreamPage::ResetStatus() { ShowStatus(tr("Выберите действие")); }

void TStreamPage::ShowStreamStatus(TStreamStatus status)
{
    ShowStatus(CaptionOf("ui::TStreamPage", kCaptions, status));
    tools_->StatusShown(status);
}

TDistanceOrigin TStreamPage::DistanceOrigin() const
{
    switch (controls_.distanceOrigin.ItemIndex()) {
    case 0:
        return TDistanceOrigin::RangeStart;
    case 1:
        return TDistanceOrigin::Sensor;
    default:
        return TDistanceOrigin::None;
    }
}

void TStreamPage::FixAxis() { controls_.chart.LeftAxis().SetAutomatic(false); }

void TStreamPage::SetAxisLimits(double minimum, double maximum)
{
    // The chart refuses a maximum below its minimum; the maximum is set first.
    TChartAxis& axis = controls_.chart.LeftAxis();
    try {
        axis.SetMaximum(maximum);
    } catch (const EChartError&) {
        // The new maximum lies below the minimum of an earlier set-up (a sensor whose
        // range is shorter than its near limit, shown from the sensor before): lowering
        // the minimum first lets the axis take both. Limits that cross each other
        // still fail below.
        axis.SetMinimum(minimum);
        axis.SetMaximum(maximum);
        return;
    }
    axis.SetMinimum(minimum);
}

void TStreamPage::ClearSamples()
{
    controls_.chart.Series().Clear();
    controls_.badFrames.clear();
    tools_->StreamStarted();
}

void TStreamPage::AddSamples(const TSampleBatch& batch)
{
    TLineSeries& series = controls_.chart.Series();
    const bool seconds = controls_.chart.Time() == TChartTime::Seconds;
    for (const TSample& sample : batch.samples) {
        if (sample.number > kChartWindow)
            series.Delete(0);
        series.AddXY(seconds ? batch.streamSeconds : sample.number, sample.value, sample.raw == kOutOfRange);
    }
    tools_->SamplesAdded(batch);  // the current result among them
}

void TStreamPage::StreamFrameFailed(const operations::TFailure& failure, int failures)
{
    SetCaption(controls_.badFrames, tr("Ошибочных кадров: %1").arg(failures));
    // One box a stream: a stream of bad frames must leave Stop and closing reachable.
    if (failures == 1)
        host_.ShowError(FailureText(failure));
}

}  // namespace ui
