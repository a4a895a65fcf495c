// The options of sensor-sim.

#include "sim/CommandLine.h"

#include <QtTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

std::vector<std::string> Args(const QStringList& list)
{
    std::vector<std::string> args;
    for (const QString& a : list)
        args.push_back(a.toStdString());
    return args;
}

}  // namespace

class TestSimCommandLine : public QObject {
    Q_OBJECT

private slots:
    void withoutSensorsPlaysTwo();
    void readsEverySensorKey();
    void readsLineOptions();
    void rejectsBadOptions_data();
    void rejectsBadOptions();
    void escapes_data();
    void escapes();
    void helpNamesEveryOption();
};

void TestSimCommandLine::withoutSensorsPlaysTwo()
{
    const sim::CommandLine c = sim::ParseCommandLine({});
    QCOMPARE(c.sensors.size(), std::size_t{2});
    QCOMPARE(c.sensors[0].address, 0x01);
    QCOMPARE(c.sensors[1].address, 0x02);
    QCOMPARE(c.sensors[0].baud, 115200);
    QCOMPARE(c.sensors[1].baud, 115200);
    QVERIFY(c.sensors[0].model != c.sensors[1].model);
    QVERIFY(c.line.pacing);
    QVERIFY(!c.help);
    QVERIFY(c.logPath.empty());
}

void TestSimCommandLine::readsEverySensorKey()
{
    const sim::CommandLine c = sim::ParseCommandLine(
        Args({"--sensor", "addr=0A,baud=9600,model=LDS\\x2C1 mm,near=12.5,range=50,serial=42,reg08=05,reg1D=ff",
              "--sensor", "fixed=100,low=-10,high=60000,shape=sine,cycle-ms=500,phase-ms=20,period-ms=2.5", "--sensor",
              "silent,delay-ms=1.5,piece=3,piece-pause-ms=4,noise-before=\\r\\x00,noise-after=?,bad-frame-every=7"}));
    QCOMPARE(c.sensors.size(), std::size_t{3});
    const sim::SensorConfig& a = c.sensors[0];
    QCOMPARE(a.address, 0x0A);
    QCOMPARE(a.baud, 9600);
    QCOMPARE(QByteArray::fromStdString(a.model), QByteArray("LDS,1 mm"));
    QCOMPARE(a.nearLimit, 12.5);
    QCOMPARE(a.range, 50.0);
    QCOMPARE(a.serial, 42u);
    QCOMPARE(a.registers, (std::map<int, int>{{0x08, 0x05}, {0x1D, 0xFF}}));

    const sim::SensorConfig& b = c.sensors[1];
    QCOMPARE(b.address, 0x01);
    QCOMPARE(b.fixedRaw, std::optional<int>(100));
    QCOMPARE(b.motion.lowRaw, -10.0);
    QCOMPARE(b.motion.highRaw, 60000.0);
    QVERIFY(b.motion.shape == sim::MotionShape::Sine);
    QCOMPARE(b.motion.cycle, 500ms);
    QCOMPARE(b.motion.phase, 20ms);
    QVERIFY(b.streamPeriod == std::optional<std::chrono::microseconds>(2500us));

    const sim::Faults& f = c.sensors[2].faults;
    QVERIFY(f.silent);
    QCOMPARE(f.replyDelay, 1500us);
    QCOMPARE(f.pieceBytes, std::size_t{3});
    QCOMPARE(f.piecePause, 4000us);
    QCOMPARE(QByteArray::fromStdString(f.noiseBefore), QByteArray("\r\0", 2));
    QCOMPARE(QByteArray::fromStdString(f.noiseAfter), QByteArray("?"));
    QCOMPARE(f.badFrameEvery, 7);
}

void TestSimCommandLine::readsLineOptions()
{
    const sim::CommandLine c =
        sim::ParseCommandLine(Args({"--no-pacing", "--turnaround-ms", "0.5", "--stream-period-ms", "0", "--log", "-",
                                    "--vanish-after-ms", "250", "--help"}));
    QVERIFY(!c.line.pacing);
    QCOMPARE(c.line.turnaround, 500us);
    QVERIFY(c.line.streamPeriod == std::optional<std::chrono::microseconds>(0us));
    QCOMPARE(QString::fromStdString(c.logPath), QString("-"));
    QVERIFY(c.vanishAfter == std::optional<std::chrono::milliseconds>(250ms));
    QVERIFY(c.help);
}

void TestSimCommandLine::rejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("missing value") << QStringList{"--turnaround-ms"};
    QTest::newRow("negative time") << QStringList{"--stream-period-ms", "-1"};
    QTest::newRow("time not a number") << QStringList{"--stream-period-ms", "1,5"};
    QTest::newRow("unknown sensor key") << QStringList{"--sensor", "colour=red"};
    QTest::newRow("address above FF") << QStringList{"--sensor", "addr=100"};
    QTest::newRow("address not hex") << QStringList{"--sensor", "addr=G1"};
    QTest::newRow("near limit not a number") << QStringList{"--sensor", "near=abc"};
    QTest::newRow("register value above FF") << QStringList{"--sensor", "reg08=1FF"};
    QTest::newRow("bad shape") << QStringList{"--sensor", "shape=square"};
    QTest::newRow("bad escape") << QStringList{"--sensor", "noise-after=\\q"};
    QTest::newRow("cut escape") << QStringList{"--sensor", "noise-after=\\x4"};
}

void TestSimCommandLine::rejectsBadOptions()
{
    QFETCH(QStringList, args);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sim::ParseCommandLine(Args(args)));
}

void TestSimCommandLine::escapes_data()
{
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("#01ID") << QByteArray("#01ID");
    QTest::newRow("carriage return and line feed") << QByteArray("#01ID\\r\\n") << QByteArray("#01ID\r\n");
    QTest::newRow("backslash") << QByteArray("a\\\\b") << QByteArray("a\\b");
    QTest::newRow("control and high bytes") << QByteArray("\\x00\\xFF") << QByteArray("\0\xFF", 2);
}

void TestSimCommandLine::escapes()
{
    QFETCH(QByteArray, escaped);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(sim::Unescape(escaped.toStdString())), bytes);
    QCOMPARE(QByteArray::fromStdString(sim::Escape(bytes.toStdString())), escaped);
}

void TestSimCommandLine::helpNamesEveryOption()
{
    const QString help = QString::fromStdString(sim::HelpText());
    for (const char* option : {"--sensor",
                               "--no-pacing",
                               "--turnaround-ms",
                               "--stream-period-ms",
                               "--vanish-after-ms",
                               "--log",
                               "--help",
                               "addr=",
                               "baud=",
                               "model=",
                               "near=",
                               "serial=",
                               "regHH=",
                               "fixed=",
                               "period-ms=",
                               "silent",
                               "delay-ms=",
                               "piece=",
                               "noise-before=",
                               "bad-frame-every="})
        QVERIFY2(help.contains(option), option);
}

QTEST_GUILESS_MAIN(TestSimCommandLine)
#include "test_sim_command_line.moc"
