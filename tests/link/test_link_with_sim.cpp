// The link against the sensor simulator: the identification exchange at each speed.

#include "link/PortNames.h"
#include "link/TCommPortDriver.h"
#include "sim/Simulator.h"

#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TComPortBaudRate)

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

// The reply is 39 bytes: at 9600 it spends about 40 ms on the wire and still arrives whole.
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
    serial::ResetPortTableForTests();

    TCommPortDriver link;
    QList<QByteArray> received;
    link.OnReceiveData = [&](TCommPortDriver*, const char* data, int size) { received.append(QByteArray(data, size)); };
    link.SetComPortSpeed(speed);
    QVERIFY(link.OpenLink());
    QTRY_COMPARE(simulator.LineBaud(), BaudRateOf(speed));

    for (int round = 0; round < 3; ++round) {
        received.clear();
        QVERIFY(link.SendText("#01ID\r"));
        QTRY_VERIFY(!received.isEmpty());
        QTest::qWait(60);  // anything split off would follow within the cap
        QVERIFY2(received.size() == 1, received.join("|").toPercentEncoding("%|").constData());
        const QByteArray& reply = received.first();
        QVERIFY2(reply.startsWith("%01") && reply.endsWith('\r'), reply.constData());
        QCOMPARE(reply.size(), 39);
    }
}

void TestLinkWithSim::noAnswerAtAnotherSpeed()
{
    sim::Simulator simulator;
    sim::SensorConfig sensor;
    sensor.baud = 9600;
    simulator.AddSensor(sensor);
    QVERIFY(simulator.Start());
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    serial::ResetPortTableForTests();

    TCommPortDriver link;
    int deliveries = 0;
    link.OnReceiveData = [&](TCommPortDriver*, const char*, int) { ++deliveries; };
    link.SetComPortSpeed(br115200);
    QVERIFY(link.OpenLink());
    QVERIFY(link.SendText("#01ID\r"));
    QVERIFY(simulator.WaitForRequests(1, 2s));
    QTest::qWait(100);
    QCOMPARE(deliveries, 0);

    // The same link after a speed change while open.
    link.SetComPortSpeed(br9600);
    QTRY_COMPARE(simulator.LineBaud(), 9600);
    QVERIFY(link.SendText("#01ID\r"));
    QTRY_COMPARE(deliveries, 1);
}

void TestLinkWithSim::cleanup()
{
    qunsetenv("SENSOR_PORTS");
    serial::ResetPortTableForTests();
}

QTEST_GUILESS_MAIN(TestLinkWithSim)
#include "test_link_with_sim.moc"
