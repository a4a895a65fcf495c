#pragma once
// A wake-up for waiting threads. Everything a waiter may be waiting for (a request gate
// opening, a terminate request) bumps it; a waiter takes the generation, tests its
// conditions and then sleeps until the generation moves on. No wake-up can be lost
// between the test and the sleep. A line's workers share its run state's wake-up; a
// thread made without one has its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class TWakeUp {
public:
    std::uint32_t Generation() const;
    void WakeAll();
    // Sleeps until the generation differs from `seen`.
    void Wait(std::uint32_t seen) const;
    // The same, but returns after `limit` at the latest. True when woken.
    bool Wait(std::uint32_t seen, std::chrono::microseconds limit) const;

private:
    std::atomic<std::uint32_t> generation_{0};
    mutable std::mutex timedMutex_;
    mutable std::condition_variable timedWake_;
};

}  // namespace platform
