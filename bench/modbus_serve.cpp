// distance-sensor-cli monitor --modbus-tcp, the whole program, polling eight lines of three
// sensors that the simulator plays with pacing on at 115200, while 16 Modbus TCP clients
// (libmodbus's) each read 10 registers every few milliseconds, all at once:
//  - the time of one read (request out to answer in, at the client): median and 99th
//    percentile from the monitor's server of line 1, and in the same run, in turns with
//    it, from a bare libmodbus server in this process that answers from a fixed map (the
//    loop of libmodbus's own examples: select, modbus_receive, modbus_reply);
//  - the polling rate of the eight lines with the outlet serving those clients, against
//    the same monitor without --modbus-tcp, in turns.
// Each turn starts a monitor, lets it poll 0.5 s, then the clients ask for SECONDS. The
// simulators play in this process. Plain program; prints one line per figure.
//   modbus_serve [SECONDS] [ROUNDS] [MS]   (each turn SECONDS, 5 unless given; ROUNDS 3;
//                                          each client asks every MS, 5 unless given;
//                                          0: each asks again as soon as answered)

#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

constexpr int kBaud = 115200;
constexpr int kLines = 8;
constexpr int kSensorsPerLine = 3;
constexpr int kClients = 16;
constexpr int kRegistersRead = 10;
milliseconds askEvery{5};  // each client (3200 reads a second in all); 0: as fast as it can
constexpr microseconds kTurnaround{1000};
constexpr microseconds kRequestOnTheWire{6 * 10 * 1000000 / kBaud};

class TSimulators {
public:
    TSimulators()
    {
        for (int line = 0; line < kLines; ++line) {
            sim::LineOptions options;
            options.pacing = true;
            options.turnaround = kTurnaround + kRequestOnTheWire;
            auto simulator = std::make_unique<sim::Simulator>(options);
            for (int address = 1; address <= kSensorsPerLine; ++address) {
                sim::SensorConfig sensor;
                sensor.address = address;
                sensor.fixedRaw = 10000 * address;
                simulator->AddSensor(sensor);
            }
            if (simulator->Start())
                paths_ << QString::fromStdString(simulator->SlavePath());
            simulators_.push_back(std::move(simulator));
        }
    }
    QString Ports() const { return paths_.join(u':'); }
    bool Ok() const { return paths_.size() == kLines; }

private:
    std::vector<std::unique_ptr<sim::Simulator>> simulators_;
    QStringList paths_;
};

// The floor: libmodbus's own server loop on one thread, answering from a fixed map.
class TBareServer {
public:
    TBareServer()
    {
        context_ = modbus_new_tcp("127.0.0.1", 0);
        mapping_ = modbus_mapping_new(0, 0, 14, 14);
        for (int i = 0; i < 14; ++i)
            mapping_->tab_input_registers[i] = mapping_->tab_registers[i] = std::uint16_t(1000 + i);
        listening_ = modbus_tcp_listen(context_, kClients);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TBareServer()
    {
        stop_ = true;
        thread_.join();
        close(listening_);
        modbus_mapping_free(mapping_);
        modbus_free(context_);
    }
    int port = 0;

private:
    void Serve()
    {
        fd_set all;
        FD_ZERO(&all);
        FD_SET(listening_, &all);
        int highest = listening_;
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop_) {
            fd_set ready = all;
            timeval wait{0, 100000};
            if (select(highest + 1, &ready, nullptr, nullptr, &wait) <= 0)
                continue;
            for (int s = 0; s <= highest; ++s) {
                if (!FD_ISSET(s, &ready))
                    continue;
                if (s == listening_) {
                    int socket = listening_;
                    const int client = modbus_tcp_accept(context_, &socket);
                    if (client >= 0) {
                        FD_SET(client, &all);
                        highest = std::max(highest, client);
                    }
                    continue;
                }
                modbus_set_socket(context_, s);
                const int got = modbus_receive(context_, query);
                if (got > 0) {
                    modbus_reply(context_, query, got, mapping_);
                } else if (got == -1) {
                    close(s);
                    FD_CLR(s, &all);
                }
            }
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int listening_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// 16 clients reading at once for `duration`: each read's time, in microseconds.
std::vector<double> AskAtOnce(int port, int unit, milliseconds duration, int& failures)
{
    std::vector<std::vector<double>> times(kClients);
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    const auto start = steady_clock::now() + milliseconds(50);
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            modbus_t* context = modbus_new_tcp("127.0.0.1", port);
            modbus_set_slave(context, unit);
            if (modbus_connect(context) != 0) {
                ++failed;
                modbus_free(context);
                return;
            }
            std::uint16_t registers[kRegistersRead];
            // Spread over the interval, as PLCs' cycles are.
            auto next = start + askEvery * c / kClients;
            while (next < start + duration && steady_clock::now() < start + duration) {
                std::this_thread::sleep_until(next);
                const auto before = steady_clock::now();
                if (modbus_read_input_registers(context, 0, kRegistersRead, registers) == kRegistersRead)
                    times[std::size_t(c)].push_back(
                        double(duration_cast<nanoseconds>(steady_clock::now() - before).count()) / 1000);
                else
                    ++failed;
                next += askEvery;
            }
            modbus_close(context);
            modbus_free(context);
        });
    for (std::thread& client : clients)
        client.join();
    failures += failed.load();
    std::vector<double> all;
    for (const auto& each : times)
        all.insert(all.end(), each.begin(), each.end());
    return all;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

void RunLoop(milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// A monitor of the eight lines, optionally with the outlet; its readings a second over
// the lines, from its summary.
class TMonitor {
public:
    TMonitor(const TSimulators& simulators, bool modbus)
    {
        QStringList arguments{"--baud", QString::number(kBaud), "monitor"};
        for (int line = 0; line < kLines; ++line)
            arguments << "--port" << QStringLiteral("COM%1").arg(line + 1) << "--addresses"
                      << "1,2,3";
        if (modbus)
            arguments << "--modbus-tcp"
                      << "0";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", simulators.Ports());
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(CLI_PROGRAM, arguments);
        process_.waitForStarted();
        if (modbus) {
            QElapsedTimer clock;
            clock.start();
            while (port < 0 && clock.elapsed() < 30000 && process_.state() == QProcess::Running) {
                process_.waitForReadyRead(100);
                err_ += QString::fromUtf8(process_.readAllStandardError());
                const QRegularExpressionMatch served =
                    QRegularExpression(QStringLiteral(R"(COM1 served on 127\.0\.0\.1:(\d+))")).match(err_);
                if (served.hasMatch())
                    port = served.captured(1).toInt();
            }
        }
        clock_.start();
    }
    // Ctrl-C; the readings a second, all lines together, over the run.
    double Stop(QString& summary)
    {
        ::kill(pid_t(process_.processId()), SIGINT);
        process_.waitForFinished(30000);
        const double seconds = double(clock_.nsecsElapsed()) / 1e9;
        summary = err_ + QString::fromUtf8(process_.readAllStandardError());
        static const QRegularExpression readings(QStringLiteral(R"(^COM\d+ \S+ \S+: (\d+) readings)"),
                                                 QRegularExpression::MultilineOption);
        std::int64_t all = 0;
        for (auto match = readings.globalMatch(summary); match.hasNext();)
            all += match.next().captured(1).toLongLong();
        return double(all) / seconds;
    }
    int port = -1;

private:
    QProcess process_;
    QString err_;
    QElapsedTimer clock_;
};

QString Load()
{
    QProcess uptime;
    uptime.start("uptime", {});
    uptime.waitForFinished();
    return QString::fromUtf8(uptime.readAllStandardOutput()).trimmed();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    prctl(PR_SET_TIMERSLACK, 1UL);
    const QStringList arguments = QCoreApplication::arguments();
    const double seconds = arguments.size() > 1 ? arguments[1].toDouble() : 5;
    const int rounds = arguments.size() > 2 ? arguments[2].toInt() : 3;
    if (arguments.size() > 3)
        askEvery = milliseconds(arguments[3].toInt());
    const auto turn = milliseconds(qint64(seconds * 1000));
    std::printf("load at the start: %s\n", qPrintable(Load()));
    const TSimulators simulators;
    if (!simulators.Ok()) {
        std::printf("the simulators did not start\n");
        return 1;
    }
    TBareServer bare;

    std::vector<double> ours;
    std::vector<double> floor;
    double rateWithout = 0;
    double rateWith = 0;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        // In turns, each under the same load of clients: the bare server asked while the
        // monitor polls without the outlet, then the monitor's server while it polls.
        {
            TMonitor plain(simulators, false);
            RunLoop(milliseconds(500));
            const std::vector<double> got = AskAtOnce(bare.port, 1, turn, failures);
            floor.insert(floor.end(), got.begin(), got.end());
            QString summary;
            rateWithout += plain.Stop(summary);
        }
        TMonitor monitor(simulators, true);
        if (monitor.port < 0) {
            std::printf("the monitor's server did not start\n");
            return 1;
        }
        RunLoop(milliseconds(500));
        const std::vector<double> got = AskAtOnce(monitor.port, 1, turn, failures);
        ours.insert(ours.end(), got.begin(), got.end());
        QString summary;
        rateWith += monitor.Stop(summary);
        if (round == 0) {
            const QRegularExpressionMatch answered =
                QRegularExpression(QStringLiteral(R"(Modbus TCP: \d+ requests answered[^\n]*)")).match(summary);
            std::printf("%s\n", qPrintable(answered.captured(0)));
        }
    }
    rateWithout /= rounds;
    rateWith /= rounds;
    const double oursMedian = Percentile(ours, 0.5);
    const double oursP99 = Percentile(ours, 0.99);
    const double floorMedian = Percentile(floor, 0.5);
    const double floorP99 = Percentile(floor, 0.99);
    std::printf("%d clients, %d registers a read, each every %lld ms; %d lines of %d sensors polled\n", kClients,
                kRegistersRead, static_cast<long long>(askEvery.count()), kLines, kSensorsPerLine);
    std::printf("monitor's server: %zu reads, median %.0f us, 99th percentile %.0f us\n", ours.size(), oursMedian,
                oursP99);
    std::printf("bare libmodbus:   %zu reads, median %.0f us, 99th percentile %.0f us\n", floor.size(), floorMedian,
                floorP99);
    std::printf("ours / bare: median %.2f, 99th percentile %.2f; failed reads %d\n", oursMedian / floorMedian,
                oursP99 / floorP99, failures);
    std::printf("polling: %.1f readings a second without the outlet, %.1f with it serving: %.1f %%\n", rateWithout,
                rateWith, rateWith / rateWithout * 100);
    std::printf("load at the end: %s\n", qPrintable(Load()));
    return 0;
}
