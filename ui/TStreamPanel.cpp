/*
 * Joins a chart to the helpers that hold its samples, show statistics, record and save images, and
 * passes the events of a stream on to them. A batch goes to the history first, then to the
 * recording, the chart's limits and the statistics. A stream's start ends the recording, then
 * empties the history and resets the view; its stop ends the recording and leaves the samples in
 * place. The chart and the statistics are given the one history kept here, so it must change
 * before they are told.
 */
#include "ui/TStreamPanel.h"

#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"
#include "ui/ChartTools.h"
#include "ui/PanelHost.h"
#include "ui/StatisticsBox.h"
#include "ui/StreamHistory.h"
#include "ui/StreamRecording.h"
#include "ui/TChart.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace ui {

using operations::TSampleBatch;
using operations::TSampleRecord;
using operations::TStreamStatus;
using protocol::SampleText;

TStreamPanel::TStreamPanel(QWidget& page, TChart& chart, QLabel& currentResult, TPanelHost& host)
    : QWidget(&page), chart_(chart), host_(host), pauseButton_(new QPushButton(this)),
      history_(new TStreamHistory(currentResult, this))
{
    setObjectName(QStringLiteral("StreamPanel"));
    setGeometry(600, 160, 260, 232);
    // Made in the order of the tab chain.
    pauseButton_->setObjectName(QStringLiteral("PauseButton"));
    pauseButton_->setGeometry(8, 0, 97, 25);
    tools_ = new TChartTools(chart, *pauseButton_, host_, this);
    // Looks up the panel's ChooseFile when called, not now, so that it may be set at the end of
    // the constructor and replaced later; the recording's chooser does the same.
    tools_->ChooseImageFile = [this] { return ChooseFile(TFileKind::Image); };
    recording_ = new TStreamRecording(*this, host_);
    recording_->ChooseFile = [this] { return ChooseFile(TFileKind::Recording); };
    statistics_ = new TStatisticsBox(*history_, chart_, this);
    statistics_->setGeometry(0, 50, 260, 182);
    statistics_->OnShown = [this] { recording_->ShowRows(); };

    // A click gives the chart the keys that scroll it. Set after the form's tab order,
    // which a chart without focus leaves where it was designed.
    chart.setFocusPolicy(Qt::ClickFocus);
    chart.SetHistory(&history_->Samples());
    chart.SetReadoutText([this](const TSampleRecord& sample) {
        const QChar separator = platform::DecimalSeparator();
        // The first arg() fills %1; the call with two texts then fills %2 and %3 in one pass.
        return tr("№ %1   %2 с   %3")
            .arg(sample.number)
            .arg(platform::FloatToStrFixed(sample.seconds, 10, 3, separator),
                 SampleText(history_->Range(), sample.raw, sample.value, separator));
    });
    connect(&chart, &TChart::ViewChanged, statistics_, &TStatisticsBox::Changed);
    connect(&chart, &TChart::ContextMenuRequested, this, &TStreamPanel::ShowMenu);

    ChooseFile = [this](TFileKind kind) { return AskForStreamFile(window(), host_.Folders(), kind); };
}

TStreamPanel::~TStreamPanel() = default;

// ---- from the stream view ----

void TStreamPanel::SamplesAdded(const TSampleBatch& batch)
{
    // An empty batch also leaves the live flag alone, so it cannot mark a stopped stream as
    // running.
    if (batch.samples.empty())
        return;
    history_->Add(batch);
    recording_->Add(batch);
    // Without a positive range the chart keeps the limits it had.
    if (batch.range > 0)
        chart_.SetSensorLimits(batch.nearLimitValue, batch.rangeEndValue);
    statistics_->Changed();
    recording_->SetStreamLive(true);
}

void TStreamPanel::StreamStarted()
{
    // Ended while the old samples are still held, before Clear() drops them.
    recording_->End(TStreamRecording::TEnd::StreamRestarted);
    history_->Clear();
    recording_->SetStreamLive(true);
    chart_.ResetView();
    statistics_->Changed();
}

void TStreamPanel::StatusShown(TStreamStatus status)
{
    // Only a stop matters here; the live flag is raised by StreamStarted() and SamplesAdded().
    if (status != TStreamStatus::Stopped)
        return;
    recording_->SetStreamLive(false);
    recording_->End(TStreamRecording::TEnd::StreamStopped);
}

// ---- the buttons and the menu ----

void TStreamPanel::TogglePause() { tools_->TogglePause(); }

QString TStreamPanel::StartRecording(const QString& path) { return recording_->Start(path); }

void TStreamPanel::StopRecording() { recording_->End(TStreamRecording::TEnd::Clicked); }

bool TStreamPanel::Recording() const { return recording_->IsOn(); }

const operations::TSampleHistory& TStreamPanel::History() const { return history_->Samples(); }

const operations::TSampleCsv& TStreamPanel::Recorder() const { return recording_->Csv(); }

std::optional<platform::TFileFailure> TStreamPanel::SaveImage(const QString& path, int scale)
{
    return tools_->SaveImage(path, scale);
}

void TStreamPanel::SetWholeStreamStatistics(bool whole) { statistics_->SetWholeStream(whole); }

operations::TStreamStatistics TStreamPanel::ShownStatistics() const { return statistics_->Shown(); }

void TStreamPanel::ShowMenu(const QPoint& globalPosition)
{
    // exec() blocks until the menu closes, so a menu on the stack is enough; its texts and enabled
    // states are those of the moment it opened.
    QMenu menu(window());
    tools_->AddViewActions(menu);
    menu.addSeparator();
    QAction* record = menu.addAction(recording_->ToggleText(), recording_, &TStreamRecording::Toggle);
    record->setEnabled(recording_->CanToggle());
    tools_->AddImageActions(menu);
    menu.addSeparator();
    QAction* whole = menu.addAction(tr("Статистика за весь поток"));
    whole->setCheckable(true);
    // Set before connecting: a change of the check mark fires toggled, which would otherwise call
    // SetWholeStreamStatistics() just for opening the menu.
    whole->setChecked(statistics_->WholeStream());
    connect(whole, &QAction::toggled, this, &TStreamPanel::SetWholeStreamStatistics);
    menu.exec(globalPosition);
}

}  // namespace ui
