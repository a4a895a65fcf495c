#pragma once
// The workers that send one request to the selected sensor and wait for its answer.
// Everything the user sees comes from the decoder when the answer arrives.

#include "operations/Worker.h"

template <bool (TDevice::*Command)()>
class TCommandWorker : public TWorker {
protected:
    void Execute() override
    {
        if (SendStep([](TDevice& device) { return (device.*Command)(); }))
            WaitStep();
    }
};

class Tthread1 final : public TCommandWorker<&TDevice::PowerOn> {};      // 1 "ON"
class TThread2 final : public TCommandWorker<&TDevice::PowerOff> {};     // 2 "OF"
class TThread6 final : public TCommandWorker<&TDevice::LatchResult> {};  // 9 "FX"
class TThread7 final : public TCommandWorker<&TDevice::ReadLatched> {};  // 10 "FR"
class TThread8 final : public TCommandWorker<&TDevice::ReadLast> {};     // 11 "LR"
