#include "platform/Thread.h"

#include "platform/Synchronize.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Never destroyed: a thread may still be leaving the list while the process ends.
std::mutex& liveMutex = *new std::mutex;
std::condition_variable& liveChanged = *new std::condition_variable;
std::vector<TThread*>& liveThreads = *new std::vector<TThread*>;  // guarded by liveMutex
std::atomic<std::uint64_t> lastId{0};

}  // namespace

TThread::TThread() : wake_(ownWake_), id_(++lastId) {}

TThread::TThread(TWakeUp& wake) : wake_(wake), id_(++lastId) {}

TThread::~TThread()
{
    bool mustWait = false;
    {
        std::lock_guard lock(mutex_);
        mustWait = started_ && !finished_ && !freeOnTerminate;
    }
    if (mustWait)
        WaitFor();
}

void TThread::Start()
{
    {
        std::lock_guard lock(mutex_);
        if (started_)
            return;
        started_ = true;
    }
    // Listed under the lock before the body can end and unlist it; not listed when no
    // thread could be made.
    std::lock_guard lock(liveMutex);
    try {
        std::thread thread([this] { Run(); });
        liveThreads.push_back(this);
        thread.detach();
    } catch (...) {
        std::lock_guard unstarted(mutex_);
        started_ = false;
        throw;
    }
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // A failing body ends the thread like a normal end.
    }
    if (onTerminate)
        Synchronize([this] { onTerminate(this); });

    const bool freeSelf = freeOnTerminate;
    {
        // Unlisted first, so that no one terminates us by id once we may be deleted.
        std::lock_guard lock(liveMutex);
        liveThreads.erase(std::remove(liveThreads.begin(), liveThreads.end(), this), liveThreads.end());
        liveChanged.notify_all();
    }
    {
        // Notified under the lock: an owner that sees finished_ may delete us at once.
        std::lock_guard lock(mutex_);
        finished_ = true;
        ended_.notify_all();
    }
    if (freeSelf)
        delete this;
}

void TThread::Terminate()
{
    terminated_.store(true, std::memory_order_release);
    wake_.WakeAll();
}

void TThread::WaitFor()
{
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return !started_ || finished_; });
}

bool TThread::Finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

bool TThread::Pause(std::chrono::microseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto seen = wake_.Generation();
        if (Terminated())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        wake_.Wait(seen, std::chrono::ceil<std::chrono::microseconds>(deadline - now));
    }
}

bool TThread::TerminateThread(std::uint64_t id)
{
    std::lock_guard lock(liveMutex);
    for (TThread* thread : liveThreads) {
        if (thread->id_ == id) {
            thread->Terminate();
            return true;
        }
    }
    return false;
}

int TThread::LiveThreads()
{
    std::lock_guard lock(liveMutex);
    return static_cast<int>(liveThreads.size());
}

bool TThread::TerminateAll(std::chrono::milliseconds limit)
{
    std::unique_lock lock(liveMutex);
    for (TThread* thread : liveThreads)
        thread->Terminate();
    return liveChanged.wait_for(lock, limit, [] { return liveThreads.empty(); });
}

}  // namespace platform
