#pragma once
// What a service manager that started the monitor wants to hear (systemd's Type=notify):
// READY=1 once polling runs, WATCHDOG=1 while it goes on, STOPPING=1 at the end, through
// libsystemd's sd_notify. The library is loaded only when the manager asks for it
// (NOTIFY_SOCKET set), so that the tool runs where there is none.

#include <QString>

#include <chrono>
#include <optional>

namespace cli {

class TServiceNotifier {
public:
    TServiceNotifier();

    bool Active() const { return notify_ != nullptr; }
    // How often the manager wants WATCHDOG=1 at the latest (half its WatchdogSec); none
    // without a watchdog.
    std::optional<std::chrono::milliseconds> WatchdogInterval() const { return watchdog_; }

    void Ready(const QString& status);
    void Watchdog();
    void Stopping();

private:
    void Notify(const QByteArray& state);

    int (*notify_)(int, const char*) = nullptr;
    std::optional<std::chrono::milliseconds> watchdog_;
};

}  // namespace cli
