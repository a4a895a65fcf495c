#pragma once
// The thread base: Execute() is the body, Terminate() sets the terminate flag (and wakes
// the thread if it waits), the end notification runs on the window's thread while the
// ending thread waits for it, and a thread marked freeOnTerminate deletes itself after
// its notification. The system threads are kept: one whose body has ended waits a while
// for the next Start() and runs that body, so that operations one after the other run on
// the same threads instead of each making its own.

#include "platform/WakeUp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class TThread {
public:
    using TNotifyEvent = std::function<void(TThread* sender)>;

    // With a wake-up of its own, or one it shares with the threads it waits beside.
    TThread();
    explicit TThread(TWakeUp& wake);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Set these before Start().
    TNotifyEvent onTerminate;
    // Runs on the thread itself once the body has ended, before onTerminate: for an end
    // that needs nothing of the window's thread (one thread's wake-up less than onTerminate).
    TNotifyEvent onEnded;
    bool freeOnTerminate = false;

    void Start();
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // Waits until the body and the end notification are over. Not for freeOnTerminate
    // threads, nor from the thread itself.
    void WaitFor();
    bool Finished() const;

    // A number no other thread of the run has.
    std::uint64_t Id() const { return id_; }
    // Terminates the thread with that id if it has not ended yet; safe also when the
    // thread may just have freed itself. True when it was still live.
    static bool TerminateThread(std::uint64_t id);

    // Threads started and not yet past their end notification.
    static int LiveThreads();
    // System threads whose body has ended, waiting for the next Start().
    static int IdleSystemThreads();
    // Asks every live thread to terminate and waits at most `limit` for all to end; the
    // system threads waiting for a body end too, and those whose body ends later wait no more.
    static bool TerminateAll(std::chrono::milliseconds limit);

protected:
    virtual void Execute() = 0;
    // Pauses the calling thread; ends early when the thread is told to terminate.
    // True when the whole pause passed.
    bool Pause(std::chrono::microseconds duration);
    // What the thread waits on: Terminate() wakes it.
    TWakeUp& WakeUp() const { return wake_; }

private:
    void Run();
    // The body of a system thread: `first`, then each body handed to it while it waits.
    static void RunBodies(TThread* first);

    TWakeUp ownWake_;
    TWakeUp& wake_;
    const std::uint64_t id_;
    std::atomic<bool> terminated_{false};
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace platform
