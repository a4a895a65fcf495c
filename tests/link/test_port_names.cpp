// The port table (SENSOR_PORTS and the order of the system's ports) and the port probe.

#include "link/PortNames.h"
#include "tests/link/PtyPair.h"

#include <QSerialPort>
#include <QTest>

using namespace ds_link;

// Makes the list usable as a column of the table for the merge test.
Q_DECLARE_METATYPE(QList<TSystemPort>)

class TestPortNames : public QObject {
    Q_OBJECT

private slots:
    void buildPortTable_data();
    void buildPortTable();
    void naturalOrder_data();
    void naturalOrder();
    void networkPortNames_data();
    void networkPortNames();
    void tableTakesInNewAdapters_data();
    void tableTakesInNewAdapters();
    void tableFollowsEnvironment();
    void deviceForPortName_data();
    void deviceForPortName();
    void probe();
    void probeRefusesPortHeldOpen();
    void cleanup();
};

// The first column stands for the variable's value and the second for what the system reports.
// Both are passed in as arguments, so the rows do not depend on the machine's own ports.
void TestPortNames::buildPortTable_data()
{
    QTest::addColumn<QString>("sensorPorts");
    QTest::addColumn<QStringList>("systemPorts");
    QTest::addColumn<QStringList>("expected");

    const QStringList system{"/dev/ttyS0", "/dev/ttyUSB0"};
    QTest::newRow("SENSOR_PORTS in its own order, system ignored")
        << "/dev/pts/7:/dev/ttyS3" << system << QStringList{"/dev/pts/7", "/dev/ttyS3"};
    QTest::newRow("SENSOR_PORTS with one path") << "/tmp/sim-port" << system << QStringList{"/tmp/sim-port"};
    // A port number is a position in the table. Dropping the empty field would move the third path
    // to the second place and change its number.
    QTest::newRow("empty field keeps its place")
        << "/dev/pts/1::/dev/pts/3" << system << QStringList{"/dev/pts/1", "", "/dev/pts/3"};
    // USB and ACM ports form the first group, and each group is sorted by itself with digits read
    // as numbers: ttyUSB2 comes before ttyUSB10, and ttyS2 before ttyS10.
    QTest::newRow("unset: USB and ACM first, on-board after, natural order")
        << "" << QStringList{"/dev/ttyS10",  "/dev/ttyUSB10", "/dev/ttyS2",  "/dev/ttyACM0",
                             "/dev/ttyUSB2", "/dev/ttyS0",    "/dev/ttyAMA0"}
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyAMA0",
                       "/dev/ttyS0",   "/dev/ttyS2",   "/dev/ttyS10"};
    QTest::newRow("unset: duplicates listed once")
        << "" << QStringList{"/dev/ttyS1", "/dev/ttyS1"} << QStringList{"/dev/ttyS1"};
    QTest::newRow("unset, no ports") << "" << QStringList{} << QStringList{};
    // The colon separates entries but also occurs inside network names. The entry therefore runs
    // through its scheme, a host that may be in brackets, and the port digits, and only the colon
    // after these ends it.
    QTest::newRow("network entries taken whole")
        << "/dev/ttyUSB0:rfc2217://10.0.0.5:4001:tcp://[::1]:23:/dev/pts/3" << system
        << QStringList{"/dev/ttyUSB0", "rfc2217://10.0.0.5:4001", "tcp://[::1]:23", "/dev/pts/3"};
    // An entry without a port is still kept as one piece and holds its place in the table. That it
    // cannot be opened is for the name parser to find.
    QTest::newRow("network entry last, and one without a port")
        << "tcp://host:9:tcp://nohost" << system << QStringList{"tcp://host:9", "tcp://nohost"};
    // Characters after the port digits stay with the entry up to the next colon, so the path
    // behind it is still read as an entry of its own.
    QTest::newRow("network entry with more after its port")
        << "tcp://host:9x:/dev/pts/1" << system << QStringList{"tcp://host:9x", "/dev/pts/1"};
}

void TestPortNames::buildPortTable()
{
    QFETCH(QString, sensorPorts);
    QFETCH(QStringList, systemPorts);
    QFETCH(QStringList, expected);
    QCOMPARE(BuildPortTable(sensorPorts, systemPorts), expected);
}

// Runs of digits compare by value and the rest by characters, so 2 comes before 10 although the
// character 1 sorts before 2.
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
    // Sorting needs a strict order: two equal names must give false, or the sort's behaviour is
    // undefined.
    QTest::newRow("equal is not less") << "ttyS3"
                                       << "ttyS3" << false;
    // The number decides before the letter after it is looked at: 2 is less than 11, so x against
    // a no longer counts.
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

// For rows that are not valid the last three columns are fillers, which the test does not read.
void TestPortNames::networkPortNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("raw TCP") << "tcp://10.0.0.5:4001" << true << false << "10.0.0.5" << 4001;
    QTest::newRow("RFC 2217 by name") << "rfc2217://plant-gw.local:2217" << true << true << "plant-gw.local" << 2217;
    // The brackets keep the colons of the address apart from the one before the port, and they are
    // not part of the parsed host.
    QTest::newRow("IPv6") << "rfc2217://[::1]:4001" << true << true << "::1" << 4001;
    QTest::newRow("no port") << "tcp://10.0.0.5" << false << false << "" << 0;
    QTest::newRow("port 0") << "tcp://10.0.0.5:0" << false << false << "" << 0;
    // 70000 does not fit a TCP port, which ends at 65535. It has to be refused and not wrapped to
    // 4464.
    QTest::newRow("port too big") << "tcp://10.0.0.5:70000" << false << false << "" << 0;
    QTest::newRow("no host") << "tcp://:4001" << false << false << "" << 0;
    QTest::newRow("a path after it") << "tcp://10.0.0.5:4001/x" << false << false << "" << 0;
    QTest::newRow("other scheme") << "telnet://10.0.0.5:23" << false << false << "" << 0;
    QTest::newRow("a device path") << "/dev/ttyUSB0" << false << false << "" << 0;
}

void TestPortNames::networkPortNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(bool, rfc2217);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto parsed = ParseNetworkPort(name);
    QCOMPARE(parsed.has_value(), valid);
    // Nothing was parsed, so the optional is empty and must not be dereferenced below.
    if (!valid)
        return;
    QVERIFY(IsNetworkPort(name));
    QCOMPARE(parsed->kind == TNetworkKind::Rfc2217, rfc2217);
    QCOMPARE(parsed->host, host);
    QCOMPARE(int(parsed->port), port);
    // A network port is not probed: opening tells whether it is there.
    QVERIFY(DeviceExists(name));
    // The result is true with no such host at hand, so a successful probe of a network name says
    // nothing about whether it can be reached.
    QVERIFY(ProbePort(name));
}

// The merge adds to a table already in use. Listed entries keep their positions, because the COM
// numbers handed out earlier are those positions.
void TestPortNames::tableTakesInNewAdapters_data()
{
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QList<TSystemPort>>("system");
    QTest::addColumn<QStringList>("expected");
    const QStringList table{"/dev/ttyUSB0", "/dev/ttyS0"};
    QTest::newRow("nothing new") << table << QList<TSystemPort>{{"/dev/ttyUSB0", "A1"}, {"/dev/ttyS0", ""}} << table;
    // The entry stays although the system no longer reports it. Removing it would turn the second
    // port into the first.
    QTest::newRow("an adapter pulled out keeps its place") << table << QList<TSystemPort>{{"/dev/ttyS0", ""}} << table;
    // The system lists ttyS1 before ttyACM0, but the new ones are appended in the order the table
    // uses, USB and ACM ahead of the on-board ports.
    QTest::newRow("new ports come last, in the table's order")
        << table
        << QList<TSystemPort>{{"/dev/ttyS0", ""}, {"/dev/ttyS1", ""}, {"/dev/ttyUSB0", "A1"}, {"/dev/ttyACM0", ""}}
        << QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyS1"};
    // The table's ttyUSB0 is known by the serial A1 and is absent, and ttyUSB3 now reports A1, so
    // the new path replaces the old one in the first place.
    QTest::newRow("an adapter back at another path keeps its place by its serial number")
        << table << QList<TSystemPort>{{"/dev/ttyS0", ""}, {"/dev/ttyUSB3", "A1"}}
        << QStringList{"/dev/ttyUSB3", "/dev/ttyS0"};
    // The serial B2 matches no known adapter, so the path is appended and the absent ttyUSB0 keeps
    // its place for its own adapter.
    QTest::newRow("another adapter takes no listed place")
        << table << QList<TSystemPort>{{"/dev/ttyS0", ""}, {"/dev/ttyUSB3", "B2"}}
        << QStringList{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyUSB3"};
}

void TestPortNames::tableTakesInNewAdapters()
{
    QFETCH(QStringList, table);
    QFETCH(QList<TSystemPort>, system);
    QFETCH(QStringList, expected);
    // What was known before the merge: only ttyUSB0 has a serial, so the on-board port can be
    // matched by its path alone.
    QMap<QString, QString> serials{{"/dev/ttyUSB0", "A1"}};
    QCOMPARE(MergePortTable(table, serials, system), expected);
}

void TestPortNames::tableFollowsEnvironment()
{
    qputenv("SENSOR_PORTS", "/dev/pts/90:/dev/pts/91");
    ReloadPortTable();
    // The parentheses keep the commas of the braces from being read as separate macro arguments.
    QCOMPARE(PortTable(), (QStringList{"/dev/pts/90", "/dev/pts/91"}));
    QCOMPARE(DevicePathForPort(1), QString("/dev/pts/90"));
    QCOMPARE(DevicePathForPort(2), QString("/dev/pts/91"));
    // Numbers start at 1. Both 0 and a number past the end give an empty path instead of reaching
    // outside the list.
    QCOMPARE(DevicePathForPort(3), QString());
    QCOMPARE(DevicePathForPort(0), QString());

    // Made once: a later change of the environment does not move COMn, nor does a look
    // for new adapters.
    qputenv("SENSOR_PORTS", "/dev/pts/92");
    QCOMPARE(DevicePathForPort(1), QString("/dev/pts/90"));
    // False means that the table did not change. A list given by the variable is not extended with
    // the system's ports.
    QVERIFY(!RefreshPortTable());
    QCOMPARE(PortTable(), (QStringList{"/dev/pts/90", "/dev/pts/91"}));

    qunsetenv("SENSOR_PORTS");
    ReloadPortTable();
    // The expected list is built from the ports present at this moment, so the check holds on any
    // machine, with or without serial ports.
    QCOMPARE(PortTable(), BuildPortTable(QString(), SystemPortLocations()));
}

// The names are resolved against a table of two paths. COM followed by digits only is a table
// number, and other names pass through as devices, except a network name that cannot be parsed,
// which gives an empty path.
void TestPortNames::deviceForPortName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::newRow("COMn") << "COM2"
                          << "/dev/pts/91";
    QTest::newRow("in any case") << "com1"
                                 << "/dev/pts/90";
    QTest::newRow("leading zero") << "COM01"
                                  << "/dev/pts/90";
    // The name has the form of a table number, so it gives an empty path and is not tried as a
    // device called COM7.
    QTest::newRow("a number past the table") << "COM7"
                                             << "";
    QTest::newRow("no number: a device of that name") << "COM"
                                                      << "COM";
    QTest::newRow("more than digits") << "COM1x"
                                      << "COM1x";
    // A plain conversion to a number would accept the sign and yield port 1, so the digits have to
    // be checked one by one.
    QTest::newRow("a sign") << "COM+1"
                            << "COM+1";
    QTest::newRow("a device path") << "/dev/ttyUSB0"
                                   << "/dev/ttyUSB0";
    QTest::newRow("a network port") << "tcp://10.0.0.5:4001"
                                    << "tcp://10.0.0.5:4001";
    QTest::newRow("a network port without its port") << "tcp://10.0.0.5"
                                                     << "";
}

void TestPortNames::deviceForPortName()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    qputenv("SENSOR_PORTS", "/dev/pts/90:/dev/pts/91");
    // The table is made once and kept, so setting the variable has no effect until this reload.
    ReloadPortTable();
    QCOMPARE(DeviceForPortName(name), device);
    qunsetenv("SENSOR_PORTS");
    ReloadPortTable();
}

void TestPortNames::probe()
{
    // A pseudo terminal stands in for a serial port, so the probe can be tested without hardware.
    TPtyPair pty;
    QVERIFY(pty.IsValid());
    QVERIFY(ProbePort(pty.SlavePath()));
    // The probe leaves the port closed: it can be taken again at once.
    QVERIFY(ProbePort(pty.SlavePath()));
    QSerialPort port;
    port.setPortName(pty.SlavePath());
    // Opening for real is a stricter check than a third probe: a handle or lock left behind by the
    // probes would make it fail.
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
        // The holder lives only in this block. Its destructor closes the port, which is what lets
        // the probe after the block succeed.
        holder.setPortName(pty.SlavePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QVERIFY(!ProbePort(pty.SlavePath()));
    }
    QVERIFY(ProbePort(pty.SlavePath()));
}

// Runs after each test function and each data row, also when a check has failed and left the
// function early, so a table set by one test does not reach the next.
void TestPortNames::cleanup()
{
    qunsetenv("SENSOR_PORTS");
    ReloadPortTable();
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "test_port_names.moc"
