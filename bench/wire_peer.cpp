// The floor of the benchmarks: a minimal client over termios that does the tool's
// exchanges on the same line, with nothing of the tool in it (no Qt, no code of ours).
// Each request goes out as soon as the reply before it has ended with its carriage
// return; a scan sends its requests at a pause without waiting and then listens.
//   wire_peer [-t] [-n N] DEVICE BAUD exchange REQUEST...
//       each REQUEST (CR added) in turn, the whole list N times; prints each reply, or
//       with -t the microseconds of each exchange (write to the reply's CR), one a line
//   wire_peer DEVICE BAUD scan UPPER PAUSE_MS LATE_MS
//       "#xxR01" to addresses 1..UPPER, PAUSE_MS before each, listening until LATE_MS
//       (a real number) after the last; then "ID" to each address that answered; prints
//       the replies
//   wire_peer DEVICE BAUD poll SECONDS ADDRESS...
//       "LR" to each address round-robin for SECONDS; prints "polls N misses M seconds S
//       cpu C" (C: its own user and system seconds)
// Exit 0 when every reply came, 1 when one did not (within 1 s), 3 on bad usage.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyLimitMs = 1000;

// The sensor's rates as termios speeds. The peer stands for the sensor at the far end of the
// line and is built from nothing of the tool or the simulator on purpose: its own table.
speed_t SpeedOf(long baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

int OpenLine(const char* device, speed_t speed)
{
    const int fd = ::open(device, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

// What came from the line, cut into texts at each carriage return.
struct Input {
    std::string pending;
    // Reads what is there, waiting until `until` for something; false when nothing came.
    bool Read(int fd, Clock::time_point until)
    {
        const auto left = std::max(Clock::duration::zero(), until - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait{time_t(seconds.count()),
                            long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
        pollfd p{fd, POLLIN, 0};
        if (::ppoll(&p, 1, &wait, nullptr) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, std::size_t(n));
        return true;
    }
    // The next text up to its CR (without it), if one has ended.
    bool Take(std::string& text)
    {
        const std::size_t end = pending.find('\r');
        if (end == std::string::npos)
            return false;
        text = pending.substr(0, end);
        pending.erase(0, end + 1);
        return true;
    }
};

bool SendLine(int fd, const std::string& request)
{
    const std::string bytes = request + '\r';
    return ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// One request and its reply; false when no reply ended within the limit.
bool Exchange(int fd, Input& input, const std::string& request, std::string& reply)
{
    if (!SendLine(fd, request))
        return false;
    const auto limit = Clock::now() + std::chrono::milliseconds(kReplyLimitMs);
    while (!input.Take(reply))
        if (!input.Read(fd, limit))
            return false;
    return true;
}

int RunExchanges(int fd, const std::vector<std::string>& requests, int times, bool timed)
{
    Input input;
    std::string reply;
    std::vector<double> micros;
    std::string replies;
    for (int round = 0; round < times; ++round)
        for (const std::string& request : requests) {
            const auto start = Clock::now();
            if (!Exchange(fd, input, request, reply)) {
                std::fprintf(stderr, "wire_peer: no reply to %s\n", request.c_str());
                return 1;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            replies += reply + '\n';
        }
    if (!timed) {
        std::fputs(replies.c_str(), stdout);
        return 0;
    }
    for (const double us : micros)
        std::printf("%.1f\n", us);
    return 0;
}

int RunPoll(int fd, double seconds, const std::vector<int>& addresses)
{
    Input input;
    std::string reply;
    long polls = 0;
    long misses = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (std::size_t next = 0; Clock::now() < end; next = (next + 1) % addresses.size()) {
        char request[16];
        std::snprintf(request, sizeof request, "#%02XLR", addresses[next]);
        if (Exchange(fd, input, request, reply))
            ++polls;
        else
            ++misses;
    }
    const double taken = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("polls %ld misses %ld seconds %.3f cpu %.4f\n", polls, misses, taken, cpu);
    return misses == 0 ? 0 : 1;
}

int RunScan(int fd, int upper, int pauseMs, double lateMs)
{
    Input input;
    std::vector<std::string> answers;
    std::string text;
    const auto listen = [&](Clock::time_point until) {
        do {
            while (input.Take(text))
                answers.push_back(text);
        } while (Clock::now() < until && (input.Read(fd, until) || Clock::now() < until));
        while (input.Take(text))
            answers.push_back(text);
    };
    for (int address = 1; address <= upper; ++address) {
        listen(Clock::now() + std::chrono::milliseconds(pauseMs));
        char request[16];
        std::snprintf(request, sizeof request, "#%02XR01", address);
        if (!SendLine(fd, request))
            return 1;
    }
    listen(Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(lateMs)));
    int code = 0;
    for (const std::string& answer : answers) {
        if (answer.size() < 3 || answer[0] != '!')
            continue;
        std::string request = "#";
        request.append(answer, 1, 2).append("ID");
        std::string identity;
        if (!Exchange(fd, input, request, identity)) {
            code = 1;
            continue;
        }
        std::printf("%s %s\n", answer.c_str(), identity.c_str());
    }
    return code;
}

int Usage()
{
    std::fputs(
        "usage: wire_peer [-t] [-n N] DEVICE BAUD exchange REQUEST... | DEVICE BAUD scan UPPER PAUSE_MS LATE_MS | "
        "DEVICE BAUD poll SECONDS ADDRESS...\n",
        stderr);
    return 3;
}

}  // namespace

int main(int argc, char** argv)
{
    bool timed = false;
    int times = 1;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-t") == 0)
            timed = true;
        else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            times = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (argc - i < 3)
        return Usage();
    const speed_t speed = SpeedOf(std::atol(argv[i + 1]));
    if (speed == B0)
        return Usage();
    const int fd = OpenLine(argv[i], speed);
    if (fd < 0) {
        std::perror(argv[i]);
        return 1;
    }
    const std::string mode = argv[i + 2];
    int code = 3;
    if (mode == "exchange" && argc - i > 3)
        code = RunExchanges(fd, std::vector<std::string>(argv + i + 3, argv + argc), times, timed);
    else if (mode == "scan" && argc - i == 6)
        code = RunScan(fd, std::atoi(argv[i + 3]), std::atoi(argv[i + 4]), std::atof(argv[i + 5]));
    else if (mode == "poll" && argc - i > 4) {
        std::vector<int> addresses;
        for (int a = i + 4; a < argc; ++a)
            addresses.push_back(std::atoi(argv[a]));
        code = RunPoll(fd, std::atof(argv[i + 3]), addresses);
    } else
        Usage();
    ::close(fd);
    return code;
}
