#pragma once
#include "operations/Worker.h"

// Operation 7: switches the selected sensor on, clears the chart and starts its result
// stream ("ON", then "ST"); the first stream text after "ST" confirms the start.
class TThread5 final : public TWorker {
protected:
    void Execute() override;
};
