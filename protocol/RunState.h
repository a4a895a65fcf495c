#pragma once
// The run state of one line, through which the launcher, the receive routing, the decoder
// and the workers of that line cooperate: its sensors, its request gate, whether an
// operation runs, the search under way and the time-outs. The program that opens the line
// makes one and hands it to everything that works on the line; two lines, two states.
// The plain fields are written on the window's thread only, before any thread that reads
// them is started; the registry and the gate serve any thread.

#include "platform/WakeUp.h"
#include "protocol/Registry.h"
#include "protocol/RequestGate.h"

#include <chrono>
#include <cstdint>

namespace protocol {

inline constexpr std::chrono::milliseconds kScanPassLimit{20000};
inline constexpr std::int32_t kReplyTimeout = 20000;

// What the search under way asks.
struct TScanSettings {
    // Pause before each scan request, ms.
    std::int32_t delay = 0;
    // The first and the last address the scan tries: an answer from outside the two is no
    // sensor's.
    std::int32_t firstAddress = 1;
    std::int32_t lastAddress = 0;
};

class TRunState {
public:
    TRunState() = default;
    TRunState(const TRunState&) = delete;
    TRunState& operator=(const TRunState&) = delete;

    // What the line's workers wait on: the gate opening wakes them.
    platform::TWakeUp wake;
    TRegistry registry;
    TRequestGate gate{wake};

    // An operation runs; no other may be launched.
    bool operationBusy = false;
    // Received data is taken as answers to the address scan instead of being decoded.
    bool searchMode = false;
    // Baud rate of the current scan pass.
    std::int32_t searchBaud = 0;
    TScanSettings scan;

    // How long the supervisor waits for any operation but the address scan, ms.
    std::int32_t replyTimeout = kReplyTimeout;
    // Time allowed to one scan pass (tests shorten it).
    std::chrono::milliseconds scanPassLimit = kScanPassLimit;
    // Added to a scan pass's wait for late answers (tests give a simulator on a loaded
    // machine room to answer).
    std::chrono::milliseconds scanLateRoom{0};

    // The state at the start of a run: the time-out, an empty registry, the gate open,
    // nothing running.
    void Reset();
};

}  // namespace protocol
