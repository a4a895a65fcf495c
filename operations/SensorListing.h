#pragma once
// The sensors the search found, as the views take them, and the listing of their
// identification data.

#include "operations/Views.h"

#include <QChar>
#include <QStringList>

#include <vector>

namespace protocol {
class TDevice;
class TRegistry;
}  // namespace protocol

namespace operations {

TSensorInfo SensorInfoOf(const protocol::TDevice& device);
// Every record of the registry, in list order.
std::vector<TSensorInfo> FoundSensors(const protocol::TRegistry& registry);

// The six lines the listing gives a sensor: address, speed, model, near limit, range and
// serial number.
QStringList ListingLines(const TSensorInfo& sensor, QChar separator);

}  // namespace operations
