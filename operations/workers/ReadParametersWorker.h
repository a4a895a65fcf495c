#pragma once
#include "operations/workers/Worker.h"

namespace operations {

// The parameter page from the record's register slots, and the status that a read is done.
// Window's thread.
void ShowParameters(const protocol::TDevice& device, TParametersView& view);

// What operations 3 and 5 share: the 28 register reads in their order, the wait for the
// last reply, and ShowParameters for the active sensor on the window's thread.
class TParameterReader : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void ReadParameters();
    void ShowStatus(TParametersStatus status);
};

// Operation 3: reads all parameters of the selected sensor and shows them.
class TReadParametersWorker final : public TParameterReader {
public:
    using TParameterReader::TParameterReader;

protected:
    void Execute() override;
};

}  // namespace operations
