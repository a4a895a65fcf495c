/*
 * Holds the steps that the workers are built from. A send step offers a request until it is taken,
 * a wait step lasts until the gate is open, and an ask step joins the two and checks whose answer
 * came. The loops sleep on the shared wake-up and look at the terminate flag on each round.
 */
#include "operations/workers/Worker.h"

#include "platform/NumberText.h"
#include "platform/Synchronize.h"

#include <exception>

namespace operations {

using protocol::HexPairValue;
using protocol::KeyText;
using protocol::TDevice;
using protocol::TDevicePtr;
using protocol::TRequestKey;

namespace {
// Every event a worker waits for wakes it; the limit only bounds a wait should one be missed.
constexpr std::chrono::milliseconds kWakeLimit{250};

TUnanswered UnansweredOf(int address, TRequestKey key)
{
    const QByteArray request = KeyText(key);
    // Register is what remains when no fixed command matches: "R10" leaves "10", read as a
    // hexadecimal pair, so register 16.
    TUnanswered unanswered{address, TReadRequest::Register, 0};
    if (request == "ID")
        unanswered.request = TReadRequest::Identification;
    else if (request == "FR")
        unanswered.request = TReadRequest::LatchedResult;
    else if (request == "LR")
        unanswered.request = TReadRequest::LastResult;
    else if (request == "DF")
        unanswered.request = TReadRequest::Defaults;
    else
        unanswered.registerNumber = HexPairValue(request.mid(1));
    return unanswered;
}

TDevicePtr RecordNamedBy(const protocol::TRegistry& registry, const QString& text)
{
    try {
        return registry.NamedBy(text);
    } catch (const platform::EConvertError&) {
        return nullptr;  // names no sensor
    }
}

}  // namespace

// The context is kept by reference and must outlive the worker, while the sensor's text and record
// are fixed here.
TWorker::TWorker(const TOperationContext& context)
    : TThread(context.state.wake), context_(context), sensorText_(context.sensor),
      sensor_(RecordNamedBy(context.state.registry, context.sensor))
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
        const auto seen = WakeUp().Generation();
        // Tried before the terminate flag is looked at, so even a worker told to stop makes one
        // attempt.
        if (request(device))
            return true;
        if (Terminated())
            return false;
        WakeUp().Wait(seen, kWakeLimit);
    }
}

bool TWorker::WaitStep()
{
    for (;;) {
        const auto seen = WakeUp().Generation();
        // An open gate wins over a stop: true does not mean that the worker may go on, and callers
        // that care test Terminated() as well.
        if (Gate().IsOpen())
            return true;
        if (Terminated())
            return false;
        WakeUp().Wait(seen, kWakeLimit);
    }
}

TWorker::TAnswer TWorker::AskStep(TDevice& device, const TRequest& request, TRequestKey key,
                                  const std::function<void()>& sent)
{
    constexpr int kAsks = 2;
    for (int ask = 0; ask < kAsks; ++ask) {
        if (!SendStep(device, request))
            return TAnswer::Stop;
        // Skipped on the second ask, so the callback runs once at most.
        if (ask == 0 && sent)
            sent();
        if (!WaitStep())
            return TAnswer::Stop;
        // An open gate alone does not tell whose reply came; the key last answered in the record
        // does.
        if (device.answered.load() == key)
            return TAnswer::Own;
    }
    return TAnswer::Missing;
}

TWorker::TAnswer TWorker::AskStep(const TRequest& request, TRequestKey key, const std::function<void()>& sent)
{
    if (!sensor_)
        return TAnswer::Stop;
    const TAnswer answer = AskStep(*sensor_, request, key, sent);
    if (answer == TAnswer::Missing) {
        const TUnanswered unanswered = UnansweredOf(HexPairValue(sensor_->address), key);
        GuardedStep([&] { OnWindow([&] { Views().operation.RequestUnanswered(unanswered); }); });
    }
    return answer;
}

bool TWorker::OnWindow(const std::function<void()>& call)
{
    std::exception_ptr failure;
    const bool ran = platform::Synchronize([&] {
        // The exception is caught on the window's thread and carried over, so that it surfaces in
        // the worker that made the call.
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
