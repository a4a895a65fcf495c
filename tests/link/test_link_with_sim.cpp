// The link against the sensor simulator: the identification exchange at each speed.

#include "link/PortDriver.h"
#include "link/PortNames.h"
#include "sim/Simulator.h"

#include <QTest>

using namespace ds_link;

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TComPortBaudRate)

namespace {
constexpr int kWaitLimitMs = 20000;  // a guard only
}

class TestLinkWithSim : public QObject {
    Q_OBJECT

private slots:
    void identification_data();
    void identification();
    void noAnswerAtAnotherSpeed();
    void cleanup();
};

void TestLinkWithSim::identification_data()
{
    QTest::addColumn<TComPortBaudRate>("speed");
    QTest::newRow("9600") << br9600;
    QTest::newRow("19200") << br19200;
    QTest::newRow("38400") << br38400;
    QTest::newRow("57600") << br57600;
    QTest::newRow("115200") << br115200;
}

// The reply is 39 bytes: at 9600 it spends about 40 ms on the wire and still arrives
// complete. Whether it comes in one delivery depends on the simulator keeping the pace
// (a loaded machine can stall it for longer than the quiet gap); the rule that keeps a
// steady reply whole is tested with exact times in test_delivery_rule.
void TestLinkWithSim::identification()
{
    QFETCH(TComPortBaudRate, speed);

    sim::Simulator simulator;
    sim::SensorConfig sensor;
    sensor.address = 0x01;
    sensor.baud = BaudRateOf(speed);
    simulator.AddSensor(sensor);
    QVERIFY2(simulator.Start(), simulator.LastError().c_str());
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    ds_link::ReloadPortTable();

    TPortDriver link;
    QByteArray received;
    link.OnReceiveData = [&](TPortDriver*, const char* data, int size) { received.append(data, size); };
    link.SetComPortSpeed(speed);
    QVERIFY(link.OpenLink());
    QTRY_COMPARE_WITH_TIMEOUT(simulator.LineBaud(), BaudRateOf(speed), kWaitLimitMs);

    for (int round = 0; round < 3; ++round) {
        received.clear();
        QVERIFY(link.SendText("#01ID\r"));
        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 39, kWaitLimitMs);
        QVERIFY2(received.startsWith("%01") && received.endsWith('\r'), received.constData());
        QCOMPARE(received.size(), 39);
    }
}

void TestLinkWithSim::noAnswerAtAnotherSpeed()
{
    sim::Simulator simulator;
    sim::SensorConfig sensor;
    sensor.baud = 9600;
    simulator.AddSensor(sensor);
    sim::SensorConfig marker;  // at the link's speed: its answer comes after any to the request before it
    marker.address = 0x02;
    simulator.AddSensor(marker);
    QVERIFY(simulator.Start());
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    ds_link::ReloadPortTable();

    TPortDriver link;
    QByteArray received;
    link.OnReceiveData = [&](TPortDriver*, const char* data, int size) { received.append(data, size); };
    link.SetComPortSpeed(br115200);
    QVERIFY(link.OpenLink());
    QVERIFY(link.SendText("#01ID\r"));
    QVERIFY(link.SendText("#02R01\r"));
    QTRY_VERIFY_WITH_TIMEOUT(received.endsWith('\r'), kWaitLimitMs);
    QCOMPARE(received, QByteArray("!02R0102\r"));

    // The same link after a speed change while open.
    link.SetComPortSpeed(br9600);
    QTRY_COMPARE_WITH_TIMEOUT(simulator.LineBaud(), 9600, kWaitLimitMs);
    received.clear();
    QVERIFY(link.SendText("#01ID\r"));
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 39, kWaitLimitMs);
    QVERIFY2(received.startsWith("%01") && received.endsWith('\r'), received.constData());
}

void TestLinkWithSim::cleanup()
{
    qunsetenv("SENSOR_PORTS");
    ds_link::ReloadPortTable();
}

QTEST_GUILESS_MAIN(TestLinkWithSim)
#include "test_link_with_sim.moc"
