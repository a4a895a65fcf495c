// Operation 3 ("Читать параметры") at 115200 baud (or the speed given) against the simulator with pacing on,
// in the real window (offscreen): the wall time from the click to the page being filled,
// against the wire time of its 28 exchanges and against the floor measured in the same
// run: after each round the termios peer (bench/wire_peer.cpp) does the same 28 exchanges
// on the same line while the window's port is closed. Each read is checked: the simulator
// must have received the 28 requests and the page must show the sensor's registers.
// Plain program; prints one line per figure.
//   params_read [rounds] [baud]   (50 rounds at 115200 unless given)

#include "bench/BenchSupport.h"
#include "bench/WirePeer.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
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

// The requests of operation 3, in the tool's order.
QStringList ReadRequests()
{
    QStringList requests;
    for (const std::uint8_t number : regmap::kReadOrder)
        requests << QStringLiteral("#05R") + QString::fromLatin1(regmap::RegisterText(number));
    return requests;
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

    const QStringList peerRequests = ReadRequests();
    std::vector<double> times, wireMs, peerMs, peerWireMs;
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
        const TWireSpan wire = WireSpan(simulator);
        if (!shown || wire.requests != kExchanges || form.ui.LabeledEdit10->text() != lastPair) {
            ++wrong;
            continue;
        }
        times.push_back(ms);
        wireMs.push_back(wire.ms);

        program.Link().Close();
        simulator.ClearLog();
        const std::vector<double> peer = PeerExchanges(simulator, baud, peerRequests);
        if (int(peer.size()) == kExchanges) {
            peerMs.push_back(std::accumulate(peer.begin(), peer.end(), 0.0) / 1000);
            peerWireMs.push_back(WireSpan(simulator).ms);
        }
        program.Link().Open();
    }
    if (peerMs.empty()) {
        std::fprintf(stderr, "the peer's reads did not come through\n");
        return 1;
    }
    if (times.empty()) {
        std::fprintf(stderr, "no read came out right\n");
        return 1;
    }

    const double byteMs = 10.0 * 1000 / baud;
    const double wireTimeMs = kExchanges * (kRequestBytes + kReplyBytes) * byteMs;
    const double turnaroundMs = kExchanges * double(kTurnaround.count()) / 1000;
    const double median = Median(times);
    std::printf("rounds                       %d at %d baud (%d wrong or late)\n", rounds, baud, wrong);
    std::printf("wire time of 28 exchanges    %.1f ms (+ %.1f ms sensor turnaround)\n", wireTimeMs, turnaroundMs);
    std::printf("operation 3, click to page   median %.1f ms, p90 %.1f ms, best %.1f ms, worst %.1f ms\n", median,
                Quantile(times, 0.9), Quantile(times, 0), Quantile(times, 1));
    std::printf("median / wire time           %.2f\n", median / wireTimeMs);
    // The same 28 exchanges by the peer, between the rounds: its write of the first
    // request to its reading of the last reply's carriage return.
    const double peer = Median(peerMs);
    std::printf("peer's 28 exchanges          median %.1f ms, best %.1f ms, worst %.1f ms (%zu runs)\n", peer,
                Quantile(peerMs, 0), Quantile(peerMs, 1), peerMs.size());
    std::printf("ours - peer, an exchange     %.2f ms (click to page less the peer's 28, / 28)\n",
                (median - peer) / kExchanges);
    // From the simulator's receipt of one request to the next: the whole exchange of each
    // (reply, delivery, handling, next write), without the click and the page.
    std::printf("on the wire, an exchange     ours %.3f ms, peer %.3f ms, ours - peer %.3f ms\n",
                Median(wireMs) / (kExchanges - 1), Median(peerWireMs) / (kExchanges - 1),
                (Median(wireMs) - Median(peerWireMs)) / (kExchanges - 1));

    TOperations::EndRun(milliseconds(3000));
    return wrong == 0 ? 0 : 2;
}
