#pragma once

// The sending side of the line: a queue of transmissions that go out one
// after the other, each byte at its due time (10 bits at the transmission's
// speed) when pacing is on. Pure scheduling: the caller supplies the time and
// a sink that does the writing.

#include "sim/Config.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::detail {

struct Transmission {
    std::string bytes;
    int baud = 0;
    std::size_t sensor = 0;
    bool frame = false;             // a stream frame (else a reply or a piece of one)
    Clock::time_point notBefore{};  // earliest start
    Clock::duration idleBefore{};   // the line must have been quiet this long before the start
    std::optional<int> baudAfter;   // the sensor switches to this speed once this is out
};

class Transmitter {
public:
    using Sink = std::function<void(const Transmission&, std::string_view bytes)>;

    static Clock::duration ByteTime(int baud);  // 10 bits

    void SetPacing(bool on) { pacing_ = on; }
    void Enqueue(Transmission transmission);
    // Hands every byte due at `now` to the sink; returns the transmissions that are complete.
    std::vector<Transmission> Pump(Clock::time_point now, const Sink& sink);
    // When the next bytes fall due (chunks of about a millisecond of line time).
    std::optional<Clock::time_point> NextWake() const;

    bool HasFrameOf(std::size_t sensor) const;
    bool HasReplies() const;
    void Clear();

private:
    Clock::time_point HeadStart() const;

    std::deque<Transmission> queue_;
    std::optional<Clock::time_point> headStart_;
    std::size_t headSent_ = 0;
    Clock::time_point idleSince_{};
    bool pacing_ = true;
};

}  // namespace sim::detail
