#include "protocol/RequestGate.h"

#include "link/Port.h"
#include "platform/WakeUp.h"

namespace protocol {

using ds_link::TPort;

std::atomic<bool> ReplyReady{true};

void OpenGate()
{
    ReplyReady.store(true, std::memory_order_release);
    platform::WakeWaiters();
}

bool IsReplyReady() { return ReplyReady.load(std::memory_order_acquire); }

bool SendRequest(TPort& link, const QByteArray& text, bool mayGoUnanswered)
{
    if (!ReplyReady.exchange(false, std::memory_order_acq_rel))
        return false;
    if (mayGoUnanswered)
        link.SendProbe(text);
    else
        link.Send(text);
    return true;
}

}  // namespace protocol
