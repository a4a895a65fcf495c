#include "operations/workers/ReadParametersWorker.h"

#include "operations/RegisterMap.h"
#include "platform/NumberText.h"

namespace operations {

using protocol::KeyOfCommand;
using protocol::TDevice;
using protocol::TDevicePtr;

void ShowParameters(const regmap::TRegisters& registers, TParametersView& view)
{
    view.ShowParameterPage(regmap::PageFromRegisters(registers, platform::DecimalSeparator()));
    view.ShowParametersStatus(TParametersStatus::ReadDone);
}

void TParameterReader::ReadParameters()
{
    const TDevicePtr& device = Sensor();
    if (!device)
        return;
    // Each value as its own answer brought it: a reply that comes later in another's place
    // changes nothing here.
    regmap::TRegisters read{};
    for (const std::uint8_t number : regmap::kReadOrder) {
        const auto request = [this, number](TDevice& d) { return d.ReadRegister(Gate(), Link(), number); };
        if (AskStep(request, KeyOfCommand("R" + regmap::RegisterText(number))) != TAnswer::Own)
            return;
        regmap::SetRegisterByte(read, number, device->registers[number]);
    }
    // Once the supervisor has given up, the page stays as it was.
    GuardedStep([&] { OnWindow([&] { ShowParameters(read, Views().parameters); }); });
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
