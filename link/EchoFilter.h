#pragma once
// Local echo of a two-wire RS-485 adapter: the PC receives its own request before the
// reply. A received chunk that begins with exactly the bytes just sent is their echo; so
// are those bytes among other data (a stop request sent while a stream runs comes back
// among the frames). No sensor sends a "#", so nothing a sensor says is taken for echo.
//  - Auto (the default): an echo is looked for in what arrives within kAutoWindow of the
//    send, and dropped; an adapter that does not echo changes nothing.
//  - On: the same within kForcedWindow (a network serial server may return it late),
//    and an echo cut in two by the end of a chunk is dropped piece by piece.
//  - Off: echoes are still recognised (for the traffic log and the line's health) but
//    left in the data.
// Several sends may wait for their echoes (the scan sends without waiting); a send whose
// echo has not come while a later one's has is taken as not echoed. Pure bookkeeping fed
// with times; one owner, no locking.

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <deque>

namespace ds_link {

enum class TEchoMode { Auto, On, Off };

class TEchoFilter {
public:
    using TTime = std::chrono::nanoseconds;  // on any steady clock

    static constexpr std::chrono::milliseconds kAutoWindow{250};
    static constexpr std::chrono::milliseconds kForcedWindow{5000};
    static constexpr std::size_t kMaxWaiting = 64;

    void SetMode(TEchoMode mode) { mode_ = mode; }
    TEchoMode Mode() const { return mode_; }
    // Whether a recognised echo is dropped from the data.
    bool Suppresses() const { return mode_ != TEchoMode::Off; }

    struct TSplit {
        QByteArray echo;  // the echoed bytes, in their order
        QByteArray rest;  // the chunk without them
    };

    void Sent(const QByteArray& text, TTime now);
    TSplit Split(const QByteArray& chunk, TTime now);
    void Clear() { waiting_.clear(); }

private:
    struct TWaiting {
        QByteArray rest;  // the part of the send not echoed yet
        TTime sent;
        bool started = false;  // part of it came back at the end of a chunk
    };

    void Expire(TTime now);
    // Takes the earliest echo of a waiting send out of `split.rest`; false when none.
    bool TakeEcho(TSplit& split);
    // On: the rest of an echo cut by the previous chunk's end, at this one's start ...
    void FinishStarted(TSplit& split);
    // ... and the start of one at this chunk's end.
    void TakeCutEcho(TSplit& split);

    TEchoMode mode_ = TEchoMode::Auto;
    std::deque<TWaiting> waiting_;  // oldest first
};

}  // namespace ds_link
