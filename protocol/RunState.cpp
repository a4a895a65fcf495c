/*
 * Returns a line to idle; the search fields keep their values.
 */
#include "protocol/RunState.h"

namespace protocol {

void TRunState::Reset()
{
    replyTimeout = kReplyTimeout;
    registry.Clear();
    gate.Open();
    operationBusy = false;
}

}  // namespace protocol
