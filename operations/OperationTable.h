#pragma once
// The operations' table: which worker runs each and how long its supervisor waits.

#include "operations/Operation.h"

#include <chrono>
#include <cstdint>

namespace operations {

class TWorker;
struct TOperationContext;

// A new worker for the operation (not started).
TWorker* CreateWorker(TOperation operation, std::int32_t searchBaud, const TOperationContext& context);

// The supervisor's time limit: the scan pass limit for a scan pass, ReplyTimeout otherwise.
std::chrono::milliseconds OperationTimeLimit(TOperation operation);

}  // namespace operations
