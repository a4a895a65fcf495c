#include "operations/Supervisor.h"

#include "operations/OperationTable.h"

#include <algorithm>

namespace operations {

namespace {
// How often a waiting supervisor looks at its own terminate flag (the end of the run).
constexpr std::chrono::milliseconds kSlice{100};
}  // namespace

void SignalWorkerDone(const std::shared_ptr<TSupervision>& supervision) { supervision->WorkerDone.SetEvent(); }

void TSupervisor::Execute()
{
    TimedOut = false;
    TWorker* worker = CreateWorker(Operation, context_);
    if (!worker)
        return;
    Supervision = worker->Supervision;
    Supervision->WorkerDone.ResetEvent();
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [supervision = Supervision](platform::TThread*) { SignalWorkerDone(supervision); };
    WorkerId = worker->Id();
    worker->Start();

    const auto deadline = std::chrono::steady_clock::now() + OperationTimeLimit(Operation, context_);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (Supervision->WorkerDone.WaitFor(std::clamp(left, std::chrono::milliseconds(0), kSlice)) ==
            platform::TWaitResult::wrSignaled)
            return;
        if (Terminated())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    {
        std::lock_guard lock(Supervision->Guard);
        TThread::TerminateThread(WorkerId);
    }
    TimedOut = Operation != TOperation::ScanPass;
}

}  // namespace operations
