#pragma once
// The request gate of one line: at most one request awaits its reply at any time.

#include "platform/WakeUp.h"

#include <QByteArray>

#include <atomic>

namespace ds_link {
class TPort;
}  // namespace ds_link

namespace protocol {

class TRequestGate {
public:
    // `wake` is told each time the gate opens; it outlives the gate.
    explicit TRequestGate(platform::TWakeUp& wake) : wake_(wake) {}

    // The gate is open: no request waits for its reply.
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // Opens it, which also wakes the waiting workers.
    void Open();
    // Closes it without sending: a request is taken as waiting.
    void Close() { open_.store(false, std::memory_order_release); }

    // One atomic exchange: when the gate was open, it is closed and the text goes to the
    // line (true); otherwise nothing is sent (false). Whether the line took all bytes is
    // not looked at: an unwritten request is ended by the operation's time-out.
    bool Send(ds_link::TPort& link, const QByteArray& text);

private:
    platform::TWakeUp& wake_;
    std::atomic<bool> open_{true};
};

}  // namespace protocol
