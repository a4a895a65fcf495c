#include "operations/workers/ReadParametersWorker.h"

#include "operations/RegisterMap.h"
#include "platform/NumberText.h"

namespace operations {

using protocol::TDevice;
using protocol::TDevicePtr;

void ShowParameters(const TDevice& device, TParametersView& view)
{
    view.ShowParameterPage(regmap::PageFromRegisters(regmap::RegistersOf(device), platform::DecimalSeparator()));
    view.ShowParametersStatus(TParametersStatus::ReadDone);
}

void TParameterReader::ReadParameters()
{
    for (const std::uint8_t number : regmap::kReadOrder)
        if (!SendStep([this, number](TDevice& device) { return device.ReadRegister(Link(), number); }))
            return;
    if (!WaitStep())
        return;
    const TDevicePtr& device = Sensor();
    if (!device)
        return;
    // Once the supervisor has given up, the page stays as it was.
    GuardedStep([&] { OnWindow([&] { ShowParameters(*device, Views().parameters); }); });
}

void TParameterReader::ShowStatus(TParametersStatus status)
{
    OnWindow([&] { Views().parameters.ShowParametersStatus(status); });
}

void TReadParametersWorker::Execute()
{
    ShowStatus(TParametersStatus::Reading);
    ReadParameters();
}

}  // namespace operations
