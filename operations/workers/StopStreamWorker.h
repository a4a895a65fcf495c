#pragma once
#include "operations/workers/Worker.h"

namespace operations {

// StopStream: stops the selected sensor's result stream. "SB" goes out past the gate;
// the worker then waits until the gate is open.
class TStopStreamWorker final : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override;
};

}  // namespace operations
