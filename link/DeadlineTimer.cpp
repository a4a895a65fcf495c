/*
 * Calls a function once at a given steady-clock time. StartAt arms a timerfd with the absolute
 * time, and the event loop reports its expiry through a socket notifier; where there is no
 * timerfd, or arming it fails, a QTimer does the work. Both ways end in Expire.
 */
#include "link/DeadlineTimer.h"

#include <QSocketNotifier>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace ds_link {

TDeadlineTimer::TDeadlineTimer(std::function<void()> onExpired, QObject* parent)
    : QObject(parent), onExpired_(std::move(onExpired)), fallback_(this)
{
    fallback_.setSingleShot(true);
    fallback_.setTimerType(Qt::PreciseTimer);
    connect(&fallback_, &QTimer::timeout, this, &TDeadlineTimer::Expire);
#ifdef Q_OS_LINUX
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0) {
        notifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            // Nonblocking: if the timer was stopped or set anew since the notification, the read
            // fails and nothing fires. armed_ is cleared first, so the callback may call StartAt
            // again.
            if (::read(timerFd_, &expirations, sizeof expirations) == sizeof expirations) {
                armed_ = false;
                Expire();
            }
        });
    }
#endif
}

TDeadlineTimer::~TDeadlineTimer()
{
#ifdef Q_OS_LINUX
    // Goes before the descriptor is closed, so that it never watches a closed one.
    delete notifier_;
    if (timerFd_ >= 0)
        ::close(timerFd_);
#endif
}

void TDeadlineTimer::StartAt(TClock::time_point when)
{
#ifdef Q_OS_LINUX
    // steady_clock is CLOCK_MONOTONIC on Linux.
    if (timerFd_ >= 0) {
        using namespace std::chrono;
        // At least 1 ns, because an all-zero time would disarm the timer. 1'500'000'000 ns splits
        // into 1 s and 500'000'000 ns.
        const auto ns = std::max<nanoseconds::rep>(1, duration_cast<nanoseconds>(when.time_since_epoch()).count());
        itimerspec spec{};
        spec.it_value.tv_sec = ns / 1'000'000'000;
        spec.it_value.tv_nsec = ns % 1'000'000'000;
        if (::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) {
            armed_ = true;
            return;
        }
    }
#endif
    // Rounded up so as not to fire early: 0.2 ms left waits 1 ms, and a time already past waits 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - TClock::now());
    fallback_.start(std::max<int>(0, int(left.count())));
}

void TDeadlineTimer::Stop()
{
    fallback_.stop();
#ifdef Q_OS_LINUX
    // A timer not armed is left alone: a stop after each delivery costs no call then.
    if (timerFd_ >= 0 && armed_) {
        const itimerspec disarm{};
        ::timerfd_settime(timerFd_, 0, &disarm, nullptr);
        armed_ = false;
    }
#endif
}

void TDeadlineTimer::Expire()
{
    if (onExpired_)
        onExpired_();
}

}  // namespace ds_link
