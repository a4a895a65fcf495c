#include "platform/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> shutdown{false};
std::mutex stateMutex;
std::condition_variable stateChanged;

enum class TaskState { Pending, Running, Done, Dropped };

struct Task {
    std::function<void()> routine;
    TaskState state = TaskState::Pending;  // guarded by stateMutex
};

void RunTask(const std::shared_ptr<Task>& task)
{
    {
        std::lock_guard lock(stateMutex);
        if (task->state != TaskState::Pending)
            return;
        task->state = TaskState::Running;
    }
    try {
        task->routine();
    } catch (...) {
        // A failing routine ends like a finished one; the caller cannot take an exception
        // from another thread.
    }
    {
        std::lock_guard lock(stateMutex);
        task->state = TaskState::Done;
    }
    stateChanged.notify_all();
}

}  // namespace

bool OnWindowThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool Synchronize(const std::function<void()>& routine)
{
    if (OnWindowThread()) {
        routine();
        return true;
    }
    auto* app = QCoreApplication::instance();
    if (!app || ShuttingDown())
        return false;

    // Shared ownership keeps the task alive for the queued call, which may still arrive after a
    // dropped caller has returned.
    auto task = std::make_shared<Task>();
    task->routine = routine;
    QMetaObject::invokeMethod(
        app, [task] { RunTask(task); }, Qt::QueuedConnection);

    std::unique_lock lock(stateMutex);
    // A routine already Running at shutdown is waited out, since it may refer to the caller's
    // locals.
    stateChanged.wait(lock, [&] {
        if (task->state == TaskState::Pending && ShuttingDown())
            task->state = TaskState::Dropped;
        return task->state == TaskState::Done || task->state == TaskState::Dropped;
    });
    return task->state == TaskState::Done;
}

void BeginShutdown()
{
    {
        std::lock_guard lock(stateMutex);
        shutdown.store(true);
    }
    stateChanged.notify_all();
}

bool ShuttingDown() { return shutdown.load(); }

}  // namespace platform
