#include "operations/workers/StopStreamWorker.h"

namespace operations {

using protocol::TDevice;

void TStopStreamWorker::Execute()
{
    TStreamView& stream = Views().stream;
    OnWindow([&] { stream.ShowStreamStatus(TStreamStatus::Stopping); });
    // StopStream always reports success: one attempt, no test of the terminate flag.
    if (!SendStep([this](TDevice& device) { return device.StopStream(Link()); }))
        return;
    if (!WaitStep() || Terminated())
        return;
    OnWindow([&] { stream.ShowStreamStatus(TStreamStatus::Stopped); });
}

}  // namespace operations
