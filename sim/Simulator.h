#pragma once

// Sensor simulator: plays one or more laser distance sensors on a
// pseudo-terminal. The simulator keeps the slave side open itself, so the
// tool can close and reopen the port freely; it reads requests and writes
// replies and stream frames on the master side, paced like a real line.
//
// Thread safety: every public method may be called from any thread. The
// simulator runs one I/O thread of its own between Start() and Stop().
//
// What a sensor does besides the plain replies:
//  - "ST" has no reply of its own: the first frame answers it, after the
//    turnaround. "SB" stops the frames and is answered "!" + addr + "SB" + CR.
//  - A write of register 01 moves the sensor at once (the echo carries the new
//    address); a write of register 05 with a code 1..5 changes its speed once
//    the echo is out; other codes are kept but change nothing.
//  - "DF" restores every register but 01 and 05, so the sensor stays reachable.
//  - While powered off ("OF") every measurement reads 65535 (laser off).
//  - Every sensor whose address and speed match answers, in the order added
//    (or overlapping, see LineOptions::overlapBytes).
//  - Bytes are lost while nobody but the simulator has the slave open, or
//    while the line runs at another speed than the sensor's; what the last user
//    left unread is dropped when it closes the port, as on a real port.

#include "sim/Config.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

namespace detail {
struct Line;
}

class Simulator {
public:
    explicit Simulator(LineOptions options = {});
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Adds a sensor, before or after Start(); returns its index. Throws
    // std::invalid_argument when the configuration cannot be played.
    std::size_t AddSensor(const SensorConfig& config);
    std::size_t SensorCount() const;

    // Opens the pseudo-terminal and starts the I/O thread. False on failure,
    // with the reason in LastError().
    bool Start();
    std::string LastError() const;
    std::string SlavePath() const;  // e.g. "/dev/pts/3"; empty before Start()
    void Stop();                    // joins the I/O thread; idempotent

    // Closes the master and the simulator's slave fd: the tool's reads fail and
    // the path disappears for good (a pty cannot come back at the same path).
    // Returns once the port is gone.
    void Vanish();
    bool Vanished() const;

    void SetPacing(bool on);
    void SetTurnaround(std::chrono::microseconds turnaround);
    void SetEcho(bool on);
    void SetStreamPeriod(std::optional<std::chrono::microseconds> period);
    int LineBaud() const;  // the slave's current speed, 0 if unknown
    // CPU time of the I/O thread so far (0 before Start()): lets a benchmark that plays
    // the simulator in its own process leave it out of the process's figure.
    double IoThreadCpuSeconds() const;

    // Per sensor, by the index from AddSensor(); other indexes throw std::out_of_range.
    int Address(std::size_t sensor) const;
    void SetAddress(std::size_t sensor, int address);  // also sets register 01
    int Baud(std::size_t sensor) const;
    void SetBaud(std::size_t sensor, int baud);                // also sets register 05
    int Register(std::size_t sensor, int reg) const;           // -1 if there is no such register
    bool SetRegister(std::size_t sensor, int reg, int value);  // value's low byte; false if no such register
    int FlashRegister(std::size_t sensor, int reg) const;
    bool Powered(std::size_t sensor) const;
    void SetPowered(std::size_t sensor, bool on);
    bool Streaming(std::size_t sensor) const;
    void SetStreaming(std::size_t sensor, bool on);
    void SetSensorStreamPeriod(std::size_t sensor, std::optional<std::chrono::microseconds> period);
    // This sensor's quiet line before it replies; none: the line's.
    void SetSensorTurnaround(std::size_t sensor, std::optional<std::chrono::microseconds> turnaround);
    int LastRaw(std::size_t sensor) const;     // what "LR" would read now
    int LatchedRaw(std::size_t sensor) const;  // what "FR" would read now
    void SetFixedRaw(std::size_t sensor, std::optional<int> raw);
    void SetMotion(std::size_t sensor, const Motion& motion);
    std::uint64_t FramesSent(std::size_t sensor) const;  // stream frames put on the line
    Faults GetFaults(std::size_t sensor) const;
    void SetFaults(std::size_t sensor, const Faults& faults);
    // Power cycle: registers reloaded from the FLASH copy (address and speed
    // with them), power from register 02, stream off, latch cleared.
    void PowerCycle(std::size_t sensor);

    // The request log.
    std::vector<LogEntry> Log() const;
    void ClearLog();
    // Called on the I/O thread for every request, after it is logged; must not block long.
    void SetLogListener(std::function<void(const LogEntry&)> listener);

    // Helpers for tests; each returns false if its timeout passed first.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;  // log holds >= count
    bool WaitForFrames(std::size_t sensor, std::uint64_t count, std::chrono::milliseconds timeout) const;
    // Nobody but the simulator has the slave open (as far as it can tell), and
    // what the last user left unread has been dropped.
    bool WaitForPortClosed(std::chrono::milliseconds timeout) const;
    // Every reply to the requests logged so far has been written to the line
    // (stream frames do not count). Wait for the requests first.
    bool WaitForIdle(std::chrono::milliseconds timeout) const;

private:
    std::unique_ptr<detail::Line> line_;
};

}  // namespace sim
