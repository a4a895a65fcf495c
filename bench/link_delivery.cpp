// Delivery latency of the serial link over a pseudo-terminal: from the last byte written on
// its master to the link's OnReceiveData on the owner's thread, as each delivery rule
// applies:
//  - an awaited reply: a request went out through the link first, so the reply goes out
//    at its carriage return;
//  - a reply after a pause with no request pending: it goes out one quiet gap after its
//    carriage return (the replies are 20 ms apart, beyond the stream's batch window);
//  - a stream: frames back to back at the line rate, the first of them answering the
//    request that started it (as "ST"), the others with no request pending, handed over in
//    batches 8 ms after the first byte of each.
// Replies are written in one write or byte by byte at the line rate (as from a UART).
// Plain program; prints median, 90th and 99th percentile and worst per row.
//   link_delivery [rounds]   (500 replies a row, and a stream of as many frames, unless given)

#include "link/DeliveryRule.h"
#include "link/PortDriver.h"
#include "link/PortNames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace ds_link;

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

double Micros(TClock::duration d) { return duration<double, std::micro>(d).count(); }

// The link on a pseudo-terminal's slave; the master plays the sensor.
class TLine {
public:
    explicit TLine(TComPortBaudRate speed)
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        qputenv("SENSOR_PORTS", name);
        ds_link::ReloadPortTable();
        link.OnReceiveData = [this](TPortDriver*, const char* data, int size) {
            deliveries.push_back({TClock::now(), QByteArray(data, size)});
            loop_.quit();
        };
        link.SetComPortSpeed(speed);
        open_ = link.OpenLink();
        byteTime_ = nanoseconds(10'000'000'000LL / BaudRateOf(speed));
    }
    ~TLine()
    {
        link.CloseLink();
        ::close(master_);
        ::close(slave_);
    }
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    bool IsOpen() const { return open_; }

    // Writes `bytes` on the master, in one write or at the line rate; returns when the
    // last byte was written.
    TClock::time_point Write(const QByteArray& bytes, bool paced) const
    {
        if (!paced) {
            (void)!::write(master_, bytes.constData(), size_t(bytes.size()));
            return TClock::now();
        }
        const auto start = TClock::now();
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            WaitUntil(start + k * byteTime_);
            (void)!::write(master_, bytes.constData() + k, 1);
        }
        return TClock::now();
    }
    // What the link sent, taken off the master.
    void DrainRequests() const
    {
        char buffer[256];
        while (::read(master_, buffer, sizeof buffer) > 0) {}
    }
    // Runs the event loop until a delivery comes or `limit` passes.
    bool AwaitDelivery(milliseconds limit)
    {
        const std::size_t before = deliveries.size();
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop_, &QEventLoop::quit);
        giveUp.start(limit);
        while (deliveries.size() == before && giveUp.isActive())
            loop_.exec();
        return deliveries.size() > before;
    }
    // Runs the event loop for `duration`, taking whatever is delivered.
    void RunFor(milliseconds duration)
    {
        QTimer::singleShot(duration, Qt::PreciseTimer, &loop_, &QEventLoop::quit);
        const auto end = TClock::now() + duration;
        while (TClock::now() < end)
            loop_.exec();
    }

    struct TDelivery {
        TClock::time_point at;
        QByteArray bytes;
    };
    std::vector<TDelivery> deliveries;
    TPortDriver link;

private:
    int master_ = -1;
    int slave_ = -1;
    bool open_ = false;
    nanoseconds byteTime_{};
    QEventLoop loop_;
};

const QByteArray kReply = "!01LR12345\r";

// One reply a round: awaited (a request sent through the link first) or after a pause.
std::vector<double> MeasureReplies(TComPortBaudRate speed, bool paced, bool awaited, int rounds)
{
    TLine line(speed);
    if (!line.IsOpen())
        return {};
    std::vector<double> latencies;
    for (int i = 0; i < rounds; ++i) {
        if (awaited) {
            line.link.SendText("#01LR\r");
            std::this_thread::sleep_for(200us);
            line.DrainRequests();
        }
        const TClock::time_point lastByte = line.Write(kReply, paced);
        if (!line.AwaitDelivery(1s))
            return {};
        latencies.push_back(Micros(line.deliveries.back().at - lastByte));
        // Beyond the batch window: the next unawaited reply starts no stream.
        std::this_thread::sleep_for(awaited ? 1ms : 20ms);
    }
    return latencies;
}

struct TStream {
    double seconds = 0;
    int frames = 0;                // whole frames written
    int framesDelivered = 0;       // whole frames delivered
    std::vector<double> newestUs;  // a delivery after the last byte of its newest frame
    std::vector<double> oldestUs;  // ... and of its oldest
    std::vector<int> perDelivery;
};

// Frames "!" + five digits + CR back to back at the line rate after a request.
TStream MeasureStream(TComPortBaudRate speed, int frames)
{
    TLine line(speed);
    TStream stream;
    if (!line.IsOpen())
        return stream;
    const auto byteTime = nanoseconds(10'000'000'000LL / BaudRateOf(speed));
    // As "ST" starts a stream: its first frame answers the request.
    line.link.SendText("#01ST\r");
    std::this_thread::sleep_for(200us);
    line.DrainRequests();
    std::vector<TClock::time_point> frameEnds;
    std::thread writer([&] {
        const QByteArray frame = "!12345\r";
        const auto start = TClock::now();
        std::vector<TClock::time_point> ends;
        for (int f = 0; f < frames; ++f) {
            for (qsizetype k = 0; k < frame.size(); ++k) {
                WaitUntil(start + (f * frame.size() + k) * byteTime);
                line.Write(frame.mid(k, 1), false);
            }
            ends.push_back(TClock::now());
        }
        frameEnds = std::move(ends);
    });
    const auto start = TClock::now();
    line.RunFor(duration_cast<milliseconds>(frames * 7 * byteTime) + 100ms);
    writer.join();
    stream.seconds = duration<double>(frameEnds.back() - start).count();
    stream.frames = frames;
    std::size_t next = 0;  // the first frame not yet delivered
    for (const TLine::TDelivery& delivery : line.deliveries) {
        const int count = int(delivery.bytes.count('\r'));
        if (count == 0 || next + std::size_t(count) > frameEnds.size())
            continue;
        stream.oldestUs.push_back(Micros(delivery.at - frameEnds[next]));
        next += std::size_t(count);
        stream.newestUs.push_back(Micros(delivery.at - frameEnds[next - 1]));
        stream.perDelivery.push_back(count);
        stream.framesDelivered += count;
    }
    return stream;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    std::printf("delivery latency, last byte written -> OnReceiveData, %d replies each (us)\n", rounds);
    std::printf("%-8s %-24s %7s %7s %7s %7s %7s %13s\n", "baud", "reply", "gap", "median", "p90", "p99", "worst",
                "median - due");
    for (const TComPortBaudRate speed : {br115200, br9600}) {
        const double gap = Micros(ds_link::TDeliveryRule::GapForBaud(BaudRateOf(speed)));
        for (const bool awaited : {true, false})
            for (const bool paced : {false, true}) {
                const std::vector<double> us = MeasureReplies(speed, paced, awaited, rounds);
                if (us.empty()) {
                    std::printf("no pseudo-terminal, or a reply did not arrive\n");
                    return 1;
                }
                const TFigures f = Summarise(us);
                // An awaited reply is due at its carriage return, another one a gap later.
                const double due = awaited ? 0 : gap;
                char what[32];
                std::snprintf(what, sizeof what, "%s, %s", awaited ? "awaited" : "after a pause",
                              paced ? "line rate" : "one write");
                std::printf("%-8d %-24s %7.0f %7.0f %7.0f %7.0f %7.0f %13.0f\n", BaudRateOf(speed), what, gap, f.median,
                            f.p90, f.p99, f.worst, f.median - due);
            }
    }
    std::printf("\nstream at the line rate after a request: a delivery after the last byte of its newest and "
                "oldest frame (us)\n");
    for (const TComPortBaudRate speed : {br115200, br9600}) {
        const int frames = speed == br115200 ? rounds * 2 : rounds / 2;
        const TStream stream = MeasureStream(speed, frames);
        if (stream.newestUs.empty()) {
            std::printf("no pseudo-terminal, or no frame arrived\n");
            return 1;
        }
        const TFigures newest = Summarise(stream.newestUs);
        const TFigures oldest = Summarise(stream.oldestUs);
        std::vector<double> counts(stream.perDelivery.begin(), stream.perDelivery.end());
        std::printf("%-8d %d frames in %.2f s, %d delivered, %.0f deliveries a second, median %.0f frames each\n",
                    BaudRateOf(speed), stream.frames, stream.seconds, stream.framesDelivered,
                    double(stream.newestUs.size()) / stream.seconds, Summarise(counts).median);
        std::printf("%-8s newest frame: median %.0f, p90 %.0f, p99 %.0f, worst %.0f; oldest frame: median %.0f, "
                    "worst %.0f\n",
                    "", newest.median, newest.p90, newest.p99, newest.worst, oldest.median, oldest.worst);
    }
    return 0;
}
