/*
 * Asks the sensors in registry order, one at a time; a missing record or a failed step ends the
 * round.
 */
#include "operations/TThread12Unit.h"

void TThread12::Execute()
{
    const int count = DeviceCount();
    for (int i = 0; i < count; ++i) {
        const TDevicePtr device = DeviceAt(i);
        if (!device)
            return;
        if (!SendStep(*device, [](TDevice& d) { return d.RequestID(); }))
            return;
        if (!WaitStep(false))
            return;
    }
}
