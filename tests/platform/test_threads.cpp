// The thread base, the blocking call to the window's thread and the auto-reset event.

#include "platform/Event.h"
#include "platform/Synchronize.h"
#include "platform/Thread.h"
#include "platform/WakeUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs a body supplied by the test. The body must be set before Start, and since most bodies
// capture locals by reference, the thread has to end before those locals go away.
class TBodyThread : public platform::TThread {
public:
    std::function<void(TBodyThread&)> body;
    // Makes the pause reachable from a body, which is a lambda and not a member. False means the
    // pause was cut short.
    bool SleepFor(std::chrono::milliseconds ms) { return Pause(ms); }

protected:
    void Execute() override { body(*this); }
};

// Runs the event loop until `done` or the limit.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    // Calls made to the window's thread are carried out only while its events are processed, so
    // waiting by a plain sleep would hold up the very thing waited for.
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met just as the limit passed still counts.
    return done();
}

}  // namespace

class TestThreads : public QObject {
    Q_OBJECT

private slots:
    void endNotificationRunsOnWindowThreadWhileThreadWaits()
    {
        auto* thread = new TBodyThread;
        std::atomic<bool> bodyDone{false};
        QThread* notifiedOn = nullptr;
        bool bodyDoneAtNotification = false;
        thread->body = [&](TBodyThread&) { bodyDone = true; };
        thread->onTerminate = [&](platform::TThread*) {
            notifiedOn = QThread::currentThread();
            // Read inside the notification, since a check after the wait could not tell whether
            // the body had ended first.
            bodyDoneAtNotification = bodyDone;
            QVERIFY(platform::TThread::LiveThreads() >= 1);  // the ending thread waits for us
        };
        thread->Start();
        QVERIFY(SpinUntil([&] { return notifiedOn != nullptr; }));
        QCOMPARE(notifiedOn, QCoreApplication::instance()->thread());
        QVERIFY(bodyDoneAtNotification);
        // The notification comes while the thread is still ending, so it has to be waited for
        // before the object is deleted.
        thread->WaitFor();
        QVERIFY(thread->Finished());
        delete thread;
    }

    void endedRunsOnTheThreadItselfBeforeTheEndNotification()
    {
        TBodyThread thread;
        std::thread::id bodyOn, endedOn;
        std::atomic<bool> notifiedBeforeEnded{false};
        std::atomic<bool> notified{false};
        thread.body = [&](TBodyThread&) { bodyOn = std::this_thread::get_id(); };
        thread.onEnded = [&](platform::TThread*) {
            endedOn = std::this_thread::get_id();
            // Catches the wrong order at the moment it would matter; once both handlers have run,
            // their order could no longer be seen.
            notifiedBeforeEnded = notified.load();
        };
        thread.onTerminate = [&](platform::TThread*) { notified = true; };
        thread.Start();
        QVERIFY(SpinUntil([&] { return notified.load(); }));
        thread.WaitFor();
        QCOMPARE(endedOn, bodyOn);
        QVERIFY(!notifiedBeforeEnded);
    }

    void freeOnTerminateDeletesItselfAndItsIdGoesStale()
    {
        auto* thread = new TBodyThread;
        thread->freeOnTerminate = true;
        thread->body = [](TBodyThread&) {};
        // Taken before Start: from then on the object may delete itself at any time, and the
        // pointer must not be used again.
        const auto id = thread->Id();
        thread->Start();
        QVERIFY(SpinUntil([] { return platform::TThread::LiveThreads() == 0; }));
        QVERIFY(!platform::TThread::TerminateThread(id));  // harmless on a freed thread
    }

    void bodiesOneAfterTheOtherShareASystemThreadOverlappingOnesDoNot()
    {
        std::thread::id first, second, beside;
        TBodyThread one;
        one.body = [&](TBodyThread&) { first = std::this_thread::get_id(); };
        one.Start();
        one.WaitFor();
        QVERIFY(SpinUntil([] { return platform::TThread::IdleSystemThreads() >= 1; }));
        // Earlier tests may have left idle system threads behind, so the count is compared with
        // this value and not with a fixed number.
        const int idleBefore = platform::TThread::IdleSystemThreads();

        // Keeps the second body running until the third has finished. The time limit on its wait
        // stops a failed check from blocking it for good.
        platform::TEvent release;
        std::atomic<bool> running{false};
        TBodyThread two;
        two.body = [&](TBodyThread&) {
            second = std::this_thread::get_id();
            // Set after the thread id is stored, so once the test sees the flag it can read the
            // id.
            running = true;
            release.WaitFor(10s);
        };
        two.Start();
        QVERIFY(SpinUntil([&] { return running.load(); }));
        QCOMPARE(platform::TThread::IdleSystemThreads(), idleBefore - 1);
        // A system thread that waited (this test's, or an earlier test's) took it.
        QVERIFY(second != std::this_thread::get_id());
        // Only with a single idle thread is it certain which one was taken.
        if (idleBefore == 1)
            QCOMPARE(second, first);

        // While `two` runs, another body runs on another system thread.
        TBodyThread three;
        three.body = [&](TBodyThread&) { beside = std::this_thread::get_id(); };
        three.Start();
        three.WaitFor();
        QVERIFY(beside != second);
        // Must come before the wait below, which would otherwise last until the body's own
        // ten-second limit.
        release.SetEvent();
        two.WaitFor();
    }

    void terminateEndsAPauseAtOnce()
    {
        TBodyThread thread;
        std::atomic<bool> pausedFully{true};
        std::atomic<bool> pausing{false};
        thread.body = [&](TBodyThread& self) {
            // Set just before the pause, so the termination may arrive before the pause has begun.
            // It has to be remembered and end the pause in that case too.
            pausing = true;
            pausedFully = self.SleepFor(60s);
        };
        thread.Start();
        QVERIFY(SpinUntil([&] { return pausing.load(); }));
        QVERIFY(platform::TThread::TerminateThread(thread.Id()));
        thread.WaitFor();
        QVERIFY(!pausedFully);
        QVERIFY(thread.Terminated());
    }

    void failingBodyEndsLikeANormalEnd()
    {
        TBodyThread thread;
        bool notified = false;
        // An exception that left a system thread's top function would end the whole process. The
        // thread must contain it and still send its end notification.
        thread.body = [](TBodyThread&) { throw std::runtime_error("failure"); };
        thread.onTerminate = [&](platform::TThread*) { notified = true; };
        thread.Start();
        QVERIFY(SpinUntil([&] { return notified; }));
        thread.WaitFor();
    }

    void synchronizeRunsOnWindowThreadAndWaits()
    {
        TBodyThread thread;
        std::atomic<int> value{0};
        QThread* ranOn = nullptr;
        thread.body = [&](TBodyThread&) {
            platform::Synchronize([&] {
                ranOn = QThread::currentThread();
                value = 1;
            });
            // Shows that the call waits: 1 times 10 gives 10. Had the body run on without waiting,
            // 0 times 10 would give 0 and the routine would then leave 1.
            value = value * 10;  // after the routine returned
        };
        thread.Start();
        // The event loop has to run here, because the worker stays blocked until the window's
        // thread has carried out its routine.
        QVERIFY(SpinUntil([&] { return thread.Finished(); }));
        QCOMPARE(ranOn, QCoreApplication::instance()->thread());
        QCOMPARE(value.load(), 10);
        // On the window's thread itself it runs at once.
        bool inline_ = false;
        QVERIFY(platform::Synchronize([&] { inline_ = true; }));
        QVERIFY(inline_);
    }

    void eventIsAutoResetAndTimesOut()
    {
        platform::TEvent event;
        QCOMPARE(event.WaitFor(1ms), platform::TWaitResult::wrTimeout);
        event.SetEvent();
        // A wait of zero succeeds because the event was already set; the signal is kept until one
        // wait takes it.
        QCOMPARE(event.WaitFor(0ms), platform::TWaitResult::wrSignaled);
        QCOMPARE(event.WaitFor(1ms), platform::TWaitResult::wrTimeout);  // consumed
        event.SetEvent();
        event.ResetEvent();
        QCOMPARE(event.WaitFor(1ms), platform::TWaitResult::wrTimeout);

        TBodyThread setter;
        setter.body = [&](TBodyThread&) { event.SetEvent(); };
        setter.Start();
        // Holds whether the setter runs before or during the wait.
        QCOMPARE(event.WaitFor(10s), platform::TWaitResult::wrSignaled);
        setter.WaitFor();
    }

    void wakeUpIsNotLostBetweenTestAndSleep()
    {
        std::atomic<bool> flag{false};
        platform::TWakeUp wake;
        TBodyThread waiter;
        waiter.body = [&](TBodyThread&) {
            for (;;) {
                // The generation must be read before the flag. If the flag is set and the waiters
                // are woken between the test and the sleep, the generation has moved on and Wait
                // returns instead of sleeping through it.
                const auto seen = wake.Generation();
                if (flag)
                    return;
                wake.Wait(seen);
            }
        };
        waiter.Start();
        // The flag goes first: a waiter woken before it was set would find it false and sleep
        // again, with no further wake-up coming.
        flag = true;
        wake.WakeAll();
        QVERIFY(SpinUntil([&] { return waiter.Finished(); }));
    }

    // Last: the end of the run drops pending calls instead of waiting forever.
    void shutdownDropsWaitingCallsAndEndsThreads()
    {
        TBodyThread thread;
        std::atomic<bool> called{false};
        // Starts as true, so only a Synchronize that returns false can make the check below pass.
        std::atomic<bool> ran{true};
        thread.body = [&](TBodyThread& self) {
            called = true;
            ran = platform::Synchronize([] {});
            self.SleepFor(60s);
        };
        thread.Start();
        // SpinUntil would process events and so carry out the call, which has to remain undone for
        // this test.
        while (!called)
            QThread::msleep(1);  // no event loop runs: the call stays pending
        platform::BeginShutdown();
        // The body still has a pause of 60 seconds ahead of it, so finishing within ten shows that
        // the pause was ended as well.
        QVERIFY(platform::TThread::TerminateAll(10s));
        QVERIFY(!ran);
        QVERIFY(platform::ShuttingDown());
        // The system threads end with it instead of waiting for another body.
        QVERIFY(SpinUntil([] { return platform::TThread::IdleSystemThreads() == 0; }));
        // A thread started after the shutdown still runs its body, but its system thread is not
        // kept for reuse.
        TBodyThread after;
        std::atomic<bool> afterRan{false};
        after.body = [&](TBodyThread&) { afterRan = true; };
        after.Start();
        after.WaitFor();
        QVERIFY(afterRan);
        QCOMPARE(platform::TThread::IdleSystemThreads(), 0);
    }
};

// Provides a QCoreApplication, whose thread plays the window's thread. QTest runs the slots in the
// order of their declaration, which keeps the shutdown test last.
QTEST_GUILESS_MAIN(TestThreads)
#include "test_threads.moc"
