#pragma once
// End-to-end tests: the real window (offscreen) against the sensor simulator on a real
// pseudo-terminal, driven the way a technician clicks. One TE2e per test function.

#include "app/WindowProgram.h"
#include "sim/Simulator.h"
#include "tests/support/WindowControls.h"
#include "ui/Chart.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/RadioGroup.h"
#include "ui/ResultLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TE2e {
public:
    // Short limits for tests; no test waits out the real 20 s.
    static constexpr std::chrono::milliseconds kReplyTimeout{2000};
    static constexpr std::chrono::milliseconds kScanPassLimit{5000};
    // The simulator runs in the test's process: on a busy machine it answers late.
    static constexpr std::chrono::milliseconds kScanLateRoom{30};
    static constexpr std::chrono::milliseconds kWaitLimit{20000};
    // The supervisor's message when a sensor does not answer.
    static inline const QString kTimeout = QStringLiteral("Превышен интервал ожидания ответа от датчика");

    // Starts a simulator with these sensors, names its port in SENSOR_PORTS and opens the
    // window on it (COM1), returning once the window has listed its ports. `ports`, when
    // given, makes SENSOR_PORTS of the simulator's port instead (a network server in front
    // of it). `beforeListing` runs once the window is shown, before its first frame and
    // its port list.
    explicit TE2e(const std::vector<sim::SensorConfig>& sensors, const sim::LineOptions& options = {},
                  const std::function<QByteArray(const QString& simulatorPort)>& ports = {},
                  const std::function<void(TE2e&)>& beforeListing = {});
    ~TE2e();

    sim::Simulator simulator;
    std::unique_ptr<app::TWindowProgram> program;
    ui::TMainWindow& form() { return program->Form(); }
    ds_link::TPortDriver& link() { return program->SerialDriver(); }
    // The run state of the window's line.
    protocol::TRunState& State() { return program->State(); }
    // A control of the window by its object name, as a `T`; a missing one fails the test.
    template <typename T>
    T* Find(const char* name) const
    {
        return FindControl<T>(program->Form(), name);
    }

    // Texts of the message boxes shown so far; each box is closed with OK once seen.
    QStringList messages;

    void Click(QPushButton* button);
    void Click(const char* button);
    // Runs the event loop until `done` or the limit; false on the limit.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);
    // Runs the event loop for a while (to see that nothing happens).
    static void Idle(std::chrono::milliseconds duration);
    bool WaitIdle(std::chrono::milliseconds limit = kWaitLimit);  // no operation running

    // Presses "Искать Датчики" with Edit2 = lastAddress and waits for the search to end:
    // true when it ended having found a sensor.
    bool Search(int lastAddress = 2);
    // The same for a search that is to find none: true when it ended with nothing found.
    bool SearchFindingNone(int lastAddress);
    // Searches until `sensors` are found, for tests that start from found sensors: a search
    // waits only the allowed turnaround for answers, which a simulator starved by a loaded
    // machine may miss.
    bool SearchFinding(int lastAddress, int sensors);
    // Presses a button and waits for its operation to end.
    bool Run(QPushButton* button);
    bool Run(const char* button);
    void Silence(std::size_t sensor, bool silent);
    // Controls by their names, as the user sees and sets them: the text of a label, an
    // edit, a drop-down box or a memo; the item of a box or a radio group.
    QString Text(const char* name) const;
    void SetText(const char* name, const QString& text);
    int ItemIndex(const char* name) const;
    void SetItemIndex(const char* name, int index);
    QStringList Items(const char* name) const;
    QStringList Lines(const char* name) const;  // of a memo
    // The requests the simulator received (bytes as text, CR shown as "\r").
    QStringList Requests() const;
    // A parameter file of simulated sensor `sensor` as it is now, with the registers of
    // `changed` (number, byte) given other bytes, saved at `path`.
    void SaveParameterFile(const QString& path, std::size_t sensor, const std::map<int, int>& changed = {}) const;

private:
    // The search of Search(); true once it has ended, whatever it found.
    bool SearchEnded(int lastAddress);

    QTimer messageWatcher_;
};

// One sensor, found by a search of the addresses up to its own; the log starts empty.
class TE2eFound : public TE2e {
public:
    explicit TE2eFound(const sim::SensorConfig& sensor);

    using TE2e::Silence;
    void Silence(bool silent) { Silence(0, silent); }  // the one sensor
};

// A sensor at `address` and `baud` whose every measurement reads 150 mm of its 300 mm
// range (raw 25000).
sim::SensorConfig FixedSensor(int address = 0x05, int baud = 115200);
