#include "operations/StreamAxis.h"

#include "protocol/DeviceUnit.h"

#include <QCoreApplication>
#include <cmath>
#include <stdexcept>

namespace {

TDevicePtr SelectedSensor(const TSensorListView& sensors)
{
    TDevicePtr device = ChangeDevice(sensors.SelectedSensor());
    if (!device)
        throw std::runtime_error(QT_TRANSLATE_NOOP("Errors", "Датчик не найден"));
    return device;
}

}  // namespace

double RoundAxisLimit(double value)
{
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2 * std::round(value / 2);
    return std::round(value);
}

void SetUpStreamAxis(TStreamView& stream, const TSensorListView& sensors)
{
    stream.ShowStreamStatus(TStreamStatus::SettingUp);
    stream.FixAxis();
    // Two tests of their own: each reads the origin afresh.
    if (stream.DistanceOrigin() == TDistanceOrigin::RangeStart) {
        const TDevicePtr device = SelectedSensor(sensors);
        stream.SetAxisLimits(0, RoundAxisLimit(device->Range));
    }
    if (stream.DistanceOrigin() == TDistanceOrigin::Sensor) {
        const TDevicePtr device = SelectedSensor(sensors);
        stream.SetAxisLimits(RoundAxisLimit(device->NearLimit), RoundAxisLimit(device->NearLimit + device->Range));
    }
}
