#pragma once
// What the benchmarks that drive the real window against the simulator share.

#include "app/WindowProgram.h"
#include "link/PortNames.h"
#include "protocol/SharedState.h"
#include "sim/Simulator.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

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
    serial::ReloadPortTable();
    return true;
}

// Presses "Искать Датчики" for the addresses up to `lastAddress`; true when a sensor was found.
inline bool Search(ui::TMainWindow& form, int lastAddress, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    form.ui.Edit2->setText(QString::number(lastAddress));
    form.ui.Button5->click();
    return RunUntil(
               [&] { return form.ui.Label20->text() == QStringLiteral("Поиск Завершен") && !protocol::OperationBusy; },
               limit) &&
           form.ui.ComboBox1->count() > 0;
}

}  // namespace bench
