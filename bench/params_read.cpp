// Operation 3 ("Читать параметры") at 115200 baud (or the speed given) against the simulator with pacing on,
// in the real window (offscreen): the wall time from the click to the page being filled,
// against the wire time of its 28 exchanges. Each read is checked: the simulator must
// have received the 28 requests and the page must show the sensor's registers.
// Plain program; prints one line per figure.
//   params_read [rounds] [baud]   (50 rounds at 115200 unless given)

#include "bench/BenchSupport.h"
#include "operations/Operations.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace app;
using namespace operations;
using namespace protocol;
using namespace ui;

using namespace std::chrono;
using namespace bench;

namespace {

constexpr int kExchanges = 28;
constexpr int kRequestBytes = 7;  // "#05R01" CR
constexpr int kReplyBytes = 9;    // "!05R01xx" CR
constexpr microseconds kTurnaround{1000};

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

}  // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int baud = argc > 2 ? std::atoi(argv[2]) : 115200;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::LineOptions line;
    line.pacing = true;
    line.turnaround = kTurnaround;
    sim::Simulator simulator(line);
    sim::SensorConfig sensor;
    sensor.address = 0x05;
    sensor.baud = baud;
    sensor.registers = {{0x1C, 0x06}};
    simulator.AddSensor(sensor);
    if (!StartSimulator(simulator))
        return 1;

    QApplication application(argc, argv);
    TWindowProgram program;
    TMainWindow& form = program.Form();
    form.show();

    if (!Search(form, 5)) {
        std::fprintf(stderr, "search found no sensor\n");
        return 1;
    }

    std::vector<double> times;
    int wrong = 0;
    for (int round = 0; round < rounds; ++round) {
        // The last pair read takes a new value every round: a page filled before the last
        // reply was handled shows the value of the round before.
        const int high = (round + 1) % 256;
        simulator.SetRegister(0, 0x1D, high);
        const QString lastPair = QString::number(6 + 256 * high);
        form.ui.LabeledEdit10->clear();
        form.ui.Label2->clear();
        simulator.ClearLog();
        QElapsedTimer clock;
        clock.start();
        form.ui.Button1->click();
        const bool shown =
            RunUntil([&] { return form.ui.Label2->text() == QStringLiteral("Чтение параметров завершено"); }, 10s);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        RunUntil([] { return !OperationBusy; }, 10s);
        simulator.WaitForIdle(1s);
        if (!shown || simulator.Log().size() != kExchanges || form.ui.LabeledEdit10->text() != lastPair) {
            ++wrong;
            continue;
        }
        times.push_back(ms);
    }
    if (times.empty()) {
        std::fprintf(stderr, "no read came out right\n");
        return 1;
    }

    const double byteMs = 10.0 * 1000 / baud;
    const double wireMs = kExchanges * (kRequestBytes + kReplyBytes) * byteMs;
    const double turnaroundMs = kExchanges * double(kTurnaround.count()) / 1000;
    const double median = Percentile(times, 0.5);
    std::printf("rounds                       %d at %d baud (%d wrong or late)\n", rounds, baud, wrong);
    std::printf("wire time of 28 exchanges    %.1f ms (+ %.1f ms sensor turnaround)\n", wireMs, turnaroundMs);
    std::printf("operation 3, click to page   median %.1f ms, p90 %.1f ms, best %.1f ms, worst %.1f ms\n", median,
                Percentile(times, 0.9), Percentile(times, 0), Percentile(times, 1));
    std::printf("median / wire time           %.2f\n", median / wireMs);
    // A pseudo-terminal carries the request at once; only the reply is paced.
    const double ptyFloorMs = kExchanges * kReplyBytes * byteMs + turnaroundMs;
    std::printf("floor over the pty           %.1f ms (28 paced replies and turnarounds)\n", ptyFloorMs);
    std::printf("tool's share per exchange    %.2f ms (median less that floor, / 28)\n",
                (median - ptyFloorMs) / kExchanges);

    TOperations::EndRun(milliseconds(3000));
    return wrong == 0 ? 0 : 2;
}
