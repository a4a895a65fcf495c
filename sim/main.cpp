// sensor-sim: plays sensors on a pseudo-terminal until SIGINT or SIGTERM.

#include "BuildVersion.h"
#include "sim/CommandLine.h"
#include "sim/Simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace {

void Report(const std::string& message) { std::fprintf(stderr, "sensor-sim: %s\n", message.c_str()); }

// Blocks until SIGINT/SIGTERM or until `limit` passes; true if a signal came.
bool WaitForStop(const sigset_t& signals, const std::chrono::milliseconds* limit)
{
    for (;;) {
        if (!limit) {
            int signal = 0;
            // sigwait() returns an error number instead of setting errno; on an error the loop
            // waits again.
            if (sigwait(&signals, &signal) == 0)
                return true;
            continue;
        }
        // Whole seconds and the rest in nanoseconds: 2500 ms becomes 2 s and 500'000'000 ns.
        const timespec timeout{static_cast<time_t>(limit->count() / 1000),
                               static_cast<long>(limit->count() % 1000) * 1'000'000};
        if (sigtimedwait(&signals, nullptr, &timeout) >= 0)
            return true;
        // EAGAIN is how sigtimedwait() reports that the time has passed. Another error, such as an
        // interruption by a different signal, goes round the loop again.
        if (errno == EAGAIN)
            return false;
    }
}

}  // namespace

// Exits with 2 for bad arguments or a sensor that cannot be played, and with 1 when the log or the
// pseudo-terminal cannot be opened. In a normal run standard output carries just the slave's path,
// so a script can read it; messages go to standard error.
int main(int argc, char** argv)
{
    sim::CommandLine commandLine;
    try {
        commandLine = sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        Report(e.what());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(sim::HelpText().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("sensor-sim %s\n", kBuildVersion);
        return 0;
    }

    // The stop signals are taken by sigwait below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so the I/O thread does not take
    // these signals and they stay pending for WaitForStop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the
    // program.
    std::signal(SIGPIPE, SIG_IGN);

    sim::Simulator simulator(commandLine.line);
    try {
        for (const sim::SensorConfig& sensor : commandLine.sensors)
            simulator.AddSensor(sensor);
    } catch (const std::invalid_argument& e) {
        Report(std::string("bad sensor: ") + e.what());
        return 2;
    }

    std::FILE* log = nullptr;
    if (!commandLine.logPath.empty()) {
        // "-" borrows stderr, which must not be closed at the end; a named file is appended to, so
        // earlier runs stay in it.
        log = commandLine.logPath == "-" ? stderr : std::fopen(commandLine.logPath.c_str(), "a");
        if (!log) {
            Report("cannot open log " + commandLine.logPath);
            return 1;
        }
        const auto epoch = sim::Clock::now();
        // Set before Start(), so the first request is logged too. It runs on the I/O thread, and
        // the flush lets a reader follow the log as it grows.
        simulator.SetLogListener([log, epoch](const sim::LogEntry& entry) {
            const double seconds = std::chrono::duration<double>(entry.time - epoch).count();
            std::fprintf(log, "%.6f %d %s\n", seconds, entry.lineBaud, sim::Escape(entry.bytes).c_str());
            std::fflush(log);
        });
    }

    if (!simulator.Start()) {
        Report(simulator.LastError());
        return 1;
    }
    std::printf("%s\n", simulator.SlavePath().c_str());
    // Output to a pipe is buffered in blocks; without the flush a script waiting for the path
    // would not see it while the simulator runs.
    std::fflush(stdout);
    for (std::size_t i = 0; i < simulator.SensorCount(); ++i)
        std::fprintf(stderr, "sensor-sim: sensor %02X at %d baud\n", simulator.Address(i), simulator.Baud(i));

    if (commandLine.vanishAfter && !WaitForStop(stopSignals, &*commandLine.vanishAfter)) {
        simulator.Vanish();
        Report("port closed; it cannot come back at the same path");
    }
    WaitForStop(stopSignals, nullptr);

    // Joins the I/O thread, so the listener can no longer write to the log when it is closed
    // below.
    simulator.Stop();
    if (log && log != stderr)
        std::fclose(log);
    return 0;
}
