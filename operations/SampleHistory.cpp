/*
 * Keeps the records in a vector used as a ring: head_ is the slot of the oldest and size_ counts
 * the filled ones, so position i lives at (head_ + i) modulo the capacity. The searches by number
 * and by seconds share one binary search, which needs both keys never to fall from the oldest to
 * the newest.
 */
#include "operations/SampleHistory.h"

#include <algorithm>
#include <stdexcept>

namespace operations {

using protocol::TSample;

// At least one slot, since the ring's index arithmetic divides by the capacity.
TSampleHistory::TSampleHistory(int capacity) : records_(std::max(1, capacity)) {}

void TSampleHistory::Clear()
{
    head_ = 0;
    size_ = 0;
}

void TSampleHistory::Reset(int capacity)
{
    Clear();
    records_.assign(std::size_t(std::max(1, capacity)), TSampleRecord{});
}

void TSampleHistory::Add(const TSampleRecord& record)
{
    if (size_ > 0 && record.number <= Slot(size_ - 1).number)
        Clear();
    const int capacity = Capacity();
    if (size_ == capacity) {
        // Full: the oldest slot takes the new record and the one after it becomes the oldest. With
        // capacity 3 and head_ 2, slot 2 is overwritten and head_ wraps to 0.
        records_[head_] = record;
        head_ = (head_ + 1) % capacity;
        return;
    }
    records_[(head_ + size_) % capacity] = record;
    ++size_;
}

void TSampleHistory::Add(const TSampleBatch& batch)
{
    // Samples of one batch share its seconds, so a search by seconds lands on the first of them.
    for (const TSample& sample : batch.samples)
        Add(TSampleRecord{sample.number, sample.raw, sample.value, batch.streamSeconds});
}

const TSampleRecord& TSampleHistory::At(int index) const
{
    if (index < 0 || index >= size_)
        throw std::out_of_range("TSampleHistory: index out of range");
    return Slot(index);
}

template <typename Key>
int TSampleHistory::LowerBoundOf(double value, Key key) const
{
    int low = 0;
    int high = size_;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (key(Slot(middle)) < value)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int TSampleHistory::LowerBound(double number) const
{
    return LowerBoundOf(number, [](const TSampleRecord& record) { return double(record.number); });
}

int TSampleHistory::LowerBoundSeconds(double seconds) const
{
    return LowerBoundOf(seconds, [](const TSampleRecord& record) { return record.seconds; });
}

}  // namespace operations
