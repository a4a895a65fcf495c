// The operations without a window: search, parameters and stream against the simulator
// on a pseudo-terminal, reported to the headless views. No widget exists in this process.

#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "link/PortNames.h"
#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"
#include "platform/Thread.h"
#include "protocol/Device.h"
#include "protocol/RunState.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace operations;
using namespace protocol;
using namespace ds_link;

using namespace std::chrono_literals;

namespace {

constexpr int kWaitLimitMs = 20000;  // a guard only

sim::SensorConfig Sensor(int address, int baud)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.streamPeriod = 5ms;
    sensor.registers = {{0x06, 0x39}, {0x07, 0x30}, {0x08, 0x02}, {0x0F, 0x63}, {0x15, 0x12}, {0x1C, 0x34}};
    return sensor;
}

QByteArray Hex(int value) { return QByteArray::number(value, 16).toUpper().rightJustified(2, '0'); }

}  // namespace

class TestHeadlessOperations : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<TPortDriver> driver;
    std::unique_ptr<TDriverPort> link;
    std::unique_ptr<THeadlessViews> views;
    TRunState state;
    std::unique_ptr<TOperations> operations;

    bool Idle() const
    {
        return QTest::qWaitFor([this] { return operations->CanStart(); }, kWaitLimitMs);
    }

    QStringList Requests() const
    {
        QStringList requests;
        for (const sim::LogEntry& entry : simulator->Log())
            requests << QString::fromStdString(entry.bytes);
        return requests;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
        // Unpaced: at 9600 the identification reply fills the link's 40 ms cap, and a
        // simulator stalled by a loaded machine would cut it where no sensor does.
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        simulator = std::make_unique<sim::Simulator>(unpaced);
        simulator->AddSensor(Sensor(0x01, 115200));
        simulator->AddSensor(Sensor(0x0A, 9600));
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator->SlavePath()));
        ds_link::ReloadPortTable();

        driver = std::make_unique<TPortDriver>();
        link = std::make_unique<TDriverPort>(*driver);
        views = std::make_unique<THeadlessViews>();
        operations = std::make_unique<TOperations>(*link, state, views->Views());
        link->SetReceiver([this](const QByteArray& delivery) { operations->ReceiveData(delivery); });
        state.replyTimeout = 2000;
        state.scanPassLimit = 5s;
    }
    void cleanupTestCase()
    {
        QVERIFY(Idle());
        QVERIFY(QTest::qWaitFor([] { return platform::TThread::LiveThreads() == 0; }, kWaitLimitMs));
        link->SetReceiver(nullptr);
        operations.reset();
    }

    // Two sensors, one at another rate: both found and identified.
    void searchFindsABusAtTwoRates()
    {
        operations->StartSearch("1", "10", "COM1");
        QVERIFY(
            QTest::qWaitFor([&] { return views->searchOutcome.has_value() && operations->CanStart(); }, kWaitLimitMs));
        QCOMPARE(*views->searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(int(views->sensors.size()), 2);
        QCOMPARE(views->sensors[0].address, 1);
        QCOMPARE(views->sensors[0].baud, 115200);
        QCOMPARE(views->sensors[1].address, 10);
        QCOMPARE(views->sensors[1].baud, 9600);
        for (const TSensorInfo& sensor : views->sensors) {
            QVERIFY(sensor.identified);
            QCOMPARE(sensor.range, 300.0);
        }
        QCOMPARE(views->selectorItems, (QStringList{"1", "10"}));
        QCOMPARE(views->SelectedSensor(), QString("1"));
        QCOMPARE(views->progress, views->progressMaximum);
        QCOMPARE(link->Speed(), 115200);
        QVERIFY(views->failures.empty());
    }

    // Every register read, then the page written back unchanged: every byte sent is the
    // byte read.
    void readThenWriteSendsTheBytesRead()
    {
        simulator->ClearLog();
        operations->Launch(TOperation::ReadParameters);
        QVERIFY(Idle());
        QCOMPARE(views->parametersStatuses.back(), TParametersStatus::ReadDone);
        for (const std::uint8_t number : regmap::kRegisterNumbers)
            QCOMPARE(int(views->page.Registers[number]), simulator->Register(0, number));
        QCOMPARE(views->page.NetworkAddress, QString("1"));
        QCOMPARE(Requests().size(), int(regmap::kReadOrder.size()));

        simulator->ClearLog();
        operations->Launch(TOperation::WriteParameters);
        QVERIFY(Idle());
        QCOMPARE(views->parametersStatuses.back(), TParametersStatus::Written);
        QStringList expected;
        for (const std::uint8_t number : regmap::kWriteOrder)
            expected << "#01W" + Hex(number) + Hex(regmap::RegisterByte(views->page.Registers, number)) + "\r";
        QCOMPARE(Requests(), expected);
        for (const std::uint8_t number : regmap::kRegisterNumbers)
            QCOMPARE(simulator->Register(0, number), int(views->page.Registers[number]));
        QVERIFY(!views->rejected);
    }

    // A stream of some hundred frames: every frame counted once, in order, and the stop
    // ends it.
    void streamCountsEveryFrameOnceUntilStopped()
    {
        operations->StartStream();
        QCOMPARE(views->axisLimits, (std::pair<double, double>{0, 300}));
        QVERIFY(QTest::qWaitFor(
            [&] { return !views->streamStatuses.empty() && views->streamStatuses.back() == TStreamStatus::Started; },
            kWaitLimitMs));
        QVERIFY(QTest::qWaitFor([&] { return views->samples.size() >= 400; }, kWaitLimitMs));
        operations->Launch(TOperation::StopStream);
        QVERIFY(Idle());
        QCOMPARE(views->streamStatuses.back(), TStreamStatus::Stopped);
        QVERIFY(!simulator->Streaming(0));

        const TDevicePtr sensor = state.registry.NamedBy("1");
        QCOMPARE(int(views->samples.size()), sensor->sampleCount.load());
        for (std::size_t i = 0; i < views->samples.size(); ++i)
            QCOMPARE(views->samples[i].number, int(i + 1));
        QVERIFY(views->frameFailures.empty());
        QCOMPARE(views->timeOuts, 0);
    }

    // A search over chosen rates from a first address: only those are asked, in that
    // order, and no pass follows the one that found a sensor; its end is told.
    void searchOverAChosenPlanStopsAtTheFirstAnswer()
    {
        simulator->ClearLog();
        TSearchPlan plan;
        plan.rates = {19200, 9600, 115200};
        plan.firstAddress = 9;
        plan.stopAtFirstAnswer = true;
        int ends = 0;
        QVERIFY(operations->StartSearch("0", "10", "COM1", plan, [&](bool timedOut) {
            QVERIFY(!timedOut);
            ++ends;
        }));
        QVERIFY(QTest::qWaitFor([&] { return ends == 1; }, kWaitLimitMs));
        QCOMPARE(*views->searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(int(views->sensors.size()), 1);
        QCOMPARE(views->sensors[0].address, 10);
        QCOMPARE(views->sensors[0].baud, 9600);
        QCOMPARE(views->progressMaximum, 3 * 2);
        QStringList scans;
        for (const sim::LogEntry& entry : simulator->Log())
            scans << QString::number(entry.lineBaud) + " " + QString::fromStdString(entry.bytes).trimmed();
        QCOMPARE(scans, (QStringList{"19200 #09R01", "19200 #0AR01", "9600 #09R01", "9600 #0AR01", "9600 #0AID"}));
    }

    // The search of one address without identification: one request a rate up to the
    // answer, the sensor listed as it answered the scan.
    void searchWithoutIdentificationListsTheScanAnswer()
    {
        simulator->ClearLog();
        TSearchPlan plan;
        plan.rates = {19200, 9600, 115200};
        plan.firstAddress = 10;
        plan.stopAtFirstAnswer = true;
        plan.identify = false;
        QVERIFY(operations->StartSearch("0", "10", "COM1", plan));
        QVERIFY(
            QTest::qWaitFor([&] { return views->searchOutcome.has_value() && operations->CanStart(); }, kWaitLimitMs));
        QCOMPARE(*views->searchOutcome, TSearchOutcome::Found);
        QCOMPARE(int(views->sensors.size()), 1);
        QCOMPARE(views->sensors[0].baud, 9600);
        QVERIFY(!views->sensors[0].identified);
        QCOMPARE(views->SelectedSensor(), QString("10"));
        QCOMPARE(link->Speed(), 9600);
        QStringList scans;
        for (const sim::LogEntry& entry : simulator->Log())
            scans << QString::number(entry.lineBaud) + " " + QString::fromStdString(entry.bytes).trimmed();
        QCOMPARE(scans, (QStringList{"19200 #0AR01", "9600 #0AR01"}));
    }

    // A sensor known by its address and speed is taken without a word on the line; the
    // operations then work on it as on one found, and refuse to take one under a running
    // operation.
    void aKnownSensorIsTakenWithoutASearch()
    {
        link->Close();
        simulator->ClearLog();
        QVERIFY(operations->TakeSensor(0x0A, 9600));
        QCOMPARE(state.registry.Count(), std::uint8_t(1));
        QCOMPARE(views->SelectedSensor(), QString("10"));
        QCOMPARE(link->Speed(), 9600);
        QVERIFY(simulator->Log().empty());

        operations->Launch(TOperation::ReadParameters);
        QVERIFY(!operations->TakeSensor(0x01, 115200));
        QVERIFY(Idle());
        QCOMPARE(views->parametersStatuses.back(), TParametersStatus::ReadDone);
        QCOMPARE(views->page.NetworkAddress, QString("10"));
        QCOMPARE(int(simulator->Log().size()), 28);
        QCOMPARE(simulator->Log().front().lineBaud, 9600);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessOperations)
#include "test_headless_operations.moc"
