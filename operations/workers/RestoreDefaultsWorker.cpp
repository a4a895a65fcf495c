#include "operations/workers/RestoreDefaultsWorker.h"

namespace operations {

using protocol::TDevice;

void TRestoreDefaultsWorker::Execute()
{
    if (!SendStep([this](TDevice& device) { return device.SetDefaults(Link()); }))
        return;
    ShowStatus(TParametersStatus::Reading);
    ReadParameters();
}

}  // namespace operations
