#include "platform/WakeUp.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {
std::atomic<std::uint32_t> generation{0};
std::mutex timedMutex;
std::condition_variable timedWake;
}  // namespace

std::uint32_t WakeGeneration() { return generation.load(std::memory_order_acquire); }

void WakeWaiters()
{
    generation.fetch_add(1, std::memory_order_acq_rel);
    generation.notify_all();
    {
        std::lock_guard lock(timedMutex);
    }
    timedWake.notify_all();
}

void WaitForWake(std::uint32_t seen) { generation.wait(seen, std::memory_order_acquire); }

bool WaitForWake(std::uint32_t seen, std::chrono::microseconds limit)
{
    std::unique_lock lock(timedMutex);
    return timedWake.wait_for(lock, limit, [seen] { return WakeGeneration() != seen; });
}

}  // namespace platform
