#pragma once
// The supervisor of one operation: starts its worker, waits for it at most the
// operation's time limit, and asks it to stop when the limit passes. Its end
// notification is the launcher's completion handler.

#include "operations/Operation.h"
#include "operations/workers/Worker.h"
#include "platform/Thread.h"

#include <cstdint>
#include <memory>

namespace operations {

class TSupervisor final : public platform::TThread {
public:
    TSupervisor(TOperation operation, const TOperationContext& context) : operation(operation), context_(context) {}

    const TOperation operation;
    // Id of the worker this supervisor started (0 before), and what it shares with it.
    std::uint64_t workerId = 0;
    std::shared_ptr<TSupervision> supervision;
    // The supervisor gave up on its worker (never for the scan pass).
    bool timedOut = false;

protected:
    void Execute() override;

private:
    const TOperationContext& context_;
};

// The worker's end notification: signals its supervisor's workerDone.
void SignalWorkerDone(const std::shared_ptr<TSupervision>& supervision);

}  // namespace operations
