#include "operations/workers/ScanPassWorker.h"

#include "protocol/Device.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <climits>

namespace operations {

using protocol::HexPairValue;
using protocol::LateAnswerWindow;
using protocol::ScanRequest;
using protocol::TDevice;
using protocol::TDevicePtr;
using protocol::WireTime;

namespace {
// How long the second ask of a garbled answer waits for its answer at most.
constexpr std::chrono::milliseconds kSecondAnswerLimit{1000};
constexpr std::chrono::milliseconds kWakeLimit{250};
}  // namespace

void TScanPassWorker::Execute()
{
    // Link steps are guarded: a pass given up on never touches the link while the next
    // pass runs.
    if (!GuardedStep([this] {
            Link().SetSpeed(scanBaud);
            Link().Open();
        }))
        return;

    const std::int32_t last = State().scan.lastAddress;
    const std::int64_t addresses = std::max<std::int64_t>(0, std::int64_t(last) - firstAddress_ + 1);
    const int maximum = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(passes_) * addresses, 0, INT_MAX));
    TSensorListView& sensors = Views().sensors;
    OnWindow([&] { sensors.SetSearchProgressMaximum(maximum); });

    const std::chrono::milliseconds delay{std::max(0, State().scan.delay)};
    // When the line has carried the requests written so far: written faster than the line
    // takes them, they wait in the port's buffer.
    using TSteady = std::chrono::steady_clock;
    TSteady::time_point carried{};
    for (std::int32_t address = firstAddress_; address >= 1 && address <= last; ++address) {
        if (Terminated())
            return;
        // The pause runs from here: the progress step on the owner's thread takes part of it.
        const TSteady::time_point pauseEnd = TSteady::now() + delay;
        OnWindow([&] { sensors.StepSearchProgress(); });
        const QByteArray request = ScanRequest(address);
        if (!Pause(std::chrono::ceil<std::chrono::microseconds>(
                std::max(TSteady::duration::zero(), pauseEnd - TSteady::now()))))
            return;
        if (!GuardedStep([&] { Link().SendProbe(request); }))
            return;
        carried = std::max(carried, TSteady::now()) + WireTime(std::size_t(request.size()), scanBaud);
        if (address == INT32_MAX)
            break;
    }
    // Late answers are waited for until every address asked has answered: until the last
    // request is out and an answer to it would have come.
    const auto late =
        std::chrono::ceil<std::chrono::microseconds>(std::max(TSteady::duration::zero(), carried - TSteady::now())) +
        LateAnswerWindow(scanBaud) + Link().ExtraLatency() + State().scanLateRoom;
    const auto allAnswered = [&] { return AnsweredAddresses(last) >= addresses; };
    if (!AwaitAnswers(late, allAnswered))
        return;
    // What has come in by then counts, however late a busy machine would read it: the link
    // takes it from the device now, and the window's thread records it before the pass goes on.
    if (!allAnswered() && (!GuardedStep([this] { Link().TakeReceived(); }) || !OnWindow([] {})))
        return;
    // One garbled answer may be noise: only a second garbled one tells two sensors.
    const protocol::TRegistry& registry = State().registry;
    for (int i = 0; i < registry.Count(); ++i) {
        const TDevicePtr device = registry.At(i);
        if (device && device->baud == scanBaud && device->garbledScanAnswers.load() == 1 && !AskAgain(*device))
            return;
    }
    GuardedStep([this] { Link().Close(); });
}

bool TScanPassWorker::AskAgain(const TDevice& device)
{
    const std::int32_t answers = device.scanAnswers.load();
    if (!GuardedStep([&] { Link().SendProbe(ScanRequest(HexPairValue(device.address))); }))
        return false;
    // No answer: the first one stands alone.
    return AwaitAnswers(kSecondAnswerLimit, [&] { return device.scanAnswers.load() != answers; });
}

bool TScanPassWorker::AwaitAnswers(std::chrono::microseconds limit, const std::function<bool()>& answered)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto seen = WakeUp().Generation();
        if (answered())
            return true;
        if (Terminated())
            return false;
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::microseconds::zero())
            return true;
        WakeUp().Wait(seen, std::min<std::chrono::microseconds>(left, kWakeLimit));
    }
}

std::int64_t TScanPassWorker::AnsweredAddresses(std::int32_t last) const
{
    std::int64_t answered = 0;
    const protocol::TRegistry& registry = State().registry;
    for (int i = 0; i < registry.Count(); ++i)
        if (const TDevicePtr device = registry.At(i); device && device->baud == scanBaud) {
            const int address = HexPairValue(device->address);
            answered += address >= firstAddress_ && address <= last;
        }
    return answered;
}

}  // namespace operations
