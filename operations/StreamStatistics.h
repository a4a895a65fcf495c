#pragma once
// Statistics of stream samples: how many, how fast, and the spread of the readings in
// range. Runs on the window's thread.

#include "operations/SampleHistory.h"

#include <cstdint>
#include <optional>

namespace operations {

struct TStreamStatistics {
    std::int64_t count = 0;       // samples, out of range included
    std::int64_t outOfRange = 0;  // raw 65535
    std::int64_t missing = 0;     // numbers skipped: frames lost or malformed
    // Absent when there is nothing to tell them from.
    std::optional<double> rate;  // samples a second, from the first to the last one's time
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> mean;
    std::optional<double> deviation;  // the samples' standard deviation (n - 1)
};

// Adds samples one by one in the order of their numbers; memory and cost per sample are
// fixed, so it serves a whole run as well as a window of the history.
class TStatisticsAccumulator {
public:
    // `firstNumber`: the number the samples start at (1 for a whole stream, so that frames
    // lost before the first one count); without it, the first sample's.
    explicit TStatisticsAccumulator(std::optional<std::int32_t> firstNumber = {}) : firstNumber_(firstNumber) {}

    void Add(const TSampleRecord& record);
    TStreamStatistics Result() const;

private:
    std::optional<std::int32_t> firstNumber_;
    std::int32_t lastNumber_ = 0;
    std::int64_t count_ = 0;
    std::int64_t outOfRange_ = 0;
    double firstSeconds_ = 0;
    double lastSeconds_ = 0;
    // Welford's running mean and sum of squared differences: exact for equal samples.
    std::int64_t inRange_ = 0;
    double mean_ = 0;
    double squares_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
};

// The statistics of the history's samples at positions from..to-1.
TStreamStatistics StatisticsOf(const TSampleHistory& history, int from, int to);

}  // namespace operations
