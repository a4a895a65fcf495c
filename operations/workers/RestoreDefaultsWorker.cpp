/*
 * Has the sensor restore its defaults and, only after its own answer has come, reads the registers
 * back through the base class.
 */
#include "operations/workers/RestoreDefaultsWorker.h"

namespace operations {

using protocol::KeyOfCommand;
using protocol::TDevice;

void TRestoreDefaultsWorker::Execute()
{
    const auto restore = [this](TDevice& device) { return device.SetDefaults(Gate(), Link()); };
    if (AskStep(restore, KeyOfCommand("DF"), [this] { ShowStatus(TParametersStatus::Reading); }) != TAnswer::Own)
        return;
    ReadParameters();
}

}  // namespace operations
