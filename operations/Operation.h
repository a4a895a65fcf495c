#pragma once
// The operations a user or a program can start, each run by its own worker under a
// supervisor. The values are the operations' numbers in the launcher's table.

#include <cstdint>

namespace operations {

enum class TOperation : std::uint8_t {
    PowerOn = 1,      // "ON"
    PowerOff,         // "OF"
    ReadParameters,   // every register of the register map
    WriteParameters,  // the page's registers, following a new address and speed
    RestoreDefaults,  // "DF", then the registers read again
    SaveToFlash,      // "FL"
    StartStream,      // "ON", then "ST"
    StopStream,       // "SB"
    LatchResult,      // "FX"
    ReadLatched,      // "FR"
    ReadLast,         // "LR"
    ScanPass,         // one address-scan pass of the search at one rate
    Identify,         // "ID" to every sensor the search found
    TypedRequest,     // a request typed by hand, its answer awaited
};

}  // namespace operations
