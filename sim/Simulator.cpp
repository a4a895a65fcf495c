// The simulator as a whole: its start and end, the options of the line, the request log
// and the waits of the tests. The sensors' own settings are in sim/SensorControls.cpp,
// the line that plays them in sim/Line.cpp.

#include "sim/Simulator.h"

#include "sim/Line.h"

#include <pthread.h>
#include <time.h>

namespace sim {

Simulator::Simulator(LineOptions options) : line_(std::make_unique<detail::Line>(options)) {}

// The I/O thread works on what line_ owns, so it has to be joined before that member is destroyed.
// An earlier Stop() does no harm, since stopping twice is allowed.
Simulator::~Simulator() { Stop(); }

std::size_t Simulator::AddSensor(const SensorConfig& config)
{
    // Built before the lock is taken: a configuration that cannot be played throws here, with the
    // list of sensors untouched. The shared epoch gives the motions of the sensors one common zero
    // of time.
    detail::Sensor sensor(config, line_->epoch);
    std::lock_guard lock(line_->mutex);
    line_->sensors.push_back(std::move(sensor));
    // Read under the same lock as the insertion, so two threads adding sensors at once get
    // different indexes.
    return line_->sensors.size() - 1;
}

std::size_t Simulator::SensorCount() const
{
    std::lock_guard lock(line_->mutex);
    return line_->sensors.size();
}

bool Simulator::Start() { return line_->Start(); }

std::string Simulator::LastError() const
{
    std::lock_guard lock(line_->mutex);
    return line_->lastError;
}

std::string Simulator::SlavePath() const
{
    std::lock_guard lock(line_->mutex);
    return line_->path;
}

void Simulator::Stop() { line_->Stop(); }

void Simulator::Vanish() { line_->Vanish(); }

bool Simulator::Vanished() const
{
    std::lock_guard lock(line_->mutex);
    return line_->vanished;
}

void Simulator::SetPacing(bool on)
{
    std::lock_guard lock(line_->mutex);
    line_->options.pacing = on;
    // The transmitter keeps a flag of its own, which Pump() and NextWake() go by, so it must
    // change together with the option. The next due time changes with it, hence the wake-up.
    line_->transmitter.SetPacing(on);
    line_->Wake();
}

void Simulator::SetTurnaround(std::chrono::microseconds turnaround)
{
    std::lock_guard lock(line_->mutex);
    line_->options.turnaround = turnaround;
}

void Simulator::SetEcho(bool on)
{
    std::lock_guard lock(line_->mutex);
    line_->options.echo = on;
}

void Simulator::SetStreamPeriod(std::optional<std::chrono::microseconds> period)
{
    std::lock_guard lock(line_->mutex);
    line_->options.streamPeriod = period;
    line_->Wake();
}

int Simulator::LineBaud() const
{
    std::lock_guard lock(line_->mutex);
    return line_->pty.LineBaud();
}

double Simulator::IoThreadCpuSeconds() const
{
    std::lock_guard lock(line_->mutex);
    clockid_t clock{};
    timespec time{};
    // The order matters: native_handle() names a thread only while it is joinable, so before
    // Start() the first test already gives 0. A clock that cannot be found or read gives 0 too.
    if (!line_->thread.joinable() || pthread_getcpuclockid(line_->thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &time) != 0)
        return 0;
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

std::vector<LogEntry> Simulator::Log() const
{
    std::lock_guard lock(line_->mutex);
    return line_->log;
}

void Simulator::ClearLog()
{
    std::lock_guard lock(line_->mutex);
    line_->log.clear();
}

void Simulator::SetLogListener(std::function<void(const LogEntry&)> listener)
{
    std::lock_guard lock(line_->mutex);
    line_->listener = std::move(listener);
}

bool Simulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(line_->mutex);
    // The condition is tested before any waiting, so a log that is long enough returns at once.
    // The mutex is released while waiting, which lets the I/O thread add entries; at the timeout
    // the result is the condition's last value.
    return line_->changed.wait_for(lock, timeout, [&] { return line_->log.size() >= count; });
}

bool Simulator::WaitForFrames(std::size_t sensor, std::uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(line_->mutex);
    // The sensor is looked up again at each test, because AddSensor() may grow the list while the
    // wait has released the mutex. An unknown index throws out of the wait.
    return line_->changed.wait_for(lock, timeout, [&] { return line_->At(sensor).framesSent >= count; });
}

bool Simulator::WaitForPortClosed(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(line_->mutex);
    // A vanished port counts as closed, so the wait does not run to its timeout when there is no
    // port left to watch.
    return line_->changed.wait_for(lock, timeout, [&] { return line_->vanished || !line_->watch.OthersHaveItOpen(); });
}

bool Simulator::WaitForIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(line_->mutex);
    // A reply stays in the transmitter's queue until its last byte is out, so a half-sent one
    // still counts as pending.
    return line_->changed.wait_for(lock, timeout, [&] { return line_->vanished || !line_->transmitter.HasReplies(); });
}

}  // namespace sim
