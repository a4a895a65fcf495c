#pragma once

// The simulated line behind a Simulator: the pseudo-terminal, the sensors on it, what
// goes out and the I/O thread that plays them. The thread reads requests, hands each to
// the sensors at its address and speed, and writes their replies and stream frames at
// their due times (sim/Transmitter.h).

#include "sim/Config.h"
#include "sim/Pty.h"
#include "sim/Sensor.h"
#include "sim/Transmitter.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sim::detail {

struct Line {
    // Everything below is guarded by mutex. The fds are opened and closed under
    // it; outside it only the I/O thread uses them (ppoll, read).
    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // log grew, frames sent, replies written, port gone

    LineOptions options;
    const Clock::time_point epoch = Clock::now();
    std::vector<Sensor> sensors;
    Transmitter transmitter;
    Pty pty;
    PortWatch watch;
    int wakeFd = -1;
    std::thread thread;
    bool started = false;
    bool stopRequested = false;
    bool vanishRequested = false;
    bool vanished = false;
    std::string lastError;
    std::string path;

    std::vector<LogEntry> log;
    std::function<void(const LogEntry&)> listener;

    // Request being received, and the requests received that are still on their way
    // (heard once their last byte has arrived), oldest first.
    std::string partial;
    int partialBaud = 0;
    Clock::time_point receivedUntil{};  // when the last byte read arrives
    std::deque<LogEntry> arriving;

    explicit Line(const LineOptions& lineOptions);

    Sensor& At(std::size_t sensor) { return sensors.at(sensor); }
    const Sensor& At(std::size_t sensor) const { return sensors.at(sensor); }

    // Lets the I/O thread see a change of the state at once (a new wake-up time, a stop).
    void Wake() const;

    // The thread's side of Simulator::Start(), Stop() and Vanish(); they take the lock
    // themselves.
    bool Start();
    void Stop();
    void Vanish();

private:
    void Run();
    Clock::duration TurnaroundOf(const Sensor& sensor) const;
    void Service(Clock::time_point now, std::vector<LogEntry>& received);
    void Notify(std::vector<LogEntry>& received);
    void AdvanceStreams(Clock::time_point now);
    std::optional<Clock::time_point> NextWake() const;
    void Send(const Transmission& transmission, std::string_view bytes);
    void Finish(const std::vector<Transmission>& done);
    void ReadRequests();
    void Feed(std::string_view bytes, int lineBaud, Clock::time_point now);
    void HandleRequest(const std::string& request, int lineBaud, Clock::time_point now);
    void EnqueueReply(std::size_t sensor, Outcome& outcome, Clock::time_point now);
    void RefreshPort();
    void DoVanish();
};

}  // namespace sim::detail
