#pragma once
// The supervisor of one operation: starts its worker, waits for it at most the
// operation's time limit, and asks it to stop when the limit passes. Its end
// notification is the launcher's completion handler.

#include "operations/Worker.h"
#include "platform/TThread.h"

#include <cstdint>
#include <memory>

class TMasterThread final : public platform::TThread {
public:
    TMasterThread(std::uint8_t code, const TOperationContext& context) : OperationCode(code), context_(context) {}

    const std::uint8_t OperationCode;
    // Id of the worker this supervisor started (0 before), and what it shares with it.
    std::uint64_t CurrentWorker = 0;
    std::shared_ptr<TSupervision> Supervision;
    // The supervisor gave up on its worker (never for the scan pass).
    bool TimedOut = false;

protected:
    void Execute() override;

private:
    const TOperationContext& context_;
};

// The worker's end notification: signals its supervisor's WorkerDone.
void WorkerTerminated(const std::shared_ptr<TSupervision>& supervision);
