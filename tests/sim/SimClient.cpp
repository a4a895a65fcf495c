/*
 * Opens a terminal device in raw mode and exchanges bytes with it under deadlines. Open must
 * succeed before Send, and a second Open closes the earlier descriptor first. The public read
 * methods differ only in the stop condition they pass to ReadWhile, which polls, collects the
 * bytes and notes when the last ones arrived. A timeout is not reported separately: the caller
 * gets what has arrived and must check it.
 */
#include "SimClient.h"

#include "sim/LineSpeeds.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

bool SimClient::Open(const std::string& path, int baud)
{
    Close();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    hungUp_ = false;
    return SetBaud(baud);
}

void SimClient::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool SimClient::SetBaud(int baud)
{
    termios settings{};
    if (fd_ < 0 || tcgetattr(fd_, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    cfsetispeed(&settings, sim::LineSpeedOfBaud(baud));
    cfsetospeed(&settings, sim::LineSpeedOfBaud(baud));
    return tcsetattr(fd_, TCSANOW, &settings) == 0;
}

bool SimClient::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

template <typename Done>
std::string SimClient::ReadWhile(Done done, Clock::time_point deadline)
{
    std::string text;
    while (fd_ >= 0 && !done(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd_, POLLIN, 0};
        // The cast drops fractions: with 0.4 ms left, poll would get 0 and the loop would spin, so
        // 1 ms is added.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count() + 1)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            if (Clock::now() >= deadline)
                break;
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            lastArrival_ = Clock::now();
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // End of file or a real error ends the reading, but the text collected before is still
            // returned.
            hungUp_ = true;
            break;
        }
    }
    return text;
}

std::string SimClient::ReadBytes(std::size_t count, std::chrono::milliseconds timeout)
{
    return ReadWhile([&](const std::string& t) { return t.size() >= count; }, Clock::now() + timeout);
}

std::string SimClient::ReadLines(std::size_t count, std::chrono::milliseconds timeout)
{
    return ReadWhile(
        [&](const std::string& t) { return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\r')) >= count; },
        Clock::now() + timeout);
}

std::string SimClient::ReadUntil(std::string_view needle, std::chrono::milliseconds timeout)
{
    return ReadWhile([&](const std::string& t) { return t.find(needle) != std::string::npos; }, Clock::now() + timeout);
}

std::string SimClient::ReadFor(std::chrono::milliseconds window)
{
    return ReadWhile([](const std::string&) { return false; }, Clock::now() + window);
}
