// The bus poller against the simulator on a pseudo-terminal: the readings and the marks of
// each sensor, a silent one asked again later without holding up the others, the interval,
// the speed found and the end of polling.

#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "operations/BusPoll.h"
#include "protocol/ReplyDecoder.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <mutex>

using namespace operations;
using namespace ds_link;

using namespace std::chrono_literals;

namespace {

constexpr int kWaitLimitMs = 30000;  // a guard only

sim::SensorConfig Sensor(int address, std::optional<int> raw, int baud = 115200)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.fixedRaw = raw;
    return sensor;
}

// What the engine reported, from its thread.
class TRecordingView final : public TBusView {
public:
    void BusReading(const TBusReading& reading) override
    {
        std::lock_guard lock(mutex);
        readings.push_back(reading);
    }
    void BusSensorState(int sensor, TBusSensorState state) override
    {
        std::lock_guard lock(mutex);
        states.emplace_back(sensor, state);
    }
    std::vector<TBusReading> Readings()
    {
        std::lock_guard lock(mutex);
        return readings;
    }
    void BusSilentStretch(int, double fromSeconds, double toSeconds) override
    {
        std::lock_guard lock(mutex);
        stretches.emplace_back(fromSeconds, toSeconds);
    }
    std::vector<std::pair<int, TBusSensorState>> States()
    {
        std::lock_guard lock(mutex);
        return states;
    }
    std::vector<std::pair<double, double>> Stretches()
    {
        std::lock_guard lock(mutex);
        return stretches;
    }

private:
    std::mutex mutex;
    std::vector<TBusReading> readings;
    std::vector<std::pair<int, TBusSensorState>> states;
    std::vector<std::pair<double, double>> stretches;
};

// The simulator's line with an engine on it.
struct TBench {
    sim::Simulator simulator;
    TPortDriver driver;
    TDriverPort link{driver};
    TRecordingView view;
    std::unique_ptr<TBusPoller> poller;

    explicit TBench(const sim::LineOptions& line) : simulator(line) {}
    ~TBench()
    {
        poller.reset();
        link.SetReceiver(nullptr);
    }

    bool Start(const std::vector<sim::SensorConfig>& sensors)
    {
        for (const sim::SensorConfig& sensor : sensors)
            simulator.AddSensor(sensor);
        if (!simulator.Start())
            return false;
        driver.SetPortDevice(QString::fromStdString(simulator.SlavePath()));
        return true;
    }
    void Poll(std::vector<TBusTarget> targets, TBusPollOptions options)
    {
        // Sending from the delivery as the command line does: on the link's thread.
        link.DeliverOnLinkThread(options.sendOnDelivery);
        poller = std::make_unique<TBusPoller>(link, std::move(targets), std::move(options), view);
        link.SetReceiver([poller = poller.get()](const QByteArray& delivery) { poller->Receive(delivery); });
        poller->Start();
    }
    // The answer under way is delivered on this thread: its loop turns until the engine ends.
    bool Stop()
    {
        poller->Stop();
        const bool ended = QTest::qWaitFor([&] { return poller->Finished(); }, kWaitLimitMs);
        poller->WaitFor();
        return ended;
    }
    // The requests the simulator received for `address` with `command`.
    int Requests(const char* addressAndCommand) const
    {
        int count = 0;
        for (const sim::LogEntry& entry : simulator.Log())
            count += entry.bytes.find(addressAndCommand) == 1;
        return count;
    }
};

sim::LineOptions Unpaced(std::size_t overlapBytes = 0)
{
    // Unpaced: a simulator stalled by a loaded machine must not make a sensor look silent.
    sim::LineOptions line;
    line.pacing = false;
    line.overlapBytes = overlapBytes;
    return line;
}

// Generous: no healthy sensor misses on a loaded machine.
TBusPollOptions Options()
{
    TBusPollOptions options;
    options.replyTimeout = 300ms;
    options.silentRetry = 200ms;
    return options;
}

// Each request sent from the engine's thread, or from the delivery of the answer before.
void BothWaysOfSending()
{
    QTest::addColumn<bool>("sendOnDelivery");
    QTest::newRow("from the engine's thread") << false;
    QTest::newRow("from the delivery") << true;
}

}  // namespace

class TestBusPoll : public QObject {
    Q_OBJECT

private slots:
    // 01 known only by its address (identified first), 02 silent, 03 out of range, and two
    // sensors at 04 whose answers overlap into garbage.
    void eachSensorItsValuesAndMarks_data() { BothWaysOfSending(); }
    void eachSensorItsValuesAndMarks()
    {
        QFETCH(bool, sendOnDelivery);
        TBusPollOptions options = Options();
        options.sendOnDelivery = sendOnDelivery;
        TBench bench(Unpaced(3));
        auto silent = Sensor(0x02, 25000);
        silent.faults.silent = true;
        QVERIFY(bench.Start({Sensor(0x01, 25000), silent, Sensor(0x03, protocol::kOutOfRange), Sensor(0x04, 10000),
                             Sensor(0x04, 10000)}));
        bench.Poll({{1, "first", 115200, 0, 0},
                    {2, "quiet", 115200, 300, 30},
                    {3, "far", 115200, 300, 30},
                    {4, "doubled", 115200, 300, 30}},
                   options);

        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::vector<TBusFigures> figures = bench.poller->Figures();
                return figures[1].timeOuts >= 7 && figures[0].readings >= 50 && figures[2].readings >= 50 &&
                       figures[3].malformed >= 5;
            },
            kWaitLimitMs));

        QVERIFY(bench.Stop());
        const std::vector<TBusFigures> figures = bench.poller->Figures();

        // 01: its identification, then 150 mm of its 300 mm range every time.
        QCOMPARE(bench.Requests("01ID"), 1);
        QCOMPARE(figures[0].state, TBusSensorState::Online);
        QCOMPARE(figures[0].latest->mm, std::optional<double>(150.0));
        QCOMPARE(figures[0].minimum, std::optional<double>(150.0));
        QCOMPARE(figures[0].maximum, std::optional<double>(150.0));
        QCOMPARE(figures[0].mean, std::optional<double>(150.0));
        QCOMPARE(figures[0].Errors(), 0);
        QVERIFY(figures[0].pollsPerSecond > 0);

        // 02: marked silent after several misses in a row, then asked only now and then:
        // between two of its retries the others are asked many times over.
        QCOMPARE(figures[1].state, TBusSensorState::Silent);
        QCOMPARE(figures[1].readings, 0);
        QCOMPARE(figures[1].malformed, 0);
        std::vector<int> between;  // the requests to the others between two to 02
        for (const sim::LogEntry& entry : bench.simulator.Log()) {
            if (entry.bytes == "#02LR\r")
                between.push_back(0);
            else if (!between.empty())
                ++between.back();
        }
        QVERIFY(between.size() >= std::size_t(Options().missesBeforeSilent) + 2);
        for (std::size_t retry = std::size_t(Options().missesBeforeSilent); retry + 1 < between.size(); ++retry)
            QVERIFY2(between[retry] >= 5, qPrintable(QString::number(between[retry])));

        // 03: every reading out of range, none in the statistics.
        QCOMPARE(figures[2].outOfRange, figures[2].readings);
        QVERIFY(!figures[2].latest->mm);
        QCOMPARE(figures[2].latest->raw, protocol::kOutOfRange);
        QVERIFY(!figures[2].minimum && !figures[2].mean);

        // 04: answered, but never a result; not silent for that.
        QCOMPARE(figures[3].readings, 0);
        QCOMPARE(figures[3].timeOuts, 0);
        QVERIFY(figures[3].state != TBusSensorState::Silent);

        // The view heard the same: readings of 01 and 03 only, in the order of their times.
        const std::vector<TBusReading> readings = bench.view.Readings();
        QCOMPARE(std::int64_t(readings.size()), figures[0].readings + figures[2].readings);
        for (std::size_t i = 1; i < readings.size(); ++i)
            QVERIFY(readings[i - 1].seconds <= readings[i].seconds);
        for (const TBusReading& reading : readings)
            QVERIFY((reading.address == 1 && reading.mm == 150.0) || (reading.address == 3 && !reading.mm));
        const auto states = bench.view.States();
        QVERIFY(std::find(states.begin(), states.end(), std::pair(1, TBusSensorState::Silent)) != states.end());
        QVERIFY(std::find(states.begin(), states.end(), std::pair(0, TBusSensorState::Online)) != states.end());
    }

    void aSilentSensorIsBackWhenItAnswersAgain()
    {
        TBench bench(Unpaced());
        QVERIFY(bench.Start({Sensor(0x01, 5000), Sensor(0x02, 20000)}));
        sim::Faults silent;
        silent.silent = true;
        bench.simulator.SetFaults(1, silent);
        bench.Poll({{1, "", 115200, 300, 30}, {2, "", 115200, 300, 30}}, Options());
        QVERIFY(
            QTest::qWaitFor([&] { return bench.poller->Figures()[1].state == TBusSensorState::Silent; }, kWaitLimitMs));
        bench.simulator.SetFaults(1, {});
        QVERIFY(QTest::qWaitFor(
            [&] {
                const TBusFigures figures = bench.poller->Figures()[1];
                return figures.state == TBusSensorState::Online && figures.readings > 0;
            },
            kWaitLimitMs));
        QCOMPARE(bench.poller->Figures()[1].latest->mm, std::optional<double>(120.0));
        QCOMPARE(bench.poller->Figures()[0].latest->mm, std::optional<double>(30.0));
    }

    // Each sensor at most once an interval; a stop ends the polling and the line goes quiet.
    void intervalAndStop_data() { BothWaysOfSending(); }
    void intervalAndStop()
    {
        QFETCH(bool, sendOnDelivery);
        TBench bench(Unpaced());
        QVERIFY(bench.Start({Sensor(0x01, 25000), Sensor(0x02, 25000)}));
        TBusPollOptions options = Options();
        options.sendOnDelivery = sendOnDelivery;
        options.interval = 50ms;
        bench.Poll({{1, "", 115200, 300, 30}, {2, "", 115200, 300, 30}}, options);
        QVERIFY(QTest::qWaitFor([&] { return bench.poller->Figures()[1].readings >= 10; }, kWaitLimitMs));
        QVERIFY(bench.Stop());
        QVERIFY(bench.simulator.WaitForIdle(5s));
        const std::vector<sim::LogEntry> log = bench.simulator.Log();
        for (const char* address : {"01", "02"}) {
            std::optional<sim::Clock::time_point> previous;
            for (const sim::LogEntry& entry : log) {
                if (entry.bytes.substr(1, 2) != address)
                    continue;
                if (previous)
                    QVERIFY2(entry.time - *previous >= 45ms, address);
                previous = entry.time;
            }
        }
        QTest::qWait(200);  // nothing more goes out once stopped
        QCOMPARE(bench.simulator.Log().size(), log.size());
    }

    // A sensor that answers after 150 ms, beyond the 100 ms wait, alone among quick ones and
    // on a bus of three speeds: each asked at its own speed, the slow one learnt and never
    // silent, its early misses counted apart. Both times leave the quick ones and the slow
    // one, once learnt, ample room on a loaded machine.
    void aSlowSensorIsNeverSilent_data()
    {
        QTest::addColumn<int>("slowBaud");
        QTest::addColumn<int>("otherBaud");
        QTest::addColumn<bool>("sendOnDelivery");
        QTest::newRow("one speed") << 115200 << 115200 << false;
        QTest::newRow("mixed speeds") << 57600 << 9600 << false;
        QTest::newRow("one speed, sent from the delivery") << 115200 << 115200 << true;
        QTest::newRow("mixed speeds, sent from the delivery") << 57600 << 9600 << true;
    }
    void aSlowSensorIsNeverSilent()
    {
        QFETCH(int, slowBaud);
        QFETCH(int, otherBaud);
        QFETCH(bool, sendOnDelivery);
        TBench bench(Unpaced());
        TBusPollOptions options;
        options.sendOnDelivery = sendOnDelivery;
        options.replyTimeout = 100ms;  // shorter than its reply
        auto slow = Sensor(0x02, 25000, slowBaud);
        slow.faults.replyDelay = 150ms;
        QVERIFY(bench.Start({Sensor(0x01, 5000), slow, Sensor(0x03, 10000, otherBaud)}));
        bench.Poll({{1, "", 115200, 300, 30}, {2, "", slowBaud, 300, 30}, {3, "", otherBaud, 300, 30}}, options);
        QVERIFY(QTest::qWaitFor([&] { return bench.poller->Figures()[1].readings >= 30; }, kWaitLimitMs));
        QVERIFY(bench.Stop());
        const std::vector<TBusFigures> figures = bench.poller->Figures();

        const auto states = bench.view.States();
        QVERIFY(std::find(states.begin(), states.end(), std::pair(1, TBusSensorState::Silent)) == states.end());
        QCOMPARE(figures[1].state, TBusSensorState::Online);
        QCOMPARE(figures[1].latest->mm, std::optional<double>(150.0));
        QVERIFY2(figures[1].replyMs && *figures[1].replyMs >= 150, "its reply time is learnt");
        QVERIFY(!figures[1].silentSince);
        QCOMPARE(figures[1].silentStretches, 0);
        QCOMPARE(figures[1].malformed, 0);
        QVERIFY(figures[1].Errors() < figures[1].readings / 4);
        // The quick ones are not held up by its answers, nor take them for their own.
        for (const int quick : {0, 2}) {
            QCOMPARE(figures[std::size_t(quick)].Errors(), 0);
            QVERIFY(figures[std::size_t(quick)].readings >= figures[1].readings);
        }
        QCOMPARE(figures[0].latest->mm, std::optional<double>(30.0));
        QCOMPARE(figures[2].latest->mm, std::optional<double>(60.0));
        for (const sim::LogEntry& entry : bench.simulator.Log()) {
            const int address = std::stoi(entry.bytes.substr(1, 2), nullptr, 16);
            QCOMPARE(entry.lineBaud, address == 1 ? 115200 : address == 2 ? slowBaud : otherBaud);
        }
    }

    // A sensor that falls silent and comes back: the stretch is told with its times.
    void aSilentStretchIsToldWhenItEnds()
    {
        TBench bench(Unpaced());
        QVERIFY(bench.Start({Sensor(0x01, 5000)}));
        TBusPollOptions options = Options();
        options.replyTimeout = 20ms;
        bench.Poll({{1, "", 115200, 300, 30}}, options);
        QVERIFY(QTest::qWaitFor([&] { return bench.poller->Figures()[0].readings >= 5; }, kWaitLimitMs));
        sim::Faults silent;
        silent.silent = true;
        bench.simulator.SetFaults(0, silent);
        QVERIFY(QTest::qWaitFor([&] { return bench.poller->Figures()[0].silentSince.has_value(); }, kWaitLimitMs));
        bench.simulator.SetFaults(0, {});
        QVERIFY(QTest::qWaitFor([&] { return bench.poller->Figures()[0].silentStretches == 1; }, kWaitLimitMs));
        QVERIFY(bench.Stop());
        const TBusFigures figures = bench.poller->Figures()[0];
        QVERIFY(!figures.silentSince);
        QVERIFY(figures.timeOuts >= options.missesBeforeSilent);
        const auto stretches = bench.view.Stretches();
        QCOMPARE(int(stretches.size()), 1);
        QVERIFY(stretches[0].first < stretches[0].second);
        QVERIFY(std::abs(figures.silentSeconds - (stretches[0].second - stretches[0].first)) < 1e-9);
        // The readings on either side of it: none inside.
        for (const TBusReading& reading : bench.view.Readings())
            QVERIFY(reading.seconds <= stretches[0].first || reading.seconds >= stretches[0].second);
    }

    // Without a known speed the sensors are asked at each rate in turn.
    void findsTheSpeedOfTheBus()
    {
        TBench bench(Unpaced());
        QVERIFY(bench.Start({Sensor(0x07, 25000, 19200)}));
        TBusPollOptions options = Options();
        options.findSpeedAmong = {115200, 9600, 19200, 38400};
        bench.Poll({{7, "", 115200, 0, 0}}, options);
        QVERIFY(QTest::qWaitFor([&] { return bench.poller->Figures()[0].readings >= 3; }, kWaitLimitMs));
        QCOMPARE(bench.poller->FoundSpeed(), std::optional<std::int32_t>(19200));
        QCOMPARE(bench.poller->Figures()[0].latest->mm, std::optional<double>(150.0));
        std::vector<int> asked;  // the rates its identification was asked at
        for (const sim::LogEntry& entry : bench.simulator.Log())
            if (entry.bytes == "#07ID\r")
                asked.push_back(entry.lineBaud);
        QCOMPARE(asked, (std::vector<int>{115200, 9600, 19200}));
    }

    // A bus at two speeds: each sensor found and polled at its own, the identity saying which.
    void pollsEachSensorAtItsOwnSpeed()
    {
        TBench bench(Unpaced());
        QVERIFY(bench.Start({Sensor(0x07, 25000, 19200), Sensor(0x08, 25000, 115200)}));
        TBusPollOptions options = Options();
        options.findSpeedAmong = {115200, 9600, 19200, 38400};
        bench.Poll({{7, "", 115200, 0, 0}, {8, "", 115200, 0, 0}}, options);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::vector<TBusFigures> figures = bench.poller->Figures();
                return figures[0].readings >= 3 && figures[1].readings >= 3;
            },
            kWaitLimitMs));
        const std::vector<TBusFigures> figures = bench.poller->Figures();
        QCOMPARE(figures[0].identity->baud, 19200);
        QCOMPARE(figures[1].identity->baud, 115200);
        QCOMPARE(figures[0].timeOuts + figures[1].timeOuts, std::int64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestBusPoll)
#include "test_bus_poll.moc"
