// The command line against the window and against the floor, on the same simulator with
// pacing on (sensor 05 at 115200):
//  - ReadParameters (a read of every register): the window (offscreen, click to page
//    filled, the status cleared before each round) and the command line's objects (the link, the
//    operations and the headless views that distance-sensor-cli builds, launch to the
//    parameters reported), each round checked as in params_read, each followed by the
//    termios peer's exchanges of the same read on the same line;
//  - the search of addresses 1 to 30: the window's (five rates) and the command line's at
//    one rate and at the five;
//  - the whole program against the peer, alternating, as whole processes (start to exit)
//    and as exchanges (from the simulator's receipt of one request to the next): read,
//    write of a parameter file, result last, all with --address and --baud, and scan
//    --upper 30 at one speed.
// Plain program; prints one line per figure.
//   cli_ops [rounds]              (30 unless given)
//   cli_ops --programs [rounds [OTHER]]   the whole programs only, read and result last;
//                                         OTHER: another build of distance-sensor-cli in turn

#include "bench/BenchSupport.h"
#include "bench/WirePeer.h"
#include "cli/CliViews.h"
#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace app;
using namespace operations;
using namespace protocol;
using namespace ds_link;
using namespace ui;

using namespace std::chrono;
using namespace bench;

namespace {

constexpr int kBaud = 115200;
constexpr int kAddress = 0x05;
constexpr microseconds kTurnaround{1000};
constexpr int kLastAddress = 30;
constexpr int kFullSearch = 255;
constexpr int kSearchRounds = 3;
constexpr int kLastAddressRounds = 20;  // searches with the sensor at the last address asked
constexpr double kScanPauseMs = 1;      // the design's pause before each scan request

double CharactersMs(int characters, int baud) { return characters * 10.0 * 1000 / baud; }

// A scan pass on paper: each request after its pause or once the line has carried the one
// before, whichever is later, then the last one's answer after the sensor's turnaround.
double ScanFloorMs(int lastAddress, int baud)
{
    return lastAddress * std::max(kScanPauseMs, CharactersMs(7, baud)) + CharactersMs(9, baud) +
           double(kTurnaround.count()) / 1000;
}

// Searches that did not find the sensor, of all measured.
int missedSearches = 0;

std::vector<double> MeasureSearches(const TOperations& operations, const std::function<void()>& start,
                                    const std::function<bool()>& ended, const std::function<bool()>& found = {},
                                    int rounds = kSearchRounds)
{
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        start();
        if (RunUntil(ended, 60s))
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        missedSearches += found && !found();
        RunUntil([&] { return operations.CanStart(); }, 10s);
    }
    return ms;
}

void Report(const char* what, const TReads& reads, const TPeerReads& peer)
{
    const double median = Median(reads.ms);
    const double peerMs = Median(peer.ms);
    std::printf("%-34s median %.1f ms (%d wrong); peer %.1f ms; ours - peer %.2f ms an exchange "
                "(on the wire %.3f)\n",
                what, median, reads.wrong, peerMs, (median - peerMs) / kParameterExchanges,
                (Median(reads.wireMs) - Median(peer.wireMs)) / (kParameterExchanges - 1));
}

// One command as whole processes, ours and the peer's alternating.
struct TCommand {
    const char* name;
    QStringList ours;  // distance-sensor-cli's arguments
    QStringList peer;  // the peer's mode and its arguments
    int requests;      // what each must send
};

struct TSide {
    std::vector<double> ms;
    std::vector<double> wireMs;
    std::vector<double> toFirstMs;    // process start to the first request
    std::vector<double> afterLastMs;  // the last request to the exit
    int wrong = 0;
    int requests = 0;

    void Take(const TProcessRun& run, const sim::Simulator& simulator, int expected)
    {
        simulator.WaitForIdle(1s);
        const TWireSpan wire = WireSpan(simulator);
        if (!run.ok || wire.requests != expected) {
            ++wrong;
            return;
        }
        using TMs = duration<double, std::milli>;
        ms.push_back(run.ms);
        wireMs.push_back(wire.ms);
        toFirstMs.push_back(TMs(wire.first - run.started).count());
        afterLastMs.push_back(TMs(run.ended - wire.last).count());
        requests = wire.requests;
    }
    double PerExchange() const { return requests > 1 ? Median(wireMs) / (requests - 1) : 0; }
};

// `other`, when given, is another build of the program (the one before a change), run in
// turn with ours and the peer.
void MeasureCommand(sim::Simulator& simulator, const TCommand& command, int rounds, const QString& other = {})
{
    TSide ours, peer, before;
    for (int round = 0; round < rounds; ++round) {
        simulator.ClearLog();
        ours.Take(RunProcess(CLI_PROGRAM, command.ours), simulator, command.requests);
        if (!other.isEmpty()) {
            simulator.ClearLog();
            before.Take(RunProcess(other, command.ours), simulator, command.requests);
        }
        simulator.ClearLog();
        peer.Take(RunPeer(simulator, kBaud, command.peer), simulator, command.requests);
    }
    const double oursMs = Median(ours.ms);
    const double peerMs = Median(peer.ms);
    if (!other.isEmpty())
        std::printf("%-12s process: other build %6.1f ms, other - peer %5.1f ms; start to first request %5.1f ms, "
                    "last request to exit %5.1f ms (%d wrong)\n",
                    command.name, Median(before.ms), Median(before.ms) - peerMs, Median(before.toFirstMs),
                    Median(before.afterLastMs), before.wrong);
    std::printf("%-12s process: ours %6.1f ms, peer %6.1f ms, ours / peer %.2f, ours - peer %5.1f ms (%d/%d "
                "wrong)\n",
                command.name, oursMs, peerMs, oursMs / peerMs, oursMs - peerMs, ours.wrong, peer.wrong);
    std::printf("%-12s exchanges: %d requests, first to last ours %6.1f ms, peer %6.1f ms, request to request "
                "ours - peer %.3f ms\n",
                command.name, command.requests, Median(ours.wireMs), Median(peer.wireMs),
                ours.PerExchange() - peer.PerExchange());
    std::printf("%-12s start to first request ours %5.1f ms, peer %5.1f ms; last request to exit ours %5.1f ms, "
                "peer %5.1f ms\n",
                command.name, Median(ours.toFirstMs), Median(peer.toFirstMs), Median(ours.afterLastMs),
                Median(peer.afterLastMs));
}

// The command line's operations on a line of their own, as its session makes them.
struct TCliLine {
    explicit TCliLine(const std::string& device)
    {
        link.SetReceiver([this](const QByteArray& delivery) { operations.ReceiveData(delivery); });
        driver.SetPortDevice(QString::fromStdString(device));
    }
    ~TCliLine()
    {
        link.Close();
        link.SetReceiver(nullptr);
    }
    TCliLine(const TCliLine&) = delete;
    TCliLine& operator=(const TCliLine&) = delete;

    // A search of 1..`lastAddress` at `rates`, and whether it ended and found one sensor.
    void Search(int lastAddress, std::vector<std::int32_t> rates)
    {
        TSearchPlan plan;
        plan.rates = std::move(rates);
        operations.StartSearch("1", QString::number(lastAddress), QString(), plan);
    }
    bool Searched() const { return views.searchOutcome.has_value() && operations.CanStart(); }
    bool Found() const { return views.searchOutcome == TSearchOutcome::Identified && views.sensors.size() == 1; }

    TPortDriver driver;
    TDriverPort link{driver};
    cli::TCliViews views;
    protocol::TRunState state;
    TOperations operations{link, state, views.Views()};
};

}  // namespace

// The whole programs read and result last against the peer (and `other`), alternating,
// `rounds` each.
int MeasurePrograms(sim::Simulator& simulator, int rounds, const QString& other)
{
    const QString id = QStringLiteral("#%1").arg(kAddress, 2, 16, QChar(u'0'));
    const QStringList known{"--address", QString::number(kAddress, 16), "--baud", QString::number(kBaud)};
    const std::vector<TCommand> commands = {
        {"read", known + QStringList{"read"}, QStringList{"exchange"} + ReadRequests(kAddress), kParameterExchanges},
        {"result last", known + QStringList{"result", "last"}, {"exchange", id + "ID", id + "LR"}, 2},
    };
    for (const TCommand& command : commands)
        MeasureCommand(simulator, command, rounds, other);
    return 0;
}

int main(int argc, char* argv[])
{
    const bool programsOnly = argc > 1 && std::strcmp(argv[1], "--programs") == 0;
    if (programsOnly) {
        --argc;
        ++argv;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::Simulator simulator(PacedLine(kTurnaround));
    simulator.AddSensor(ReadSensor(kAddress, kBaud));
    if (!StartSimulator(simulator))
        return 1;
    if (programsOnly) {
        QCoreApplication application(argc, argv);
        return MeasurePrograms(simulator, rounds, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    }
    QApplication application(argc, argv);

    TReads windowReads;
    TPeerReads windowPeer;
    std::vector<double> windowSearches;
    {
        TWindowProgram program;
        TMainWindow& form = program.Form();
        form.show();
        windowSearches = MeasureSearches(
            program.Operations(), [&] { Search(form, kLastAddress); }, [&] { return program.Operations().CanStart(); });
        if (!Search(form, kAddress)) {
            std::fprintf(stderr, "the window found no sensor\n");
            return 1;
        }
        windowReads = MeasureWindowReads(
            simulator, rounds, form, PeerReadsAfterEachRound(simulator, kBaud, kAddress, program.Link(), windowPeer));
    }

    TReads cliReads;
    TPeerReads cliPeer;
    std::vector<double> oneRate, fiveRates, fullSearch;
    {
        TCliLine line(simulator.SlavePath());
        TOperations& operations = line.operations;
        cli::TCliViews& views = line.views;
        const auto searched = [&] { return line.Searched(); };
        const auto found = [&] { return line.Found(); };
        oneRate = MeasureSearches(
            operations, [&] { line.Search(kLastAddress, {kBaud}); }, searched, found);
        fiveRates = MeasureSearches(
            operations, [&] { line.Search(kLastAddress, TSearchPlan{}.rates); }, searched, found);
        fullSearch = MeasureSearches(
            operations, [&] { line.Search(kFullSearch, TSearchPlan{}.rates); }, searched, found);
        operations.TakeSensor(kAddress, kBaud);  // as the command line takes its sensor
        cliReads = MeasureReads(
            simulator, operations, rounds,
            [&] {
                views.parametersStatuses.clear();
                operations.Launch(TOperation::ReadParameters);
            },
            [&] {
                return !views.parametersStatuses.empty() &&
                       views.parametersStatuses.back() == TParametersStatus::ReadDone;
            },
            [&] { return 6 + 256 * regmap::RegisterByte(views.page.Registers, 0x1D); },
            PeerReadsAfterEachRound(simulator, kBaud, kAddress, line.link, cliPeer));
    }

    // A sensor at the last address asked answers in the late-answer window only: on a line
    // of its own, the command line's search at one rate, many times.
    std::vector<double> lastAddress;
    const int missedBefore = missedSearches;
    {
        sim::Simulator last(PacedLine(kTurnaround));
        last.AddSensor(ReadSensor(kLastAddress, kBaud));
        if (!last.Start()) {
            std::fprintf(stderr, "simulator: %s\n", last.LastError().c_str());
            return 1;
        }
        TCliLine line(last.SlavePath());
        lastAddress = MeasureSearches(
            line.operations, [&] { line.Search(kLastAddress, {kBaud}); }, [&] { return line.Searched(); },
            [&] { return line.Found(); }, kLastAddressRounds);
    }
    const int lastAddressMissed = missedSearches - missedBefore;

    Report("operation 3, window", windowReads, windowPeer);
    Report("operation 3, command line's views", cliReads, cliPeer);
    // The floors: the passes on paper and the sensor's identification (6 + 39 characters
    // after its turnaround) at its speed.
    const double identification = CharactersMs(6 + 39, kBaud) + double(kTurnaround.count()) / 1000;
    double fiveFloor = identification, fullFloor = identification;
    for (const std::int32_t rate : TSearchPlan{}.rates) {
        fiveFloor += ScanFloorMs(kLastAddress, rate);
        fullFloor += ScanFloorMs(kFullSearch, rate);
    }
    const double oneFloor = ScanFloorMs(kLastAddress, kBaud) + identification;
    std::printf("search 1..30, window (five rates)  median %.0f ms, floor %.1f ms (%.2f times)\n",
                Median(windowSearches), fiveFloor, Median(windowSearches) / fiveFloor);
    std::printf("search 1..30, command line, 115200 median %.1f ms, floor %.1f ms (%.2f times)\n", Median(oneRate),
                oneFloor, Median(oneRate) / oneFloor);
    std::printf("search 1..30, command line, five   median %.0f ms, floor %.1f ms (%.2f times)\n", Median(fiveRates),
                fiveFloor, Median(fiveRates) / fiveFloor);
    std::printf("search 1..255, command line, five  median %.0f ms, floor %.1f ms (%.2f times)\n", Median(fullSearch),
                fullFloor, Median(fullSearch) / fullFloor);
    std::printf("search 1..30, command line, 115200, the sensor at 30: median %.1f ms, floor %.1f ms (%.2f times)\n",
                Median(lastAddress), oneFloor, Median(lastAddress) / oneFloor);
    std::printf("searches of the command line that missed the sensor: %d of %d; the sensor at 30: %d of %d\n",
                missedSearches - lastAddressMissed, 3 * kSearchRounds, lastAddressMissed, kLastAddressRounds);

    // The file the write sends: the sensor's own parameters.
    QTemporaryDir folder;
    const QString file = folder.filePath("sensor.json");
    const QString address = QString::number(kAddress, 16);
    const QStringList known{"--address", address, "--baud", QString::number(kBaud)};
    if (!RunProcess(CLI_PROGRAM, known + QStringList{"read", "--out", file}).ok) {
        std::fprintf(stderr, "the command line could not read the sensor\n");
        return 1;
    }
    // The write's requests as the tool sends them, for the peer to send the same.
    simulator.ClearLog();
    RunProcess(CLI_PROGRAM, known + QStringList{"write", file});
    simulator.WaitForIdle(1s);
    QStringList writeRequests;
    for (const sim::LogEntry& entry : simulator.Log())
        writeRequests << QString::fromStdString(entry.bytes).trimmed();

    const QString id = QStringLiteral("#%1").arg(kAddress, 2, 16, QChar(u'0'));
    const std::vector<TCommand> commands = {
        {"read", known + QStringList{"read"}, QStringList{"exchange"} + ReadRequests(kAddress), kParameterExchanges},
        {"write", known + QStringList{"write", file}, QStringList{"exchange"} + writeRequests,
         int(writeRequests.size())},
        {"result last", known + QStringList{"result", "last"}, {"exchange", id + "ID", id + "LR"}, 2},
        {"scan",
         {"scan", "--upper", QString::number(kLastAddress), "--bauds", QString::number(kBaud)},
         {"scan", QString::number(kLastAddress), "1",
          QString::number(CharactersMs(9, kBaud) + double(kTurnaround.count()) / 1000)},
         kLastAddress + 1},
    };
    const int processRounds = std::max(5, rounds / 2);
    for (const TCommand& command : commands)
        MeasureCommand(simulator, command, processRounds);

    TOperations::EndRun(milliseconds(3000));
    return windowReads.wrong + cliReads.wrong == 0 ? 0 : 2;
}
