/*
 * Sets the chart's value axis from the selected sensor's record, which is looked up only when the
 * distance origin calls for it.
 */
#include "operations/StreamAxis.h"

#include "protocol/Registry.h"

#include <cmath>

namespace operations {

using protocol::TDevicePtr;

namespace {

TDevicePtr SelectedSensor(const protocol::TRegistry& registry, const TSensorListView& sensors)
{
    TDevicePtr device = registry.NamedBy(sensors.SelectedSensor());
    // Throwing here lets the callers use the pointer untested.
    if (!device)
        throw ESensorNotFound();
    return device;
}

}  // namespace

double RoundAxisMinimum(double value) { return std::floor(value); }

double RoundAxisMaximum(double value) { return std::ceil(value); }

void SetUpStreamAxis(const protocol::TRegistry& registry, TStreamView& stream, const TSensorListView& sensors)
{
    stream.ShowStreamStatus(TStreamStatus::SettingUp);
    // With origin None neither test below passes: no lookup, no new limits.
    stream.FixAxis();
    // Two tests of their own: each reads the origin afresh.
    if (stream.DistanceOrigin() == TDistanceOrigin::RangeStart) {
        const TDevicePtr device = SelectedSensor(registry, sensors);
        stream.SetAxisLimits(0, RoundAxisMaximum(device->range));
    }
    if (stream.DistanceOrigin() == TDistanceOrigin::Sensor) {
        const TDevicePtr device = SelectedSensor(registry, sensors);
        // A near limit of 15.5 and a range of 10.2 end at 25.7, so the axis runs from 15 to 26.
        stream.SetAxisLimits(RoundAxisMinimum(device->nearLimit), RoundAxisMaximum(device->nearLimit + device->range));
    }
}

}  // namespace operations
