#pragma once
#include "operations/workers/Worker.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace operations {

// ScanPass: one address-scan pass at one baud rate. It sends past the gate and does
// not wait for answers; the receive routing records them. After the last request it waits
// for late answers (until the line has carried it and an answer could have come), or until
// every address asked has answered. An address
// whose answer came garbled is asked once more at the end of the pass.
class TScanPassWorker final : public TWorker {
public:
    TScanPassWorker(const TOperationContext& context, std::int32_t scanBaud)
        : TWorker(context), scanBaud(scanBaud), firstAddress_(context.search.firstAddress),
          passes_(static_cast<int>(context.search.rates.size()))
    {}
    const std::int32_t scanBaud;

protected:
    void Execute() override;

private:
    // Asks a record's address once more and waits for its answer; false when told to stop.
    bool AskAgain(const protocol::TDevice& device);
    // Waits until `answered` or for `limit`; false when told to stop.
    bool AwaitAnswers(std::chrono::microseconds limit, const std::function<bool()>& answered);
    // The records at this pass's rate whose address lies from the first to `last`.
    std::int64_t AnsweredAddresses(std::int32_t last) const;

    const std::int32_t firstAddress_;
    const int passes_;
};

}  // namespace operations
