#include "operations/StreamAxis.h"

#include "protocol/DeviceUnit.h"
#include "protocol/WindowAccess.h"

#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

enum TDistanceOrigin { kFromRangeStart = 0, kFromSensor = 1 };

TDevicePtr SelectedSensor(const TWindowAccess& window)
{
    TDevicePtr device = ChangeDevice(window.SelectedSensorText());
    if (!device)
        throw std::runtime_error("Датчик не найден");
    return device;
}

void SetLimits(TWindowAccess& window, double minimum, double maximum)
{
    try {
        window.SetLeftAxisMaximum(maximum);
    } catch (const std::exception&) {
        // The new maximum lies below the minimum of an earlier set-up (a sensor whose
        // range is shorter than its near limit, shown from the sensor before): lowering
        // the minimum first lets the axis take both. Limits that cross each other
        // still fail below.
        window.SetLeftAxisMinimum(minimum);
        window.SetLeftAxisMaximum(maximum);
        return;
    }
    window.SetLeftAxisMinimum(minimum);
}

}  // namespace

double RoundAxisLimit(double value)
{
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2 * std::round(value / 2);
    return std::round(value);
}

void SetUpStreamAxis(TWindowAccess& window)
{
    window.SetText("Label9", QStringLiteral("Запускаем поток..."));
    window.SetLeftAxisAutomatic(false);
    // Two tests of their own: each reads the radio group afresh.
    if (window.ItemIndex("RadioGroup3") == kFromRangeStart) {
        const TDevicePtr device = SelectedSensor(window);
        SetLimits(window, 0, RoundAxisLimit(device->Range));
    }
    if (window.ItemIndex("RadioGroup3") == kFromSensor) {
        const TDevicePtr device = SelectedSensor(window);
        SetLimits(window, RoundAxisLimit(device->NearLimit), RoundAxisLimit(device->NearLimit + device->Range));
    }
}
