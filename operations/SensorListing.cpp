#include "operations/SensorListing.h"

#include "platform/WireText.h"
#include "protocol/Device.h"
#include "protocol/WireProtocol.h"

namespace operations {

using protocol::DeviceAt;
using protocol::DeviceCount;
using protocol::HexPairValue;
using protocol::TDevice;
using protocol::TDevicePtr;

TSensorInfo SensorInfoOf(const TDevice& device)
{
    TSensorInfo sensor;
    sensor.address = HexPairValue(device.Address);
    sensor.baud = device.Baud;
    sensor.model = platform::DecodeWireText(device.Model);
    sensor.nearLimit = device.NearLimit;
    sensor.range = device.Range;
    sensor.serialNumber = device.SerialNumber;
    // A record starts without a model; the identification reply always brings one.
    sensor.identified = !device.Model.isEmpty();
    sensor.twoSensors = device.Overlapping();
    sensor.garbled = device.GarbledIdentification.load();
    return sensor;
}

std::vector<TSensorInfo> FoundSensors()
{
    std::vector<TSensorInfo> sensors;
    const int count = DeviceCount();
    for (int i = 0; i < count; ++i)
        if (const TDevicePtr device = DeviceAt(i))
            sensors.push_back(SensorInfoOf(*device));
    return sensors;
}

}  // namespace operations
