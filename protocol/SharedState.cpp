/*
 * Holds the shared run-time variables with their start-up values and puts the time-out, device
 * registry, gate and busy flag back to them.
 */
#include "protocol/SharedState.h"

#include "protocol/Device.h"
#include "protocol/RequestGate.h"

namespace protocol {

bool SearchMode = false;
bool OperationBusy = false;
std::int32_t SearchBaud = 0;
std::int32_t ReplyTimeout = kReplyTimeout;
std::int32_t ScanDelay = 0;
std::int32_t ScanLastAddress = 0;
std::int32_t ScanFirstAddress = 1;
std::chrono::milliseconds ScanPassLimit = kScanPassLimit;

void ResetRunState()
{
    // SearchMode and the scan values keep what they hold.
    ReplyTimeout = kReplyTimeout;
    ClearDevices();
    OpenGate();
    OperationBusy = false;
}

}  // namespace protocol
