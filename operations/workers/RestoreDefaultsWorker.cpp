#include "operations/workers/RestoreDefaultsWorker.h"

void TRestoreDefaultsWorker::Execute()
{
    if (!SendStep([this](TDevice& device) { return device.SetDefaults(Link()); }))
        return;
    ShowStatus(TParametersStatus::Reading);
    ReadParameters();
}
