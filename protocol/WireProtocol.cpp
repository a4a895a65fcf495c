#include "protocol/WireProtocol.h"

#include "link/LinkPort.h"
#include "protocol/DeviceUnit.h"
#include "protocol/SharedState.h"

bool SendRequest(TLinkPort& link, const QByteArray& text)
{
    if (!ReplyReady.exchange(false, std::memory_order_acq_rel))
        return false;
    link.Send(text);
    return true;
}

QByteArray ScanRequest(std::int32_t number) { return "#" + AddressText(number) + "R01\r"; }
