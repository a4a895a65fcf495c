#pragma once
#include "operations/workers/ReadParametersWorker.h"

namespace operations {

// RestoreDefaults: the sensor restores its default parameters ("DF"), which are then read
// and shown.
class TRestoreDefaultsWorker final : public TParameterReader {
public:
    using TParameterReader::TParameterReader;

protected:
    void Execute() override;
};

}  // namespace operations
