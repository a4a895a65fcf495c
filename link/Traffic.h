#pragma once
// One chunk of traffic on the line, as the traffic log, its text writer and the line's
// health take it.

#include <QByteArray>

#include <cstdint>

namespace ds_link {

enum class TTrafficDirection : std::uint8_t {
    Sent,
    Received,
    Echo,  // received: the adapter's copy of what was just sent
};

struct TTrafficEntry {
    std::uint64_t sequence = 0;    // 1, 2, ... in the order the chunks passed the line
    std::int64_t sinceOpenUs = 0;  // microseconds since the port first opened in this run
    std::int64_t wallUs = 0;       // wall clock, microseconds since 1970 (UTC)
    std::int32_t baud = 0;         // the line's speed then
    TTrafficDirection direction = TTrafficDirection::Sent;
    bool suppressed = false;  // an echo dropped before the routing
    QByteArray bytes;
    std::uint32_t opening = 0;  // which opening of the port: 1, 2, ...
    bool probe = false;         // sent: a request that may well go unanswered (an address scan's)
};

// Takes the entries one after the other (the line calls it under its own lock, from the
// thread that sent or received). Must be quick: it is on the stream's path.
class TTrafficSink {
public:
    virtual ~TTrafficSink() = default;
    virtual void Record(const TTrafficEntry& entry) = 0;
};

}  // namespace ds_link
