#pragma once
#include "operations/RegisterMap.h"
#include "operations/workers/Worker.h"

namespace operations {

// The parameter page from the registers read, and the status that a read is done.
// Window's thread.
void ShowParameters(const regmap::TRegisters& registers, TParametersView& view);

// What ReadParameters and RestoreDefaults share: a read of every register in its order, each taking its
// value from its own answer, and ShowParameters on the window's thread. A register that
// gets none ends the read, told to the views; nothing is shown.
class TParameterReader : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void ReadParameters();
    void ShowStatus(TParametersStatus status);
};

// ReadParameters: reads all parameters of the selected sensor and shows them.
class TReadParametersWorker final : public TParameterReader {
public:
    using TParameterReader::TParameterReader;

protected:
    void Execute() override;
};

}  // namespace operations
