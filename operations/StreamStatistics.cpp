/*
 * Gathers running totals sample by sample and works out the figures from them on request. Samples
 * out of range count towards the total, the rate and the missing numbers, but not towards the
 * minimum, maximum, mean or deviation. Result() changes nothing, so it can be called between
 * additions.
 */
#include "operations/StreamStatistics.h"

#include <algorithm>
#include <cmath>

namespace operations {

using protocol::kOutOfRange;

void TStatisticsAccumulator::Add(const TSampleRecord& record)
{
    if (count_ == 0) {
        firstSeconds_ = record.seconds;
        if (!firstNumber_)
            firstNumber_ = record.number;
    }
    ++count_;
    lastNumber_ = record.number;
    lastSeconds_ = record.seconds;
    if (record.raw == kOutOfRange) {
        ++outOfRange_;
        return;
    }
    ++inRange_;
    if (inRange_ == 1) {
        minimum_ = maximum_ = record.value;
    } else {
        minimum_ = std::min(minimum_, record.value);
        maximum_ = std::max(maximum_, record.value);
    }
    // The first difference is from the old mean, the second from the new one. Values 2 and 4: the
    // mean goes from 2 to 3, squares_ becomes 2 * 1 = 2, and the deviation is sqrt(2 / 1).
    const double before = record.value - mean_;
    mean_ += before / double(inRange_);
    squares_ += before * (record.value - mean_);
}

TStreamStatistics TStatisticsAccumulator::Result() const
{
    TStreamStatistics result;
    result.count = count_;
    result.outOfRange = outOfRange_;
    if (count_ == 0)
        return result;
    // Numbers 1 to 10 with 8 samples added give 10 - 1 + 1 - 8 = 2.
    result.missing = std::max<std::int64_t>(0, std::int64_t(lastNumber_) - *firstNumber_ + 1 - count_);
    // Samples of a single batch share one time, which would make the divisor 0.
    if (count_ > 1 && lastSeconds_ > firstSeconds_)
        result.rate = double(count_ - 1) / (lastSeconds_ - firstSeconds_);
    if (inRange_ > 0) {
        result.minimum = minimum_;
        result.maximum = maximum_;
        result.mean = mean_;
    }
    if (inRange_ > 1)
        result.deviation = std::sqrt(std::max(0.0, squares_ / double(inRange_ - 1)));
    return result;
}

TStreamStatistics StatisticsOf(const TSampleHistory& history, int from, int to)
{
    TStatisticsAccumulator accumulator;
    for (int i = std::max(0, from); i < std::min(to, history.Size()); ++i)
        accumulator.Add(history.At(i));
    return accumulator.Result();
}

}  // namespace operations
