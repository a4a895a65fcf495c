// Operations against the simulator (pacing on), in the real window offscreen:
//  - one exchange (worker sends, simulator answers, decoder handles the reply, worker
//    sees the gate open) at 115200 and 9600: median and worst against the wire time;
//  - the CPU time of a worker waiting 2 s for a reply that does not come;
//  - the whole search with the design values: wall time.

#include "app/SharedState.h"
#include "link/PortNames.h"
#include "operations/Worker.h"
#include "sim/Simulator.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace std::chrono;

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Reads the last result `count` times and keeps the time of each exchange.
class TExchanges final : public TWorker {
public:
    explicit TExchanges(int count) : count_(count) {}
    std::vector<double> micros;
    double cpuMs = 0;

protected:
    void Execute() override
    {
        const double cpuStart = ThreadCpuMs();
        for (int i = 0; i < count_; ++i) {
            const auto start = steady_clock::now();
            if (!SendStep([](TDevice& device) { return device.ReadLast(); }) || !WaitStep())
                break;
            micros.push_back(duration<double, std::micro>(steady_clock::now() - start).count());
        }
        cpuMs = ThreadCpuMs() - cpuStart;
    }

private:
    int count_;
};

void Pump(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void RunWorker(TWorker& worker)
{
    worker.Start();
    Pump([&] { return worker.Finished(); });
}

bool Search(TForm1& form)
{
    QElapsedTimer clock;
    clock.start();
    form.ui.Button5->click();
    Pump([&] { return form.Text("Label20") == QStringLiteral("Поиск Завершен") && !OperationBusy; });
    std::printf("search with the design values: %lld ms wall time\n", static_cast<long long>(clock.elapsed()));
    return form.ui.ComboBox1->count() > 0;
}

void MeasureExchanges(int baud)
{
    sim::Simulator simulator;
    sim::SensorConfig sensor;
    sensor.address = 0x01;
    sensor.baud = baud;
    simulator.AddSensor(sensor);
    simulator.Start();
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    serial::ResetPortTableForTests();
    TForm1 form;
    if (!Search(form))
        return;

    TExchanges exchanges(baud == 115200 ? 500 : 100);
    RunWorker(exchanges);
    auto& m = exchanges.micros;
    std::sort(m.begin(), m.end());
    const double wire = (6 + 11) * 10.0 / baud * 1e6;  // "#01LR\r" and "!01LR12345\r"
    std::printf("exchange at %6d: median %8.0f us, worst %8.0f us, wire %6.0f us (+ 1000 us turnaround), n=%zu\n",
                baud, m[m.size() / 2], m.back(), wire, m.size());

    if (baud != 115200)
        return;
    sim::Faults silent;
    silent.silent = true;
    simulator.SetFaults(0, silent);
    TExchanges waiting(1);
    waiting.Start();
    QElapsedTimer clock;
    clock.start();
    Pump([&] { return clock.elapsed() >= 2000; });
    waiting.Terminate();
    Pump([&] { return waiting.Finished(); });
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
    TForm1::EndRun(milliseconds(3000));
    return 0;
}
