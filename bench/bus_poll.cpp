// distance-sensor-cli monitor, the whole program, polling buses that the simulator plays
// with pacing on, at 115200:
//  - one line of three sensors: readings a second against the floor (each exchange "LR":
//    6 + 11 characters on the wire and the sensor's turnaround);
//  - eight lines at once (eight simulators), each line against the same floor;
//  - the cost of publishing to a local mosquitto broker: eight lines at about 600 readings
//    a second each (sensors that answer without a turnaround), the process's CPU with
//    --mqtt and without;
//  - the spool's cost: the monitor's CPU per 1000 readings with MQTT (QoS 1), every reading
//    through the spool on disk, against the spool in memory (--spool none) and no MQTT;
//  - the spool's drain: the broker away for --outage seconds (60 unless given) while eight
//    lines are polled, then back: the readings a second the spool empties at once the
//    monitor is connected again;
//  - the process's CPU and resident memory all along.
//  - beside the wire peer: both polling three sensors of the fast responder
//    (bench/fast_responder.c: answers at once, at the pace of the line) round-robin, in
//    turn, three times: polls a second and CPU per reading, ours against the peer's.
// The simulator takes requests in and writes answers at the pace of the line, and its
// thread wakes when its clock says (no timer slack: the threads it starts take this
// process's, set to a nanosecond). The simulators play in this process; the figures are
// the monitor's process alone.
// Plain program; prints one line per figure.
//   bus_poll [seconds] [--memory SECONDS] [--outage SECONDS]
//       (10 s a run unless given; --memory: one run of eight lines with MQTT, its memory
//       every 10 s)

#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

constexpr int kBaud = 115200;
constexpr int kSensorsPerLine = 3;
constexpr int kLines = 8;
constexpr microseconds kTurnaround{1000};    // the simulator's default
constexpr microseconds kMqttTurnaround{0};   // about 600 readings a second a line
constexpr int kExchangeCharacters = 6 + 11;  // "#01LR" CR and "!01LR12345" CR
constexpr milliseconds kSample{200};         // of the process's CPU and memory

double Floor(microseconds turnaround)
{
    return 1.0 / (double(kExchangeCharacters) * 10 / kBaud + double(turnaround.count()) / 1e6);
}

struct TLineFigures {
    double rate = 0;  // readings a second, the line's sensors together
    std::int64_t readings = 0;
    std::int64_t errors = 0;
};

struct TRunFigures {
    bool ok = false;
    std::vector<TLineFigures> lines;
    double cpu = 0;  // user and system, the monitor's process, a share of one core
    double seconds = 0;
    std::vector<std::pair<double, double>> memory;  // seconds, resident MB
    std::int64_t published = 0;
    std::int64_t dropped = 0;
    QString err;
};

// The process's CPU seconds (its living threads' run times, to the nanosecond) and resident MB,
// from /proc.
std::pair<double, double> Usage(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double rss = fields[21].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6;
    double cpu = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            cpu += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return {cpu, rss};
}

class TSimulators {
public:
    TSimulators(int lines, microseconds turnaround)
    {
        for (int line = 0; line < lines; ++line) {
            sim::LineOptions options;
            options.pacing = true;
            options.turnaround = turnaround;
            auto simulator = std::make_unique<sim::Simulator>(options);
            for (int address = 1; address <= kSensorsPerLine; ++address) {
                sim::SensorConfig sensor;
                sensor.address = address;
                sensor.baud = kBaud;
                sensor.fixedRaw = 10000 * address;
                simulator->AddSensor(sensor);
            }
            if (!simulator->Start()) {
                std::fprintf(stderr, "simulator: %s\n", simulator->LastError().c_str());
                continue;
            }
            paths_ << QString::fromStdString(simulator->SlavePath());
            simulators_.push_back(std::move(simulator));
        }
    }
    QString Ports() const { return paths_.join(u':'); }
    int Count() const { return int(paths_.size()); }

private:
    std::vector<std::unique_ptr<sim::Simulator>> simulators_;
    QStringList paths_;
};

// Runs the event loop for `duration`, taking the process's usage every kSample into `memory`.
void Watch(qint64 pid, milliseconds duration, const QElapsedTimer& clock, TRunFigures& figures)
{
    QEventLoop loop;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (const auto [cpu, rss] = Usage(pid); rss >= 0)
            figures.memory.emplace_back(double(clock.elapsed()) / 1000, rss);
    });
    sample.start(kSample);
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Readings in the spool file, read beside the monitor (SQLite's WAL lets a reader in).
qint64 Queued(const QString& spool)
{
    sqlite3* db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(spool).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM spool", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

QStringList MqttArguments(const QString& url, const QString& spool)
{
    return {"--mqtt", url, "--mqtt-qos", "1", "--spool", spool, "--mqtt-client-id", "bench"};
}

// monitor on `lines` lines of `ports` for a second and then `seconds` more, optionally
// publishing to `mqtt`; its CPU over those seconds, then Ctrl-C.
TRunFigures RunMonitorOn(const QString& ports, int lines, double seconds, const QStringList& mqtt = {},
                         const std::function<void(QProcess&, TRunFigures&)>& during = {})
{
    constexpr milliseconds kWarmUp{1000};
    QStringList arguments{"--baud", QString::number(kBaud), "monitor"};
    for (int line = 0; line < lines; ++line)
        arguments << "--port" << QStringLiteral("COM%1").arg(line + 1) << "--addresses"
                  << "1,2,3";
    arguments << mqtt;

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SENSOR_PORTS", ports);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(CLI_PROGRAM, arguments);
    TRunFigures figures;
    if (!process.waitForStarted())
        return figures;
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    Watch(pid, kWarmUp, clock, figures);
    const double cpuBefore = Usage(pid).first;
    const double before = double(clock.nsecsElapsed()) / 1e9;
    Watch(pid, milliseconds(qint64(seconds * 1000)), clock, figures);
    if (during)
        during(process, figures);
    const double cpuAfter = Usage(pid).first;
    figures.seconds = double(clock.nsecsElapsed()) / 1e9 - before;
    figures.cpu = (cpuAfter - cpuBefore) / figures.seconds;
    ::kill(pid_t(pid), SIGINT);
    process.waitForFinished(30000);
    figures.err += QString::fromUtf8(process.readAllStandardError());
    figures.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;

    // "COM1 1 (0x01): 1234 readings (123.4 a second), 0 out of range, 0 time-outs, 0 late, 0 malformed; ..."
    static const QRegularExpression summary(
        QStringLiteral(
            R"(^COM(\d+) \S+ \S+: (\d+) readings \(([\d.]+) a second\), \d+ out of range, (\d+) time-outs, (\d+) late, (\d+) malformed)"),
        QRegularExpression::MultilineOption);
    figures.lines.resize(std::size_t(lines));
    for (auto match = summary.globalMatch(figures.err); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        TLineFigures& sum = figures.lines[std::size_t(line.captured(1).toInt() - 1)];
        sum.readings += line.captured(2).toLongLong();
        sum.rate += line.captured(3).toDouble();
        sum.errors += line.captured(4).toLongLong() + line.captured(5).toLongLong() + line.captured(6).toLongLong();
    }
    const QRegularExpressionMatch mqttLine =
        QRegularExpression(QStringLiteral(R"(MQTT: (\d+) readings sent, (\d+) left in the spool \S+, (\d+) dropped)"))
            .match(figures.err);
    if (mqttLine.hasMatch()) {
        figures.published = mqttLine.captured(1).toLongLong();
        figures.dropped = mqttLine.captured(3).toLongLong();
    }
    return figures;
}

TRunFigures RunMonitor(const TSimulators& simulators, double seconds, const QStringList& mqtt = {},
                       const std::function<void(QProcess&, TRunFigures&)>& during = {})
{
    return RunMonitorOn(simulators.Ports(), simulators.Count(), seconds, mqtt, during);
}

// The fast responder's three sensors, for as long as it lives.
class TResponder {
public:
    TResponder()
    {
        process_.start(RESPONDER_PROGRAM, {QString::number(kBaud), QString::number(kSensorsPerLine)});
        if (process_.waitForReadyRead(5000))
            path = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~TResponder()
    {
        process_.kill();
        process_.waitForFinished();
    }
    QString path;

private:
    QProcess process_;
};

struct TPeerPoll {
    bool ok = false;
    double rate = 0;           // polls a second
    double cpuPerReading = 0;  // seconds
};

// The wire peer polling the responder's sensors round-robin for `seconds`.
TPeerPoll RunPeerPoll(const QString& path, double seconds)
{
    QProcess process;
    process.start(PEER_PROGRAM, {path, QString::number(kBaud), "poll", QString::number(seconds), "1", "2", "3"});
    TPeerPoll peer;
    if (!process.waitForFinished(int(seconds * 1000) + 30000))
        return peer;
    // "polls N misses M seconds S cpu C"
    const QStringList words = QString::fromUtf8(process.readAllStandardOutput()).split(u' ');
    if (words.size() < 8)
        return peer;
    const double polls = words[1].toDouble();
    peer.rate = polls / words[5].toDouble();
    peer.cpuPerReading = words[7].toDouble() / std::max(1.0, polls);
    peer.ok = process.exitCode() == 0;
    return peer;
}

void PrintLines(const char* name, const TRunFigures& run, double floor)
{
    double lowest = 1e9;
    double total = 0;
    for (const TLineFigures& line : run.lines) {
        lowest = std::min(lowest, line.rate / floor);
        total += line.rate;
    }
    std::printf("%-28s lines %zu, readings a second %.1f in all, %.1f a line (floor %.1f), lowest line %.1f %% of the "
                "floor, errors %lld, CPU %.1f %% of a core%s\n",
                name, run.lines.size(), total, total / double(std::max<std::size_t>(1, run.lines.size())), floor,
                lowest * 100, static_cast<long long>([&] {
                    std::int64_t errors = 0;
                    for (const TLineFigures& line : run.lines)
                        errors += line.errors;
                    return errors;
                }()),
                run.cpu * 100, run.ok ? "" : "  (the run failed)");
    for (std::size_t i = 0; i < run.lines.size() && run.lines.size() > 1; ++i)
        std::printf("    line %zu: %.1f a second, %.1f %% of the floor\n", i + 1, run.lines[i].rate,
                    run.lines[i].rate / floor * 100);
    if (!run.ok)
        std::printf("%s", qPrintable(run.err));
}

// mosquitto on a free local port, for the run's length.
class TBroker {
public:
    explicit TBroker(const QString& folder, bool start = true) : folder_(folder)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        if (start)
            Start();
    }
    void Start()
    {
        QString program = QStandardPaths::findExecutable("mosquitto");
        if (program.isEmpty())
            program = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin"});
        if (program.isEmpty())
            return;
        QFile config(folder_ + "/mosquitto.conf");
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port).toUtf8());
        config.close();
        process_.start(program, {"-c", config.fileName()});
        for (int i = 0; i < 100 && process_.waitForStarted(); ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100)) {
                running = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~TBroker()
    {
        process_.terminate();
        process_.waitForFinished();
    }
    bool running = false;
    quint16 port = 0;
    QString Url() const { return QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(port); }

private:
    QString folder_;
    QProcess process_;
};

double Readings(const TRunFigures& run)
{
    double readings = 0;
    for (const TLineFigures& line : run.lines)
        readings += double(line.readings);
    return readings;
}

// The broker away for `outage` seconds, then back: how fast the spool empties once the
// monitor is connected again (the readings it sent from then, less what the lines added).
void MeasureDrain(const TSimulators& simulators, const QString& folder, double outage)
{
    TBroker broker(folder, false);
    const QString spool = folder + "/drain.sqlite";
    QFile::remove(spool);
    double rate = 0;
    qint64 before = 0;
    double seconds = 0;
    const TRunFigures run = RunMonitor(
        simulators, outage, MqttArguments(broker.Url(), spool), [&](QProcess& monitor, TRunFigures& figures) {
            before = Queued(spool);
            broker.Start();
            QElapsedTimer clock;
            clock.start();
            // From the connection on: the retry's pause is not the drain's.
            QElapsedTimer drain;
            const double produced = before / (outage + 1.0);  // readings a second the lines add
            while (clock.elapsed() < 120000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                figures.err += QString::fromUtf8(monitor.readAllStandardError());
                if (!drain.isValid() && figures.err.contains("again"))
                    drain.start();
                const qint64 queued = Queued(spool);
                if (drain.isValid() && queued >= 0 && queued < produced / 10) {
                    seconds = double(drain.nsecsElapsed()) / 1e9;
                    rate = (double(before) + produced * seconds - double(queued)) / seconds;
                    break;
                }
                QThread::msleep(5);
            }
        });
    std::printf("spool drain: %lld readings queued over a %.0f s outage, drained in %.2f s once connected again: "
                "%.0f readings a second (the lines adding %.0f a second meanwhile)%s\n",
                static_cast<long long>(before), outage, seconds, rate, Readings(run) / (run.seconds + 1.0),
                run.ok ? "" : "  (the run failed)");
    if (!run.ok)
        std::printf("%s", qPrintable(run.err));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    prctl(PR_SET_TIMERSLACK, 1UL);
    const QStringList arguments = QCoreApplication::arguments();
    double seconds = 10;
    double memorySeconds = 0;
    double outage = 60;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--memory" && i + 1 < arguments.size())
            memorySeconds = arguments[++i].toDouble();
        else if (arguments[i] == "--outage" && i + 1 < arguments.size())
            outage = arguments[++i].toDouble();
        else
            seconds = arguments[i].toDouble();
    }
    QTemporaryDir dir;

    if (memorySeconds > 0) {
        TBroker broker(dir.path());
        if (!broker.running) {
            std::printf("mosquitto is not installed: no memory run\n");
            return 1;
        }
        const TSimulators simulators(kLines, kMqttTurnaround);
        const TRunFigures run =
            RunMonitor(simulators, memorySeconds, MqttArguments(broker.Url(), dir.filePath("memory.sqlite")));
        // The first figures are taken once the run is under way.
        PrintLines("8 lines with MQTT", run, Floor(kMqttTurnaround));
        std::printf("published %lld, dropped %lld\n", static_cast<long long>(run.published),
                    static_cast<long long>(run.dropped));
        double next = 0;
        for (const auto& [at, mb] : run.memory)
            if (at >= next) {
                std::printf("    %6.0f s  resident %.1f MB\n", at, mb);
                next = at + 10;
            }
        return run.ok ? 0 : 1;
    }

    {
        // Ours and the peer's in turn on the same line; the peer's CPU is its whole run, ours
        // after the first second (started, the sensors identified).
        const TResponder responder;
        const double floor = Floor(microseconds(0));
        std::vector<double> rates, cpus;
        for (int round = 0; round < 3 && !responder.path.isEmpty(); ++round) {
            const TPeerPoll peer = RunPeerPoll(responder.path, seconds);
            const TRunFigures ours = RunMonitorOn(responder.path, 1, seconds);
            const double oursRate = ours.lines.empty() ? 0 : ours.lines[0].rate;
            const double oursCpu = ours.cpu / std::max(1.0, oursRate);
            std::printf("fast responder, round %d: peer %.1f polls a second (%.1f %% of the floor %.1f), %.1f us CPU a "
                        "reading; monitor %.1f a second (%.1f %% of the peer's), %.1f us CPU a reading (%.2f times "
                        "the peer's), errors %lld%s\n",
                        round + 1, peer.rate, peer.rate / floor * 100, floor, peer.cpuPerReading * 1e6, oursRate,
                        oursRate / peer.rate * 100, oursCpu * 1e6, oursCpu / peer.cpuPerReading,
                        static_cast<long long>(ours.lines.empty() ? 0 : ours.lines[0].errors),
                        peer.ok && ours.ok ? "" : "  (a run failed)");
            rates.push_back(oursRate / peer.rate);
            cpus.push_back(oursCpu / peer.cpuPerReading);
        }
        if (!rates.empty()) {
            std::sort(rates.begin(), rates.end());
            std::sort(cpus.begin(), cpus.end());
            std::printf("fast responder, median: monitor %.1f %% of the peer's polls a second, %.2f times its CPU a "
                        "reading\n",
                        rates[rates.size() / 2] * 100, cpus[cpus.size() / 2]);
        }
    }
    {
        const TSimulators simulators(1, kTurnaround);
        const TRunFigures run = RunMonitor(simulators, seconds);
        PrintLines("1 line of 3 sensors", run, Floor(kTurnaround));
        if (!run.memory.empty())
            std::printf("    resident %.1f MB at the start, %.1f MB at the end\n", run.memory.front().second,
                        run.memory.back().second);
    }
    {
        const TSimulators simulators(kLines, kTurnaround);
        PrintLines("8 lines of 3 sensors", RunMonitor(simulators, seconds), Floor(kTurnaround));
    }
    TBroker broker(dir.path());
    if (!broker.running) {
        std::printf("mosquitto is not installed: no MQTT figures\n");
        return 0;
    }
    // Runs without and with MQTT in turn, three of each: the cost is the median of the
    // three differences, which the machine's other work moves less; the spool's, the median
    // of the CPU per 1000 readings with against without.
    const TSimulators simulators(kLines, kMqttTurnaround);
    std::vector<double> costs;
    std::vector<double> ratios;
    // Over the measured seconds: the CPU for the readings a second of the summary.
    const auto perThousand = [](const TRunFigures& run) {
        double rate = 0;
        for (const TLineFigures& line : run.lines)
            rate += line.rate;
        return rate > 0 ? run.cpu / rate * 1000 : 0;
    };
    for (int pair = 0; pair < 3; ++pair) {
        const TRunFigures without = RunMonitor(simulators, seconds);
        const TRunFigures inMemory = RunMonitor(simulators, seconds, MqttArguments(broker.Url(), "none"));
        const TRunFigures with =
            RunMonitor(simulators, seconds, MqttArguments(broker.Url(), dir.filePath("cost.sqlite")));
        if (pair == 0) {
            PrintLines("8 lines, no turnaround", without, Floor(kMqttTurnaround));
            PrintLines("the same with MQTT", with, Floor(kMqttTurnaround));
        }
        const double total = double(with.published + with.dropped);
        std::printf("MQTT, run %d: %lld readings sent through the spool, %lld dropped, CPU %.1f %% without, %.1f %% "
                    "with the spool in memory, %.1f %% with it on disk: %.1f %% of a core at %.0f readings a "
                    "second; CPU per 1000 readings %.1f ms without MQTT, %.1f ms in memory, %.1f ms on disk (%.2f "
                    "times in memory)\n",
                    pair + 1, static_cast<long long>(with.published), static_cast<long long>(with.dropped),
                    without.cpu * 100, inMemory.cpu * 100, with.cpu * 100, (with.cpu - without.cpu) * 100,
                    total / (with.seconds + 1.0), perThousand(without) * 1000, perThousand(inMemory) * 1000,
                    perThousand(with) * 1000, perThousand(with) / perThousand(inMemory));
        costs.push_back(with.cpu - without.cpu);
        ratios.push_back(perThousand(with) / perThousand(inMemory));
    }
    std::sort(costs.begin(), costs.end());
    std::sort(ratios.begin(), ratios.end());
    std::printf("MQTT costs %.1f %% of a core (the median); the spool on disk's CPU per 1000 readings %.2f times "
                "the spool in memory's (the median)\n",
                costs[1] * 100, ratios[1]);
    MeasureDrain(simulators, dir.path(), outage);
    return 0;
}
