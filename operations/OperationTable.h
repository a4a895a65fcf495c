#pragma once
// The operations by code: which worker runs each and how long its supervisor waits.

#include <chrono>
#include <cstdint>

class TWorker;
struct TOperationContext;

inline constexpr std::uint8_t kScanPass = 12;
inline constexpr std::uint8_t kIdentification = 13;

// A new worker for the operation (not started), or null for a code without one.
TWorker* CreateWorker(std::uint8_t code, std::int32_t searchBaud, const TOperationContext& context);

// The supervisor's time limit: the scan pass limit for code 12, ReplyTimeout otherwise.
std::chrono::milliseconds OperationTimeLimit(std::uint8_t code);
