// Delivery latency of the serial link: from the last byte of a reply written on a
// pseudo-terminal's master to the link's OnReceiveData on the owner's thread.
// Plain program; prints median, 90th and 99th percentile and worst per speed and way of
// writing.
//   link_delivery [rounds]

#include "link/DeliveryRule.h"
#include "link/PortNames.h"
#include "link/TCommPortDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace serial;

using namespace std::chrono;
using TClock = steady_clock;

namespace {

struct TFigures {
    double median, p90, p99, worst;
};

TFigures Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    return {at(0.5), at(0.9), at(0.99), us.back()};
}

void WaitUntil(TClock::time_point t)
{
    while (TClock::now() < t) {}
}

// One write of the whole reply, or byte by byte at the line rate (as from a UART).
std::vector<double> Measure(TComPortBaudRate speed, bool paced, int rounds)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return {};
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    qputenv("SENSOR_PORTS", name);
    serial::ReloadPortTable();

    TCommPortDriver link;
    TClock::time_point deliveredAt;
    bool delivered = false;
    QEventLoop loop;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    link.OnReceiveData = [&](TCommPortDriver*, const char*, int) {
        deliveredAt = TClock::now();
        delivered = true;
        loop.quit();
    };
    link.SetComPortSpeed(speed);
    link.OpenLink();

    const QByteArray reply = "!01LR12345\r";
    const auto byteTime = nanoseconds(10'000'000'000LL / BaudRateOf(speed));
    std::vector<double> latencies;
    for (int i = 0; i < rounds; ++i) {
        TClock::time_point lastByte;
        if (paced) {
            const auto start = TClock::now();
            for (int k = 0; k < reply.size(); ++k) {
                WaitUntil(start + k * byteTime);
                (void)!::write(master, reply.constData() + k, 1);
            }
        } else {
            (void)!::write(master, reply.constData(), size_t(reply.size()));
        }
        lastByte = TClock::now();
        delivered = false;
        giveUp.start(1000);
        loop.exec();
        giveUp.stop();
        if (!delivered)
            return {};
        latencies.push_back(duration<double, std::micro>(deliveredAt - lastByte).count());
        std::this_thread::sleep_for(1ms);
    }
    link.CloseLink();
    ::close(master);
    ::close(slave);
    return latencies;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    std::printf("delivery latency, last byte written -> OnReceiveData, %d replies each (us)\n", rounds);
    std::printf("%-8s %-10s %7s %7s %7s %7s %7s %11s\n", "baud", "writing", "gap", "median", "p90", "p99", "worst",
                "median-gap");
    for (const TComPortBaudRate speed : {br115200, br9600}) {
        for (const bool paced : {false, true}) {
            const std::vector<double> us = Measure(speed, paced, rounds);
            if (us.empty()) {
                std::printf("no pseudo-terminal, or a reply did not arrive\n");
                return 1;
            }
            const TFigures f = Summarise(us);
            const double gap =
                duration<double, std::micro>(serial::TDeliveryRule::GapForBaud(BaudRateOf(speed))).count();
            std::printf("%-8d %-10s %7.0f %7.0f %7.0f %7.0f %7.0f %11.0f\n", BaudRateOf(speed),
                        paced ? "line rate" : "one write", gap, f.median, f.p90, f.p99, f.worst, f.median - gap);
        }
    }
    return 0;
}
