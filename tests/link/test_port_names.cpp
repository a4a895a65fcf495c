// The port table (SENSOR_PORTS and the order of the system's ports) and the port probe.

#include "link/PortNames.h"
#include "tests/link/PtyPair.h"

#include <QSerialPort>
#include <QTest>

using namespace serial;

class TestPortNames : public QObject {
    Q_OBJECT

private slots:
    void buildPortTable_data();
    void buildPortTable();
    void naturalOrder_data();
    void naturalOrder();
    void tableFollowsEnvironment();
    void probe();
    void probeRefusesPortHeldOpen();
    void cleanup();
};

void TestPortNames::buildPortTable_data()
{
    QTest::addColumn<QString>("sensorPorts");
    QTest::addColumn<QStringList>("systemPorts");
    QTest::addColumn<QStringList>("expected");

    const QStringList system{"/dev/ttyS0", "/dev/ttyUSB0"};
    QTest::newRow("SENSOR_PORTS in its own order, system ignored")
        << "/dev/pts/7:/dev/ttyS3" << system << QStringList{"/dev/pts/7", "/dev/ttyS3"};
    QTest::newRow("SENSOR_PORTS with one path") << "/tmp/sim-port" << system << QStringList{"/tmp/sim-port"};
    QTest::newRow("empty field keeps its place")
        << "/dev/pts/1::/dev/pts/3" << system << QStringList{"/dev/pts/1", "", "/dev/pts/3"};
    QTest::newRow("unset: USB and ACM first, on-board after, natural order")
        << "" << QStringList{"/dev/ttyS10",  "/dev/ttyUSB10", "/dev/ttyS2",  "/dev/ttyACM0",
                             "/dev/ttyUSB2", "/dev/ttyS0",    "/dev/ttyAMA0"}
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyAMA0",
                       "/dev/ttyS0",   "/dev/ttyS2",   "/dev/ttyS10"};
    QTest::newRow("unset: duplicates listed once")
        << "" << QStringList{"/dev/ttyS1", "/dev/ttyS1"} << QStringList{"/dev/ttyS1"};
    QTest::newRow("unset, no ports") << "" << QStringList{} << QStringList{};
}

void TestPortNames::buildPortTable()
{
    QFETCH(QString, sensorPorts);
    QFETCH(QStringList, systemPorts);
    QFETCH(QStringList, expected);
    QCOMPARE(BuildPortTable(sensorPorts, systemPorts), expected);
}

void TestPortNames::naturalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("ttyS2 < ttyS10") << "ttyS2"
                                    << "ttyS10" << true;
    QTest::newRow("ttyS10 > ttyS2") << "ttyS10"
                                    << "ttyS2" << false;
    QTest::newRow("ttyS9 < ttyS10") << "ttyS9"
                                    << "ttyS10" << true;
    QTest::newRow("prefix first") << "ttyS"
                                  << "ttyS0" << true;
    QTest::newRow("by letters before numbers") << "ttyACM5"
                                               << "ttyUSB0" << true;
    QTest::newRow("equal is not less") << "ttyS3"
                                       << "ttyS3" << false;
    QTest::newRow("digits inside") << "rfcomm2x"
                                   << "rfcomm11a" << true;
}

void TestPortNames::naturalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(NaturalLess(a, b), less);
}

void TestPortNames::tableFollowsEnvironment()
{
    qputenv("SENSOR_PORTS", "/dev/pts/90:/dev/pts/91");
    ReloadPortTable();
    QCOMPARE(PortTable(), (QStringList{"/dev/pts/90", "/dev/pts/91"}));
    QCOMPARE(DevicePathForPort(1), QString("/dev/pts/90"));
    QCOMPARE(DevicePathForPort(2), QString("/dev/pts/91"));
    QCOMPARE(DevicePathForPort(3), QString());
    QCOMPARE(DevicePathForPort(0), QString());

    // Made once: a later change of the environment does not move COMn.
    qputenv("SENSOR_PORTS", "/dev/pts/92");
    QCOMPARE(DevicePathForPort(1), QString("/dev/pts/90"));

    qunsetenv("SENSOR_PORTS");
    ReloadPortTable();
    QCOMPARE(PortTable(), BuildPortTable(QString(), SystemPortLocations()));
}

void TestPortNames::probe()
{
    TPtyPair pty;
    QVERIFY(pty.IsValid());
    QVERIFY(ProbePort(pty.SlavePath()));
    // The probe leaves the port closed: it can be taken again at once.
    QVERIFY(ProbePort(pty.SlavePath()));
    QSerialPort port;
    port.setPortName(pty.SlavePath());
    QVERIFY(port.open(QIODevice::ReadWrite));

    QVERIFY(!ProbePort("/dev/no-such-port"));
    QVERIFY(!ProbePort(QString()));
}

void TestPortNames::probeRefusesPortHeldOpen()
{
    TPtyPair pty;
    QVERIFY(pty.IsValid());
    {
        // QSerialPort takes a lock file and TIOCEXCL (the lock also binds root).
        QSerialPort holder;
        holder.setPortName(pty.SlavePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QVERIFY(!ProbePort(pty.SlavePath()));
    }
    QVERIFY(ProbePort(pty.SlavePath()));
}

void TestPortNames::cleanup()
{
    qunsetenv("SENSOR_PORTS");
    ReloadPortTable();
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "test_port_names.moc"
