#pragma once
#include "operations/Worker.h"

// Operation 6: saves the parameters in the sensor's FLASH.
class TThread11 final : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override;
};
