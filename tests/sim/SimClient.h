#pragma once

// A small serial client for the simulator's tests: opens the pty slave with
// POSIX termios at a given speed, writes requests and reads with deadlines.

#include <chrono>
#include <string>
#include <string_view>

class SimClient {
public:
    using Clock = std::chrono::steady_clock;

    SimClient() = default;
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;
    ~SimClient() { Close(); }

    bool Open(const std::string& path, int baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool SetBaud(int baud);
    bool Send(std::string_view bytes);

    // Reads until `count` bytes have arrived or the timeout passed.
    std::string ReadBytes(std::size_t count, std::chrono::milliseconds timeout);
    // Reads until `count` carriage returns have arrived or the timeout passed.
    std::string ReadLines(std::size_t count, std::chrono::milliseconds timeout);
    // Reads until the text received holds `needle` or the timeout passed.
    std::string ReadUntil(std::string_view needle, std::chrono::milliseconds timeout);
    // Reads whatever arrives within the window.
    std::string ReadFor(std::chrono::milliseconds window);

    Clock::time_point LastArrival() const { return lastArrival_; }
    bool HungUp() const { return hungUp_; }  // the port went away under us

private:
    template <typename Done>
    std::string ReadWhile(Done done, Clock::time_point deadline);

    int fd_ = -1;
    Clock::time_point lastArrival_{};
    bool hungUp_ = false;
};
