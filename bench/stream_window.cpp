// A result stream at the line rate of 115200 baud into the real window (offscreen), its
// page "Поток результатов" shown so that the chart and Label5 are painted: the simulator
// sends frames back to back for a while; the figures are the frames sent against the
// frames counted by sampleCount, the CPU time of the window's thread and of the tool's
// share of the process (the simulator's thread left out), the paints, and the process's
// memory at 10 s, when both rings (the history's samples and the traffic log's entries)
// are full, and at the end.
// Plain program; prints one line per figure.
//   stream_window [seconds] [--record]   (60 unless given; at least 11; --record: the
//   stream is recorded with "Запись в файл…" into a temporary file all the while). The
//   traffic log takes an entry a delivery (about 125 a second), so its ring of 100 000 is
//   full after some 800 s: a run of 900 s shows the memory once both rings are full.

#include "bench/BenchSupport.h"
#include "link/TrafficLog.h"
#include "operations/Operations.h"
#include "protocol/Device.h"
#include "ui/Chart.h"
#include "ui/StreamPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace app;
using namespace operations;
using namespace protocol;
using namespace ui;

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

// CPU seconds of this process's thread named `name` (as /proc shows its name), to the
// scheduler's tick; 0 when there is none.
double NamedThreadCpuSeconds(const std::string& name)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name)
            continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i < 14; ++i)  // up to utime, the 14th field
            fields >> field;
        long user = 0;
        long system = 0;
        fields >> user >> system;
        return (user + system) / tick;
    }
    return 0;
}

// Counts the paints of a widget and the shortest time between two of them.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    void Reset()
    {
        paints = 0;
        shortestMs = -1;
        clock_.invalidate();
    }
    int paints = 0;
    qint64 shortestMs = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        ++paints;
        if (clock_.isValid()) {
            const qint64 since = clock_.restart();
            shortestMs = shortestMs < 0 ? since : std::min(shortestMs, since);
        } else {
            clock_.start();
        }
        return false;
    }

private:
    QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char* argv[])
{
    const seconds runTime{argc > 1 ? std::max(11, std::atoi(argv[1])) : 60};
    const bool record = argc > 2 && std::string(argv[2]) == "--record";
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
    TMainWindow& form = program.Form();
    form.show();
    FindControl<QTabWidget>(form, "PageControl1")->setCurrentWidget(FindControl<QWidget>(form, "TabSheet2"));
    TChart& chart = *FindControl<TChart>(form, "Chart1");
    const QLabel* streamStatus = FindControl<QLabel>(form, "Label9");
    TPaintCounter chartPaints(chart);
    TPaintCounter labelPaints(*FindControl<QLabel>(form, "Label5"));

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
    FindControl<QPushButton>(form, "Button6")->click();
    if (!RunUntil(
            [&] { return streamStatus->text() == QStringLiteral("Поток запущен") && program.Operations().CanStart(); },
            10s)) {
        std::fprintf(stderr, "stream did not start\n");
        return 1;
    }
    const TDevicePtr device = program.Operations().SensorNamed("1");
    QTemporaryDir recordings;
    TStreamPanel& panel = *form.findChild<TStreamPanel*>("StreamPanel");
    if (record) {
        if (const QString error = panel.StartRecording(recordings.filePath("stream.csv")); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    const double cpu0 = ThreadCpuSeconds();
    const double process0 = ProcessCpuSeconds();
    const double simulator0 = simulator.IoThreadCpuSeconds();
    const double link0 = NamedThreadCpuSeconds("serial link");
    chartPaints.Reset();
    labelPaints.Reset();
    const auto start = steady_clock::now();
    const std::uint64_t sent0 = simulator.FramesSent(0);
    const std::int32_t counted0 = device->sampleCount.load();

    // Once a second: when the rings have filled, and the memory then.
    const ds_link::TTrafficLog& traffic = program.Traffic();
    auto ringsFull = [&] {
        return panel.History().Size() == panel.History().Capacity() && traffic.Size() == traffic.Capacity();
    };
    double historyFullAt = -1;
    double trafficFullAt = -1;
    long memoryFull = -1;
    QTimer ringWatch;
    QObject::connect(&ringWatch, &QTimer::timeout, [&] {
        const double at = duration_cast<duration<double>>(steady_clock::now() - start).count();
        if (historyFullAt < 0 && panel.History().Size() == panel.History().Capacity())
            historyFullAt = at;
        if (trafficFullAt < 0 && traffic.Size() == traffic.Capacity())
            trafficFullAt = at;
        if (memoryFull < 0 && ringsFull())
            memoryFull = ResidentKiB();
    });
    ringWatch.start(1000);

    RunEventLoop(kFirstMemoryAt);
    const long memoryFirst = ResidentKiB();
    RunEventLoop(runTime - kFirstMemoryAt);
    const long memoryLast = ResidentKiB();
    ringWatch.stop();
    const std::size_t trafficEntries = traffic.Size();

    const double wall = duration_cast<duration<double>>(steady_clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double process = ProcessCpuSeconds() - process0;
    const double simulatorCpu = simulator.IoThreadCpuSeconds() - simulator0;
    const double linkCpu = NamedThreadCpuSeconds("serial link") - link0;
    const int chartPainted = chartPaints.paints;
    const int labelPainted = labelPaints.paints;
    const std::uint64_t sentInRun = simulator.FramesSent(0) - sent0;
    const std::int32_t countedInRun = device->sampleCount.load() - counted0;

    FindControl<QPushButton>(form, "Button7")->click();
    RunUntil(
        [&] { return streamStatus->text() == QStringLiteral("Поток остановлен") && program.Operations().CanStart(); },
        10s);
    RunEventLoop(200ms);  // frames still on their way
    const std::uint64_t sent = simulator.FramesSent(0);
    const std::int32_t counted = device->sampleCount.load();
    const bool recordingStopped = !panel.Recording();
    const long long recordedRows = panel.Recorder().Rows();

    std::printf("duration                  %.1f s\n", wall);
    std::printf("frames sent in the run    %llu (%.0f per second)\n", (unsigned long long)sentInRun, sentInRun / wall);
    std::printf("frames counted in the run %d\n", countedInRun);
    std::printf("frames sent, whole stream %llu\n", (unsigned long long)sent);
    std::printf("frames counted, whole     %d (missing %lld)\n", counted, (long long)sent - counted);
    std::printf("chart points              %d\n", chart.Series().Count());
    std::printf("error boxes               %d\n", errorBoxes);
    std::printf("window thread CPU         %.1f %% of one core\n", 100 * cpu / wall);
    std::printf("serial link thread CPU    %.1f %% of one core\n", 100 * linkCpu / wall);
    std::printf("tool's CPU (all threads)  %.1f %% of one core\n", 100 * (process - simulatorCpu) / wall);
    std::printf("simulator thread CPU      %.1f %% of one core\n", 100 * simulatorCpu / wall);
    std::printf("chart paints              %.1f per second (shortest gap %lld ms)\n", chartPainted / wall,
                (long long)chartPaints.shortestMs);
    std::printf("Label5 paints             %.1f per second\n", labelPainted / wall);
    if (record)
        std::printf("recorded rows             %lld (closed with the stream: %s)\n", recordedRows,
                    recordingStopped ? "yes" : "no");
    std::printf("memory at %2lld s            %ld KiB\n", (long long)kFirstMemoryAt.count(), memoryFirst);
    std::printf("memory at %2lld s            %ld KiB (growth %ld KiB)\n", (long long)runTime.count(), memoryLast,
                memoryLast - memoryFirst);
    std::printf("history full at           %s\n",
                historyFullAt < 0 ? "not in this run" : qPrintable(QString::number(historyFullAt, 'f', 0) + " s"));
    std::printf("traffic log full at       %s (%zu of %zu entries, %.0f a second)\n",
                trafficFullAt < 0 ? "not in this run" : qPrintable(QString::number(trafficFullAt, 'f', 0) + " s"),
                trafficEntries, traffic.Capacity(), trafficEntries / wall);
    if (memoryFull >= 0)
        std::printf("memory, both rings full   %ld KiB, at the end %ld KiB (growth %ld KiB)\n", memoryFull, memoryLast,
                    memoryLast - memoryFull);

    TOperations::EndRun(milliseconds(3000));
    return 0;
}
