#pragma once
#include "operations/workers/Worker.h"

namespace operations {

// SaveToFlash: saves the parameters in the sensor's FLASH.
class TSaveToFlashWorker final : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override;
};

}  // namespace operations
