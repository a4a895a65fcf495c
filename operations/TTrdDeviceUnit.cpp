#include "operations/TTrdDeviceUnit.h"

#include "operations/RegisterMap.h"

void TParameterReader::ReadParameters()
{
    for (const std::uint8_t number : regmap::kReadOrder)
        if (!SendStep([number](TDevice& device) { return device.ReadRegister(number); }))
            return;
    if (!WaitStep())
        return;
    const TDevicePtr device = Selected();
    if (!device)
        return;
    // Once the supervisor has given up, the page stays as it was.
    GuardedStep([&] { OnWindow([&](TWindowAccess&) { device->ShowParameters(); }); });
}

void TTrdDevice::Execute()
{
    ShowText("Label2", QStringLiteral("Чтение..."));
    ReadParameters();
}
