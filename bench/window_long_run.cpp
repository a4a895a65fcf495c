// The window (offscreen) over a long run at the line rate of 115200, a line of figures each
// minute: the process's CPU, its resident memory and the heap in use, and the machine's load.
//  - overview: "Обзор шины" polling eight sensors found by a search, beside the command
//    line's `monitor` polling an identical bus of its own at the same time: the readings a
//    second, errors, CPU and memory of each;
//  - stream: a result stream of one sensor at the line rate, page "Поток результатов"
//    shown: the frames a second the window counts.
// Every bus is a `sensor-sim` process of its own (pacing on), so that the figures are the
// window's and the monitor's alone (a simulator keeps a log of every request it hears).
// Plain program; prints one line a minute.
//   window_long_run overview|stream [minutes]   (30 unless given)

#include "bench/BenchSupport.h"
#include "operations/Operations.h"
#include "protocol/Device.h"
#include "ui/BusPage.h"

#include <QMessageBox>
#include <QProcess>
#include <QTabWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <malloc.h>
#include <unistd.h>

using namespace std::chrono;
using namespace bench;

namespace {

constexpr int kBaud = 115200;
constexpr int kSensors = 8;
constexpr seconds kMinute{60};

// User and system seconds, and resident KiB, of process `pid` ("self" for this one).
std::pair<double, long> Usage(const std::string& pid)
{
    std::ifstream statFile("/proc/" + pid + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    double cpu = 0;
    if (const auto close = stat.rfind(')'); close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i < 14; ++i)
            fields >> field;
        long user = 0;
        long system = 0;
        fields >> user >> system;
        cpu = double(user + system) / double(sysconf(_SC_CLK_TCK));
    }
    long kib = -1;
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            status >> kib;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return {cpu, kib};
}

double LoadAverage()
{
    std::ifstream load("/proc/loadavg");
    double one = 0;
    load >> one;
    return one;
}

// The allocator's view, KiB: the heap in use, and what it holds from the system (in use,
// free in its arenas, mapped).
std::pair<long, long> HeapKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return {long((info.uordblks + info.hblkhd) / 1024), long((info.arena + info.hblkhd) / 1024)};
}

// A bus played by sensor-sim: sensors 1..count at 115200; its port once started.
class TSimulatedBus {
public:
    TSimulatedBus(int count, bool stream)
    {
        QStringList arguments;
        for (int address = 1; address <= count; ++address)
            arguments << "--sensor"
                      << QStringLiteral("addr=%1,baud=%2,serial=%3")
                             .arg(address, 2, 16, QChar('0'))
                             .arg(kBaud)
                             .arg(1000 + address);
        if (stream)
            arguments << "--stream-period-ms"
                      << "0";
        process_.start(SIM_PROGRAM, arguments);
        if (process_.waitForStarted() && process_.waitForReadyRead(10000))
            port = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~TSimulatedBus()
    {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    QString port;

private:
    QProcess process_;
};

// Closes (and counts) any message box, which would stop nothing but must not stay open.
class TBoxCloser {
public:
    TBoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget);
                    box && box->isVisible() && !box->property("seen").toBool()) {
                    box->setProperty("seen", true);
                    ++boxes;
                    QMetaObject::invokeMethod(
                        box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
                }
        });
        timer_.start(100);
    }
    int boxes = 0;

private:
    QTimer timer_;
};

int Overview(int minutes, QApplication&)
{
    const TSimulatedBus windowBus(kSensors, false);
    const TSimulatedBus monitorBus(kSensors, false);
    if (windowBus.port.isEmpty() || monitorBus.port.isEmpty()) {
        std::fprintf(stderr, "sensor-sim did not start\n");
        return 1;
    }
    qputenv("SENSOR_PORTS", windowBus.port.toUtf8());
    ds_link::ReloadPortTable();
    app::TWindowProgram program;
    ui::TMainWindow& form = program.Form();
    form.show();
    TBoxCloser closer;
    if (!Search(form, kSensors)) {
        std::fprintf(stderr, "search found no sensor\n");
        return 1;
    }
    auto* page = form.findChild<ui::TBusPage*>();
    FindControl<QTabWidget>(form, "PageControl1")->setCurrentWidget(page);
    page->Start();

    QStringList arguments{"--baud", QString::number(kBaud), "--port", monitorBus.port, "monitor", "--addresses"};
    QStringList addresses;
    for (int address = 1; address <= kSensors; ++address)
        addresses << QString::number(address);
    arguments << addresses.join(',');
    QProcess monitor;
    qint64 monitorLines = 0;
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput,
                     [&] { monitorLines += monitor.readAllStandardOutput().count('\n'); });
    monitor.start(CLI_PROGRAM, arguments);
    if (!monitor.waitForStarted()) {
        std::fprintf(stderr, "monitor did not start\n");
        return 1;
    }
    const std::string monitorPid = std::to_string(monitor.processId());

    auto windowReadings = [&] {
        std::pair<std::int64_t, std::int64_t> sum;  // readings, errors
        for (const operations::TBusFigures& figures : program.Operations().BusFigures()) {
            sum.first += figures.readings;
            sum.second += figures.Errors();
        }
        return sum;
    };
    auto toolCpu = [&] { return Usage("self").first; };

    std::printf("minute  window: readings/s errors CPU%% RSS-MiB heap-MiB held-MiB | monitor: readings/s CPU%% "
                "RSS-MiB | load\n");
    auto before = windowReadings();
    double cpuBefore = toolCpu();
    qint64 monitorBefore = monitorLines;
    double monitorCpuBefore = Usage(monitorPid).first;
    for (int minute = 1; minute <= minutes; ++minute) {
        const auto start = steady_clock::now();
        RunEventLoop(kMinute);
        const double wall = duration_cast<duration<double>>(steady_clock::now() - start).count();
        const auto now = windowReadings();
        const double cpu = toolCpu();
        const auto [monitorCpu, monitorKiB] = Usage(monitorPid);
        const auto [heap, held] = HeapKiB();
        std::printf("%6d  %8.1f %6lld %5.1f %7.1f %8.1f %8.1f | %8.1f %5.1f %7.1f | %.1f\n", minute,
                    (now.first - before.first) / wall, static_cast<long long>(now.second - before.second),
                    100 * (cpu - cpuBefore) / wall, Usage("self").second / 1024.0, heap / 1024.0, held / 1024.0,
                    (monitorLines - monitorBefore) / wall, 100 * (monitorCpu - monitorCpuBefore) / wall,
                    monitorKiB / 1024.0, LoadAverage());
        std::fflush(stdout);
        before = now;
        cpuBefore = cpu;
        monitorBefore = monitorLines;
        monitorCpuBefore = monitorCpu;
    }
    ::kill(pid_t(monitor.processId()), SIGINT);
    monitor.waitForFinished(30000);
    page->Stop();
    RunUntil([&] { return !program.Operations().BusPolled(); }, 10s);
    std::printf("error boxes %d\n", closer.boxes);
    operations::TOperations::EndRun(milliseconds(3000));
    return 0;
}

int Stream(int minutes, QApplication&)
{
    const TSimulatedBus bus(1, true);  // frames back to back
    if (bus.port.isEmpty()) {
        std::fprintf(stderr, "sensor-sim did not start\n");
        return 1;
    }
    qputenv("SENSOR_PORTS", bus.port.toUtf8());
    ds_link::ReloadPortTable();
    app::TWindowProgram program;
    ui::TMainWindow& form = program.Form();
    form.show();
    TBoxCloser closer;
    FindControl<QTabWidget>(form, "PageControl1")->setCurrentWidget(FindControl<QWidget>(form, "TabSheet2"));
    const QLabel* status = FindControl<QLabel>(form, "Label9");
    if (!Search(form, 1)) {
        std::fprintf(stderr, "search found no sensor\n");
        return 1;
    }
    FindControl<QPushButton>(form, "Button6")->click();
    if (!RunUntil([&] { return status->text() == QStringLiteral("Поток запущен") && program.Operations().CanStart(); },
                  10s)) {
        std::fprintf(stderr, "stream did not start\n");
        return 1;
    }
    const protocol::TDevicePtr device = program.Operations().SensorNamed("1");
    auto toolCpu = [&] { return Usage("self").first; };

    std::printf("minute  frames/s  CPU%% RSS-MiB heap-MiB held-MiB | load\n");
    std::int64_t countedBefore = device->sampleCount.load();
    double cpuBefore = toolCpu();
    for (int minute = 1; minute <= minutes; ++minute) {
        const auto start = steady_clock::now();
        RunEventLoop(kMinute);
        const double wall = duration_cast<duration<double>>(steady_clock::now() - start).count();
        const std::int64_t counted = device->sampleCount.load();
        const double cpu = toolCpu();
        const auto [heap, held] = HeapKiB();
        std::printf("%6d  %8.1f %5.1f %7.1f %8.1f %8.1f | %.1f\n", minute, (counted - countedBefore) / wall,
                    100 * (cpu - cpuBefore) / wall, Usage("self").second / 1024.0, heap / 1024.0, held / 1024.0,
                    LoadAverage());
        std::fflush(stdout);
        countedBefore = counted;
        cpuBefore = cpu;
    }
    FindControl<QPushButton>(form, "Button7")->click();
    RunUntil([&] { return status->text() == QStringLiteral("Поток остановлен") && program.Operations().CanStart(); },
             10s);
    std::printf("error boxes %d\n", closer.boxes);
    operations::TOperations::EndRun(milliseconds(3000));
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    if (mode != "overview" && mode != "stream") {
        std::fprintf(stderr, "usage: window_long_run overview|stream [minutes]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return mode == "overview" ? Overview(minutes, application) : Stream(minutes, application);
}
