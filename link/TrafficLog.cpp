/*
 * Keeps the newest traffic entries in a ring that Record first fills and then overwrites from the
 * oldest on, while Since copies out those past a given sequence number. Both lock the same mutex,
 * so a copy never shows a half-written entry.
 */
#include "link/TrafficLog.h"

#include <algorithm>

namespace ds_link {

// At least one slot, because Record takes next_ modulo capacity_.
TTrafficLog::TTrafficLog(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity))
{
    ring_.reserve(capacity_);  // address space only: pages are touched as entries come
}

void TTrafficLog::Record(const TTrafficEntry& entry)
{
    std::lock_guard lock(mutex_);
    if (paused_)
        return;
    if (ring_.size() < capacity_)
        ring_.push_back(entry);
    else
        ring_[next_] = entry;
    next_ = (next_ + 1) % capacity_;
}

void TTrafficLog::SetPaused(bool paused)
{
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

bool TTrafficLog::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

void TTrafficLog::Clear()
{
    std::lock_guard lock(mutex_);
    ring_.clear();  // keeps the reserved room
    next_ = 0;
}

std::vector<TTrafficEntry> TTrafficLog::Since(std::uint64_t after) const
{
    std::lock_guard lock(mutex_);
    const std::size_t oldest = ring_.size() < capacity_ ? 0 : next_;
    std::vector<TTrafficEntry> entries;
    // Sequences rise along the ring from its oldest entry: find the first one wanted.
    std::size_t low = 0, high = ring_.size();
    // With capacity 4 and sequences 1 to 6 the slots hold 5, 6, 3, 4 and oldest is 2; Since(4)
    // ends with low at 2 and returns 5 and 6. An empty ring skips the loop, and with it the modulo
    // by its size.
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (ring_[(oldest + middle) % ring_.size()].sequence <= after)
            low = middle + 1;
        else
            high = middle;
    }
    entries.reserve(ring_.size() - low);
    for (std::size_t i = low; i < ring_.size(); ++i)
        entries.push_back(ring_[(oldest + i) % ring_.size()]);
    return entries;
}

std::size_t TTrafficLog::Size() const
{
    std::lock_guard lock(mutex_);
    return ring_.size();
}

}  // namespace ds_link
