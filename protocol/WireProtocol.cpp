#include "protocol/WireProtocol.h"

#include "app/SharedState.h"
#include "protocol/DeviceUnit.h"

#include <mutex>

namespace {
std::mutex sendMutex;
TSendText sendText;  // guarded by sendMutex
}  // namespace

void SetSendText(TSendText send)
{
    std::lock_guard lock(sendMutex);
    sendText = std::move(send);
}

void SendText(const QByteArray& text)
{
    TSendText send;
    {
        std::lock_guard lock(sendMutex);
        send = sendText;
    }
    if (send)
        send(text);
}

bool SendRequest(const QByteArray& text)
{
    if (!ReplyReady.exchange(false, std::memory_order_acq_rel))
        return false;
    SendText(text);
    return true;
}

QByteArray ScanRequest(std::int32_t number) { return "#" + AddressText(number) + "R01\r"; }
