#pragma once
// An automatically reset event: a wait that it releases consumes the signal.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

enum class TWaitResult { wrSignaled, wrTimeout };

class TEvent {
public:
    TEvent() = default;
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable signaled_;
    bool set_ = false;
};

}  // namespace platform
