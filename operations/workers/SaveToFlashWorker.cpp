#include "operations/workers/SaveToFlashWorker.h"

void TSaveToFlashWorker::Execute()
{
    if (!SendStep([this](TDevice& device) { return device.SaveToFlash(Link()); }))
        return;
    if (!WaitStep())
        return;
    TParametersView& parameters = Views().parameters;
    OnWindow([&] { parameters.ShowParametersStatus(TParametersStatus::SavedToFlash); });
}
