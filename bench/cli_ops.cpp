// The command line against the window, on the same simulator with pacing on:
//  - operation 3 (28 register reads) at 115200: the window (offscreen, click to page filled)
//    and the command line's objects (the link, the operations and the headless views that
//    distance-sensor-cli builds, launch to the parameters reported), each checked as in
//    params_read; against the floor over the pseudo-terminal;
//  - the search of addresses 1 to 30: the window's (five rates) and the command line's at
//    one rate and at the five;
//  - the whole program distance-sensor-cli for read and scan, process start to exit.
// Plain program; prints one line per figure.
//   cli_ops [rounds]   (30 unless given)

#include "bench/BenchSupport.h"
#include "cli/CliViews.h"
#include "link/CommPortLink.h"
#include "link/TCommPortDriver.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace app;
using namespace operations;
using namespace protocol;
using namespace serial;
using namespace ui;

using namespace std::chrono;
using namespace bench;

namespace {

constexpr int kBaud = 115200;
constexpr int kAddress = 0x05;
constexpr int kReplyBytes = 9;  // "!05R01xx" CR
constexpr microseconds kTurnaround{1000};
constexpr int kLastAddress = 30;
constexpr int kSearchRounds = 3;

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

std::vector<double> MeasureSearches(const std::function<void()>& start, const std::function<bool()>& ended)
{
    std::vector<double> ms;
    for (int round = 0; round < kSearchRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        start();
        if (RunUntil(ended, 60s))
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        RunUntil([] { return !OperationBusy; }, 10s);
    }
    return ms;
}

double ProcessMs(const QStringList& arguments, int rounds)
{
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(CLI_PROGRAM, arguments);
        if (process.waitForFinished(60000) && process.exitCode() == 0)
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return Median(ms);
}

void Report(const char* what, const TReads& reads, double floorMs)
{
    const double median = Median(reads.ms);
    std::printf("%-34s median %.1f ms (%d wrong), %.2f ms an exchange above the floor\n", what, median, reads.wrong,
                (median - floorMs) / kParameterExchanges);
}

}  // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::Simulator simulator(PacedLine(kTurnaround));
    simulator.AddSensor(ReadSensor(kAddress, kBaud));
    if (!StartSimulator(simulator))
        return 1;
    QApplication application(argc, argv);

    const double byteMs = 10.0 * 1000 / kBaud;
    const double floorMs = kParameterExchanges * (kReplyBytes * byteMs + double(kTurnaround.count()) / 1000);
    std::printf("floor over the pty                 %.1f ms (28 paced replies and turnarounds)\n", floorMs);

    TReads windowReads;
    std::vector<double> windowSearches;
    {
        TWindowProgram program;
        TMainWindow& form = program.Form();
        form.show();
        windowSearches = MeasureSearches([&] { Search(form, kLastAddress); }, [] { return !OperationBusy; });
        if (!Search(form, kAddress)) {
            std::fprintf(stderr, "the window found no sensor\n");
            return 1;
        }
        windowReads = MeasureWindowReads(simulator, rounds, form);
    }

    TReads cliReads;
    std::vector<double> oneRate, fiveRates;
    {
        TCommPortDriver driver;
        TCommPortLink link(driver);
        cli::TCliViews views;
        TOperations operations(link, views.Views());
        link.SetReceiver([&](const QByteArray& delivery) { operations.ReceiveData(delivery); });
        driver.SetPortDevice(QString::fromStdString(simulator.SlavePath()));
        const auto searched = [&] { return views.searchOutcome.has_value() && !OperationBusy; };
        const auto search = [&](std::vector<std::int32_t> rates, int first, int last) {
            TSearchPlan plan;
            plan.rates = std::move(rates);
            plan.firstAddress = first;
            plan.stopAtFirstAnswer = first == last;
            operations.StartSearch(first == last ? "0" : "1", QString::number(last), QString(), plan);
        };
        oneRate = MeasureSearches([&] { search({kBaud}, 1, kLastAddress); }, searched);
        fiveRates = MeasureSearches([&] { search(TSearchPlan{}.rates, 1, kLastAddress); }, searched);
        search({kBaud}, kAddress, kAddress);  // as the command line finds its sensor
        RunUntil(searched, 60s);
        views.Select(QString::number(kAddress));
        cliReads = MeasureReads(
            simulator, rounds,
            [&] {
                views.parametersStatuses.clear();
                operations.Launch(TOperation::ReadParameters);
            },
            [&] {
                return !views.parametersStatuses.empty() &&
                       views.parametersStatuses.back() == TParametersStatus::ReadDone;
            },
            [&] { return 6 + 256 * regmap::RegisterByte(views.page.Registers, 0x1D); });
        link.SetReceiver(nullptr);
    }

    Report("operation 3, window", windowReads, floorMs);
    Report("operation 3, command line's views", cliReads, floorMs);
    std::printf("search 1..30, window (five rates)  median %.0f ms\n", Median(windowSearches));
    std::printf("search 1..30, command line, 115200 median %.0f ms\n", Median(oneRate));
    std::printf("search 1..30, command line, five   median %.0f ms\n", Median(fiveRates));

    const QString address = QString::number(kAddress, 16);
    const int processRounds = std::max(3, rounds / 5);
    std::printf("distance-sensor-cli --baud 115200 read, process   median %.0f ms\n",
                ProcessMs({"--address", address, "--baud", "115200", "read"}, processRounds));
    std::printf("distance-sensor-cli scan --upper 30 --bauds 115200 median %.0f ms\n",
                ProcessMs({"scan", "--upper", "30", "--bauds", "115200"}, processRounds));

    TOperations::EndRun(milliseconds(3000));
    return windowReads.wrong + cliReads.wrong == 0 ? 0 : 2;
}
