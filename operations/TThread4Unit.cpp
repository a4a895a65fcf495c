#include "operations/TThread4Unit.h"

#include "app/SharedState.h"
#include "operations/LinkAccess.h"
#include "protocol/WindowAccess.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <climits>

namespace {
constexpr std::chrono::milliseconds kAfterLastRequest{50};
constexpr int kPasses = 5;
}  // namespace

template <typename Step>
bool TThread4::LinkStep(Step step)
{
    // The supervisor takes the guard to give up, so a pass it gave up on never touches
    // the link while the next pass runs.
    std::lock_guard lock(Supervision->Guard);
    if (Terminated())
        return false;
    step();
    return true;
}

void TThread4::Execute()
{
    if (!LinkStep([this] {
            LinkSetSpeed(ScanBaud);
            LinkOpen();
        }))
        return;

    const std::int32_t last = ScanLastAddress;
    const int maximum = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(kPasses) * last, 0, INT_MAX));
    OnWindow([maximum](TWindowAccess& window) { window.SetProgressMax(maximum); });

    const std::chrono::milliseconds delay{std::max(0, ScanDelay)};
    for (std::int32_t address = 1; address >= 1 && address <= last; ++address) {
        if (Terminated())
            return;
        OnWindow([](TWindowAccess& window) { window.StepProgress(); });
        const QByteArray request = ScanRequest(address);
        if (!Pause(delay))
            return;
        if (!LinkStep([&] { SendText(request); }))
            return;
        if (address == INT32_MAX)
            break;
    }
    if (!Pause(kAfterLastRequest))
        return;
    LinkStep([] { LinkClose(); });
}
