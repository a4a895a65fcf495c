#pragma once
// The chart tools of the page "Поток результатов": pause and resume, the statistics of the
// samples in view or of the whole stream, the recording to a CSV file, the chart's
// context menu and the saving of its picture. It keeps the stream's history for the
// chart, and sets Label5 at most once per screen frame. Made by the window (its parent)
// and fed by the window's stream view; runs on the window's thread.

#include "operations/SampleCsv.h"
#include "operations/SampleHistory.h"
#include "operations/StreamStatistics.h"
#include "operations/Views.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace ui {

class TMainWindow;

class TStreamPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kStatisticsInterval{200};  // 5 times a second
    static constexpr std::chrono::milliseconds kLabelInterval{16};        // one screen frame

    // Places itself on the stream page of `form`, beside the chart.
    explicit TStreamPanel(TMainWindow& form);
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
    bool Recording() const { return recording_.IsOpen(); }
    // The chart as PNG at `scale` times its size on screen; the failure, none when saved.
    std::optional<platform::TFileFailure> SaveImage(const QString& path, int scale);
    void SetWholeStreamStatistics(bool whole);

    enum class TFileKind { Recording, Image };
    // Asks for the file to record to or to save the picture in; empty when the user
    // cancels. A save dialog unless replaced (tests do).
    std::function<QString(TFileKind kind)> ChooseFile;

    const operations::TSampleHistory& History() const { return history_; }
    const operations::TSampleCsv& Recorder() const { return recording_; }
    // The statistics as the panel shows them now.
    operations::TStreamStatistics ShownStatistics() const;

private:
    void BuildControls();
    void ShowMenu(const QPoint& globalPosition);
    void RecordClicked();
    void SaveImageClicked(int scale);
    void RecordingEnded(const QString& status);
    void ShowLatestSample();
    void ShowStatistics();
    void StatisticsChanged();
    void UpdateButtons();
    QString Millimetres(double value) const;
    QString DefaultFileChooser(TFileKind kind);

    TMainWindow& form_;
    operations::TSampleHistory history_;
    operations::TStatisticsAccumulator wholeStream_{1};
    operations::TSampleCsv recording_;
    double range_ = 0;  // of the streaming sensor, mm
    bool streamLive_ = false;

    // Label5: the newest sample, shown at most once per kLabelInterval.
    protocol::TSample latest_{};
    bool latestPending_ = false;
    QTimer labelTimer_;
    QTimer statisticsTimer_;

    QPushButton* pauseButton_ = nullptr;
    QPushButton* recordButton_ = nullptr;
    QLabel* recordStatus_ = nullptr;
    QComboBox* statisticsScope_ = nullptr;
    std::vector<QLabel*> statisticsValues_;
};

}  // namespace ui
