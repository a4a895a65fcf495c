// A result stream at the line rate of 115200 baud into the real window (offscreen): the
// simulator sends frames back to back for a while; the figures are the frames sent
// against the frames counted by SampleCount, the CPU time of the window's thread, and
// the process's memory at 10 s and at the end.
// Plain program; prints one line per figure.
//   stream_window [seconds]   (60 unless given; at least 11)

#include "bench/BenchSupport.h"
#include "operations/Operations.h"
#include "protocol/DeviceUnit.h"
#include "ui/TChart.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace std::chrono;
using namespace bench;

namespace {

constexpr seconds kFirstMemoryAt{10};

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[])
{
    const seconds runTime{argc > 1 ? std::max(11, std::atoi(argv[1])) : 60};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::LineOptions line;
    line.streamPeriod = microseconds(0);  // frames back to back
    sim::Simulator simulator(line);
    sim::SensorConfig sensor;
    sensor.address = 0x01;
    sensor.baud = 115200;
    sensor.motion.shape = sim::MotionShape::Sine;
    sensor.motion.cycle = 2s;
    simulator.AddSensor(sensor);
    if (!StartSimulator(simulator))
        return 1;

    QApplication application(argc, argv);
    TWindowProgram program;
    TForm1& form = program.Form();
    form.show();

    // A failure box would stop nothing but must not stay open: close and count it.
    int errorBoxes = 0;
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() && !box->property("seen").toBool()) {
                box->setProperty("seen", true);
                ++errorBoxes;
                QMetaObject::invokeMethod(
                    box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
            }
    });
    boxCloser.start(100);

    if (!Search(form, 1)) {
        std::fprintf(stderr, "search found no sensor\n");
        return 1;
    }
    form.ui.Button6->click();
    if (!RunUntil([&] { return form.ui.Label9->text() == QStringLiteral("Поток запущен") && !OperationBusy; }, 10s)) {
        std::fprintf(stderr, "stream did not start\n");
        return 1;
    }
    const TDevicePtr device = ChangeDevice("1");

    const double cpu0 = ThreadCpuSeconds();
    const double process0 = ProcessCpuSeconds();
    const auto start = steady_clock::now();
    const std::uint64_t sent0 = simulator.FramesSent(0);
    const std::int32_t counted0 = device->SampleCount.load();

    RunEventLoop(kFirstMemoryAt);
    const long memoryFirst = ResidentKiB();
    RunEventLoop(runTime - kFirstMemoryAt);
    const long memoryLast = ResidentKiB();

    const double wall = duration_cast<duration<double>>(steady_clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double process = ProcessCpuSeconds() - process0;
    const std::uint64_t sentInRun = simulator.FramesSent(0) - sent0;
    const std::int32_t countedInRun = device->SampleCount.load() - counted0;

    form.ui.Button7->click();
    RunUntil([&] { return form.ui.Label9->text() == QStringLiteral("Поток остановлен") && !OperationBusy; }, 10s);
    RunEventLoop(200ms);  // frames still on their way
    const std::uint64_t sent = simulator.FramesSent(0);
    const std::int32_t counted = device->SampleCount.load();

    std::printf("duration                  %.1f s\n", wall);
    std::printf("frames sent in the run    %llu (%.0f per second)\n", (unsigned long long)sentInRun, sentInRun / wall);
    std::printf("frames counted in the run %d\n", countedInRun);
    std::printf("frames sent, whole stream %llu\n", (unsigned long long)sent);
    std::printf("frames counted, whole     %d (missing %lld)\n", counted, (long long)sent - counted);
    std::printf("chart points              %d\n", form.ui.Chart1->Series1().Count());
    std::printf("error boxes               %d\n", errorBoxes);
    std::printf("window thread CPU         %.1f %% of one core\n", 100 * cpu / wall);
    std::printf("process CPU (all threads) %.1f %% of one core\n", 100 * process / wall);
    std::printf("memory at %2lld s            %ld KiB\n", (long long)kFirstMemoryAt.count(), memoryFirst);
    std::printf("memory at %2lld s            %ld KiB (growth %ld KiB)\n", (long long)runTime.count(), memoryLast,
                memoryLast - memoryFirst);

    TOperations::EndRun(milliseconds(3000));
    return 0;
}
