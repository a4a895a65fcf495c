#pragma once
#include "operations/workers/Worker.h"

namespace operations {

// StartStream: switches the selected sensor on, clears the chart and starts its result
// stream ("ON", then "ST"); the first stream text after "ST" confirms the start.
class TStartStreamWorker final : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override;

private:
    // The send step of "ST", each attempt on the window's thread together with the
    // clearing of the chart, so that no frame is decoded between the clearing and the
    // zeroing of the count (a running stream goes on while it is started again).
    bool StartStep();
};

}  // namespace operations
