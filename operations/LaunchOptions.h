#pragma once
// What a launch may choose beyond the window's buttons: which rates and addresses a search
// scans, and which registers a write sends. The defaults are the window's.

#include "link/BaudRates.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace operations {

struct TSearchPlan {
    // The scan passes, one per rate, in this order.
    std::vector<std::int32_t> rates = ds_link::UartSearchOrder();
    // The scan asks the addresses from this one up to the last address.
    std::int32_t firstAddress = 1;
    // No further pass once a pass has found a sensor.
    bool stopAtFirstAnswer = false;
    // The sensors found are asked for their identification.
    bool identify = true;
};

struct TWriteScope {
    bool address = true;  // register 01, the record and the selector following it
    bool speed = true;    // register 05, the port following it
    // Only these registers, when given (the differences from a file); the address and the
    // speed among them only as the two above say (regmap::Sends).
    std::optional<std::vector<std::uint8_t>> registers;
};

// Told to whoever launched an operation, once it has ended (a search once its last step
// has), on the window's thread; `timedOut` when the supervisor gave up waiting.
using TOperationEnded = std::function<void(bool timedOut)>;

}  // namespace operations
