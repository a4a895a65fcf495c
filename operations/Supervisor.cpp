#include "operations/Supervisor.h"

#include "operations/OperationTable.h"

#include <algorithm>

namespace operations {

namespace {
// How often a waiting supervisor looks at its own terminate flag (the end of the run).
constexpr std::chrono::milliseconds kSlice{100};
}  // namespace

void SignalWorkerDone(const std::shared_ptr<TSupervision>& supervision) { supervision->workerDone.SetEvent(); }

void TSupervisor::Execute()
{
    timedOut = false;
    TWorker* worker = CreateWorker(operation, context_);
    if (!worker)
        return;
    supervision = worker->supervision;
    supervision->workerDone.ResetEvent();
    worker->freeOnTerminate = true;
    // Signalled from the worker's thread: the supervisor wakes without the window's thread.
    worker->onEnded = [supervision = supervision](platform::TThread*) { SignalWorkerDone(supervision); };
    workerId = worker->Id();
    worker->Start();

    const auto deadline = std::chrono::steady_clock::now() + OperationTimeLimit(operation, context_);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (supervision->workerDone.WaitFor(std::clamp(left, std::chrono::milliseconds(0), kSlice)) ==
            platform::TWaitResult::wrSignaled)
            return;
        if (Terminated())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    {
        std::lock_guard lock(supervision->guard);
        TThread::TerminateThread(workerId);
    }
    timedOut = operation != TOperation::ScanPass;
}

}  // namespace operations
