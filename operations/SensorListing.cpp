/*
 * Copies the registry's device records into plain values for the views, so a list once made no
 * longer follows the records.
 */
#include "operations/SensorListing.h"

#include "platform/WireText.h"
#include "protocol/Registry.h"
#include "protocol/WireProtocol.h"

namespace operations {

using protocol::HexPairValue;
using protocol::TDevice;
using protocol::TDevicePtr;

TSensorInfo SensorInfoOf(const TDevice& device)
{
    TSensorInfo sensor;
    sensor.address = HexPairValue(device.address);
    sensor.baud = device.baud;
    sensor.model = platform::DecodeWireText(device.model);
    sensor.nearLimit = device.nearLimit;
    sensor.range = device.range;
    sensor.serialNumber = device.serialNumber;
    // A record starts without a model; the identification reply always brings one.
    sensor.identified = !device.model.isEmpty();
    sensor.twoSensors = device.Overlapping();
    // The identification worker sets this flag from its own thread, hence the atomic load.
    sensor.garbled = device.garbledIdentification.load();
    return sensor;
}

std::vector<TSensorInfo> FoundSensors(const protocol::TRegistry& registry)
{
    std::vector<TSensorInfo> sensors;
    // Read once: the walk covers no position added after this.
    const int count = registry.Count();
    // A position without a record is skipped, so the list may be shorter than count.
    for (int i = 0; i < count; ++i)
        if (const TDevicePtr device = registry.At(i))
            sensors.push_back(SensorInfoOf(*device));
    return sensors;
}

}  // namespace operations
