#pragma once

// The options of the command sensor-sim.

#include "sim/Config.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct CommandLine {
    LineOptions line;
    std::vector<SensorConfig> sensors;  // DefaultSensors() when no --sensor is given
    std::string logPath;                // empty: no log; "-": standard error
    std::optional<std::chrono::milliseconds> vanishAfter;
    Replay replay;  // --replay: played by every sensor
    bool help = false;
    bool version = false;
};

// args without the program name. Throws std::invalid_argument with a message for the user.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// One --sensor value: key=value pairs separated by commas.
SensorConfig ParseSensorSpec(std::string_view spec);
std::vector<SensorConfig> DefaultSensors();
std::string HelpText();

// Texts on the command line may carry \r, \n, \\ and \xHH.
std::string Unescape(std::string_view text);
// The other way round, for the log: control and non-ASCII bytes as \r, \n or \xHH.
std::string Escape(std::string_view bytes);

}  // namespace sim
