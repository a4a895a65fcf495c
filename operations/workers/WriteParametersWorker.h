#pragma once
#include "operations/workers/Worker.h"

#include <cstdint>

namespace operations {

// WriteParameters: writes the parameters of the page to the selected sensor, follows its new
// address and then its new UART speed. The page has been checked before the launch. A
// launch may leave the address or the speed out: their registers are then not sent and
// nothing follows them. A launch may also name the registers it sends (the differences
// from a file).
class TWriteParametersWorker final : public TWorker {
public:
    explicit TWriteParametersWorker(const TOperationContext& context) : TWorker(context), scope_(context.write) {}

protected:
    void Execute() override;

private:
    // The record and the selector take the page's address, on the window's thread.
    // False when the worker must end.
    bool FollowAddress();
    // The port follows the speed the sensor was given, unless the record has it already.
    bool FollowSpeed(std::int32_t rate);
    // The completion step.
    void ShowWritten();

    const TWriteScope scope_;  // what is sent: regmap::Sends
};

}  // namespace operations
