#pragma once
// The operations' table: which worker runs each and how long its supervisor waits.

#include "operations/Operation.h"

#include <chrono>

namespace operations {

class TWorker;
struct TOperationContext;

// A new worker for the operation (not started); a scan pass at the line's search baud.
TWorker* CreateWorker(TOperation operation, const TOperationContext& context);

// The supervisor's time limit on the line of `context`: the scan pass limit for a scan
// pass, the reply time-out otherwise.
std::chrono::milliseconds OperationTimeLimit(TOperation operation, const TOperationContext& context);

}  // namespace operations
