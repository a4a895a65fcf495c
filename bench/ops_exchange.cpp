// Operations against the simulator (pacing on), in the real window offscreen:
//  - one exchange (worker sends, simulator answers, decoder handles the reply, worker
//    sees the gate open) at 115200 and 9600: median and worst against the wire time;
//  - the CPU time of a worker waiting 2 s for a reply that does not come;
//  - the whole search with the design values: wall time.

#include "bench/BenchSupport.h"
#include "operations/Operations.h"
#include "operations/workers/Worker.h"
#include "protocol/RequestGate.h"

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
            if (!SendStep([this](TDevice& device) { return device.ReadLast(Link()); }) || !WaitStep())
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
    TOperationContext context{program.Link(), form.Views()};
    context.sensor = form.SelectedSensor();
    std::printf("search with the design values: %lld ms wall time\n", static_cast<long long>(searchClock.elapsed()));

    TExchanges exchanges(context, baud == 115200 ? 500 : 100);
    RunWorker(exchanges);
    auto& m = exchanges.micros;
    std::sort(m.begin(), m.end());
    const double wire = (6 + 11) * 10.0 / baud * 1e6;  // "#01LR\r" and "!01LR12345\r"
    // The pseudo-terminal carries the request at once: the floor is the paced reply and
    // the turnaround; the rest is ours.
    const double floor = 11 * 10.0 / baud * 1e6 + 1000;
    std::printf("exchange at %6d: median %8.0f us, worst %8.0f us, wire %6.0f us (+ 1000 us turnaround), n=%zu\n", baud,
                m[m.size() / 2], m.back(), wire, m.size());
    std::printf("exchange at %6d: floor over the pty %6.0f us, median overhead %5.0f us, p90 overhead %5.0f us\n", baud,
                floor, m[m.size() / 2] - floor, m[m.size() * 9 / 10] - floor);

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
    OpenGate();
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
