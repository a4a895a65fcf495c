#include "protocol/SharedState.h"

#include "platform/WakeUp.h"
#include "protocol/DeviceUnit.h"

std::atomic<bool> ReplyReady{true};
bool SearchMode = false;
bool OperationBusy = false;
std::int32_t SearchBaud = 0;
std::int32_t ReplyTimeout = kReplyTimeout;
std::int32_t ScanDelay = 0;
std::int32_t ScanLastAddress = 0;
std::chrono::milliseconds ScanPassLimit = kScanPassLimit;

void OpenGate()
{
    ReplyReady.store(true, std::memory_order_release);
    platform::WakeWaiters();
}

void ResetRunState()
{
    ReplyTimeout = kReplyTimeout;
    ClearDevices();
    OpenGate();
    OperationBusy = false;
}
