#pragma once

// A sensor from a parameter file (the tool's "distance-sensor-parameters", version 1):
// its identification from "sensor", its registers from "registers" as they were read,
// its address and speed from registers 01 and 05 (the speed from "sensor" when register
// 05 holds no speed code). Read here from the file format alone, not with the tool's
// reader, so that a misreading on either side shows up against the other.

#include "sim/Config.h"

#include <string>

namespace sim {

// Throws std::invalid_argument with a message for the user.
SensorConfig SensorFromProfile(const std::string& path);
// The same from the file's text.
SensorConfig SensorFromProfileText(const std::string& text);

}  // namespace sim
