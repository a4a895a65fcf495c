// The options of sensor-sim.

#include "sim/CommandLine.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Converts to the UTF-8 strings ParseCommandLine takes. The lists hold options only, with no
// program name in front.
std::vector<std::string> Args(const QStringList& list)
{
    std::vector<std::string> args;
    for (const QString& a : list)
        args.push_back(a.toStdString());
    return args;
}

// A parameter file as the tool writes it, with `changes` ("old" -> "new") made to its text.
// The message with which `option` refuses a file `name` holding `text`; empty when taken.
QString RefusalOfFile(const QTemporaryDir& dir, const char* option, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    // An empty result also means that the file could not be written. The callers look for a
    // message in it, so such a failure shows up as a failed test and not as a refusal.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    // Closing flushes the buffered text, so the parser, which opens the file by its name, finds it
    // complete.
    file.close();
    try {
        sim::ParseCommandLine(Args({option, file.fileName()}));
        return {};
    } catch (const std::invalid_argument& e) {
        return QString::fromStdString(e.what());
    }
}

// Builds a valid parameter file and then applies the changes, so a test states only what differs
// from a good file.
QByteArray Profile(const QList<std::pair<QByteArray, QByteArray>>& changes = {})
{
    QByteArray registers;
    // Writes registers 01 to 1D without 10, which makes 28 entries. A register holds its own
    // number, such as "0F": "0F", except that 01 holds 0A and 05 holds 02. The tests rely on these
    // values: 0A is the address they expect, and 02 stands for 19200 baud.
    for (int reg = 0x01; reg <= 0x1D; ++reg)
        if (reg != 0x10)
            registers += QStringLiteral("\"%1\": \"%2\", ")
                             .arg(reg, 2, 16, QLatin1Char('0'))
                             .arg(reg == 0x01   ? 0x0A
                                  : reg == 0x05 ? 0x02
                                                : reg,
                                  2, 16, QLatin1Char('0'))
                             .toUpper()
                             .toUtf8();
    // Removes the comma and blank behind the last entry, which JSON does not allow before the
    // closing brace.
    registers.chop(2);
    QByteArray text = R"({"format": "distance-sensor-parameters", "version": 1,
        "sensor": {"address": 10, "baud": 57600, "model": "ЛДС-300", "nearLimit": 30.5, "range": 300,
                   "serialNumber": 7654321, "readAt": "2024-05-01T10:20:30Z"},
        "parameters": {}, "registers": {)" +
                      registers + "}}";
    // The changes apply in order, each to all places where its old text occurs. An old text that
    // does not match exactly, blanks included, changes nothing, and the file stays valid.
    for (const auto& [from, to] : changes)
        text.replace(from, to);
    return text;
}

}  // namespace

// Hands argument lists to sim::ParseCommandLine and checks either the fields of the result or the
// std::invalid_argument it throws. Profiles and recordings are written into a temporary directory
// that goes away with the test, so the parser reads real files. The refusal tests take their cases
// from tables. Where the wording matters to the user, they also check the message.
class TestSimCommandLine : public QObject {
    Q_OBJECT

private slots:
    void withoutSensorsPlaysTwo();
    void readsEverySensorKey();
    void readsLineOptions();
    // Qt Test finds a table by its name, the test's name with _data behind it, so the two must be
    // renamed together.
    void rejectsBadOptions_data();
    void rejectsBadOptions();
    void rejectsBadCounts_data();
    void rejectsBadCounts();
    void readsAProfile();
    void rejectsBadProfiles_data();
    void rejectsBadProfiles();
    void readsAReplay();
    void rejectsBadReplays_data();
    void rejectsBadReplays();
    void escapes_data();
    void escapes();
    void helpNamesEveryOption();
};

void TestSimCommandLine::withoutSensorsPlaysTwo()
{
    // An empty list is not an error: two sensors at addresses 1 and 2 take its place, at the same
    // speed but with different models.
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
    // Commas separate the keys, so a comma inside a value must be written as \x2C. The escape
    // takes exactly two hex digits: in \x2C1 the 1 is text again, which gives "LDS,1 mm". Address,
    // register numbers and register values are hex, in either case of letters, while the other
    // numbers are decimal.
    const sim::CommandLine c = sim::ParseCommandLine(Args(
        {"--sensor", "addr=0A,baud=9600,model=LDS\\x2C1 mm,near=12.5,range=50,serial=42,reg08=05,reg1D=ff", "--sensor",
         "fixed=100,low=-10,high=60000,shape=sine,cycle-ms=500,phase-ms=20,period-ms=2.5,turnaround-ms=30", "--sensor",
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
    // The second sensor names no address and gets 01, the default. The default does not count up
    // with the position in the list.
    QCOMPARE(b.address, 0x01);
    QCOMPARE(b.fixedRaw, std::optional<int>(100));
    QCOMPARE(b.motion.lowRaw, -10.0);
    QCOMPARE(b.motion.highRaw, 60000.0);
    QVERIFY(b.motion.shape == sim::MotionShape::Sine);
    QCOMPARE(b.motion.cycle, 500ms);
    QCOMPARE(b.motion.phase, 20ms);
    // Times are given in milliseconds with decimals and kept in microseconds, so 2.5 becomes 2500.
    QVERIFY(b.streamPeriod == std::optional<std::chrono::microseconds>(2500us));
    QVERIFY(b.turnaround == std::optional<std::chrono::microseconds>(30000us));
    // A turnaround that was not given stays empty, which keeps it apart from one set to 0.
    QVERIFY(!a.turnaround);

    const sim::Faults& f = c.sensors[2].faults;
    QVERIFY(f.silent);
    QCOMPARE(f.replyDelay, 1500us);
    QCOMPARE(f.pieceBytes, std::size_t{3});
    QCOMPARE(f.piecePause, 4000us);
    // The length is passed because the expected bytes end in a zero, at which a plain C string
    // would stop.
    QCOMPARE(QByteArray::fromStdString(f.noiseBefore), QByteArray("\r\0", 2));
    QCOMPARE(QByteArray::fromStdString(f.noiseAfter), QByteArray("?"));
    QCOMPARE(f.badFrameEvery, 7);
}

void TestSimCommandLine::readsLineOptions()
{
    // The "-" behind --log is taken as its value and not as another option. --help does not end
    // the parsing: the options before it are still in the result.
    const sim::CommandLine c =
        sim::ParseCommandLine(Args({"--no-pacing", "--turnaround-ms", "0.5", "--stream-period-ms", "0", "--log", "-",
                                    "--vanish-after-ms", "250", "--overlap", "3", "--help"}));
    QVERIFY(!c.line.pacing);
    QCOMPARE(c.line.turnaround, 500us);
    // A period of 0 is a value of its own and differs from no period at all, so the optional must
    // be filled.
    QVERIFY(c.line.streamPeriod == std::optional<std::chrono::microseconds>(0us));
    QCOMPARE(QString::fromStdString(c.logPath), QString("-"));
    QVERIFY(c.vanishAfter == std::optional<std::chrono::milliseconds>(250ms));
    QCOMPARE(c.line.overlapBytes, std::size_t{3});
    QVERIFY(c.help);
}

void TestSimCommandLine::rejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    // A row breaks one rule only, so that a refusal can have no other cause.
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("missing value") << QStringList{"--turnaround-ms"};
    QTest::newRow("negative time") << QStringList{"--stream-period-ms", "-1"};
    // The decimal sign is a point whatever the locale, so "1,5" is refused and not read as 1.
    QTest::newRow("time not a number") << QStringList{"--stream-period-ms", "1,5"};
    QTest::newRow("unknown sensor key") << QStringList{"--sensor", "colour=red"};
    // Addresses are hex: 100 means 256, one more than the highest address FF.
    QTest::newRow("address above FF") << QStringList{"--sensor", "addr=100"};
    QTest::newRow("address not hex") << QStringList{"--sensor", "addr=G1"};
    QTest::newRow("near limit not a number") << QStringList{"--sensor", "near=abc"};
    QTest::newRow("register value above FF") << QStringList{"--sensor", "reg08=1FF"};
    QTest::newRow("bad shape") << QStringList{"--sensor", "shape=square"};
    QTest::newRow("bad escape") << QStringList{"--sensor", "noise-after=\\q"};
    // \x needs two hex digits, and here the text ends after one.
    QTest::newRow("cut escape") << QStringList{"--sensor", "noise-after=\\x4"};
}

void TestSimCommandLine::rejectsBadOptions()
{
    QFETCH(QStringList, args);
    // Passes only for std::invalid_argument or a type derived from it. Another exception fails the
    // test.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sim::ParseCommandLine(Args(args)));
}

// A byte count is a whole number of at least 0, and the message names the option.
void TestSimCommandLine::rejectsBadCounts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // A whole number below 0 and a text that is no whole number get different messages. Both quote
    // the value as it was typed and name the option without its dashes.
    QTest::newRow("negative overlap") << QStringList{"--overlap", "-3"} << "overlap must not be negative: '-3'";
    QTest::newRow("overlap not a number") << QStringList{"--overlap", "three"} << "bad overlap: 'three'";
    QTest::newRow("overlap not whole") << QStringList{"--overlap", "2.5"} << "bad overlap: '2.5'";
    QTest::newRow("negative piece") << QStringList{"--sensor", "piece=-1"} << "piece must not be negative: '-1'";
}

void TestSimCommandLine::rejectsBadCounts()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    try {
        sim::ParseCommandLine(Args(args));
        QFAIL("accepted");
    } catch (const std::invalid_argument& failure) {
        // The whole message is compared here, so a change of its wording must be made in the table
        // too.
        QCOMPARE(QString::fromUtf8(failure.what()), message);
    }
}

void TestSimCommandLine::readsAProfile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("sensor.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Profile());
    file.close();
    QFile noSpeedCode(dir.filePath("no-speed-code.json"));
    QVERIFY(noSpeedCode.open(QIODevice::WriteOnly));
    // Register 05 now holds 00, which names no speed, while the sensor's "baud" entry still says
    // 57600.
    noSpeedCode.write(Profile({{R"("05": "02")", R"("05": "00")"}}));
    noSpeedCode.close();

    const sim::CommandLine c =
        sim::ParseCommandLine(Args({"--profile", file.fileName(), "--profile", noSpeedCode.fileName()}));
    QCOMPARE(c.sensors.size(), std::size_t{2});
    const sim::SensorConfig& a = c.sensors[0];
    QCOMPARE(a.address, 0x0A);                                                     // register 01
    // Register 05 goes before the "baud" entry: its 02 gives 19200 although the file also says
    // 57600.
    QCOMPARE(a.baud, 19200);                                                       // register 05
    // The file holds the model in UTF-8. The parser turns it into Windows-1251, one byte for each
    // Cyrillic letter: CB, C4 and D1.
    QCOMPARE(QByteArray::fromStdString(a.model), QByteArray("\xCB\xC4\xD1-300"));  // as the wire carries it
    QCOMPARE(a.nearLimit, 30.5);
    QCOMPARE(a.range, 300.0);
    QCOMPARE(a.serial, 7654321u);
    // Of the 28 registers in the file, 01 and 05 become the address and the speed and are left out
    // of this map, which leaves 26.
    QCOMPARE(a.registers.size(), std::size_t{26});
    QCOMPARE(a.registers.at(0x0F), 0x0F);
    QVERIFY(!a.registers.count(0x01) && !a.registers.count(0x05));
    QCOMPARE(c.sensors[1].baud, 57600);  // the sensor's speed when register 05 holds none
}

void TestSimCommandLine::rejectsBadProfiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // A wrong format name gets the same message as a wrong version, so the row looks for "version
    // 1".
    QTest::newRow("another format") << Profile({{"distance-sensor-parameters", "other"}}) << "version 1";
    QTest::newRow("register not hex") << Profile({{R"("0F": "0F")", R"("0F": "0G")"}}) << "registers.0F";
    // Renaming the key to "1X" takes register 1D away while the file remains valid JSON.
    QTest::newRow("register missing") << Profile({{R"("1D": "1D")", R"("1X": "1D")"}}) << "registers.1D";
    // Both changes are needed. With register 05 at 00 alone the parser would fall back to 57600,
    // so that entry is replaced by 14400, which is not accepted as a speed.
    QTest::newRow("no speed anywhere") << Profile({{R"("05": "02")", R"("05": "00")"}, {"57600", "14400"}})
                                       << "no speed";
    QTest::newRow("not JSON") << QByteArray("{") << "not a JSON object";
}

void TestSimCommandLine::rejectsBadProfiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString refusal = RefusalOfFile(dir, "--profile", "bad.json", text);
    // The message must name the file as well as the reason, since several profiles can be given at
    // once.
    QVERIFY2(refusal.contains(message) && refusal.contains("bad.json"), qPrintable(refusal));
    // A file that cannot be read is refused with the same exception type as one with bad content.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             sim::ParseCommandLine(Args({"--profile", dir.filePath("missing.json")})));
}

// A recording as the tool writes it, CR LF or LF, times from its first row on.
void TestSimCommandLine::readsAReplay()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("run.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first two lines end in CR LF and the others in LF, so both endings must work within one
    // file. The row with raw 65535 has an empty mm field, which is accepted.
    file.write("time,seconds,raw,mm\r\n"
               "2026-03-01T10:00:00.250+03:00,2.5,25000,150\r\n"
               "2026-03-01T10:00:00.250+03:00,2.5,65535,\n"
               "2026-03-01T10:00:00.750+03:00,3.0005,0,0\n");
    file.close();
    const sim::CommandLine line =
        sim::ParseCommandLine(Args({"--sensor", "addr=05", "--sensor", "addr=06", "--replay", file.fileName()}));
    QVERIFY(line.replay);
    // The times come from the seconds column, less that of the first row: 3.0005 - 2.5 = 0.5005 s,
    // or 500500 us. The time column would give 500000. Two rows with the same seconds are both
    // kept.
    const std::vector<sim::ReplayFrame> expected = {{0us, 25000}, {0us, 65535}, {500500us, 0}};
    // The sizes are compared first because a mismatch ends the test here, before the loop could
    // index past the end.
    QCOMPARE(line.replay->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE((*line.replay)[i].at, expected[i].at);
        QCOMPARE((*line.replay)[i].raw, expected[i].raw);
    }
    QCOMPARE(line.sensors.size(), std::size_t{2});
    // The recording is given once for the command line, and both sensors get it, wherever --replay
    // stands among the options.
    for (const sim::SensorConfig& sensor : line.sensors)
        QCOMPARE(sensor.replay, line.replay);
}

void TestSimCommandLine::rejectsBadReplays_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QByteArray header = "time,seconds,raw,mm\n";
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("another header") << QByteArray("time;seconds;raw;mm\n") << "line 1";
    // A header with no row under it is refused, because a replay needs at least one sample.
    QTest::newRow("header only") << header << "no sample";
    QTest::newRow("a comma decimal") << header + "t,1,5,0\nt,1,2,5,0\n"
                                     << "line 3";
    QTest::newRow("raw beyond 65535") << header + "t,1,65536,\n"
                                      << "line 2: raw '65536'";
    QTest::newRow("seconds no number") << header + "t,1s,5,0\n"
                                       << "line 2: seconds '1s'";
    // Only a step back is refused. Equal seconds pass, as readsAReplay() shows.
    QTest::newRow("seconds back in time") << header + "t,2,5,0\nt,1,5,0\n"
                                          << "line 3: seconds go back";
}

void TestSimCommandLine::rejectsBadReplays()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString refusal = RefusalOfFile(dir, "--replay", "bad.csv", text);
    QVERIFY2(refusal.contains(message) && refusal.contains("bad.csv"), qPrintable(refusal));
}

void TestSimCommandLine::escapes_data()
{
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("#01ID") << QByteArray("#01ID");
    QTest::newRow("carriage return and line feed") << QByteArray("#01ID\\r\\n") << QByteArray("#01ID\r\n");
    QTest::newRow("backslash") << QByteArray("a\\\\b") << QByteArray("a\\b");
    // The length 2 keeps the leading zero byte, which would otherwise make the expected text
    // empty.
    QTest::newRow("control and high bytes") << QByteArray("\\x00\\xFF") << QByteArray("\0\xFF", 2);
}

void TestSimCommandLine::escapes()
{
    QFETCH(QByteArray, escaped);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(sim::Unescape(escaped.toStdString())), bytes);
    // The same rows are checked backwards, so the escaped column must hold exactly the form Escape
    // writes, with upper-case hex digits and \r rather than \x0D.
    QCOMPARE(QByteArray::fromStdString(sim::Escape(bytes.toStdString())), escaped);
}

void TestSimCommandLine::helpNamesEveryOption()
{
    const QString help = QString::fromStdString(sim::HelpText());
    // The list is kept by hand, so a new option is checked only once it is added here. The sensor
    // keys carry their "=", which keeps a word such as "near" in the running text from counting as
    // the key.
    for (const char* option : {"--sensor",
                               "--profile",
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
                               "turnaround-ms=",
                               "silent",
                               "delay-ms=",
                               "piece=",
                               "noise-before=",
                               "bad-frame-every="})
        QVERIFY2(help.contains(option), option);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSimCommandLine)
#include "test_sim_command_line.moc"
