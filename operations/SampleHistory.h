#pragma once
// The stream's recent past: the newest samples of the stream in a ring of fixed size, for
// looking back at a stopped picture and for statistics. Its memory is taken once; adding a
// sample allocates nothing. Runs on the window's thread.

#include "operations/Views.h"

#include <cstdint>
#include <vector>

namespace operations {

// One sample as the history keeps it.
struct TSampleRecord {
    std::int32_t number = 0;  // sampleCount as its frame raised it
    std::int32_t raw = 0;
    double value = 0;    // mm
    double seconds = 0;  // since the stream's first delivery
};

class TSampleHistory {
public:
    static constexpr int kDefaultCapacity = 100000;

    explicit TSampleHistory(int capacity = kDefaultCapacity);

    void Clear();
    // Clears and keeps at most `capacity` samples from now on.
    void Reset(int capacity);
    // Adds a sample; a full ring drops its oldest. A number no higher than the newest's
    // starts a new stream: what was kept goes first.
    void Add(const TSampleRecord& record);
    void Add(const TSampleBatch& batch);

    int Size() const { return size_; }
    int Capacity() const { return int(records_.size()); }
    bool IsEmpty() const { return size_ == 0; }
    // 0 is the oldest. Throws std::out_of_range outside 0..Size()-1.
    const TSampleRecord& At(int index) const;
    const TSampleRecord& Newest() const { return At(size_ - 1); }
    // The first position whose number is not below `number`; Size() when there is none.
    int LowerBound(double number) const;
    // The same by the samples' seconds, which never go back within a stream.
    int LowerBoundSeconds(double seconds) const;

private:
    template <typename Key>
    int LowerBoundOf(double value, Key key) const;
    const TSampleRecord& Slot(int index) const { return records_[(head_ + index) % records_.size()]; }

    std::vector<TSampleRecord> records_;
    int head_ = 0;  // slot of the oldest
    int size_ = 0;
};

}  // namespace operations
