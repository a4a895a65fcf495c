#pragma once
#include "operations/Worker.h"

#include <cstdint>

// Operation 12: one address-scan pass at one baud rate. It sends past the gate and does
// not wait for answers; the receive routing records them.
class TThread4 final : public TWorker {
public:
    explicit TThread4(std::int32_t scanBaud) : ScanBaud(scanBaud) {}
    const std::int32_t ScanBaud;

protected:
    void Execute() override;
};
