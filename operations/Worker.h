#pragma once
// The base of every operation's worker: the send step and the wait step, the lookup of
// the selected sensor and the window accesses a worker makes.

#include "platform/TEvent.h"
#include "platform/TThread.h"
#include "protocol/DeviceUnit.h"

#include <functional>
#include <memory>
#include <mutex>

class TWindowAccess;

// Shared by a supervisor and its worker, so that either may end first.
struct TSupervision {
    platform::TEvent WorkerDone;
    // Held by the supervisor while it gives up, and by a worker around each step that
    // must not happen once it has been given up on.
    std::mutex Guard;
};

class TWorker : public platform::TThread {
public:
    std::shared_ptr<TSupervision> Supervision = std::make_shared<TSupervision>();

protected:
    using TRequest = std::function<bool(TDevice&)>;

    // The sensor named by ComboBox1's text now, or null. A text that is not a number
    // throws (which ends the worker).
    static TDevicePtr Selected();

    // Offers a request for the selected sensor until the gate takes it. False when the
    // worker must end: no such sensor, or told to stop.
    bool SendStep(const TRequest& request);
    // The same for a given record.
    bool SendStep(TDevice& device, const TRequest& request);
    // Waits until the gate opens. False when told to stop. `lookUp` repeats the lookup
    // before each test, as the workers that take their sensor from ComboBox1 do.
    bool WaitStep(bool lookUp = true);

    // Runs `access` with the window on the window's thread and waits for it. A failure
    // there is thrown again here. False when there was no window to run it on.
    static bool OnWindow(const std::function<void(TWindowAccess&)>& access);
    static void ShowText(const char* control, const QString& text);

    // Runs `step` unless the supervisor has given up on this worker. The supervisor takes
    // the guard to give up, so a step run here never overlaps the operation that follows.
    template <typename Step>
    bool GuardedStep(Step step)
    {
        std::lock_guard lock(Supervision->Guard);
        if (Terminated())
            return false;
        step();
        return true;
    }
};
