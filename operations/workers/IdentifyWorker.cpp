#include "operations/workers/IdentifyWorker.h"

namespace operations {

using protocol::KeyOfCommand;
using protocol::TDevice;
using protocol::TDevicePtr;

void TIdentifyWorker::Execute()
{
    const protocol::TRegistry& registry = State().registry;
    const int count = registry.Count();
    for (int i = 0; i < count; ++i) {
        const TDevicePtr device = registry.At(i);
        if (!device || !FollowRate(device->baud))
            return;
        // Two sensors at one address garble the identification reply as well.
        if (device->Overlapping())
            continue;
        // A reply that does not decode, or another in its place, twice: a garbled answer.
        switch (AskStep(
            *device, [this](TDevice& d) { return d.RequestID(Gate(), Link()); }, KeyOfCommand("ID"))) {
        case TAnswer::Own:
            break;
        case TAnswer::Missing:
            device->garbledIdentification.store(true);
            break;
        case TAnswer::Stop:
            return;
        }
    }
    if (const TDevicePtr first = registry.At(0))
        FollowRate(first->baud);
}

bool TIdentifyWorker::FollowRate(std::int32_t baud)
{
    // Changing the speed discards what waits in the buffers: only when it differs.
    return GuardedStep([&] {
        if (Link().Speed() != baud)
            Link().SetSpeed(baud);
    });
}

}  // namespace operations
