#pragma once
// A one-shot timer for a moment on the steady clock. On Linux it is a timerfd watched by
// the thread's event loop, precise to a few microseconds (the gap of the delivery rule is
// half a millisecond at 115200 baud); elsewhere a Qt::PreciseTimer, to the millisecond.
// Lives on one thread and is used from that thread only; the callback runs there.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace ds_link {

class TDeadlineTimer : public QObject {
public:
    using TClock = std::chrono::steady_clock;

    explicit TDeadlineTimer(std::function<void()> onExpired, QObject* parent = nullptr);
    ~TDeadlineTimer() override;

    // Fires once at `when` (at once if it has passed), replacing any earlier start.
    void StartAt(TClock::time_point when);
    void Stop();

private:
    void Expire();

    std::function<void()> onExpired_;
    QTimer fallback_;
    int timerFd_ = -1;
    bool armed_ = false;  // the timerfd set and not yet expired or stopped
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ds_link
