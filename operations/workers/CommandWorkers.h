#pragma once
// The workers that send one request to the selected sensor and wait for its answer.
// Everything the user sees comes from the decoder when the answer arrives.

#include "operations/workers/Worker.h"

namespace operations {

template <bool (protocol::TDevice::*Command)(protocol::TRequestGate&, ds_link::TPort&)>
class TCommandWorker : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override
    {
        if (SendStep([this](protocol::TDevice& device) { return (device.*Command)(Gate(), Link()); }))
            WaitStep();
    }
};

// The same for a request that reads a result: the result counts only from its own answer
// (TWorker::AskStep), else the operation ends telling so.
template <bool (protocol::TDevice::*Command)(protocol::TRequestGate&, ds_link::TPort&), char First, char Second>
class TReadResultWorker : public TWorker {
public:
    using TWorker::TWorker;

protected:
    void Execute() override
    {
        const char command[] = {First, Second};
        AskStep([this](protocol::TDevice& device) { return (device.*Command)(Gate(), Link()); },
                protocol::KeyOfCommand(QByteArrayView(command, 2)));
    }
};

class TPowerOnWorker final : public TCommandWorker<&protocol::TDevice::PowerOn> {  // PowerOn
    using TCommandWorker::TCommandWorker;
};
class TPowerOffWorker final : public TCommandWorker<&protocol::TDevice::PowerOff> {  // PowerOff
    using TCommandWorker::TCommandWorker;
};
class TLatchResultWorker final : public TCommandWorker<&protocol::TDevice::LatchResult> {  // LatchResult
    using TCommandWorker::TCommandWorker;
};
class TReadLatchedWorker final : public TReadResultWorker<&protocol::TDevice::ReadLatched, 'F', 'R'> {  // ReadLatched
    using TReadResultWorker::TReadResultWorker;
};
class TReadLastWorker final : public TReadResultWorker<&protocol::TDevice::ReadLast, 'L', 'R'> {  // ReadLast
    using TReadResultWorker::TReadResultWorker;
};

}  // namespace operations
