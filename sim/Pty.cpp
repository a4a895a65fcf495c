/*
 * Opens a raw pseudo-terminal pair and counts, through inotify, who else has its slave end open.
 * Pty::Open() either gets to the end or undoes itself through Close(), so a failed call leaves no
 * descriptor behind. PortWatch follows the path handed to its Start() and gives up its count when
 * events were lost.
 */
#include "sim/Pty.h"

#include "sim/LineSpeeds.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace sim::detail {

namespace {

// Reads errno, so it has to run before Close() or another call that may overwrite it.
std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool Pty::Open(std::string& error)
{
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = Failure("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error = Failure("pty slave");
        Close();
        return false;
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) {
        error = Failure("open slave");
        Close();
        return false;
    }
    // Raw mode keeps the terminal from echoing replies back to the master as if they were
    // requests, and from turning carriage returns into newlines.
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    const int flags = fcntl(master_, F_GETFL);
    if (tcsetattr(slave_, TCSANOW, &settings) != 0 || flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = Failure("pty settings");
        Close();
        return false;
    }
    return true;
}

void Pty::Close()
{
    // The master first: the slave side is hung up while the tool may still hold it.
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

int Pty::LineBaud() const
{
    // The slave held open here shares its termios with the other openers of the path, so a speed
    // set by one of them shows up here.
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0)
        return 0;
    return BaudOfLineSpeed(cfgetospeed(&settings));
}

void Pty::DropUnread()
{
    if (slave_ >= 0)
        tcflush(slave_, TCIFLUSH);
}

void PortWatch::Start(const std::string& path)
{
    Stop();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    if (inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        Stop();
        return;
    }
    known_ = true;
    opens_ = 0;
}

void PortWatch::Stop()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    known_ = false;
}

bool PortWatch::Update()
{
    if (fd_ < 0)
        return false;
    bool lastClosed = false;  // also when somebody opened it again since
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN)
                ++opens_;
            // A close without a counted open is ignored. Two opens need two closes before
            // lastClosed is set.
            if ((event->mask & IN_CLOSE) && opens_ > 0 && --opens_ == 0)
                lastClosed = true;
            // After a queue overflow or the loss of the watch the count is unreliable; known_
            // stays false until Start() succeeds again.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED))
                known_ = false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return known_ && lastClosed;
}

}  // namespace sim::detail
