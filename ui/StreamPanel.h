#pragma once
// The chart tools of the page "Поток результатов": pause and resume and the saving of the
// chart's picture (ui/ChartTools.h), the statistics of the samples in view or of the whole
// stream (ui/StatisticsBox.h), the recording to a CSV file (ui/StreamRecording.h), a
// recording opened again ("Открыть запись…", beside the stream's buttons), the bottom
// axis in sample numbers or seconds and the chart's context menu. It keeps the stream's
// history for the chart (ui/StreamHistory.h).
// Made by the window, handed the stream page, its chart and its current-result label, and
// fed by the window's stream view; runs on the window's thread.

#include "operations/SampleCsv.h"
#include "operations/SampleHistory.h"
#include "operations/StreamStatistics.h"
#include "operations/Views.h"
#include "ui/StreamFiles.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ui {

class TChart;
class TChartTools;
enum class TChartTime;
class TPanelHost;
class TStatisticsBox;
class TStreamHistory;
class TStreamRecording;

class TStreamPanel : public QWidget {
    Q_OBJECT

public:
    // While a stream runs, the chart (and with it the current result) is painted anew every
    // second screen frame, at least 30 times a second: its paint is most of the page's cost.
    static constexpr std::chrono::milliseconds kLiveChartInterval{32};

    // Places itself on the stream page, beside the chart; `currentResult` shows the newest
    // sample. The page holds the chart and the label and outlives them all.
    TStreamPanel(QWidget& page, TChart& chart, QLabel& currentResult, TPanelHost& host);
    ~TStreamPanel() override;

    // From the window's stream view.
    void SamplesAdded(const operations::TSampleBatch& batch);
    void StreamStarted();  // the series was cleared for a new stream
    void StatusShown(operations::TStreamStatus status);

    // What the buttons and the menu do.
    void TogglePause();
    // Starts recording into `path`; returns what went wrong, empty when it records.
    QString StartRecording(const QString& path);
    void StopRecording();
    bool Recording() const;
    // The chart as PNG at `scale` times its size on screen; the failure, none when saved.
    std::optional<platform::TFileFailure> SaveImage(const QString& path, int scale);
    void SetWholeStreamStatistics(bool whole);
    // The bottom axis in sample numbers (the default) or in seconds since the stream
    // started; the chart's points follow.
    void SetTime(TChartTime time);
    // The samples of a recording in the chart in place of the stream's, paused over all of
    // them; refused while a stream runs. Returns what went wrong, empty when shown.
    QString OpenRecording(const QString& path);

    using TFileKind = TStreamFile;
    // Asks for the file to record to or to save the picture in; empty when the user
    // cancels. A save dialog unless replaced (tests do).
    std::function<QString(TFileKind kind)> ChooseFile;
    // Asks for the recording to open; empty when the user cancels. An open dialog unless
    // replaced.
    std::function<QString()> ChooseRecording;
    // Told when the user chooses what the bottom axis counts.
    std::function<void(TChartTime time)> OnTimeChosen;

    const operations::TSampleHistory& History() const;
    const operations::TSampleCsv& Recorder() const;
    // The statistics as the panel shows them now.
    operations::TStreamStatistics ShownStatistics() const;

private:
    void ShowMenu(const QPoint& globalPosition);
    void OpenClicked();
    // The series as the stream would have left it: the history's newest samples.
    void FillSeries();

    TChart& chart_;
    TPanelHost& host_;
    QPushButton* pauseButton_;
    QPushButton* openButton_;
    TChartTools* tools_;
    TStreamHistory* history_;
    TStreamRecording* recording_;
    TStatisticsBox* statistics_;
};

}  // namespace ui
