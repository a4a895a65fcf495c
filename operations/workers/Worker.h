#pragma once
// The base of every operation's worker: the send step and the wait step, the sensor it
// was launched for and the view calls a worker makes on the window's thread.

#include "link/Port.h"
#include "operations/LaunchOptions.h"
#include "operations/Views.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "protocol/Device.h"
#include "protocol/RunState.h"

#include <functional>
#include <memory>
#include <mutex>

namespace operations {

// What every worker works with: the line, its run state and the views, all outliving the
// workers; and the choices of the launch, which a worker takes when it is made.
struct TOperationContext {
    ds_link::TPort& link;
    protocol::TRunState& state;
    TViews views;
    TSearchPlan search{};
    TWriteScope write{};
    QByteArray typed{};  // the command of a typed request
    // The selector's text when the operation was launched: the decimal address of the
    // sensor it works on.
    QString sensor{};
};

// Shared by a supervisor and its worker, so that either may end first.
struct TSupervision {
    platform::TEvent workerDone;
    // Held by the supervisor while it gives up, and by a worker around each step that
    // must not happen once it has been given up on.
    std::mutex guard;
};

class TWorker : public platform::TThread {
public:
    // Takes the launch's sensor: its record from now on, wherever a write moves it.
    explicit TWorker(const TOperationContext& context);

    std::shared_ptr<TSupervision> supervision = std::make_shared<TSupervision>();

protected:
    using TRequest = std::function<bool(protocol::TDevice&)>;

    ds_link::TPort& Link() const { return context_.link; }
    protocol::TRunState& State() const { return context_.state; }
    protocol::TRequestGate& Gate() const { return context_.state.gate; }
    const TViews& Views() const { return context_.views; }

    // The record of the sensor the operation was launched for; null when the launch named
    // none (no such address, or a text that is no number).
    const protocol::TDevicePtr& Sensor() const { return sensor_; }
    // The launch's text for it.
    const QString& SensorText() const { return sensorText_; }

    // Offers a request for the launch's sensor until the gate takes it. False when the
    // worker must end: no such sensor, or told to stop.
    bool SendStep(const TRequest& request);
    // The same for a given record.
    bool SendStep(protocol::TDevice& device, const TRequest& request);
    // Waits until the gate opens. False when told to stop.
    bool WaitStep();

    enum class TAnswer { Own, Missing, Stop };
    // A request that reads, for a given record: sent and waited for until its own answer
    // (`key`) has come. Another reply in its place asks once more; Missing after the second.
    // Stop when the worker must end. A well-behaved sensor sees the request once. `sent`
    // runs once the request first went out, before the wait.
    TAnswer AskStep(protocol::TDevice& device, const TRequest& request, protocol::TRequestKey key,
                    const std::function<void()>& sent = {});
    // The same for the launch's sensor; Missing is told to the views, which end the operation.
    TAnswer AskStep(const TRequest& request, protocol::TRequestKey key, const std::function<void()>& sent = {});

    // Runs `call` on the window's thread and waits for it. A failure there is thrown
    // again here. False when it could not run (the run is ending).
    static bool OnWindow(const std::function<void()>& call);

    // Runs `step` unless the supervisor has given up on this worker. The supervisor takes
    // the guard to give up, so a step run here never overlaps the operation that follows.
    template <typename Step>
    bool GuardedStep(Step step)
    {
        std::lock_guard lock(supervision->guard);
        if (Terminated())
            return false;
        step();
        return true;
    }

private:
    const TOperationContext& context_;
    const QString sensorText_;
    const protocol::TDevicePtr sensor_;
};

}  // namespace operations
