// The sensors' settings, state and faults as the tests and sensor-sim reach them, by the
// index AddSensor() returned.

#include "sim/Line.h"
#include "sim/Simulator.h"

#include <stdexcept>

namespace sim {

// As in the functions below, the lock keeps the I/O thread from changing the sensor meanwhile, and
// an index out of range throws std::out_of_range.
int Simulator::Address(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).Address();
}

void Simulator::SetAddress(std::size_t sensor, int address)
{
    // Sensor::SetAddress() keeps only the low byte, so 0x100 would turn into 00 without this
    // check.
    if (address < 0 || address > 0xFF)
        throw std::invalid_argument("address out of 00..FF");
    std::lock_guard lock(line_->mutex);
    line_->At(sensor).SetAddress(address);
}

int Simulator::Baud(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).Baud();
}

void Simulator::SetBaud(std::size_t sensor, int baud)
{
    std::lock_guard lock(line_->mutex);
    line_->At(sensor).SetBaud(baud);
}

int Simulator::Register(std::size_t sensor, int reg) const
{
    std::lock_guard lock(line_->mutex);
    const auto& s = line_->At(sensor);
    // The test guards the array index: 00, 10 and numbers above 1D give -1.
    return detail::IsRegister(reg) ? s.Regs()[reg] : -1;
}

bool Simulator::SetRegister(std::size_t sensor, int reg, int value)
{
    std::lock_guard lock(line_->mutex);
    const bool ok = line_->At(sensor).SetRegister(reg, value);
    line_->Wake();  // the stream period may have changed
    return ok;
}

int Simulator::FlashRegister(std::size_t sensor, int reg) const
{
    std::lock_guard lock(line_->mutex);
    const auto& s = line_->At(sensor);
    return detail::IsRegister(reg) ? s.Flash()[reg] : -1;
}

bool Simulator::Powered(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).powered;
}

void Simulator::SetPowered(std::size_t sensor, bool on)
{
    std::lock_guard lock(line_->mutex);
    // A running stream goes on with the laser off, its frames carrying kOutOfRangeRaw. Register 02
    // keeps its value.
    line_->At(sensor).powered = on;
}

bool Simulator::Streaming(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).streaming;
}

void Simulator::SetStreaming(std::size_t sensor, bool on)
{
    std::lock_guard lock(line_->mutex);
    auto& s = line_->At(sensor);
    // A stream already running keeps its schedule. A new one is due at once, with a recording back
    // at its first frame.
    if (on && !s.streaming) {
        s.nextFrameAt = Clock::now();
        s.RestartReplay(s.nextFrameAt);
    }
    s.streaming = on;
    line_->Wake();
}

void Simulator::SetSensorTurnaround(std::size_t sensor, std::optional<std::chrono::microseconds> turnaround)
{
    std::lock_guard lock(line_->mutex);
    auto& s = line_->At(sensor);
    s.turnaround.reset();
    if (turnaround)
        s.turnaround = *turnaround;
}

void Simulator::SetSensorStreamPeriod(std::size_t sensor, std::optional<std::chrono::microseconds> period)
{
    std::lock_guard lock(line_->mutex);
    auto& s = line_->At(sensor);
    s.streamPeriod.reset();
    if (period)
        s.streamPeriod = *period;
    line_->Wake();
}

int Simulator::LastRaw(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    // Measures at the time of the call and does not look up the last frame sent. A recording gives
    // the value of its next frame.
    return line_->At(sensor).Measure(Clock::now());
}

int Simulator::LatchedRaw(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).latchedRaw;
}

void Simulator::SetFixedRaw(std::size_t sensor, std::optional<int> raw)
{
    if (raw && (*raw < 0 || *raw > 0xFFFF))
        throw std::invalid_argument("fixed raw value out of 0..65535");
    std::lock_guard lock(line_->mutex);
    // An empty value hands the reading back to the recording or the motion.
    line_->At(sensor).fixedRaw = raw;
}

void Simulator::SetMotion(std::size_t sensor, const Motion& motion)
{
    std::lock_guard lock(line_->mutex);
    // The position follows from the time since the epoch, not since this call, so the target may
    // jump into the middle of a cycle.
    line_->At(sensor).motion = motion;
}

std::uint64_t Simulator::FramesSent(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).framesSent;
}

Faults Simulator::GetFaults(std::size_t sensor) const
{
    std::lock_guard lock(line_->mutex);
    return line_->At(sensor).faults;
}

void Simulator::SetFaults(std::size_t sensor, const Faults& faults)
{
    std::lock_guard lock(line_->mutex);
    // Replaces the whole set but leaves the frame count running: a badFrameEvery of 5 set after 7
    // frames spoils the tenth, the third from here.
    line_->At(sensor).faults = faults;
    line_->Wake();
}

void Simulator::PowerCycle(std::size_t sensor)
{
    std::lock_guard lock(line_->mutex);
    line_->At(sensor).PowerCycle();
    // The stream has stopped and the registers behind its period were reloaded, so the I/O thread
    // has to see the change at once.
    line_->Wake();
}

}  // namespace sim
