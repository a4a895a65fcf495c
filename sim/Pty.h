#pragma once

// The pseudo-terminal of the simulator and the watch on who has its slave open.

#include <string>

namespace sim::detail {

// A pty pair. The slave is opened here, put in raw mode and kept open (never
// read), so the tool can close and reopen the path without the master seeing
// a hang-up. The master is non-blocking.
class Pty {
public:
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() { Close(); }

    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& Path() const { return path_; }

    int LineBaud() const;  // the speed the slave's termios holds, 0 if unknown
    void DropUnread();     // discards what the master wrote and nobody read

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Counts the opens of the slave path by others (the tool, test clients) with
// inotify. Best effort: when the count cannot be known, the port counts as open.
class PortWatch {
public:
    PortWatch() = default;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;
    ~PortWatch() { Stop(); }

    void Start(const std::string& path);  // after the simulator's own open of the slave
    void Stop();
    int Fd() const { return fd_; }
    // Reads the pending events; true if the last other user closed the port
    // (whether or not somebody has opened it again since).
    bool Update();
    bool OthersHaveItOpen() const { return !known_ || opens_ > 0; }

private:
    int fd_ = -1;
    int opens_ = 0;
    bool known_ = false;
};

}  // namespace sim::detail
