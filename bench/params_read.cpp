// ReadParameters ("Читать параметры") at 115200 baud (or the speed given) against the
// simulator with pacing on, in the real window (offscreen): the wall time from the click to the page being filled,
// against the wire time of its exchanges (one a register) and against the floor measured
// in the same run: after each round the termios peer (bench/wire_peer.cpp) does the same
// exchanges on the same line while the window's port is closed. Each read is checked: the
// simulator must have received a request for every register and the page must show the
// sensor's registers.
// Plain program; prints one line per figure.
//   params_read [rounds] [baud]   (50 rounds at 115200 unless given)

#include "bench/BenchSupport.h"
#include "bench/WirePeer.h"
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

constexpr int kRequestBytes = 7;  // "#05R01" CR
constexpr int kReplyBytes = 9;    // "!05R01xx" CR
constexpr microseconds kTurnaround{1000};

}  // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int baud = argc > 2 ? std::atoi(argv[2]) : 115200;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::Simulator simulator(PacedLine(kTurnaround));
    simulator.AddSensor(ReadSensor(0x05, baud));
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

    TPeerReads peer;
    const TReads reads = MeasureWindowReads(simulator, rounds, form,
                                            PeerReadsAfterEachRound(simulator, baud, 0x05, program.Link(), peer));
    const std::vector<double>& times = reads.ms;
    const int wrong = reads.wrong;
    if (times.empty() || peer.ms.empty()) {
        std::fprintf(stderr, times.empty() ? "no read came out right\n" : "the peer's reads did not come through\n");
        return 1;
    }

    const double byteMs = 10.0 * 1000 / baud;
    const double wireMs = kParameterExchanges * (kRequestBytes + kReplyBytes) * byteMs;
    const double turnaroundMs = kParameterExchanges * double(kTurnaround.count()) / 1000;
    const double median = Percentile(times, 0.5);
    std::printf("rounds                       %d at %d baud (%d wrong or late)\n", rounds, baud, wrong);
    std::printf("wire time of %d exchanges    %.1f ms (+ %.1f ms sensor turnaround)\n", kParameterExchanges, wireMs,
                turnaroundMs);
    std::printf("operation 3, click to page   median %.1f ms, p90 %.1f ms, best %.1f ms, worst %.1f ms\n", median,
                Percentile(times, 0.9), Percentile(times, 0), Percentile(times, 1));
    std::printf("median / wire time           %.2f\n", median / wireMs);
    // The same exchanges by the peer after each round: its write of the first request
    // to its reading of the last reply's carriage return.
    const double peerMs = Median(peer.ms);
    std::printf("peer's %d exchanges          median %.1f ms, best %.1f ms, worst %.1f ms (%zu runs)\n",
                kParameterExchanges, peerMs, Percentile(peer.ms, 0), Percentile(peer.ms, 1), peer.ms.size());
    std::printf("ours - peer, an exchange     %.2f ms (click to page less the peer's %d, / %d)\n",
                (median - peerMs) / kParameterExchanges, kParameterExchanges, kParameterExchanges);
    // From the simulator's receipt of one request to the next: the whole exchange of each
    // (reply, delivery, handling, next write), without the click and the page.
    const int intervals = kParameterExchanges - 1;
    std::printf("on the wire, an exchange     ours %.3f ms, peer %.3f ms, ours - peer %.3f ms\n",
                Median(reads.wireMs) / intervals, Median(peer.wireMs) / intervals,
                (Median(reads.wireMs) - Median(peer.wireMs)) / intervals);

    TOperations::EndRun(milliseconds(3000));
    return wrong == 0 ? 0 : 2;
}
