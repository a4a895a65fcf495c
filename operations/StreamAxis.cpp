#include "operations/StreamAxis.h"

#include "protocol/Device.h"

#include <cmath>

namespace operations {

using protocol::DeviceNamedBy;
using protocol::TDevicePtr;

namespace {

TDevicePtr SelectedSensor(const TSensorListView& sensors)
{
    TDevicePtr device = DeviceNamedBy(sensors.SelectedSensor());
    if (!device)
        throw ESensorNotFound();
    return device;
}

}  // namespace

double RoundAxisMinimum(double value) { return std::floor(value); }

double RoundAxisMaximum(double value) { return std::ceil(value); }

void SetUpStreamAxis(TStreamView& stream, const TSensorListView& sensors)
{
    stream.ShowStreamStatus(TStreamStatus::SettingUp);
    stream.FixAxis();
    // Two tests of their own: each reads the origin afresh.
    if (stream.DistanceOrigin() == TDistanceOrigin::RangeStart) {
        const TDevicePtr device = SelectedSensor(sensors);
        stream.SetAxisLimits(0, RoundAxisMaximum(device->Range));
    }
    if (stream.DistanceOrigin() == TDistanceOrigin::Sensor) {
        const TDevicePtr device = SelectedSensor(sensors);
        stream.SetAxisLimits(RoundAxisMinimum(device->NearLimit), RoundAxisMaximum(device->NearLimit + device->Range));
    }
}

}  // namespace operations
