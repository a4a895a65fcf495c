#pragma once

// One simulated sensor: its state and what it answers to a request. No I/O,
// no locking: the simulator guards every Sensor with its own mutex.

#include "sim/Config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim::detail {

constexpr int kRegisterSlots = 0x1E;  // slot n holds register n; slots 00 and 10 are unused
using Registers = std::array<std::uint8_t, kRegisterSlots>;

bool IsRegister(int reg);  // 01..0F, 11..1D
// The factory defaults of the registers for a sensor at this address and speed.
Registers DefaultRegisters(int address, int baud);

std::string HexByte(int value);  // two upper-case hex digits
std::string RawText(int raw);    // five decimal digits, zero-filled
// The identification reply; throws std::invalid_argument when a field does not fit.
std::string IdReply(int address, const std::string& model, double nearLimit, double range, unsigned serial);

// Position of the target at the given time since the simulator's epoch.
double TargetPosition(const Motion& motion, Clock::duration elapsed);

// What a sensor does about one request, besides changing its own state.
struct Outcome {
    std::string reply;             // empty: nothing to send
    std::optional<int> baudAfter;  // switch to this speed once the reply is out
    bool streamStarted = false;
};

class Sensor {
public:
    // Throws std::invalid_argument when the configuration cannot be played.
    Sensor(const SensorConfig& config, Clock::time_point epoch);

    std::string AddressText() const { return HexByte(registers_[0x01]); }
    int Address() const { return registers_[0x01]; }
    void SetAddress(int address);
    int Baud() const { return baud_; }
    void SetBaud(int baud);

    // command: the request without "#", the address and the carriage return.
    Outcome Handle(std::string_view command, Clock::time_point now);

    int Measure(Clock::time_point now) const;
    std::string MakeFrame(Clock::time_point now);  // counts frames for the bad-frame fault
    // Time from one frame to the next: its own override, else the line's, else
    // registers 06/07 (tenths of ms) times register 08. Zero means line rate.
    Clock::duration StreamPeriod(std::optional<Clock::duration> lineDefault) const;

    void PowerCycle();

    // A recording played as the stream: the next frame's value from it, and when it is due
    // for a stream whose first frame went at `start` (RestartReplay).
    bool Replaying() const { return replay_ != nullptr; }
    void RestartReplay(Clock::time_point start);
    Clock::time_point ReplayDue() const;

    const Registers& Regs() const { return registers_; }
    bool SetRegister(int reg, int value);
    const Registers& Flash() const { return flash_; }

    bool powered = true;
    bool streaming = false;
    Clock::time_point nextFrameAt{};
    bool answeringStart = false;  // the next frame answers "ST", after a quiet turnaround
    std::uint64_t framesSent = 0;
    int latchedRaw = 0;
    std::optional<int> fixedRaw;
    Motion motion;
    std::optional<Clock::duration> streamPeriod;
    std::optional<Clock::duration> turnaround;  // else the line's
    Faults faults;

private:
    std::string IdText() const;
    std::optional<Outcome> HandleRead(std::string_view command) const;
    std::optional<Outcome> HandleWrite(std::string_view command);

    Clock::time_point epoch_;
    std::string model_;
    double nearLimit_;
    double range_;
    unsigned serial_;
    int baud_;
    Registers registers_{};
    Registers defaults_{};
    Registers flash_{};
    std::uint64_t framesMade_ = 0;
    Replay replay_;
    std::size_t replayNext_ = 0;  // the frame to send next
    Clock::time_point replayStart_{};
    Clock::duration replayCycle_{};  // from one play of the recording to the next
    std::int64_t replayPlays_ = 0;   // complete plays since the start
};

}  // namespace sim::detail
