// Two lines in one process at once, each with its own run state: the searches, the reads
// and a stream run on both together, and neither line sees the other's sensors, replies,
// gate or busy flag. Both lines have a sensor at address 01, each with its own registers.

#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"
#include "platform/Thread.h"
#include "protocol/RunState.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace operations;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitLimitMs = 20000;  // a guard only

sim::SensorConfig Sensor(int address, int baud, unsigned serial, int periodLow)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.serial = serial;
    sensor.streamPeriod = 5ms;
    sensor.registers = {{0x06, periodLow}, {0x0F, address * 16 + 3}, {0x1D, serial % 251}};
    return sensor;
}

// Unpaced: a paced simulator stalled by a loaded machine pauses inside a 9600-baud
// identification reply, and the link rightly cuts it at its cap.
sim::LineOptions Unpaced()
{
    sim::LineOptions line;
    line.pacing = false;
    return line;
}

// One line: its simulator on a pseudo-terminal of its own, the link, the views, the run
// state and the operations, as a composition root makes them.
struct TLine {
    explicit TLine(const std::vector<sim::SensorConfig>& sensors) : simulator(Unpaced())
    {
        for (const sim::SensorConfig& sensor : sensors)
            simulator.AddSensor(sensor);
        started = simulator.Start();
        driver.SetPortDevice(QString::fromStdString(simulator.SlavePath()));
        link.SetReceiver([this](const QByteArray& delivery) { operations.ReceiveData(delivery); });
    }
    ~TLine()
    {
        link.SetReceiver(nullptr);
        link.Close();
    }

    bool Idle() const { return operations.CanStart(); }
    std::vector<std::int32_t> Serials() const
    {
        std::vector<std::int32_t> serials;
        for (const TSensorInfo& sensor : views.sensors)
            serials.push_back(sensor.serialNumber);
        return serials;
    }

    sim::Simulator simulator;
    bool started = false;
    ds_link::TPortDriver driver;
    ds_link::TDriverPort link{driver};
    THeadlessViews views;
    protocol::TRunState state;
    TOperations operations{link, state, views.Views()};
};

}  // namespace

class TestTwoLines : public QObject {
    Q_OBJECT

    std::unique_ptr<TLine> a;
    std::unique_ptr<TLine> b;

    bool BothIdle() const
    {
        return QTest::qWaitFor([this] { return a->Idle() && b->Idle(); }, kWaitLimitMs);
    }

private slots:
    void init()
    {
        a = std::make_unique<TLine>(
            std::vector{Sensor(0x01, 115200, 1111111, 0x39), Sensor(0x03, 115200, 3333333, 0x3A)});
        b = std::make_unique<TLine>(std::vector{Sensor(0x01, 9600, 2222222, 0x41), Sensor(0x02, 9600, 4444444, 0x42)});
        QVERIFY2(a->started, a->simulator.LastError().c_str());
        QVERIFY2(b->started, b->simulator.LastError().c_str());
        a->state.replyTimeout = 3000;
        b->state.replyTimeout = 4000;
    }
    void cleanup()
    {
        QVERIFY(BothIdle());
        QVERIFY(QTest::qWaitFor([] { return platform::TThread::LiveThreads() == 0; }, kWaitLimitMs));
        a.reset();
        b.reset();
    }

    // Searches, then reads, started on both lines together: each finds and reads its own
    // sensors only, at its own speed.
    void searchesAndReadsRunOnBothAtOnce()
    {
        TSearchPlan plan;
        plan.rates = {115200, 9600};
        // A pause before each request, and an empty address last: an answer slowed by a
        // loaded machine still comes within its pass, not only within the short window
        // after the last request.
        QVERIFY(a->operations.StartSearch("100", "4", QString(), plan));
        QVERIFY(b->operations.StartSearch("100", "4", QString(), plan));
        QVERIFY(!a->Idle() && !b->Idle());  // both run at once
        QVERIFY(QTest::qWaitFor(
            [&] { return a->views.searchOutcome && b->views.searchOutcome && a->Idle() && b->Idle(); }, kWaitLimitMs));
        QCOMPARE(*a->views.searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(*b->views.searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(a->views.selectorItems, (QStringList{"1", "3"}));
        QCOMPARE(b->views.selectorItems, (QStringList{"1", "2"}));
        QCOMPARE(a->Serials(), (std::vector<std::int32_t>{1111111, 3333333}));
        QCOMPARE(b->Serials(), (std::vector<std::int32_t>{2222222, 4444444}));
        for (const TSensorInfo& sensor : a->operations.Sensors())
            QCOMPARE(sensor.baud, 115200);
        for (const TSensorInfo& sensor : b->operations.Sensors())
            QCOMPARE(sensor.baud, 9600);
        QCOMPARE(a->link.Speed(), 115200);
        QCOMPARE(b->link.Speed(), 9600);
        QVERIFY(a->views.failures.empty() && b->views.failures.empty());

        // Sensor 1 on each line, read at once: each page holds its own sensor's bytes.
        QVERIFY(a->operations.Launch(TOperation::ReadParameters));
        QVERIFY(b->operations.Launch(TOperation::ReadParameters));
        QVERIFY(BothIdle());
        for (TLine* line : {a.get(), b.get()}) {
            QCOMPARE(line->views.parametersStatuses.back(), TParametersStatus::ReadDone);
            for (const std::uint8_t number : regmap::kRegisterNumbers)
                QCOMPARE(int(line->views.page.Registers[number]), line->simulator.Register(0, number));
        }
        QVERIFY(a->views.page.Registers != b->views.page.Registers);
        QCOMPARE(a->views.timeOuts + b->views.timeOuts, 0);
        // Each state keeps what its own line set.
        QCOMPARE(a->state.replyTimeout, 3000);
        QCOMPARE(b->state.replyTimeout, 4000);
    }

    // A stream on one line: the other line's operations still start, its sensors do not
    // stream, its gate is its own, and the stream's frames reach only the line they came on.
    void aStreamOnOneLineLeavesTheOtherFree()
    {
        QVERIFY(a->operations.TakeSensor(0x01, 115200));
        QVERIFY(b->operations.TakeSensor(0x01, 9600));
        QVERIFY(a->operations.StartStream());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !a->views.streamStatuses.empty() && a->views.streamStatuses.back() == TStreamStatus::Started;
            },
            kWaitLimitMs));
        QVERIFY(QTest::qWaitFor([&] { return a->views.samples.size() >= 50; }, kWaitLimitMs));
        QVERIFY(a->operations.Streaming());
        QVERIFY(!b->operations.Streaming());

        // While line A streams, line B reads its parameters and latches a result.
        QVERIFY(b->operations.CanStart());
        QVERIFY(b->operations.Launch(TOperation::ReadParameters));
        QVERIFY(QTest::qWaitFor([&] { return b->Idle(); }, kWaitLimitMs));
        QCOMPARE(b->views.parametersStatuses.back(), TParametersStatus::ReadDone);
        QCOMPARE(int(b->views.page.Registers[0x06]), 0x41);
        QVERIFY(b->operations.Launch(TOperation::ReadLast));
        QVERIFY(QTest::qWaitFor([&] { return b->Idle(); }, kWaitLimitMs));
        QVERIFY(b->views.lastValue.has_value());
        QVERIFY(b->views.samples.empty());
        QVERIFY(b->state.gate.IsOpen());

        // A's stream ran on undisturbed, every frame counted once.
        QVERIFY(a->operations.Launch(TOperation::StopStream));
        QVERIFY(QTest::qWaitFor([&] { return a->Idle(); }, kWaitLimitMs));
        QVERIFY(!a->operations.Streaming());
        const protocol::TDevicePtr streamed = a->operations.SensorNamed("1");
        QCOMPARE(int(a->views.samples.size()), streamed->sampleCount.load());
        for (std::size_t i = 0; i < a->views.samples.size(); ++i)
            QCOMPARE(a->views.samples[i].number, int(i + 1));
        QVERIFY(a->views.frameFailures.empty());
        QCOMPARE(b->operations.SensorNamed("1")->sampleCount.load(), 0);
        QCOMPARE(a->views.timeOuts + b->views.timeOuts, 0);
    }
};

QTEST_GUILESS_MAIN(TestTwoLines)
#include "test_two_lines.moc"
