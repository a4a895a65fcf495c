#include "operations/workers/Worker.h"

#include "platform/NumberText.h"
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

TDevicePtr RecordNamedBy(const QString& text)
{
    try {
        return DeviceNamedBy(text);
    } catch (const platform::EConvertError&) {
        return nullptr;  // names no sensor
    }
}

}  // namespace

TWorker::TWorker(const TOperationContext& context)
    : context_(context), sensorText_(context.sensor), sensor_(RecordNamedBy(context.sensor))
{}

bool TWorker::SendStep(const TRequest& request)
{
    if (!sensor_)
        return false;
    return SendStep(*sensor_, request);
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

bool TWorker::WaitStep()
{
    for (;;) {
        const auto seen = platform::WakeGeneration();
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
