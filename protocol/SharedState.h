#pragma once
// The process-wide run-time state through which the launcher, the receive routing, the
// decoder and the workers cooperate (the request gate is protocol/RequestGate.h). All of
// it is written on the window's thread only, before any thread that reads it is started.

#include <chrono>
#include <cstdint>

namespace protocol {

// Received data is taken as answers to the address scan instead of being decoded.
extern bool SearchMode;
// An operation runs; no other may be launched.
extern bool OperationBusy;
// Baud rate of the current scan pass.
extern std::int32_t SearchBaud;
// How long the supervisor waits for any operation but the address scan, ms.
extern std::int32_t ReplyTimeout;
// Pause before each scan request, ms, and the last address the scan tries.
extern std::int32_t ScanDelay;
extern std::int32_t ScanLastAddress;
// The first address the scan tries: an answer from outside the two is no sensor's.
extern std::int32_t ScanFirstAddress;

// Time allowed to one scan pass. A variable so that tests can shorten it.
extern std::chrono::milliseconds ScanPassLimit;
inline constexpr std::chrono::milliseconds kScanPassLimit{20000};
inline constexpr std::int32_t kReplyTimeout = 20000;

// The state at start-up: the time-out, an empty registry, the gate open, nothing running.
void ResetRunState();

}  // namespace protocol
