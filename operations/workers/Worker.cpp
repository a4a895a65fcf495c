#include "operations/workers/Worker.h"

#include "platform/Synchronize.h"
#include "platform/WakeUp.h"

#include <exception>

namespace operations {

using protocol::DeviceNamedBy;
using protocol::TDevice;
using protocol::TDevicePtr;

namespace {
// Every event a worker waits for wakes it; the limit only bounds a wait should one be missed.
constexpr std::chrono::milliseconds kWakeLimit{250};
}  // namespace

TDevicePtr TWorker::Selected() const { return DeviceNamedBy(Views().sensors.SelectedSensor()); }

bool TWorker::SendStep(const TRequest& request)
{
    for (;;) {
        const auto seen = platform::WakeGeneration();
        const TDevicePtr device = Selected();
        if (!device)
            return false;
        if (request(*device))
            return true;
        if (Terminated())
            return false;
        platform::WaitForWake(seen, kWakeLimit);
    }
}

bool TWorker::SendStep(TDevice& device, const TRequest& request)
{
    for (;;) {
        const auto seen = platform::WakeGeneration();
        if (request(device))
            return true;
        if (Terminated())
            return false;
        platform::WaitForWake(seen, kWakeLimit);
    }
}

bool TWorker::WaitStep(bool lookUp)
{
    for (;;) {
        const auto seen = platform::WakeGeneration();
        if (lookUp)
            Selected();
        if (TDevice::IsReplyReady())
            return true;
        if (Terminated())
            return false;
        platform::WaitForWake(seen, kWakeLimit);
    }
}

bool TWorker::OnWindow(const std::function<void()>& call)
{
    std::exception_ptr failure;
    const bool ran = platform::Synchronize([&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return ran;
}

}  // namespace operations
