/*
 * Sends the save request through the gate and shows SavedToFlash once the gate is open; a stop
 * before that leaves the status alone.
 */
#include "operations/workers/SaveToFlashWorker.h"

namespace operations {

using protocol::TDevice;

void TSaveToFlashWorker::Execute()
{
    if (!SendStep([this](TDevice& device) { return device.SaveToFlash(Gate(), Link()); }))
        return;
    if (!WaitStep())
        return;
    TParametersView& parameters = Views().parameters;
    OnWindow([&] { parameters.ShowParametersStatus(TParametersStatus::SavedToFlash); });
}

}  // namespace operations
