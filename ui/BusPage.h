#pragma once
// The page "Обзор шины": every sensor of the bus polled at once (operations/BusPoll.h). The
// sensors found by the last search, or the positions of a bus plan by label, in a table of
// their latest value, minimum, maximum, mean, polls a second, reply time and errors by kind;
// one line a sensor on a chart against time, broken over a silent stretch, with the chart
// tools of the stream page. The poller reports on
// its own thread or on the link's, which delivers the answers to it; the page takes in what
// came at most once a screen frame.

#include "operations/BusPoll.h"
#include "operations/SensorInfo.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class TChart;
class TChartTools;
class TPanelHost;

class TBusPage final : public QWidget, public operations::TBusView {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFrame{16};  // one screen frame
    // What came is taken in once the chart has moved on by a pixel column, every frame
    // while it moves faster, at most this long after it came.
    static constexpr std::chrono::milliseconds kLongestFrame{100};
    static constexpr int kPointsPerSensor = 3000;  // kept on the chart
    // The table's figures are shown anew at most this often, as the stream's statistics.
    static constexpr std::chrono::milliseconds kFiguresInterval{200};

    explicit TBusPage(TPanelHost& host, QWidget* parent = nullptr);
    ~TBusPage() override;

    // The sensors the table shows until the next search or plan.
    void ShowSearchResult(const std::vector<operations::TSensorInfo>& sensors);
    // The sensors of the last search are gone.
    void ForgetSearch();
    // The positions of the bus plan at `path`; false (and the failure shown) when it does
    // not load.
    bool ShowPlan(const QString& path);

    // The buttons.
    void Start();
    void Stop();
    bool Polling() const { return polling_; }

    // Asks for the bus plan to show; empty when cancelled. A file dialog unless replaced.
    std::function<QString()> ChoosePlanFile;

    const std::vector<operations::TBusTarget>& Targets() const { return targets_; }
    TChartTools& ChartTools() { return *tools_; }

    // operations::TBusView, on the poller's thread or the link's.
    void BusReading(const operations::TBusReading& reading) override;
    void BusSensorState(int sensor, operations::TBusSensorState state) override;
    void BusSilentStretch(int sensor, double fromSeconds, double toSeconds) override;

private:
    void ShowTargets(std::vector<operations::TBusTarget> targets, const QString& status);
    // `figures`: the table too, whether or not kFiguresInterval has passed.
    void TakeIn(bool figures = false);
    // How often to take in what came: the time one pixel column of the chart spans.
    std::chrono::milliseconds TakeInInterval() const;
    void ShowFigures(const std::vector<operations::TBusFigures>& figures);
    void SetCell(int row, int column, const QString& text);
    void SetStatus(const QString& text);
    void Ended();
    void ShowMenu(const QPoint& globalPosition);

    TPanelHost& host_;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* planButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    TChart* chart_ = nullptr;
    TChartTools* tools_ = nullptr;

    std::vector<operations::TBusTarget> targets_;  // of the table
    bool fromSearch_ = false;
    std::vector<operations::TBusTarget> polled_;  // of the polling running or last run
    bool polling_ = false;
    QTimer frame_;
    QElapsedTimer sinceFigures_;

    struct TTaken {
        operations::TBusReading reading;
        bool afterSilence = false;  // the first after a silent stretch: the line breaks before it
    };
    std::mutex inboxMutex_;  // guards inbox_ and breakNext_
    std::vector<TTaken> inbox_;
    std::vector<bool> breakNext_;  // per sensor: a silent stretch ended, its next reading breaks
    std::vector<TTaken> taken_;    // window's thread
};

}  // namespace ui
