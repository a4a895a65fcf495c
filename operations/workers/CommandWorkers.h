#pragma once
// The workers that send one request to the selected sensor and wait for its answer.
// Everything the user sees comes from the decoder when the answer arrives.

#include "operations/workers/Worker.h"

namespace operations {

template <bool (protocol::TDevice::*Command)(serial::TLinkPort&)>
class TCommandWorker : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override
    {
        if (SendStep([this](protocol::TDevice& device) { return (device.*Command)(Link()); }))
            WaitStep();
    }
};

class TPowerOnWorker final : public TCommandWorker<&protocol::TDevice::PowerOn> {  // 1 "ON"
    using TCommandWorker::TCommandWorker;
};
class TPowerOffWorker final : public TCommandWorker<&protocol::TDevice::PowerOff> {  // 2 "OF"
    using TCommandWorker::TCommandWorker;
};
class TLatchResultWorker final : public TCommandWorker<&protocol::TDevice::LatchResult> {  // 9 "FX"
    using TCommandWorker::TCommandWorker;
};
class TReadLatchedWorker final : public TCommandWorker<&protocol::TDevice::ReadLatched> {  // 10 "FR"
    using TCommandWorker::TCommandWorker;
};
class TReadLastWorker final : public TCommandWorker<&protocol::TDevice::ReadLast> {  // 11 "LR"
    using TCommandWorker::TCommandWorker;
};

}  // namespace operations
