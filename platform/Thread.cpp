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

// How long a system thread whose body ended waits for another before it ends.
constexpr std::chrono::seconds kIdleLimit{10};

// The system threads waiting for a body, and the bodies handed to them. Never destroyed:
// they may still wait while the process ends.
struct TIdleRunners {
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<TThread*> bodies;  // handed, not yet taken
    int waiting = 0;               // of which `bodies.size()` are spoken for
    bool ending = false;           // the run ends: none waits any more
};
TIdleRunners& idle = *new TIdleRunners;

// Hands `thread` to a waiting system thread; false when none waits.
bool HandToIdle(TThread* thread)
{
    std::lock_guard lock(idle.mutex);
    if (idle.waiting <= static_cast<int>(idle.bodies.size()))
        return false;
    idle.bodies.push_back(thread);
    idle.handed.notify_one();
    return true;
}

// The next body handed to the calling system thread; null when none came within the limit.
TThread* NextBody()
{
    std::unique_lock lock(idle.mutex);
    if (idle.ending)
        return nullptr;
    ++idle.waiting;
    const bool handed = idle.handed.wait_for(lock, kIdleLimit, [] { return !idle.bodies.empty() || idle.ending; }) &&
                        !idle.bodies.empty();
    --idle.waiting;
    if (!handed)
        return nullptr;
    TThread* next = idle.bodies.front();
    idle.bodies.erase(idle.bodies.begin());
    return next;
}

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
    if (HandToIdle(this)) {
        liveThreads.push_back(this);
        return;
    }
    try {
        std::thread thread([this] { RunBodies(this); });
        liveThreads.push_back(this);
        thread.detach();
    } catch (...) {
        std::lock_guard unstarted(mutex_);
        started_ = false;
        throw;
    }
}

void TThread::RunBodies(TThread* first)
{
    for (TThread* body = first; body; body = NextBody())
        body->Run();
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // A failing body ends the thread like a normal end.
    }
    if (onEnded)
        onEnded(this);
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

int TThread::IdleSystemThreads()
{
    std::lock_guard lock(idle.mutex);
    return idle.waiting - static_cast<int>(idle.bodies.size());
}

bool TThread::TerminateAll(std::chrono::milliseconds limit)
{
    {
        // The waiting system threads end meanwhile, so that the process need not end them.
        std::lock_guard ending(idle.mutex);
        idle.ending = true;
        idle.handed.notify_all();
    }
    std::unique_lock lock(liveMutex);
    for (TThread* thread : liveThreads)
        thread->Terminate();
    return liveChanged.wait_for(lock, limit, [] { return liveThreads.empty(); });
}

}  // namespace platform
