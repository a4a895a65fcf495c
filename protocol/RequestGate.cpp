/*
 * Passes one request at a time to the line.
 */
#include "protocol/RequestGate.h"

#include "link/Port.h"

namespace protocol {

void TRequestGate::Open()
{
    // Stored before the wake, so that a woken worker can find it open.
    open_.store(true, std::memory_order_release);
    wake_.WakeAll();
}

bool TRequestGate::Send(ds_link::TPort& link, const QByteArray& text)
{
    if (!open_.exchange(false, std::memory_order_acq_rel))
        return false;
    link.Send(text);
    return true;
}

}  // namespace protocol
