#pragma once
// The sensors the search found, as the views take them.

#include "operations/Views.h"

#include <vector>

namespace protocol {
class TDevice;
class TRegistry;
}  // namespace protocol

namespace operations {

TSensorInfo SensorInfoOf(const protocol::TDevice& device);
// Every record of the registry, in list order.
std::vector<TSensorInfo> FoundSensors(const protocol::TRegistry& registry);

}  // namespace operations
