/*
 * Keeps one chart, its sample history, the recording to a file and the statistics in step, and
 * turns the buttons and the chart's context menu into calls on them. A new stream comes in through
 * StreamStarted, which empties the history, then SamplesAdded for its batches, and a Stopped
 * status ends it. OpenRecording takes another path: it loads a file into the same history, refills
 * the series and pauses the chart over all of it. The history is the shared state: the chart reads
 * it through a pointer, and the statistics and the refill draw on it.
 */
#include "ui/StreamPanel.h"

#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"
#include "ui/Chart.h"
#include "ui/ChartTools.h"
#include "ui/FileErrorText.h"
#include "ui/PanelHost.h"
#include "ui/StatisticsBox.h"
#include "ui/StreamHistory.h"
#include "ui/StreamRecording.h"
#include "ui/Wording.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace ui {

using operations::TSampleBatch;
using operations::TSampleRecord;
using operations::TStreamStatus;
using protocol::kOutOfRange;

namespace {

// Whether the result stream of some sensor is on, as the operations tell it.
bool StreamRuns(const TPanelHost& host)
{
    // No operations object counts as no stream.
    const operations::TOperations* operations = host.Operations();
    return operations && operations->Streaming();
}

}  // namespace

TStreamPanel::TStreamPanel(QWidget& page, TChart& chart, QLabel& currentResult, TPanelHost& host)
    : QWidget(&page), chart_(chart), host_(host), pauseButton_(new QPushButton(this)),
      history_(new TStreamHistory(currentResult, chart, this))
{
    setObjectName(QStringLiteral("StreamPanel"));
    setGeometry(600, 160, 260, 232);
    // Made in the order of the tab chain.
    pauseButton_->setObjectName(QStringLiteral("PauseButton"));
    pauseButton_->setGeometry(8, 0, 97, 25);
    tools_ = new TChartTools(chart, *pauseButton_, host_, this);
    // Above the panel, over the recording's own button, in the page's free corner.
    openButton_ = new QPushButton(tr("Открыть запись…"), &page);
    openButton_->setObjectName(QStringLiteral("OpenRecordingButton"));
    openButton_->setGeometry(712, 16, 129, 25);
    openButton_->setToolTip(tr("Показать на графике запись потока (CSV), сделанную этой программой"));
    connect(openButton_, &QPushButton::clicked, this, [this] { Guarded(host_, [this] { OpenClicked(); }); });
    // ChooseFile is looked up when the dialog is needed, so replacing that member later changes
    // both the picture's and the recording's dialog.
    tools_->ChooseImageFile = [this] { return ChooseFile(TFileKind::Image); };
    recording_ = new TStreamRecording(*this, host_);
    recording_->ChooseFile = [this] { return ChooseFile(TFileKind::Recording); };
    statistics_ = new TStatisticsBox(*history_, chart_, this);
    // Fills the rest of the panel: 56 + 176 gives its height of 232.
    statistics_->setGeometry(0, 56, 260, 176);
    statistics_->OnShown = [this] { recording_->ShowRows(); };

    // A click gives the chart the keys that scroll it. Set after the form's tab order,
    // which a chart without focus leaves where it was designed.
    chart.setFocusPolicy(Qt::ClickFocus);
    // The chart keeps this pointer. The history object stays the same for the panel's life; it is
    // cleared and loaded in place.
    chart.SetHistory(&history_->Samples());
    chart.SetReadoutText([this](const TSampleRecord& sample) {
        const QChar separator = platform::DecimalSeparator();
        return tr("№ %1   %2   %3")
            .arg(sample.number)
            .arg(TChart::SecondsText(sample.seconds),
                 SampleText(history_->Range(), sample.raw, sample.value, separator));
    });
    // Statistics of the samples in view go stale with each pause, zoom or scroll.
    connect(&chart, &TChart::ViewChanged, statistics_, &TStatisticsBox::Changed);
    connect(&chart, &TChart::ContextMenuRequested, this, &TStreamPanel::ShowMenu);

    ChooseFile = [this](TFileKind kind) { return AskForStreamFile(window(), host_.Folders(), kind); };
    ChooseRecording = [this] { return AskForRecordingToOpen(window(), host_.Folders()); };
}

TStreamPanel::~TStreamPanel() = default;

// ---- from the stream view ----

void TStreamPanel::SamplesAdded(const TSampleBatch& batch)
{
    // An empty batch changes nothing, not even the live flag.
    if (batch.samples.empty())
        return;
    history_->Add(batch);
    recording_->Add(batch);
    // A batch without a positive range leaves the limit lines as they were.
    if (batch.range > 0)
        chart_.SetSensorLimits(batch.nearLimitValue, batch.rangeEndValue);
    statistics_->Changed();
    recording_->SetStreamLive(true);
}

void TStreamPanel::StreamStarted()
{
    // Ended before the new stream's first batch, so that one file never holds rows of two streams.
    recording_->End(TStreamRecording::TEnd::StreamRestarted);
    history_->Clear();
    recording_->SetStreamLive(true);
    chart_.SetSeriesRepaintInterval(kLiveChartInterval);
    // A pause or value zoom left from the last stream would hide the new samples.
    chart_.ResetView();
    statistics_->Changed();
}

void TStreamPanel::StatusShown(TStreamStatus status)
{
    // Stopping is passed over too, so samples that arrive while the stream winds down are still
    // recorded.
    if (status != TStreamStatus::Stopped)
        return;
    recording_->SetStreamLive(false);
    recording_->End(TStreamRecording::TEnd::StreamStopped);
    chart_.SetSeriesRepaintInterval(TChart::kRepaintInterval);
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

// The series stores x in the unit it was filled with, so a change of unit needs the points built
// anew.
void TStreamPanel::SetTime(TChartTime time)
{
    chart_.SetTime(time);
    FillSeries();
}

void TStreamPanel::FillSeries()
{
    const operations::TSampleHistory& samples = history_->Samples();
    TLineSeries& series = chart_.Series();
    series.Clear();
    // Starts so that the newest samples just fill the series: with room for 1000 and 2500 samples
    // held, from index 1500.
    for (int i = std::max(0, samples.Size() - series.Capacity()); i < samples.Size(); ++i) {
        const TSampleRecord& sample = samples.At(i);
        series.AddXY(chart_.TimeOf(sample), sample.value, sample.raw == kOutOfRange);
    }
}

// The file is read in full before anything is touched, so a failed read leaves the history and the
// chart as they were.
QString TStreamPanel::OpenRecording(const QString& path)
{
    if (StreamRuns(host_))
        return tr("Идёт поток результатов: сначала остановите поток");
    operations::TRecording recording;
    try {
        recording = operations::ReadRecording(path);
    } catch (const operations::ERecordingError& failure) {
        return RecordingErrorText(failure.Error());
    }
    history_->Load(recording);
    FillSeries();
    chart_.ClearSensorLimits();
    // Must come before DataTime: a paused chart measures the history, a live one only the series,
    // which may hold just the recording's tail.
    chart_.Pause();
    chart_.ShowTime(chart_.DataTime());
    // A value axis fixed for a sensor streamed before need not hold the recording.
    const operations::TStreamStatistics all = history_->WholeStream().Result();
    // With no minimum there is nothing to fit. Opened widens a constant recording, say all 5, to 4
    // to 6; ShowValues would refuse a span of zero.
    if (!chart_.LeftAxis().Automatic() && all.minimum)
        chart_.ShowValues(Opened({*all.minimum, *all.maximum}));
    recording_->ShowOpened(path, std::int64_t(recording.samples.size()));
    statistics_->Changed();
    return {};
}

void TStreamPanel::OpenClicked()
{
    const QString path = ChooseRecording();
    if (path.isEmpty())
        return;
    if (const QString error = OpenRecording(path); !error.isEmpty())
        host_.ShowError(error);
}

void TStreamPanel::ShowMenu(const QPoint& globalPosition)
{
    // Built anew for each request, so checks and greyed entries match the present state; exec
    // blocks, so the menu may live on the stack.
    QMenu menu(window());
    tools_->AddViewActions(menu);
    menu.addSeparator();
    QAction* record = menu.addAction(recording_->ToggleText(), recording_, &TStreamRecording::Toggle);
    record->setEnabled(recording_->CanToggle());
    QAction* open = menu.addAction(openButton_->text(), this, [this] { Guarded(host_, [this] { OpenClicked(); }); });
    open->setEnabled(!StreamRuns(host_));
    tools_->AddImageActions(menu);
    menu.addSeparator();
    QMenu* time = menu.addMenu(tr("Ось времени"));
    auto* times = new QActionGroup(time);
    const std::pair<TChartTime, QString> choices[] = {{TChartTime::SampleNumber, tr("Номер отсчета")},
                                                      {TChartTime::Seconds, tr("Секунды от начала потока")}};
    for (const auto& [choice, text] : choices) {
        QAction* action = time->addAction(text);
        action->setCheckable(true);
        action->setChecked(chart_.Time() == choice);
        times->addAction(action);
        // A structured binding needs this init capture to be held by the lambda. OnTimeChosen
        // hears of menu choices only, not of direct SetTime calls.
        connect(action, &QAction::triggered, this, [this, choice = choice] {
            SetTime(choice);
            if (OnTimeChosen)
                OnTimeChosen(choice);
        });
    }
    QAction* whole = menu.addAction(tr("Статистика за весь поток"));
    whole->setCheckable(true);
    // Set before the connection, so that showing the present state does not trigger the slot.
    whole->setChecked(statistics_->WholeStream());
    connect(whole, &QAction::toggled, this, &TStreamPanel::SetWholeStreamStatistics);
    menu.exec(globalPosition);
}

}  // namespace ui
