// distance-sensor-cli run as a program against the simulator on a pseudo-terminal: its
// output, its files and its exit codes, as a script sees them.

#include "operations/RegisterMap.h"
#include "protocol/Device.h"
#include "sim/Profile.h"
#include "sim/Simulator.h"
#include "tests/e2e/Ser2net.h"
#include "tests/support/CliRun.h"
#include "tests/support/SmallDisk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>

using namespace protocol;

using namespace std::chrono_literals;

namespace {

// Passed to each blocking wait here: the command runs, the process waits and WaitForIdle. A
// passing run returns as soon as its condition holds, so raising the number costs nothing unless
// something hangs.
constexpr int kWaitLimitMs = 60000;  // a guard only
// These two are the indexes AddSensor returns, so they hold only while initTestCase adds sensor 05
// first and sensor 07 second. Swapping those calls would make the register, stream and address
// checks look at the wrong sensor.
constexpr std::size_t kSource = 0;   // sensor 05 at 115200
constexpr std::size_t kTarget = 1;   // sensor 07 at 57600

// A row of a recording, and a line of a trace, whole.
const QRegularExpression
    kCsvRow(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d),\d+(\.\d+)?,(\d{1,5}),(-?\d+(\.\d+)?)?$)");
// The captures are 1 the direction, 2 the speed, 3 the data with its control characters made
// visible, and 4 the same bytes in hex. traceWritesTheTraffic reads them by number, so a new group
// has to go behind these or be non-capturing.
const QRegularExpression
    kTraceLine(R"(^ *\d+\.\d{6}  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}  (\S+)  (\d+)  (.*)  \[([0-9A-F ]+)\]$)");

// A file that cannot be opened and an empty one both give an empty array. Where that matters, the
// caller checks separately that the content is not empty, as fullDiskLeavesEveryFileWhole does
// before it compares.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using TRun = TCliRun;

// Registers that differ between the two sensors, so that a copy shows.
const std::map<int, int> kSourceRegisters = {{0x02, 0x00}, {0x06, 0x39}, {0x07, 0x30}, {0x08, 0x02}, {0x0C, 0x10},
                                             {0x0F, 0x63}, {0x15, 0x21}, {0x1C, 0x34}, {0x1D, 0x12}};

// Registers not named in the map keep whatever the simulator gives a sensor by default. The stream
// period of 2 ms means about 500 frames a second, so a run of 400 samples takes about 0.8 s.
sim::SensorConfig Sensor(int address, int baud, std::map<int, int> registers = {})
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.registers = std::move(registers);
    sensor.streamPeriod = 2ms;
    return sensor;
}

}  // namespace

// One simulator with two sensors serves nearly all tests, and Qt Test runs the slots in the order
// they are declared, so what a test changes in a sensor is seen by the later ones. A test that
// moves the target's address or speed, fixes its reading or leaves a stream running has to undo
// that. Register contents do carry over: the target holds a copy of the source's after the first
// write. Tests that depend on registers therefore set them first.
class TestCli : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> simulator;
    // Shared by all tests and removed with the object. Some names are used again, such as
    // source.json and bad.json, so a test writes its file before relying on it and does not count
    // on what an earlier one left.
    QTemporaryDir dir;

    // The tool finds the simulator through SENSOR_PORTS, which is why most command lines below
    // carry no --port. LC_ALL outranks the other locale variables, so the machine's own language
    // settings cannot change a run. An empty port means the shared simulator's slave; a test with
    // a simulator of its own passes that one's path.
    QProcessEnvironment Environment(const QString& locale = QStringLiteral("C.UTF-8"), QString port = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", port.isEmpty() ? QString::fromStdString(simulator->SlavePath()) : port);
        environment.insert("LC_ALL", locale);
        return environment;
    }

    // Blocks until the program has ended. That works although the simulator lives in this same
    // process, because it answers from its own I/O thread and needs no event loop here. Tests that
    // must act while the tool is still running start a QProcess themselves.
    TRun Cli(const QStringList& arguments, const QString& locale = QStringLiteral("C.UTF-8"),
             const QString& port = {}) const
    {
        return RunCli(CLI_PROGRAM, arguments, Environment(locale, port), kWaitLimitMs);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // The requests of both sensors in the order they were logged, with the closing CR trimmed off,
    // so "#05R06" is compared without it. The log grows from test to test; call ClearLog first
    // when a count or a whole list matters.
    QStringList Requests() const
    {
        QStringList requests;
        for (const sim::LogEntry& entry : simulator->Log())
            requests << QString::fromStdString(entry.bytes).trimmed();
        return requests;
    }

private slots:
    // Runs once before the other slots. The sensors are added before Start, and Start must succeed
    // before any test asks for SlavePath, which is empty until then.
    void initTestCase()
    {
        // Unpaced: a simulator stalled by a loaded machine must not cut replies apart.
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        simulator = std::make_unique<sim::Simulator>(unpaced);
        // The source gets registers unlike the defaults, and the target below keeps the defaults,
        // so a register that was not copied shows up as a difference.
        simulator->AddSensor(Sensor(0x05, 115200, kSourceRegisters));
        simulator->AddSensor(Sensor(0x07, 57600));
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        QVERIFY(dir.isValid());
    }

    void scanFindsSensorsAtTheirBauds()
    {
        // The upper limit of 8 just covers addresses 5 and 7 and keeps the scan short. The sensors
        // run at different speeds, so both are found only if the scan really changes the line's
        // speed.
        const TRun all = Cli({"--json", "scan", "--upper", "8"});
        QCOMPARE(all.code, 0);
        const QJsonArray sensors = QJsonDocument::fromJson(all.out.toUtf8()).array();
        QCOMPARE(sensors.size(), 2);
        QCOMPARE(sensors[0]["address"].toInt(), 5);
        QCOMPARE(sensors[0]["baud"].toInt(), 115200);
        QCOMPARE(sensors[1]["address"].toInt(), 7);
        QCOMPARE(sensors[1]["baud"].toInt(), 57600);
        for (const QJsonValue& sensor : sensors) {
            QVERIFY(sensor["identified"].toBool());
            QCOMPARE(sensor["range"].toDouble(), 300.0);
        }

        // Limited to 57600, the scan must miss sensor 05, which answers only at 115200. One output
        // line therefore shows that --bauds was obeyed.
        const TRun one = Cli({"scan", "--upper", "8", "--bauds", "57600"});
        QCOMPARE(one.code, 0);
        QCOMPARE(one.out.trimmed().split('\n').size(), 1);
        QVERIFY2(one.out.startsWith("address 7 (0x07) at 57600 baud: model LDS-300"), qPrintable(one.out));
        QVERIFY(one.err.isEmpty());  // no progress line off a terminal
    }

    // One sensor read into a file, the file written into another: it has the same
    // registers but its own address and speed, and no request touched 01 or 05.
    void readThenWriteCopiesAllButAddressAndSpeed()
    {
        const QString file = Path("source.json");
        // No --baud is given, so this run also has to find the sensor's speed before it can read.
        QCOMPARE(Cli({"--address", "05", "read", "--out", file}).code, 0);

        // Clears the requests of the read above, so that the writes counted further down belong to
        // the write command alone.
        simulator->ClearLog();
        // A Russian-language system writes the decimal comma: no number may depend on it.
        const TRun write = Cli({"--address", "07", "write", file}, QStringLiteral("ru_RU.UTF-8"));
        QCOMPARE(write.code, 0);
        QVERIFY2(write.err.isEmpty(), qPrintable(write.err));
        for (const std::uint8_t number : operations::regmap::kRegisterNumbers) {
            // The target keeps its own address 07 and its own speed code, 04 for 57600. Each other
            // register must equal the source's, including those that kSourceRegisters leaves at
            // their defaults.
            const int expected = number == 0x01 ? 0x07 : number == 0x05 ? 0x04 : simulator->Register(kSource, number);
            QCOMPARE(simulator->Register(kTarget, number), expected);
        }
        const QStringList writes = Requests().filter(QRegularExpression("^#07W"));
        // The exact number also catches a register written twice or left out, which comparing the
        // final contents could miss when both sensors happen to hold the same value.
        QCOMPARE(writes.size(), 23);
        QVERIFY(writes.filter(QRegularExpression("^#07W0[15]")).isEmpty());

        // The file's address and speed as well: the tool follows the sensor to both.
        QJsonObject json = QJsonDocument::fromJson([&] {
                               QFile in(file);
                               in.open(QIODevice::ReadOnly);
                               return in.readAll();
                           }())
                               .object();
        QJsonObject parameters = json["parameters"].toObject();
        // The file's own address is 5, and its speed is the source's 115200. Writing both
        // unchanged would put two sensors on one address at one speed, and both would answer.
        // Address 12, which is 0x0C, is free on this line.
        parameters["NetworkAddress"] = 12;
        json["parameters"] = parameters;
        const QString moved = Path("moved.json");
        QFile out(moved);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(json).toJson());
        // QFile buffers its writes and the object stays in scope, so without the close the tool
        // could read a file that is still empty or cut short.
        out.close();
        // The command addresses the sensor where it is before the write, 07 at 57600. The checks
        // below expect it at 12 and 115200, and the report has to name the new address, not the
        // one on the command line.
        const TRun follow =
            Cli({"--address", "07", "--baud", "57600", "write", moved, "--with-address", "--with-speed"});
        QCOMPARE(follow.code, 0);
        QVERIFY2(follow.out.startsWith("sensor 12 (0x0C): "), qPrintable(follow.out));
        QCOMPARE(simulator->Address(kTarget), 0x0C);
        QCOMPARE(simulator->Baud(kTarget), 115200);
        // Puts the target back where the later tests look for it. The two setters also update
        // registers 01 and 05, so the registers agree with the address and speed again.
        simulator->SetAddress(kTarget, 0x07);
        simulator->SetBaud(kTarget, 57600);
    }

    // A file sent in by a customer, played by the simulator: the tool reads it back whole.
    void simulatorPlaysTheSensorOfAFile()
    {
        const QString file = Path("customer.json");
        QCOMPARE(Cli({"--address", "05", "read", "--out", file}).code, 0);
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        // A second simulator with a pseudo-terminal of its own. The played sensor has the same
        // address and speed as the source, so on the shared line both would answer each request.
        sim::Simulator customer(unpaced);
        customer.AddSensor(sim::SensorFromProfile(file.toStdString()));
        QVERIFY2(customer.Start(), customer.LastError().c_str());

        const QString port = QString::fromStdString(customer.SlavePath());
        const TRun read = Cli({"--address", "05", "--json", "read"}, QStringLiteral("C.UTF-8"), port);
        QCOMPARE(read.code, 0);
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QJsonObject expected = QJsonDocument::fromJson(original.readAll()).object();
        QJsonObject played = QJsonDocument::fromJson(read.out.toUtf8()).object();
        // The time of reading differs between the two runs and is the one field left out; address,
        // speed, identification and registers all take part in the comparison. toObject returns a
        // copy, so the shortened object has to be stored back to take effect.
        for (QJsonObject* json : {&expected, &played}) {
            QJsonObject sensor = (*json)["sensor"].toObject();
            sensor.remove("readAt");
            (*json)["sensor"] = sensor;
        }
        QCOMPARE(played, expected);
    }

    // The out-of-range code is said as such, never as millimetres; the raw value stays.
    void outOfRangeResultIsNoDistance()
    {
        simulator->SetFixedRaw(kTarget, 65535);
        // The reading is fixed before the latch command, so the latched value is 65535 as well. In
        // the other order "latched" would hold whatever the sensor measured at that moment.
        QCOMPARE(Cli({"--address", "7", "--baud", "57600", "latch"}).code, 0);
        for (const char* which : {"latched", "last"}) {
            const TRun text = Cli({"--address", "7", "--baud", "57600", "result", which});
            QCOMPARE(text.code, 0);
            QCOMPARE(text.out.trimmed(), QString("out of range (raw 65535)"));
            const TRun json = Cli({"--address", "7", "--baud", "57600", "--json", "result", which});
            const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
            QCOMPARE(result["raw"].toInt(), 65535);
            // A key that is missing gives an undefined value, for which isNull is false. The check
            // thus requires the key to be there with an explicit null.
            QVERIFY(result["millimetres"].isNull());
            QCOMPARE(result["outOfRange"], QJsonValue(true));
        }
        // The latch still holds 65535, so only "last" is asked from here on. The expected 150.0 is
        // half of the 300 that the scan reports as the sensor's range, which makes one count 0.006
        // mm: 25000 * 0.006 = 150.
        simulator->SetFixedRaw(kTarget, 25000);
        const TRun json = Cli({"--address", "7", "--baud", "57600", "--json", "result", "last"});
        const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(result["millimetres"].toDouble(), 150.0);
        QCOMPARE(result["outOfRange"], QJsonValue(false));
        // Ends the fixed reading, so that the later tests do not see 25000 in every measurement of
        // the target.
        simulator->SetFixedRaw(kTarget, std::nullopt);
    }

    // A line that answers every read with the reply to register 01: the scan finds the one
    // address that did answer its own request, and lists its identification as garbled.
    void lineAnsweringEveryReadWithOneReply()
    {
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        sim::Simulator stuck(unpaced);
        sim::SensorConfig sensor = Sensor(0x01, 115200);
        // The fault is part of the configuration handed to AddSensor, so it is in force from the
        // first request. A scan asks for register 01, and that is the one read whose answer is
        // right; this is why the address is found at all.
        sensor.faults.readsAnsweredByRegister = 0x01;
        stuck.AddSensor(sensor);
        QVERIFY2(stuck.Start(), stuck.LastError().c_str());
        const QString port = QString::fromStdString(stuck.SlavePath());

        const TRun scan = Cli({"scan", "--upper", "5", "--bauds", "115200"}, QStringLiteral("C.UTF-8"), port);
        // The scan lists a line and still ends with 2: an address that answers but cannot be
        // identified does not count as a sensor found.
        QCOMPARE(scan.code, 2);
        QCOMPARE(scan.out.trimmed().split('\n').size(), 1);
        QVERIFY2(scan.out.startsWith("address 1 (0x01) at 115200 baud: a garbled answer, not a sensor"),
                 qPrintable(scan.out));
        // A read that needs no identification meets the stuck line at its second register;
        // one that prints the sensor's identity, at the identification.
        const TRun read = Cli({"--address", "1", "read"}, QStringLiteral("C.UTF-8"), port);
        QCOMPARE(read.code, 2);
        QVERIFY(read.out.isEmpty());
        // The read of register 01 gets its proper reply, so 02 is the first place where the wrong
        // answer can be noticed. Nothing is printed, although one register had been read by then.
        QVERIFY2(read.err.contains("did not answer the read of register 02: another reply came in its place"),
                 qPrintable(read.err));
        const TRun json = Cli({"--address", "1", "--json", "read"}, QStringLiteral("C.UTF-8"), port);
        QCOMPARE(json.code, 2);
        QVERIFY(json.out.isEmpty());
        QVERIFY2(json.err.contains("the answer at address 1 (0x01) at 115200 baud came garbled"), qPrintable(json.err));
    }

    // The exit code tells a script the result: 0 when nothing differs, 1 when something does. Both
    // need a target known to match the file, so the test writes the file to it first and does not
    // build on what earlier tests left.
    void diffTellsEqualFromDifferent()
    {
        const QString file = Path("source.json");
        QCOMPARE(Cli({"--address", "05", "read", "--out", file}).code, 0);
        QCOMPARE(Cli({"--address", "07", "--baud", "57600", "write", file}).code, 0);

        const TRun same = Cli({"--address", "07", "--baud", "57600", "diff", file});
        QCOMPARE(same.code, 0);
        // The two sensors do differ in address and speed at this point. Silence and exit 0 show
        // that a plain diff leaves both out.
        QVERIFY(same.out.isEmpty());

        simulator->SetRegister(kTarget, 0x0F, 0x32);
        // Register 07 is the high byte of the period and 06 the low one, in tenths of a
        // millisecond. The file holds 0x3039, which is 12345 or 1234.5 ms. With 0x31 in 07 the
        // sensor holds 0x3139, which is 12601 or 1260.1 ms. Brightness is plain: 0x63 is 99 and
        // 0x32 is 50.
        simulator->SetRegister(kTarget, 0x07, 0x31);
        // Run under a locale with a decimal comma, so "1234.5" in the output proves that the
        // numbers do not follow the system's language.
        const TRun differs = Cli({"--address", "07", "diff", file}, QStringLiteral("ru_RU.UTF-8"));
        QCOMPARE(differs.code, 1);
        QCOMPARE(differs.out.trimmed().split('\n'), (QStringList{"MeasurePeriod: file 1234.5 ms, sensor 1260.1 ms",
                                                                 "LaserBrightness: file 99, sensor 50"}));
        // The speed differs too, but counts only when it would be written.
        const TRun speed = Cli({"--address", "07", "--json", "diff", file, "--with-speed"});
        QCOMPARE(speed.code, 1);
        const QJsonArray rows = QJsonDocument::fromJson(speed.out.toUtf8()).array();
        // The two rows from above and the speed, which comes first. It is given in baud on both
        // sides, although the register holds a code.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toObject(),
                 (QJsonObject{{"parameter", "UartSpeedCode"}, {"file", 115200}, {"sensor", 57600}, {"differs", true}}));
        // Every row of the window's table with --all, each marked.
        const TRun all = Cli({"--address", "07", "diff", file, "--all"});
        QCOMPARE(all.code, 1);
        const QStringList lines = all.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 15);  // all but the address and the speed
        QCOMPARE(lines.filter(QRegularExpression("^differs  ")),
                 (QStringList{"differs  MeasurePeriod: file 1234.5 ms, sensor 1260.1 ms",
                              "differs  LaserBrightness: file 99, sensor 50"}));
        QVERIFY(lines.contains("equal    PowerUpState: file off, sensor off"));
    }

    // A plan made from a scan, then given a position with a parameter file; each is checked
    // as commission checks it before it is saved, and a plan that fails stays as it was.
    void planMadeFromAScanThenGrown()
    {
        // The steps build on each other: a plan from a scan, a position added to it, then two
        // refused additions. The file's bytes are kept after each successful step, so a refusal
        // that rewrites the plan is caught even if its meaning stays the same.
        const QString plan = Path("line-3.json");
        const TRun made = Cli({"plan", "new", plan, "--from-scan", "--upper", "8"});
        QCOMPARE(made.code, 0);
        // The plan has a single speed, 115200, although the sensors were found at two. Sensor 07
        // becomes a position all the same, and positions are numbered from 1.
        QCOMPARE(made.out.trimmed().split('\n'),
                 (QStringList{plan + ": 115200 baud, 2 position(s)",
                              "position 1 (\"\", address 5 (0x05)): no parameter file",
                              "position 2 (\"\", address 7 (0x07)): no parameter file"}));
        const QByteArray first = Contents(plan);
        QCOMPARE(Cli({"plan", "new", plan}).code, 3);  // not over a plan there is
        QCOMPARE(Contents(plan), first);

        const QString parameters = Path("plan-parameters.json");
        QCOMPARE(Cli({"--address", "05", "read", "--out", parameters}).code, 0);
        // No sensor on the line has address 12, and the addition must succeed regardless: a
        // position can be planned before its sensor is there. The parameter file was given by its
        // full path but is saved by its bare name, as it lies in the plan's own folder.
        const TRun added =
            Cli({"plan", "add", plan, "--address", "0x0C", "--label", "belt 3 left", "--parameters", parameters});
        QCOMPARE(added.code, 0);
        QVERIFY2(added.out.endsWith("position 3 (\"belt 3 left\", address 12 (0x0C)): parameters "
                                    "plan-parameters.json\n"),
                 qPrintable(added.out));
        const QJsonObject saved = QJsonDocument::fromJson(Contents(plan)).object();
        QCOMPARE(saved["baud"].toInt(), 115200);
        const QJsonArray positions = saved["positions"].toArray();
        QCOMPARE(positions.size(), 3);
        // Comparing the whole object means the saved position may have no further keys, and
        // "commissioned" has to be present as null.
        QCOMPARE(positions[2].toObject(), (QJsonObject{{"address", 12},
                                                       {"label", "belt 3 left"},
                                                       {"parameters", "plan-parameters.json"},
                                                       {"commissioned", QJsonValue::Null}}));

        const QByteArray grown = Contents(plan);
        // Address 7 belongs to position 2 already. The message calls the refused position number
        // 4, the number it would have had after the three saved ones.
        const TRun twice = Cli({"plan", "add", plan, "--address", "7", "--label", "again"});
        QCOMPARE(twice.code, 3);
        // Counted as the listing counts.
        QVERIFY2(twice.err.contains(plan +
                                    ": position 4 (\"again\", address 7 (0x07)) would share its address with "
                                    "position 2 (\"\", address 7 (0x07)); each position needs an address of "
                                    "its own; " +
                                    plan + " stays as it was"),
                 qPrintable(twice.err));
        const TRun missing =
            Cli({"plan", "add", plan, "--address", "9", "--label", "x", "--parameters", Path("missing.json")});
        QCOMPARE(missing.code, 3);
        QVERIFY2(missing.err.contains("cannot read " + Path("missing.json")), qPrintable(missing.err));
        // One comparison after both refusals: neither the shared address nor the missing parameter
        // file may have changed the plan.
        QCOMPARE(Contents(plan), grown);

        const TRun empty = Cli({"plan", "new", Path("empty.json"), "--baud", "9600"});
        QCOMPARE(empty.code, 0);
        QCOMPARE(QJsonDocument::fromJson(Contents(Path("empty.json"))).object()["baud"].toInt(), 9600);
        const TRun none = Cli({"plan", "new", Path("none.json"), "--from-scan", "--upper", "3", "--bauds", "9600"});
        QCOMPARE(none.code, 2);
        QVERIFY2(none.err.contains("no sensor answered at addresses 1 to 3 (0x03) at 9600 baud"), qPrintable(none.err));
        // A scan that finds nothing must not leave an empty plan behind, since "plan new" would
        // then refuse to run again under the same name.
        QVERIFY(!QFile::exists(Path("none.json")));
    }

    // Rows with content test what the tool finds in a file; rows without it test the command line
    // and write no file. Each message is only part of the expected error text, so the words around
    // it may change.
    void refusedWithExit3_data()
    {
        QTest::addColumn<QStringList>("arguments");  // FILE stands for a file holding `content`
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");

        QFile good(Path("good.json"));
        // The tool writes the file first and only then is it opened and read. The rows below edit
        // this text by plain replacement, so the search strings must match its spacing and values
        // exactly. If the output format changed, a replacement would do nothing and the row would
        // hand over a valid file.
        const QString text = [&] {
            Cli({"--address", "05", "read", "--out", Path("good.json")});
            good.open(QIODevice::ReadOnly);
            return QString::fromUtf8(good.readAll());
        }();
        QTest::newRow("not a JSON text") << QStringList{"write", "FILE"} << "{"
                                         << "is not a parameter file";
        QTest::newRow("speed not in the table")
            << QStringList{"write", "FILE"}
            << QString(text).replace("\"UartSpeedCode\": 115200", "\"UartSpeedCode\": 14400")
            << "\"parameters.UartSpeedCode\" must be one of 9600, 19200, 38400, 57600, 115200, not 14400";
        // The period is stored in two registers as tenths of a millisecond, so the largest value
        // is 65535 tenths or 6553.5 ms. The row uses 65536 tenths, the first value that no longer
        // fits.
        QTest::newRow("period beyond its pair")
            << QStringList{"diff", "FILE"}
            << QString(text).replace("\"MeasurePeriod\": 1234.5", "\"MeasurePeriod\": 6553.6")
            << "\"parameters.MeasurePeriod\" must be 0.0 to 6553.5 ms in steps of 0.1, not 6553.6";
        QTest::newRow("no such file") << QStringList{"write", "missing.json"} << QString() << "cannot read";
        QTest::newRow("baud not a speed") << QStringList{"--baud", "14400", "read"} << QString()
                                          << "--baud: '14400' is not one of 9600, 19200, 38400, 57600, 115200";
        // An address is decimal, as the window lists it, or hexadecimal after 0x.
        QTest::newRow("address in hexadecimal without 0x")
            << QStringList{"--address", "0A", "read"} << QString()
            << "--address: '0A' is hexadecimal without 0x; write 10 (decimal) or 0x0A";
        // 0x100 is 256, one above the highest address. The test puts "--address 05" in front of
        // each row, so this one gives the option twice, and the message shows that the later value
        // is the one judged.
        QTest::newRow("address above 255") << QStringList{"--address", "0x100", "read"} << QString()
                                           << "--address: '0x100' is not an address from 1 to 255";
        QTest::newRow("power neither on nor off") << QStringList{"power", "up"} << QString() << "neither on nor off";
        QTest::newRow("count and seconds")
            << QStringList{"stream", "--count", "5", "--seconds", "1"} << QString() << "exclude each other";
        QTest::newRow("network port without its port number")
            << QStringList{"--port", "tcp://127.0.0.1", "read"} << QString() << "is no network port address";
        QTest::newRow("trace into a missing folder")
            << QStringList{"--trace", Path("missing/trace.txt"), "read"} << QString()
            << "cannot write the trace " + Path("missing/trace.txt") + ": No such file or directory";
        // The replacement puts the junk value in front and leaves the valid one behind it. A
        // reader that silently kept the last of two equal keys would accept this file, so only an
        // explicit check for duplicates refuses it.
        QTest::newRow("a key given twice")
            << QStringList{"write", "FILE"}
            << QString(text).replace("\"LaserBrightness\": ", "\"LaserBrightness\": \"junk\", \"LaserBrightness\": ")
            << "the key \"parameters.LaserBrightness\" is given twice";
        // The two characters are the full-width forms of 6 and 3, the very digits the file had.
        // Code that takes any Unicode digit would read 63 and go on; the file format allows only
        // the plain ones.
        QTest::newRow("a register in full-width digits")
            << QStringList{"write", "FILE"} << QString(text).replace("\"0F\": \"63\"", "\"0F\": \"\uFF16\uFF13\"")
            << "\"registers.0F\" must be two hexadecimal digits";
        QTest::newRow("plan neither new nor add")
            << QStringList{"plan", "make", "FILE"} << QString() << "plan: 'make' is neither new nor add";
        QTest::newRow("plan add without its label")
            << QStringList{"plan", "add", "FILE"} << QString() << "plan add: --label TEXT is missing";
        QTest::newRow("plan new with a position's options")
            << QStringList{"plan", "new", "FILE", "--label", "x"} << QString()
            << "plan new: --label, --address only with plan add";
        QTest::newRow("JSON from a command that prints none")
            << QStringList{"--json", "flash"} << QString() << "flash prints no JSON";
        QTest::newRow("a request with its address")
            << QStringList{"send", "#05LR"} << QString() << "send: write the request without \"#\" and the address";
        QTest::newRow("a stream started by hand") << QStringList{"send", "ST"} << QString() << "use stream";
    }
    void refusedWithExit3()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, content);
        QFETCH(QString, message);
        if (!content.isEmpty()) {
            // The file object ends with this block, which closes it and puts its content on disk
            // before the tool starts.
            QFile file(Path("bad.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        // Anchored at both ends, so only an argument that is exactly FILE becomes the path, and
        // option values or messages that merely contain the word stay as they are.
        arguments.replaceInStrings(QRegularExpression("^FILE$"), Path("bad.json"));
        simulator->ClearLog();
        const TRun run = Cli(QStringList{"--address", "05"} + arguments);
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(simulator->Log().empty());  // nothing was sent, not even the scan
    }

    // A request as typed after the address goes out framed, its reply printed with the
    // control characters shown, as the traffic page shows it.
    void sendPrintsTheReply()
    {
        simulator->ClearLog();
        const TRun run = Cli({"--address", "05", "--baud", "115200", "send", "R06"});
        QCOMPARE(run.code, 0);
        // The source's register 06 holds 0x39, hence "!05R06" followed by "39". The CR of the
        // reply is printed as a backslash and an "r", and the line break after it is the tool's
        // own.
        QCOMPARE(run.out, QString("!05R0639\\r\n"));
        QCOMPARE(Requests().last(), QString("#05R06"));
        // The write below really changes the target's register, so its value is kept here and put
        // back at the end. SetRegister works on the simulator directly and adds no request to the
        // log.
        const int before = simulator->Register(kTarget, 0x0F);
        const TRun write = Cli({"--address", "07", "--baud", "57600", "send", "W0F63"});
        QCOMPARE(write.code, 0);
        QCOMPARE(write.out, QString("!07W0F63\\r\n"));
        QCOMPARE(simulator->Register(kTarget, 0x0F), 0x63);
        simulator->SetRegister(kTarget, 0x0F, before);
    }

    // With --address and --baud the command goes straight to its own requests, asking
    // for the identification only where it prints or records the sensor's identity;
    // without --baud one scan request a speed finds the speed, up to the first answer.
    void sensorTakenBeforeItsCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("first");  // the requests the log starts with, each at its line speed
        QTest::addColumn<int>("count");          // all requests sent
        // The speeds in the order the tool tries them. Sensor 07 runs at the last one, so all five
        // requests appear before it answers. Sensor 05 would answer the very first and show
        // nothing of the search.
        const QStringList findSpeed{"115200 #07R01", "9600 #07R01", "19200 #07R01", "38400 #07R01", "57600 #07R01"};
        QTest::newRow("known, read: its 28 reads alone")
            << QStringList{"--address", "05", "--baud", "115200", "read"} << QStringList{"115200 #05R01"} << 28;
        QTest::newRow("known, read into a file: identified first")
            << QStringList{"--address", "05", "--baud", "115200", "read", "--out", Path("taken.json")}
            << QStringList{"115200 #05ID", "115200 #05R01"} << 29;
        QTest::newRow("known, power: one request")
            << QStringList{"--address", "07", "--baud", "57600", "power", "on"} << QStringList{"57600 #07ON"} << 1;
        QTest::newRow("speed found, power")
            << QStringList{"--address", "07", "power", "on"} << findSpeed + QStringList{"57600 #07ON"} << 6;
        // The full sum: five requests to find the speed, one for the identification and 28
        // register reads, 34 in all.
        QTest::newRow("speed found, read as JSON: identified")
            << QStringList{"--address", "07", "--json", "read"}
            << findSpeed + QStringList{"57600 #07ID", "57600 #07R01"} << 5 + 1 + 28;
    }
    void sensorTakenBeforeItsCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, first);
        QFETCH(int, count);
        simulator->ClearLog();
        const TRun run = Cli(arguments);
        QCOMPARE(run.code, 0);
        // The program has ended, but the simulator works on a thread of its own. Waiting until its
        // replies are out makes sure the log is read at rest.
        QVERIFY(simulator->WaitForIdle(std::chrono::milliseconds(kWaitLimitMs)));
        QStringList sent;
        for (const sim::LogEntry& entry : simulator->Log())
            sent << QString::number(entry.lineBaud) + " " + QString::fromStdString(entry.bytes).trimmed();
        // The start of the log is compared word for word, each entry with the speed the line had
        // when it came in. The total then rules out extra requests later on, including a repeated
        // one, without listing all the reads.
        QCOMPARE(sent.mid(0, first.size()), first);
        QCOMPARE(sent.size(), count);
    }

    void streamGivesCountSamples()
    {
        const TRun run = Cli({"--address", "05", "--baud", "115200", "stream", "--count", "25"});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 25);
        const QRegularExpression sample(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) \d+\.\d{3} \d{1,5} (\d+\.\d\d|out-of-range)$)");
        for (const QString& line : lines)
            QVERIFY2(sample.match(line).hasMatch(), qPrintable(line));
        // The summary goes to the error output, so that standard output holds the samples and
        // nothing else; the count of 25 lines above relies on that.
        QVERIFY2(run.err.startsWith("25 samples in "), qPrintable(run.err));
        QVERIFY(run.err.contains(", 0 frames lost"));
        // The sensor itself must have been told to stop. If only the program ended, it would go on
        // sending frames into the runs that follow.
        QVERIFY(!simulator->Streaming(kSource));
    }

    // The recording is the window's: a header, then one row per sample printed, "." on every
    // locale; a failing disk keeps the stream and ends with exit 3.
    void streamRecordsCountRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("failingDisk");
        QTest::newRow("one sample") << 1 << "C.UTF-8" << false;
        // At one frame every 2 ms, 400 samples take about 0.8 s, long enough for the rows to reach
        // the tool in many pieces, whereas a single sample tests the shortest recording.
        QTest::newRow("many deliveries, a comma locale") << 400 << "ru_RU.UTF-8" << false;
        // On Linux, /dev/full can be opened but fails each write with "No space left on device",
        // so the error comes without having to fill a disk.
        QTest::newRow("a full device from the start") << 50 << "C.UTF-8" << true;
    }
    void streamRecordsCountRows()
    {
        QFETCH(int, count);
        QFETCH(QString, locale);
        QFETCH(bool, failingDisk);
        const QString path = failingDisk ? QStringLiteral("/dev/full") : Path("stream.csv");
        const TRun run =
            Cli({"--address", "05", "--baud", "115200", "stream", "--count", QString::number(count), "--csv", path},
                locale);
        // Checked before the two cases part, as it holds for both: the stream was stopped at the
        // end, or was never started because the header could not be written.
        QVERIFY(!simulator->Streaming(kSource));
        if (failingDisk) {  // not even the header: nothing starts
            QCOMPARE(run.code, 3);
            QVERIFY2(run.err.contains("cannot write the recording /dev/full: No space left on device"),
                     qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
            return;
        }
        const QStringList printed = run.out.trimmed().split('\n');
        QCOMPARE(printed.size(), count);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains(QStringLiteral("%1 rows recorded in ").arg(count)), qPrintable(run.err));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), count + 1);
        QCOMPARE(rows[0], QStringLiteral("time,seconds,raw,mm"));
        for (int i = 1; i <= count; ++i) {
            const QRegularExpressionMatch match = kCsvRow.match(rows[i]);
            QVERIFY2(match.hasMatch(), qPrintable(rows[i]));
            // Captures 1 and 2 are the time zone and the fraction of the seconds, so the raw value
            // is number 3. In the printed line it is the third word, after time and seconds. Row 0
            // is the header, hence printed[i - 1] beside rows[i].
            QCOMPARE(match.captured(3), printed[i - 1].split(' ')[2]);  // the raw value printed
        }
    }

    void ctrlCEndsTheStreamCleanly()
    {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(CLI_PROGRAM, {"--address", "05", "--baud", "115200", "stream"});
        // A whole line of output proves that the stream is running. A signal sent earlier could
        // arrive while the program is still starting up, and that would test something else.
        // canReadLine only looks at the buffer and takes nothing out of it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(100);
                return process.canReadLine();
            },
            kWaitLimitMs));
        QVERIFY(simulator->Streaming(kSource));
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(kWaitLimitMs));
        // A program killed by the signal is reported as CrashExit. NormalExit therefore shows that
        // SIGINT was handled and the program ended by itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(" samples in "));
        QVERIFY(!simulator->Streaming(kSource));
    }

    // A reader that has had enough ("| head"): the stream ends as on Ctrl-C.
    void closedOutputEndsTheStreamCleanly()
    {
        QProcess shell;
        shell.setProcessEnvironment(Environment());
        // The program's path is passed as the argument after the script, which the shell sees as
        // "$0", so it needs no quoting inside. A pipeline returns the status of its last command,
        // here head, so the tool's own exit code is printed inside the braces. It goes to the
        // error output because the pipe is closed by then.
        shell.start("sh", {"-c", R"({ "$0" --address 05 --baud 115200 stream; echo "exit $?" >&2; } | head -n 3)",
                           CLI_PROGRAM});
        QVERIFY(shell.waitForFinished(kWaitLimitMs));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).trimmed().split('\n').size(), 3);
        const QString report = QString::fromUtf8(shell.readAllStandardError());
        // The exit line has to come last, after the summary: the tool reported its samples even
        // though nobody was reading its output any more.
        QVERIFY2(report.contains(" samples in ") && report.endsWith("exit 0\n"), qPrintable(report));
        QVERIFY(!simulator->Streaming(kSource));
    }

    // The trace holds what the window's traffic log would: each request and each reply, in
    // their order, at the line's speed, with CR made visible and the bytes in hex.
    void traceWritesTheTraffic()
    {
        const QString trace = Path("trace.txt");
        const TRun run = Cli({"--address", "0x07", "--baud", "57600", "--trace", trace, "result", "last"});
        QCOMPARE(run.code, 0);
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines[0], QString("# since open, s  time  direction  speed  data  [hex]"));
        QStringList exchange;
        for (const QString& line : lines.mid(1)) {
            const QRegularExpressionMatch m = kTraceLine.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            QCOMPARE(m.captured(2), QString("57600"));
            exchange << m.captured(1) + " " + m.captured(3);
            // The six bytes of the request spelled out: 23 is "#", 30 37 is "07", 4C 52 is "LR"
            // and 0D is the CR that the text column shows as a backslash and an "r".
            if (m.captured(3) == "#07LR\\r")
                QCOMPARE(m.captured(4), QString("23 30 37 4C 52 0D"));
        }
        // Must stand before the next comparison, which uses entries 1 and 3. The replies depend on
        // the sensor's data, so there they are compared with themselves, and only their beginnings
        // are checked afterwards.
        QCOMPARE(exchange.size(), 4);
        // The identification (the result needs the range), then the result: no search; in
        // English, as everything the command line writes.
        QCOMPARE(exchange, (QStringList{"Sent #07ID\\r", exchange[1], "Sent #07LR\\r", exchange[3]}));
        QVERIFY2(exchange[1].startsWith("Received %07"), qPrintable(exchange[1]));
        QVERIFY2(exchange[3].startsWith("Received !07LR"), qPrintable(exchange[3]));
    }

    // A disk that fills: a file saved whole stays as it was, a recording and a trace keep
    // every whole row and line written before, and the tool says so and exits 3. The
    // stream goes on.
    void fullDiskLeavesEveryFileWhole_data()
    {
        QTest::addColumn<QStringList>("arguments");  // DISK/ stands for the full disk
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("room");  // bytes left free
        QTest::addColumn<QString>("message");
        QTest::newRow("a parameter file replaced")
            << QStringList{"--address", "05", "read", "--out", "DISK/p.json"} << "p.json" << qint64(0)
            << "cannot write DISK/p.json: No space left on device";
        QTest::newRow("a recording mid-way")
            << QStringList{"--address", "05", "--baud", "115200", "stream", "--count", "400", "--csv", "DISK/run.csv"}
            << "run.csv" << qint64(4096) << "the recording stopped: cannot write DISK/run.csv: No space left on device";
        QTest::newRow("a trace mid-way") << QStringList{"--address",      "05",     "--baud",  "115200", "--trace",
                                                        "DISK/trace.txt", "stream", "--count", "400"}
                                         << "trace.txt" << qint64(4096)
                                         << "the trace stopped: cannot write DISK/trace.txt: No space left on device";
    }
    // The order of the steps matters: the file to be replaced is saved while there is still room,
    // its content is kept, and only then is the disk filled up to the free space the row asks for.
    void fullDiskLeavesEveryFileWhole()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(qint64, room);
        QFETCH(QString, message);
        TSmallDisk disk(64);
        // The small disk has to be mounted, which is not possible on every machine. The test is
        // then skipped with the reason and does not fail.
        if (!disk.IsMounted())
            QSKIP(qPrintable(disk.Why()));
        const QString path = disk.Path(file);
        const QString folder = disk.Path(QString()) + u'/';
        // Replaces the marker inside longer arguments too, since the file name follows it. The
        // folder is given a closing slash because the marker includes one, and the message gets
        // the same path as the command line.
        arguments.replaceInStrings("DISK/", folder);
        message.replace("DISK/", folder);
        const bool replaced = file.endsWith(".json");
        if (replaced)
            QCOMPARE(Cli({"--address", "05", "read", "--out", path}).code, 0);
        const QByteArray before = Contents(path);
        QVERIFY(disk.Fill(room));

        const TRun run = Cli(arguments);
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!simulator->Streaming(kSource));
        if (replaced) {
            QVERIFY(!before.isEmpty());
            QCOMPARE(Contents(path), before);
            return;
        }
        // All 400 samples were printed although the recording or the trace broke off on the way:
        // the loss of the file does not stop the stream, it only changes the exit code.
        QCOMPARE(run.out.trimmed().split('\n').size(), 400);
        const QByteArray after = Contents(path);
        // A last line cut in two by the full disk would end without a line break. The loop below
        // then checks that each line after the heading is complete in itself.
        QVERIFY(after.endsWith('\n'));
        const QStringList lines = QString::fromUtf8(after).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 2);
        for (const QString& line : lines.mid(1))
            QVERIFY2((file.endsWith(".csv") ? kCsvRow : kTraceLine).match(line).hasMatch(), qPrintable(line));
    }

    // With --json a stream prints one object a sample, a line each.
    void streamAsJson()
    {
        const TRun run = Cli({"--address", "05", "--baud", "115200", "--json", "stream", "--count", "5"});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        for (const QString& line : lines) {
            const QJsonObject sample = QJsonDocument::fromJson(line.toUtf8()).object();
            // QJsonObject returns its keys sorted, so the list is in alphabetical order whatever
            // order the tool prints them in. The comparison also fails on any additional key.
            QCOMPARE(sample.keys(), (QStringList{"mm", "raw", "seconds", "time"}));
            QVERIFY(QDateTime::fromString(sample["time"].toString(), Qt::ISODateWithMs).isValid());
            QVERIFY(sample["raw"].toInt() >= 0 && sample["raw"].toInt() <= 65535);
            // A null distance is accepted only together with raw 65535, the out-of-range code. For
            // any other raw value the distance must be a number.
            QVERIFY(sample["mm"].isDouble() || (sample["mm"].isNull() && sample["raw"].toInt() == 65535));
        }
    }

    // A network port that refuses, and one whose server goes away in the middle of a stream:
    // each said as it is, not as a sensor that did not answer.
    void networkFailuresSayWhatHappened()
    {
        quint16 closedPort = 0;
        {
            // Listening on port 0 lets the system pick a free port. The server is closed at the
            // end of this block, so nobody listens there any more and a connection is refused at
            // once.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort);
        const TRun run = Cli({"--port", refused, "read"});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QStringLiteral("connection refused by 127.0.0.1:%1").arg(closedPort)),
                 qPrintable(run.err));
        QCOMPARE(run.err.count(refused), 0);

        // QSKIP leaves the function at this point. The refused connection has been tested by then
        // and needs no ser2net; only the lost connection is skipped.
        if (TSer2net::Program().isEmpty())
            QSKIP("ser2net is not installed (Debian package ser2net): a lost connection is not tested here");
        TSer2net server;
        QVERIFY2(server.Start(QString::fromStdString(simulator->SlavePath()), TSer2net::TMode::RawTcp),
                 qPrintable(server.Output()));
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(CLI_PROGRAM, {"--port", server.Address(), "--address", "05", "--baud", "115200", "stream"});
        // Waits for the first whole line, so that the server goes away in the middle of a running
        // stream and not while the tool is still connecting.
        QVERIFY(QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(100);
                return process.canReadLine();
            },
            kWaitLimitMs));
        server.Stop();
        QVERIFY(process.waitForFinished(kWaitLimitMs));
        QCOMPARE(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("connection to %1 lost").arg(server.Address())), qPrintable(err));
        // With its connection gone the tool has no way to send the stop request, so the sensor may
        // still be streaming. It is stopped here directly, or its frames would run into the next
        // tests.
        simulator->SetStreaming(kSource, false);
    }

    // A network port by its address, as in the window: through RFC 2217 the sensor at
    // 57600 answers, which the server's port was not set to (the simulator answers only at
    // the sensor's speed), so the speed change crossed the network.
    void networkPortThroughSer2net()
    {
        if (TSer2net::Program().isEmpty())
            QSKIP("ser2net is not installed (Debian package ser2net): network ports are not tested here");
        TSer2net server;
        QVERIFY2(server.Start(QString::fromStdString(simulator->SlavePath()), TSer2net::TMode::Rfc2217),
                 qPrintable(server.Output()));
        const TRun run = Cli({"--port", server.Address(), "--address", "07", "--baud", "57600", "result", "last"});
        QCOMPARE(run.code, 0);
        QVERIFY2(!run.out.trimmed().isEmpty(), qPrintable(run.err));
    }

    // Raw TCP carries the bytes at the server's speed: the scan asks at one speed, says why,
    // and lists the sensor once.
    void rawTcpScanAsksAtOneSpeed()
    {
        if (TSer2net::Program().isEmpty())
            QSKIP("ser2net is not installed (Debian package ser2net): network ports are not tested here");
        TSer2net server;
        QVERIFY2(server.Start(QString::fromStdString(simulator->SlavePath()), TSer2net::TMode::RawTcp),
                 qPrintable(server.Output()));
        // Two speeds are asked for and the server's line runs at 115200. If the tool searched at
        // both, its requests would reach the line at 115200 each time and sensor 05 would be
        // listed twice. The single line of output rules that out.
        const TRun run = Cli({"--port", server.Address(), "scan", "--upper", "8", "--bauds", "115200,9600"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(run.out.trimmed().split('\n').size(), 1);
        QVERIFY2(run.out.startsWith("address 5 (0x05) at 115200 baud"), qPrintable(run.out));
        QVERIFY2(run.err.contains("searching at 115200 baud only: a raw TCP port cannot change the line's speed; use "
                                  "rfc2217:// to search at every speed"),
                 qPrintable(run.err));
    }

    void noAnswerGivesExit2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Address 33 is 0x21 and belongs to no sensor here. The message lists the speeds in the
        // order they were tried, which is the same as in sensorTakenBeforeItsCommand.
        QTest::newRow("no sensor at the address") << QStringList{"--address", "33", "read"}
                                                  << "no sensor answered at address 33 (0x21) at 115200, 9600, 19200, "
                                                     "38400, 57600 baud";
        QTest::newRow("not at the speed given") << QStringList{"--address", "05", "--baud", "9600", "power", "on"}
                                                << "no sensor answered at address 5 (0x05) at 9600 baud";
        // The two sensors have addresses 5 and 7, so a scan that stops at 3 finds none, although
        // the line itself works.
        QTest::newRow("no sensor on the bus")
            << QStringList{"scan", "--upper", "3"} << "no sensor answered at addresses";
        QTest::newRow("no such device") << QStringList{"--port", "/dev/no-such-port", "read"} << "cannot open the port";
        QTest::newRow("no such port") << QStringList{"--port", "COM9", "read"} << "COM9 names no port";
        QTest::newRow("a request the sensor ignores")
            << QStringList{"--address", "05", "send", "XX"} << "sensor 5 (0x05) did not answer within";
    }
    void noAnswerGivesExit2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Several rows can end only by running out of time, and the one for address 33 does so at
        // five speeds in turn, so the waiting time is set here and not left to the tool's default.
        const TRun run = Cli(QStringList{"--timeout", "300"} + arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

// The guiless form creates a QCoreApplication, which QProcess and QTcpServer can work with and
// which needs no display. The moc output is included after it because the class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
