/*
 * Sends queued transmissions one after the other, by a clock the caller passes in. Enqueue()
 * appends; Pump() fixes the start of the head, gives the sink the bytes that fell due since the
 * last call and moves on once the head is complete. NextWake() uses the same start to tell when to
 * pump again. The stored start and the count of bytes sent describe the head alone, so they are
 * reset when it leaves the queue. Nothing here locks: the caller must keep the calls apart.
 */
#include "sim/Transmitter.h"

#include <algorithm>

namespace sim::detail {

namespace {
constexpr std::chrono::milliseconds kChunk{1};  // line time written per wake-up
}

Clock::duration Transmitter::ByteTime(int baud)
{
    // Ten bits in nanoseconds: 9600 baud gives 1'041'666 and 115200 gives 86'805. A speed of zero
    // or less counts as 1, which avoids a division by zero.
    return std::chrono::nanoseconds(10'000'000'000LL / std::max(baud, 1));
}

void Transmitter::Enqueue(Transmission transmission)
{
    // A transmission without bytes is dropped, so Pump() never returns it and its baudAfter is
    // never reported.
    if (transmission.bytes.empty())
        return;
    queue_.push_back(std::move(transmission));
}

Clock::time_point Transmitter::HeadStart() const
{
    if (headStart_)
        return *headStart_;
    // Needs a queue that is not empty; both callers test that first. The later bound wins: with
    // notBefore at 5 ms, the line idle since 4 ms and 3 ms of quiet required, the start is 7 ms.
    const Transmission& head = queue_.front();
    return std::max(head.notBefore, idleSince_ + head.idleBefore);
}

std::vector<Transmission> Transmitter::Pump(Clock::time_point now, const Sink& sink)
{
    std::vector<Transmission> done;
    while (!queue_.empty()) {
        Transmission& head = queue_.front();
        const Clock::time_point start = HeadStart();
        headStart_ = start;
        if (now < start)
            break;
        const std::size_t size = head.bytes.size();
        const auto byteTime = ByteTime(head.baud);
        // Byte i is complete on the wire at start + (i + 1) byte times.
        const std::size_t due = pacing_ ? std::min<std::size_t>(size, (now - start) / byteTime) : size;
        // At 115200 baud, 1 ms after the start, 11 bytes are due; if 4 went out before, the sink
        // gets the 7 from index 4 on.
        if (due > headSent_) {
            sink(head, std::string_view(head.bytes).substr(headSent_, due - headSent_));
            headSent_ = due;
        }
        if (headSent_ < size)
            break;
        // With pacing the line falls idle at the computed end of the last byte, not at `now`, so a
        // late call does not push back the transmissions that follow.
        idleSince_ = pacing_ ? start + static_cast<long>(size) * byteTime : start;
        done.push_back(std::move(head));
        queue_.pop_front();
        headStart_.reset();
        headSent_ = 0;
    }
    return done;
}

std::optional<Clock::time_point> Transmitter::NextWake() const
{
    if (queue_.empty())
        return std::nullopt;
    const Clock::time_point start = HeadStart();
    if (!pacing_)
        return start;
    const Transmission& head = queue_.front();
    const auto byteTime = ByteTime(head.baud);
    // At 115200 baud a chunk is 11 bytes. At 9600 a byte takes longer than kChunk and the division
    // gives 0, so the minimum of 1 keeps the wake-up moving forward.
    const std::size_t chunk = std::max<std::size_t>(1, kChunk / byteTime);
    const std::size_t target = std::min(head.bytes.size(), headSent_ + chunk);
    return start + static_cast<long>(target) * byteTime;
}

bool Transmitter::HasFrameOf(std::size_t sensor) const
{
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const Transmission& t) { return t.frame && t.sensor == sensor; });
}

bool Transmitter::HasReplies() const
{
    return std::any_of(queue_.begin(), queue_.end(), [](const Transmission& t) { return !t.frame; });
}

void Transmitter::Clear()
{
    // idleSince_ is kept, so the quiet time before the next start still counts from the last
    // transmission that was completed.
    queue_.clear();
    headStart_.reset();
    headSent_ = 0;
}

}  // namespace sim::detail
