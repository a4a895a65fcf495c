#pragma once
// One process-wide wake-up for waiting workers. Everything a waiting worker may be waiting
// for (the request gate opening, a terminate request, a change of the selected sensor,
// shutdown) bumps it; a waiter takes the generation, tests its conditions and then sleeps
// until the generation moves on. No wake-up can be lost between the test and the sleep.

#include <chrono>
#include <cstdint>

namespace platform {

std::uint32_t WakeGeneration();
void WakeWaiters();
// Sleeps until the generation differs from `seen`.
void WaitForWake(std::uint32_t seen);
// The same, but returns after `limit` at the latest. True when woken.
bool WaitForWake(std::uint32_t seen, std::chrono::microseconds limit);

}  // namespace platform
