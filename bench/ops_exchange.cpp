// Operations against the simulator (pacing on), in the real window offscreen:
//  - one exchange (worker sends, simulator answers, decoder handles the reply, worker
//    sees the gate open) at 115200 and 9600: median and worst against the wire time, and
//    against the floor measured in the same run: blocks of ours alternate with blocks of
//    the same exchange by the termios peer (bench/wire_peer.cpp) on the same line, the
//    window's port closed meanwhile;
//  - the CPU time of a worker waiting 2 s for a reply that does not come;
//  - the whole search with the design values: wall time.

#include "bench/BenchSupport.h"
#include "bench/WirePeer.h"
#include "operations/Operations.h"
#include "operations/workers/Worker.h"
#include "protocol/RunState.h"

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

double ThreadCpuMs() { return ThreadCpuSeconds() * 1e3; }

// Reads the last result `count` times and keeps the time of each exchange.
class TExchanges final : public TWorker {
public:
    TExchanges(const TOperationContext& context, int count) : TWorker(context), count_(count) {}
    std::vector<double> micros;
    double cpuMs = 0;

protected:
    void Execute() override
    {
        const double cpuStart = ThreadCpuMs();
        for (int i = 0; i < count_; ++i) {
            const auto start = steady_clock::now();
            if (!SendStep([this](TDevice& device) { return device.ReadLast(Gate(), Link()); }) || !WaitStep())
                break;
            micros.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
        }
        cpuMs = ThreadCpuMs() - cpuStart;
    }

private:
    int count_;
};

void RunWorker(TWorker& worker)
{
    worker.Start();
    RunUntil([&] { return worker.Finished(); }, 60s);
}

void MeasureExchanges(int baud)
{
    sim::Simulator simulator;
    sim::SensorConfig sensor;
    sensor.address = 0x01;
    sensor.baud = baud;
    simulator.AddSensor(sensor);
    if (!StartSimulator(simulator))
        return;
    TWindowProgram program;
    TMainWindow& form = program.Form();
    QElapsedTimer searchClock;
    searchClock.start();
    if (!Search(form, 2))
        return;
    TOperationContext context{program.Link(), program.State(), form.Views()};
    context.sensor = form.SelectedSensor();
    std::printf("search with the design values: %lld ms wall time\n", static_cast<long long>(searchClock.elapsed()));

    // Five blocks of each, alternating, so that both see the same conditions.
    const int count = baud == 115200 ? 500 : 100;
    constexpr int kBlocks = 5;
    std::vector<double> m, peer;
    for (int block = 0; block < kBlocks; ++block) {
        TExchanges exchanges(context, count / kBlocks);
        RunWorker(exchanges);
        m.insert(m.end(), exchanges.micros.begin(), exchanges.micros.end());
        program.Link().Close();
        const std::vector<double> theirs = PeerExchanges(simulator, baud, {"#01LR"}, count / kBlocks);
        peer.insert(peer.end(), theirs.begin(), theirs.end());
        program.Link().Open();
    }
    if (m.empty() || peer.empty()) {
        std::fprintf(stderr, "exchange at %d: ours %zu, the peer's %zu came through\n", baud, m.size(), peer.size());
        return;
    }
    const double wire = (6 + 11) * 10.0 / baud * 1e6;  // "#01LR\r" and "!01LR12345\r"
    std::printf("exchange at %6d: median %8.0f us, worst %8.0f us, wire %6.0f us (+ 1000 us turnaround), n=%zu\n", baud,
                Median(m), Percentile(m, 1), wire, m.size());
    std::printf("exchange at %6d: peer median %6.0f us, worst %6.0f us, n=%zu; ours - peer: median %5.0f us, p90 "
                "%5.0f us\n",
                baud, Median(peer), Percentile(peer, 1), peer.size(), Median(m) - Median(peer),
                Percentile(m, 0.9) - Percentile(peer, 0.9));
    if (baud != 115200)
        return;
    sim::Faults silent;
    silent.silent = true;
    simulator.SetFaults(0, silent);
    TExchanges waiting(context, 1);
    waiting.Start();
    RunEventLoop(2s);
    waiting.Terminate();
    RunUntil([&] { return waiting.Finished(); }, 10s);
    std::printf("worker waiting 2 s for a reply: %.2f ms CPU (%.3f%% of one core)\n", waiting.cpuMs,
                waiting.cpuMs / 2000 * 100);
    program.State().gate.Open();
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    MeasureExchanges(115200);
    MeasureExchanges(9600);
    TOperations::EndRun(milliseconds(3000));
    return 0;
}
