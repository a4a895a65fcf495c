/*
 * Finds libsystemd's functions at run time and sends the state texts through them. When the socket
 * variable, the library or the function is absent, notify_ stays null and each message is dropped,
 * so callers need no check.
 */
#include "cli/ServiceNotifier.h"

#include <QByteArray>
#include <QLibrary>

#ifdef DS_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include <algorithm>
#include <cstdint>

namespace cli {

TServiceNotifier::TServiceNotifier()
{
#ifdef DS_HAVE_SYSTEMD
    if (qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"))
        return;
    // Never unloaded, as a QLibrary leaves it.
    static QLibrary library(QStringLiteral("systemd"), 0);
    if (!library.load())
        return;
    notify_ = reinterpret_cast<decltype(&::sd_notify)>(library.resolve("sd_notify"));
    if (const auto watchdog =
            reinterpret_cast<decltype(&::sd_watchdog_enabled)>(library.resolve("sd_watchdog_enabled"))) {
        std::uint64_t usec = 0;
        // Microseconds to half the interval in milliseconds: 30000000 gives 15000. The lower bound
        // of 1 keeps an interval under 2000 from becoming 0.
        if (watchdog(0, &usec) > 0 && usec > 0)
            watchdog_ = std::chrono::milliseconds(std::max<std::uint64_t>(usec / 2000, 1));
    }
#endif
}

void TServiceNotifier::Notify(const QByteArray& state)
{
    if (notify_)
        notify_(0, state.constData());
}

void TServiceNotifier::Ready(const QString& status) { Notify("READY=1\nSTATUS=" + status.toUtf8()); }

void TServiceNotifier::Watchdog() { Notify("WATCHDOG=1"); }

void TServiceNotifier::Stopping() { Notify("STOPPING=1"); }

}  // namespace cli
