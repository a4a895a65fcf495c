/*
 * Powers the sensor on, waits for the gate, then starts the stream and waits again. Each step must
 * succeed before the next, and a stop on the way ends the run without the Started status.
 */
#include "operations/workers/StartStreamWorker.h"

namespace operations {

using protocol::TDevice;
using protocol::TDevicePtr;

namespace {
constexpr std::chrono::milliseconds kWakeLimit{250};
}  // namespace

void TStartStreamWorker::Execute()
{
    TStreamView& stream = Views().stream;
    OnWindow([&] { stream.ShowStreamStatus(TStreamStatus::Starting); });
    if (!SendStep([this](TDevice& device) { return device.PowerOn(Gate(), Link()); }))
        return;
    if (!WaitStep() || Terminated())
        return;
    if (!StartStep())
        return;
    if (!WaitStep() || Terminated())
        return;
    OnWindow([&] { stream.ShowStreamStatus(TStreamStatus::Started); });
}

bool TStartStreamWorker::StartStep()
{
    for (;;) {
        // Taken before the attempt, so that a wake between a refused send and the wait below is
        // noticed, not slept through.
        const auto seen = WakeUp().Generation();
        bool found = false;
        bool sent = false;
        const bool ran = OnWindow([&] {
            const TDevicePtr& device = Sensor();
            if (!device)
                return;
            found = true;
            Views().stream.ClearSamples();
            sent = device->StartStream(Gate(), Link());
        });
        // Neither case is worth a retry; only a refused send goes round again.
        if (!ran || !found)
            return false;
        if (sent)
            return true;
        if (Terminated())
            return false;
        WakeUp().Wait(seen, kWakeLimit);
    }
}

}  // namespace operations
