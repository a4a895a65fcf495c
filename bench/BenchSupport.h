#pragma once
// What the benchmarks that drive the real window against the simulator share.

#include "app/WindowProgram.h"
#include "link/PortNames.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"
#include "sim/Simulator.h"
#include "tests/support/WindowControls.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

namespace bench {

// Runs the event loop until `done`, testing it every millisecond (the window's thread
// stays idle in between, as in use); false after `limit`.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limit.count())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

// Runs the event loop only (no polling of our own) for `duration`.
inline void RunEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Starts the simulator and offers its port as COM1 to the window made next; says why
// when it cannot start.
inline bool StartSimulator(sim::Simulator& simulator)
{
    if (!simulator.Start()) {
        std::fprintf(stderr, "simulator: %s\n", simulator.LastError().c_str());
        return false;
    }
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    ds_link::ReloadPortTable();
    return true;
}

// The simulator's line with pacing on: each reply at the line's pace, after `turnaround`.
inline sim::LineOptions PacedLine(std::chrono::microseconds turnaround)
{
    sim::LineOptions line;
    line.pacing = true;
    line.turnaround = turnaround;
    return line;
}

// The sensor of the parameter reads: its last register pair (1C, 1D) reads 6 + 256 x the
// value of register 1D, which each round of MeasureReads sets anew.
inline sim::SensorConfig ReadSensor(int address, int baud)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.registers = {{0x1C, 0x06}};
    return sensor;
}

// The value at `share` (0 the smallest, 1 the largest) of `values`; 0 for none.
inline double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

// Presses "Искать Датчики" for the addresses up to `lastAddress`; true when a sensor was found.
inline bool Search(ui::TMainWindow& form, int lastAddress, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const QLabel* status = FindControl<QLabel>(form, "Label20");
    FindControl<QLineEdit>(form, "Edit2")->setText(QString::number(lastAddress));
    FindControl<QPushButton>(form, "Button5")->click();
    const operations::TOperations& operations = *form.Operations();
    return RunUntil([&] { return status->text() == QStringLiteral("Поиск Завершен") && operations.CanStart(); },
                    limit) &&
           FindControl<QComboBox>(form, "ComboBox1")->count() > 0;
}

// ReadParameters (every register) as MeasureReads runs it.
inline const int kParameterExchanges = int(operations::regmap::kReadOrder.size());

// The requests of the simulator's log as it received them: how many, and the time from
// the first to the last.
struct TWireSpan {
    int requests = 0;
    double ms = 0;
    std::chrono::steady_clock::time_point first, last;
};

inline TWireSpan WireSpan(const sim::Simulator& simulator)
{
    const std::vector<sim::LogEntry> log = simulator.Log();
    TWireSpan span;
    span.requests = int(log.size());
    if (log.empty())
        return span;
    span.first = log.front().time;
    span.last = log.back().time;
    span.ms = std::chrono::duration<double, std::milli>(span.last - span.first).count();
    return span;
}

struct TReads {
    std::vector<double> ms;      // of the reads that came out right
    std::vector<double> wireMs;  // their first request to their last, as the simulator received them
    int wrong = 0;
};

// Rounds of one read each of `operations`, from `start` until `shown`; a read is right when
// the simulator received a request for every register and `lastPair` gives the value of this round (a read that ran
// ahead of its replies shows the value of the round before). `afterRound` runs after each
// read that came out right.
inline TReads MeasureReads(sim::Simulator& simulator, const operations::TOperations& operations, int rounds,
                           const std::function<void()>& start, const std::function<bool()>& shown,
                           const std::function<int()>& lastPair, const std::function<void()>& afterRound = {})
{
    using namespace std::chrono_literals;
    TReads reads;
    for (int round = 0; round < rounds; ++round) {
        const int high = (round + 1) % 256;
        simulator.SetRegister(0, 0x1D, high);
        simulator.ClearLog();
        QElapsedTimer clock;
        clock.start();
        start();
        const bool done = RunUntil(shown, 10s);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        RunUntil([&] { return operations.CanStart(); }, 10s);
        simulator.WaitForIdle(1s);
        const TWireSpan wire = WireSpan(simulator);
        if (!done || wire.requests != kParameterExchanges || lastPair() != 6 + 256 * high) {
            ++reads.wrong;
            continue;
        }
        reads.ms.push_back(ms);
        reads.wireMs.push_back(wire.ms);
        if (afterRound)
            afterRound();
    }
    return reads;
}

// ReadParameters in the window: "Читать параметры", its status line and the last pair on the
// page, by the controls' object names.
inline TReads MeasureWindowReads(sim::Simulator& simulator, int rounds, const ui::TMainWindow& form,
                                 const std::function<void()>& afterRound = {})
{
    QPushButton* read = FindControl<QPushButton>(form, "Button1");
    QLabel* status = FindControl<QLabel>(form, "Label2");
    QLineEdit* lastPair = FindControl<QLineEdit>(form, "LabeledEdit10");
    return MeasureReads(
        simulator, *form.Operations(), rounds,
        [&] {
            lastPair->clear();
            status->clear();
            read->click();
        },
        [&] { return status->text() == QStringLiteral("Чтение параметров завершено"); },
        [&] { return lastPair->text().toInt(); }, afterRound);
}

}  // namespace bench
