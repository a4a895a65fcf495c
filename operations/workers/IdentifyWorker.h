#pragma once
#include "operations/workers/Worker.h"

namespace operations {

// Identify: asks every sensor found for its identification data, each at the rate it
// answered the scan at, and leaves the line at the first sensor's rate.
class TIdentifyWorker final : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override;

private:
    // False once the worker has been given up on.
    bool FollowRate(std::int32_t baud);
};

}  // namespace operations
