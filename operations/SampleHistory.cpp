#include "operations/SampleHistory.h"

#include <algorithm>
#include <stdexcept>

namespace operations {

using protocol::TSample;

TSampleHistory::TSampleHistory(int capacity) : records_(std::max(1, capacity)) {}

void TSampleHistory::Clear()
{
    head_ = 0;
    size_ = 0;
}

void TSampleHistory::Add(const TSampleRecord& record)
{
    if (size_ > 0 && record.number <= Slot(size_ - 1).number)
        Clear();
    const int capacity = Capacity();
    if (size_ == capacity) {
        records_[head_] = record;
        head_ = (head_ + 1) % capacity;
        return;
    }
    records_[(head_ + size_) % capacity] = record;
    ++size_;
}

void TSampleHistory::Add(const TSampleBatch& batch)
{
    for (const TSample& sample : batch.samples)
        Add(TSampleRecord{sample.number, sample.raw, sample.value, batch.streamSeconds});
}

const TSampleRecord& TSampleHistory::At(int index) const
{
    if (index < 0 || index >= size_)
        throw std::out_of_range("TSampleHistory: index out of range");
    return Slot(index);
}

int TSampleHistory::LowerBound(double number) const
{
    int low = 0;
    int high = size_;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (Slot(middle).number < number)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace operations
