/*
 * Turns one decoded reply into the batch the views take; the clock, kept between calls, tells a
 * new stream from a running one.
 */
#include "operations/StreamBatch.h"

namespace operations {

using protocol::kFullScaleRaw;
using protocol::SampleValue;
using protocol::TDevice;
using protocol::TReplyContent;

void TStreamClock::Stamp(TSampleBatch& batch, TSteady::time_point now, std::chrono::system_clock::time_point wallNow)
{
    batch.received = wallNow;
    // An empty batch has no front or back to read, and leaves the clock as it was.
    if (batch.samples.empty())
        return;
    // After number 500, a batch from 501 runs on, while one from 1 restarts at 0 seconds.
    if (!started_ || batch.samples.front().number <= lastNumber_) {
        start_ = now;
        started_ = true;
    }
    lastNumber_ = batch.samples.back().number;
    // In whole milliseconds, as the recording writes it: a recording read back stands where
    // the stream stood.
    batch.streamSeconds = double(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count()) / 1000;
}

TSampleBatch MakeSampleBatch(const TReplyContent& content, const TDevice& device, bool fromSensor, TStreamClock& clock)
{
    // The batch's span holds no copy: the samples' storage must outlive it.
    TSampleBatch batch{content.samples, device.range};
    clock.Stamp(batch);
    batch.nearLimitValue = SampleValue(device, 0, fromSensor);
    batch.rangeEndValue = SampleValue(device, kFullScaleRaw, fromSensor);
    return batch;
}

}  // namespace operations
