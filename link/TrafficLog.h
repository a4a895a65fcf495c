#pragma once
// The traffic log: the last entries of the line in a ring of fixed size (100 000 unless
// told), made once; an entry costs no allocation beyond its bytes, which it shares with
// the line. Any thread.

#include "link/Traffic.h"

#include <mutex>
#include <vector>

namespace ds_link {

class TTrafficLog final : public TTrafficSink {
public:
    static constexpr std::size_t kCapacity = 100000;

    explicit TTrafficLog(std::size_t capacity = kCapacity);

    void Record(const TTrafficEntry& entry) override;

    // While paused nothing is kept.
    void SetPaused(bool paused);
    bool Paused() const;
    void Clear();

    // The entries kept whose sequence is above `after`, oldest first.
    std::vector<TTrafficEntry> Since(std::uint64_t after) const;
    std::size_t Size() const;
    std::size_t Capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<TTrafficEntry> ring_;  // guarded by mutex_; the oldest at next_ once full
    std::size_t next_ = 0;
    bool paused_ = false;
};

}  // namespace ds_link
