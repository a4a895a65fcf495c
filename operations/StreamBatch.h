#pragma once
// The batch of stream samples that one delivery carried, as the views take it: the
// samples with the time they were received and the sensor's limits in their terms.
// Runs on the window's thread.

#include "operations/Views.h"

#include <chrono>
#include <cstdint>

namespace operations {

// The stream's own time: seconds since its first delivery, in whole milliseconds. A batch whose first sample is
// numbered no higher than the last one seen belongs to a new stream (sampleCount starts
// again at every start of a stream), which starts again at 0.
class TStreamClock {
public:
    using TSteady = std::chrono::steady_clock;

    // Sets `batch.received` and `batch.streamSeconds` for a batch handled at these times.
    void Stamp(TSampleBatch& batch, TSteady::time_point now, std::chrono::system_clock::time_point wallNow);
    void Stamp(TSampleBatch& batch) { Stamp(batch, TSteady::now(), std::chrono::system_clock::now()); }

private:
    TSteady::time_point start_{};
    std::int32_t lastNumber_ = 0;
    bool started_ = false;
};

// The batch of `content`'s samples from `device`, stamped by `clock`.
TSampleBatch MakeSampleBatch(const protocol::TReplyContent& content, const protocol::TDevice& device, bool fromSensor,
                             TStreamClock& clock);

}  // namespace operations
