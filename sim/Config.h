#pragma once

// The simulator's plain types: what a line and its sensors are set up with (the options
// of sensor-sim fill them in) and a request as the line's log keeps it.

#include "sim/Replay.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace sim {

using Clock = std::chrono::steady_clock;

constexpr int kFullScaleRaw = 50000;   // raw result at the end of the measuring range
constexpr int kOutOfRangeRaw = 65535;  // raw result when the target is out of range

// The UART speed codes of register 05 (1..5 = 9600 .. 115200).
int BaudFromCode(int code);  // 0 if code is not a speed code
int CodeFromBaud(int baud);  // 0 if baud is not a sensor speed

enum class MotionShape { Triangle, Sine };

// The target moves between lowRaw and highRaw and back once per cycle,
// starting at lowRaw (shifted by phase). Positions outside 0..50000 read as
// out of range. lowRaw == highRaw keeps the target still.
struct Motion {
    MotionShape shape = MotionShape::Triangle;
    double lowRaw = 0;
    double highRaw = kFullScaleRaw;
    std::chrono::milliseconds cycle{20000};
    std::chrono::milliseconds phase{0};
};

// Faults of one sensor, switchable at run time.
struct Faults {
    bool silent = false;                      // hears nothing, sends nothing (no replies, no frames)
    std::chrono::microseconds replyDelay{0};  // extra delay before each reply
    std::size_t pieceBytes = 0;               // > 0: replies go out in pieces of this many bytes ...
    std::chrono::microseconds piecePause{0};  // ... with this pause between them
    std::string noiseBefore;                  // bytes sent just before each reply
    std::string noiseAfter;                   // bytes sent just after each reply
    int badFrameEvery = 0;                    // > 0: every N-th stream frame carries a letter among its digits
    // > 0: every read (a register, the identification, a result) is answered with the
    // reply to reading this register instead, as a line stuck on one reply answers.
    int readsAnsweredByRegister = 0;
    // Every reply arrives garbled, as a receiver at a wrong speed takes it: each byte but
    // the closing carriage return with its high bit set.
    bool garbled = false;
};

struct SensorConfig {
    int address = 0x01;             // 0x00..0xFF, register 01
    int baud = 115200;              // one of 9600, 19200, 38400, 57600, 115200; register 05
    std::string model = "LDS-300";  // padded with blanks (or cut) to 10 characters
    double nearLimit = 30;          // mm, written as 6 characters, e.g. "030.00"
    double range = 300;             // mm, written as 7 characters, e.g. "0300.00"
    unsigned serial = 1234567;      // at most 7 digits, zero-filled
    std::map<int, int> registers;   // overrides of the default register values (not 01 and 05)
    Motion motion;
    std::optional<int> fixedRaw;                            // when set, every measurement reads this raw value
    std::optional<std::chrono::microseconds> streamPeriod;  // overrides the period from the registers; 0 = line rate
    std::optional<std::chrono::microseconds> turnaround;    // overrides the line's
    Faults faults;
    Replay replay;  // when set, the stream plays this recording, its values and its timing
};

// Options of the whole line.
struct LineOptions {
    // Bytes go out and come in at 10 bits a byte at the line's speed: a request is heard
    // once its last byte would have arrived on a wire, a reply written at its pace.
    bool pacing = true;
    std::chrono::microseconds turnaround{1000};             // quiet line before a sensor starts to reply
    std::optional<std::chrono::microseconds> streamPeriod;  // for every sensor without its own; 0 = line rate
    bool echo = false;  // a two-wire RS-485 adapter's local echo: what the tool sends comes back at once
    // > 0: sensors that answer one request overlap on the line: each later reply starts
    // this many bytes into the one before and drowns the rest of it, as on a real bus.
    std::size_t overlapBytes = 0;
};

// One request as received: "#" ... CR, both included.
struct LogEntry {
    Clock::time_point time;  // when its last byte arrived (on a paced line: as on a wire)
    int lineBaud = 0;        // the line speed when its first byte was read
    std::string bytes;
};

}  // namespace sim
