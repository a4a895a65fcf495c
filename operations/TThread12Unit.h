#pragma once
#include "operations/Worker.h"

// Operation 13: asks every sensor found for its identification data.
class TThread12 final : public TWorker {
protected:
    void Execute() override;
};
