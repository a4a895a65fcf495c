#pragma once
// Local echo of a two-wire RS-485 adapter: the PC receives its own request before the
// reply. A received chunk that begins with exactly the bytes just sent is their echo.
//  - Auto (the default): an echo is looked for in what arrives within kAutoWindow of the
//    send, and dropped; an adapter that does not echo changes nothing.
//  - On: the same within kForcedWindow (a network serial server may return it late),
//    and an echo that arrives in pieces is dropped piece by piece.
//  - Off: echoes are still recognised (for the traffic log and the line's health) but
//    left in the data.
// Several sends may wait for their echoes (the scan sends without waiting); a send whose
// echo has not come while a later one's has is taken as not echoed. Pure bookkeeping fed
// with times; one owner, no locking.

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <deque>

namespace serial {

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

    void Sent(const QByteArray& text, TTime now);
    // How many bytes at the start of `chunk` are echo (0 when none).
    qsizetype Echoed(QByteArrayView chunk, TTime now);
    void Clear() { waiting_.clear(); }

private:
    struct TWaiting {
        QByteArray rest;  // the part of the send not echoed yet
        TTime sent;
    };

    void Expire(TTime now);
    // The first waiting send whose whole rest `chunk` begins with; end() if none.
    std::deque<TWaiting>::iterator WholeEcho(QByteArrayView chunk);
    std::deque<TWaiting>::iterator StartOfEcho(QByteArrayView chunk);

    TEchoMode mode_ = TEchoMode::Auto;
    std::deque<TWaiting> waiting_;  // oldest first
};

}  // namespace serial
