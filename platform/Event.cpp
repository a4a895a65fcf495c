/*
 * Keeps the signal as a flag, so one set before the wait still counts.
 */
#include "platform/Event.h"

namespace platform {

void TEvent::SetEvent()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    signaled_.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

TWaitResult TEvent::WaitFor(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    if (!signaled_.wait_for(lock, limit, [this] { return set_; }))
        return TWaitResult::wrTimeout;
    // Cleared under the same lock: one signal releases one wait, and repeated sets merge.
    set_ = false;
    return TWaitResult::wrSignaled;
}

}  // namespace platform
