/*
 * Makes one pass of the search: opens the link at the scan speed, sends a request to each address
 * in turn with a pause before it, waits once more after the last and closes the link. Replies are
 * not handled here.
 */
#include "operations/TThread4Unit.h"

#include "protocol/SharedState.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <climits>

namespace {
constexpr std::chrono::milliseconds kAfterLastRequest{50};
}  // namespace

void TThread4::Execute()
{
    // Link steps are guarded: a pass given up on never touches the link while the next
    // pass runs.
    if (!GuardedStep([this] {
            Link().SetSpeed(ScanBaud);
            Link().Open();
        }))
        return;

    const std::int32_t last = ScanLastAddress;
    // Counted in 64 bits, then clamped to an int. Addresses 1 to 127 in 2 passes give 254; a last
    // address below the first gives 0.
    const std::int64_t addresses = std::max<std::int64_t>(0, std::int64_t(last) - firstAddress_ + 1);
    const int maximum = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(passes_) * addresses, 0, INT_MAX));
    TSensorListView& sensors = Views().sensors;
    OnWindow([&] { sensors.SetSearchProgressMaximum(maximum); });

    const std::chrono::milliseconds delay{std::max(0, ScanDelay)};
    for (std::int32_t address = firstAddress_; address >= 1 && address <= last; ++address) {
        if (Terminated())
            return;
        OnWindow([&] { sensors.StepSearchProgress(); });
        const QByteArray request = ScanRequest(address);
        if (!Pause(delay))
            return;
        if (!GuardedStep([&] { Link().Send(request); }))
            return;
        // Leaves before ++address would overflow.
        if (address == INT32_MAX)
            break;
    }
    if (!Pause(kAfterLastRequest))
        return;
    GuardedStep([this] { Link().Close(); });
}
