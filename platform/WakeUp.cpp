/*
 * Keeps sleepers on a generation counter, untimed ones on the atomic itself and timed ones on a
 * condition variable.
 */
#include "platform/WakeUp.h"

namespace platform {

std::uint32_t TWakeUp::Generation() const { return generation_.load(std::memory_order_acquire); }

void TWakeUp::WakeAll()
{
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    {
        // Holds the notification back until a timed waiter that tested the old generation is
        // really asleep.
        std::lock_guard lock(timedMutex_);
    }
    timedWake_.notify_all();
}

void TWakeUp::Wait(std::uint32_t seen) const { generation_.wait(seen, std::memory_order_acquire); }

bool TWakeUp::Wait(std::uint32_t seen, std::chrono::microseconds limit) const
{
    std::unique_lock lock(timedMutex_);
    return timedWake_.wait_for(lock, limit, [this, seen] { return Generation() != seen; });
}

}  // namespace platform
