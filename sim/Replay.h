#pragma once

// A recording of a result stream played back as one: the CSV the tool records (a header
// "time,seconds,raw,mm", then one row per sample), read here from the format alone. Each
// frame goes out at its recorded second after the stream's start; the recording starts
// again after its last frame.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct ReplayFrame {
    std::chrono::microseconds at{0};  // since the recording's first frame
    int raw = 0;
};
using Replay = std::shared_ptr<const std::vector<ReplayFrame>>;

// Throws std::invalid_argument with a message for the user (the line at fault included).
Replay ReplayFromCsv(const std::string& path);
Replay ReplayFromCsvText(const std::string& text);

}  // namespace sim
