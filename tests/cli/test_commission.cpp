// distance-sensor-cli commission and verify against the simulator on a pseudo-terminal,
// driven through standard input as a script would: three factory-fresh sensors connected
// one at a time, and a bus with two sensors on one address.

#include "sim/Simulator.h"
#include "tests/support/SmallDisk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Milliseconds one run of the program may take. Past it Cli kills the process and hands back a run
// with code -1 and an empty err.
constexpr int kWaitLimitMs = 120000;  // a guard only
constexpr int kBrightness = 0x0F;
// Cli counts this text in standard error to know when a line has to be typed, so it must occur
// exactly once in each prompt.
const QByteArray kPrompt = "press Enter";

// Three sensors fresh from the factory (01, 9600), and one whose parameters make the file.
constexpr std::size_t kFresh = 3;
// Index of the reference sensor: StartFreshBus adds it after the kFresh new ones, so the two
// constants have to agree.
constexpr std::size_t kReference = 3;
// The fresh sensor at index i has serial number kFirstSerial + i, so the third is 1000003.
constexpr unsigned kFirstSerial = 1000001;

// What one run of the program left behind. A code of -1 means it was killed at the time limit or
// crashed, which no expected exit code equals.
struct TRun {
    int code = -1;
    QString out;
    QString err;
};

}  // namespace

// Each test starts its own simulator and writes a plan under its own name, while the temporary
// directory is shared. StartFreshBus writes machine.json anew, so a test does not depend on
// another having run before it.
class TestCommission : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> simulator;
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Only sensor `index` hears the line: the one connected.
    void Connect(std::size_t index)
    {
        // The faults are read, changed and set back, so that only `silent` differs and other
        // faults of a sensor stay as they were.
        for (std::size_t i = 0; i < simulator->SensorCount(); ++i) {
            sim::Faults faults = simulator->GetFaults(i);
            faults.silent = i != index;
            simulator->SetFaults(i, faults);
        }
    }

    // Replaces the simulator of the test before. Sensors are added by the caller, who then calls
    // Start; the slave path is read only when Cli runs.
    void StartSimulator(sim::LineOptions options = {})
    {
        options.pacing = false;  // a simulator stalled by a loaded machine must not cut replies apart
        simulator = std::make_unique<sim::Simulator>(options);
    }

    // Runs the program; at each prompt `answer` (given the prompt's number) returns the
    // line to type.
    TRun Cli(const QStringList& arguments, const std::function<QByteArray(int)>& answer = {}) const
    {
        // Cli runs here while the simulator lives in the test's own process, so an answer function
        // may change which sensors are silent between two prompts.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program is pointed at the simulator's pseudo-terminal through its environment, so
        // the tests pass no port argument.
        environment.insert("SENSOR_PORTS", QString::fromStdString(simulator->SlavePath()));
        // A fixed locale keeps system messages such as "No such file or directory" untranslated,
        // as the tests compare them word for word.
        environment.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(environment);
        process.start(CLI_PROGRAM, arguments);
        TRun run;
        QByteArray err;
        int prompts = 0;
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < kWaitLimitMs) {
            // This waits on standard output only, while the prompts come on standard error. The
            // short timeout bounds how long a prompt can go unnoticed when standard output is
            // quiet.
            process.waitForReadyRead(100);
            // Errors are gathered as bytes and counted from the start each round, so a prompt cut
            // in two by the reads is still found once its rest arrives. Decoding at the end
            // likewise keeps split UTF-8 characters whole.
            err += process.readAllStandardError();
            run.out += QString::fromUtf8(process.readAllStandardOutput());
            // One answer is typed a round. If two prompts came in a single read, the count stays
            // ahead of `prompts` and the second is answered in the next round.
            if (err.count(kPrompt) > prompts) {
                ++prompts;
                // Prompts are numbered from 1. Without an answer function the program is told to
                // quit, so an unexpected prompt does not hang the test until the limit.
                process.write(answer ? answer(prompts) : QByteArray("q\n"));
            }
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        // Output that arrived between the last read in the loop and the exit is still buffered and
        // is collected here.
        run.out += QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(err + process.readAllStandardError());
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return run;
    }

    // A failed QVERIFY in this helper marks the test as failed but returns only from the helper;
    // the calling test runs on.
    void WritePlan(const QString& name, const QJsonArray& positions)
    {
        // QTemporaryDir::filePath does not accept absolute paths, so a plan on another disk is
        // given by its full path and used as it is.
        QFile file(name.startsWith(u'/') ? name : Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject plan{
            {"format", "distance-sensor-bus-plan"}, {"version", 1}, {"baud", 115200}, {"positions", positions}};
        file.write(QJsonDocument(plan).toJson());
    }

    // A position not yet commissioned. The address is hexadecimal text without a prefix, "0A" for
    // 10, and `parameters` is a file name or null for a position without one.
    static QJsonObject Position(const QString& address, const QString& label, const QJsonValue& parameters)
    {
        return {{"address", address}, {"label", label}, {"parameters", parameters}, {"commissioned", QJsonValue::Null}};
    }

    // An unreadable plan gives an empty array, which a comparison of the size then shows.
    QJsonArray PlanPositions(const QString& name) const
    {
        QFile file(Path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object()["positions"].toArray();
    }

    // Leaves four sensors on the line with only the reference one answering, and its parameters
    // saved as machine.json. The three fresh ones share address 01, so they have to be connected
    // one at a time.
    void StartFreshBus()
    {
        StartSimulator();
        for (std::size_t i = 0; i < kFresh; ++i) {
            sim::SensorConfig sensor;
            sensor.address = 0x01;
            sensor.baud = 9600;
            sensor.serial = kFirstSerial + unsigned(i);
            simulator->AddSensor(sensor);
        }
        sim::SensorConfig reference;
        reference.address = 0x20;
        reference.baud = 115200;
        reference.serial = 7777777;
        // Values the tests recognise later: a sensor that took the file has 0x42 as its brightness
        // and 0x10 in register 0x0C.
        reference.registers = {{kBrightness, 0x42}, {0x0C, 0x10}, {0x15, 0x21}};
        simulator->AddSensor(reference);
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        Connect(kReference);
        // The parameter file is made by the program's own read command, so these tests also rely
        // on that command working.
        QCOMPARE(Cli({"--address", "0x20", "--baud", "115200", "read", "--out", Path("machine.json")}).code, 0);
    }

    // Positions 1 and 2 take the parameter file and position 3 has none, which is why later checks
    // expect two "equal" results and not three.
    void ThreePositions(const QString& name)
    {
        WritePlan(name, {Position("05", "Conveyor 3 left", "machine.json"),
                         Position("06", "Conveyor 3 right", "machine.json"), Position("07", "Gate", QJsonValue::Null)});
    }

    // Each prompt connects the next sensor and goes on.
    static std::function<QByteArray(int)> OneAfterAnother(TestCommission* test, std::size_t first)
    {
        // Prompt 1 connects sensor `first`, prompt 2 the one after it. With first = 1, as when
        // resuming, prompts 1 and 2 connect sensors 1 and 2.
        return [test, first](int prompt) {
            test->Connect(first + std::size_t(prompt - 1));
            return QByteArray("\n");
        };
    }

    // Compares both the address in use and the one in flash, so a sensor that changed its address
    // without storing it fails.
    void CheckCommissioned(std::size_t sensor, int address, bool withFile)
    {
        QCOMPARE(simulator->Address(sensor), address);
        QCOMPARE(simulator->Baud(sensor), 115200);
        QCOMPARE(simulator->FlashRegister(sensor, 0x01), address);
        // Without a file the sensor keeps its own parameters.
        QCOMPARE(simulator->FlashRegister(sensor, kBrightness) == 0x42, withFile);
        if (withFile)
            QCOMPARE(simulator->FlashRegister(sensor, 0x0C), 0x10);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Three sensors at 01 and 9600 become 05, 06 and 07 at 115200; the bus then verifies,
    // until one sensor's brightness changes.
    void commissionsThreeSensorsThenVerifies()
    {
        StartFreshBus();
        ThreePositions("bus.json");
        const TRun run = Cli({"commission", Path("bus.json")}, OneAfterAnother(this, 0));
        QVERIFY2(run.code == 0, qPrintable(run.err));
        for (std::size_t i = 0; i < kFresh; ++i)
            CheckCommissioned(i, 5 + int(i), i < 2);
        const QJsonArray positions = PlanPositions("bus.json");
        QCOMPARE(positions.size(), 3);
        // Position i was given sensor i, so the plan has to record serial numbers 1000001, 1000002
        // and 1000003 in that order.
        for (int i = 0; i < 3; ++i) {
            const QJsonObject commissioned = positions[i]["commissioned"].toObject();
            QCOMPARE(commissioned["serialNumber"].toInt(), int(kFirstSerial) + i);
            QVERIFY(QDateTime::fromString(commissioned["at"].toString(), Qt::ISODate).isValid());
        }

        // The whole bus at once, the reference sensor off it.
        for (std::size_t i = 0; i < simulator->SensorCount(); ++i) {
            // Connect would leave a single sensor answering; here all but the reference one must
            // answer, now that their addresses differ.
            sim::Faults faults = simulator->GetFaults(i);
            faults.silent = i == kReference;
            simulator->SetFaults(i, faults);
        }
        const TRun good = Cli({"verify", Path("bus.json")});
        QVERIFY2(good.code == 0, qPrintable(good.out + good.err));
        QCOMPARE(good.out.count("equal"), 2);
        // The third position has no parameters to compare, yet its sensor is still looked up and
        // its serial number listed.
        QVERIFY(good.out.contains(QString::number(kFirstSerial + 2)));

        // A sensor at an address the plan does not name is no match either.
        sim::Faults heard = simulator->GetFaults(kReference);
        heard.silent = false;
        simulator->SetFaults(kReference, heard);
        const TRun unplanned = Cli({"verify", Path("bus.json")});
        // The extra sensor alone makes the exit code 1: the two positions with a file still count
        // as equal.
        QCOMPARE(unplanned.code, 1);
        QCOMPARE(unplanned.out.count("equal"), 2);
        const QStringList extra = unplanned.out.split('\n').filter("a sensor at an address the plan does not name");
        QCOMPARE(extra.size(), 1);
        // The row has a dash where a planned sensor would show its position.
        QVERIFY2(extra[0].startsWith("- ") && extra[0].contains("32 (0x20)") && extra[0].contains("7777777"),
                 qPrintable(extra[0]));
        QVERIFY2(unplanned.err.contains("  address 32 (0x20): a sensor (serial number 7777777) at an address the plan "
                                        "does not name"),
                 qPrintable(unplanned.err));
        heard.silent = true;
        simulator->SetFaults(kReference, heard);

        // Sensor 1 sits at position 2, address 6. Its brightness goes from the file's 0x42 to
        // 0x55, so one "equal" remains.
        QVERIFY(simulator->SetRegister(1, kBrightness, 0x55));
        const TRun bad = Cli({"verify", Path("bus.json")});
        QCOMPARE(bad.code, 1);
        QCOMPARE(bad.out.count("equal"), 1);
        QVERIFY2(bad.out.contains("differ: LaserBrightness"), qPrintable(bad.out));
        // The verdict names the position and how it falls short; the others are not named.
        const QStringList verdict = bad.err.trimmed().split(u'\n');
        // One heading line and one line for the single position that falls short.
        QCOMPARE(verdict.size(), 2);
        QCOMPARE(verdict[0], QString("the bus does not match %1:").arg(Path("bus.json")));
        QVERIFY2(verdict[1].contains("position 2 (") && verdict[1].contains("address 6 (0x06)") &&
                     verdict[1].endsWith(": parameters differ: LaserBrightness"),
                 qPrintable(bad.err));

        // As JSON: one object a position.
        const TRun json = Cli({"--json", "verify", Path("bus.json")});
        // The brightness is still changed from the step above, so the code is 1 again.
        QCOMPARE(json.code, 1);
        const QStringList lines = json.out.trimmed().split(u'\n');
        QCOMPARE(lines.size(), 3);
        const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
        QCOMPARE(second["position"].toInt(), 2);
        QCOMPARE(second["address"].toInt(), 6);
        QCOMPARE(second["foundSerial"].toInt(), int(kFirstSerial) + 1);
        QCOMPARE(second["parameters"].toString(), QString("differ"));
        QCOMPARE(second["differences"].toArray(), QJsonArray{"LaserBrightness"});
        QVERIFY(!second["matches"].toBool());
        QVERIFY(QJsonDocument::fromJson(lines[0].toUtf8()).object()["matches"].toBool());
    }

    // A plan is checked whole before the first prompt, and refused naming what is wrong;
    // nothing is sent.
    void badPlanIsRefusedBeforeAnything_data()
    {
        QTest::addColumn<QJsonArray>("positions");
        QTest::addColumn<QString>("message");
        QTest::newRow("a parameter file missing")
            << QJsonArray{Position("05", "left", QJsonValue::Null), Position("06", "right", "missing.json")}
            << "cannot read " + Path("missing.json") + ": No such file or directory; nothing was sent";
        // The two spellings are the same address, 10, so the comparison goes by value, while the
        // message quotes each as written.
        QTest::newRow("an address twice")
            << QJsonArray{Position("0A", "left", QJsonValue::Null), Position("0a", "right", QJsonValue::Null)}
            << "bad.json: \"positions[1].address\" is \"0a\", as \"positions[0].address\" is already";
    }
    void badPlanIsRefusedBeforeAnything()
    {
        QFETCH(QJsonArray, positions);
        QFETCH(QString, message);
        StartSimulator();
        simulator->AddSensor(sim::SensorConfig{});
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        WritePlan("bad.json", positions);
        for (const char* command : {"commission", "verify"}) {
            // Enter is typed at any prompt, so a program that did ask would go on and send
            // something, which the log check below would show.
            const TRun run = Cli({command, Path("bad.json")}, [](int) { return QByteArray("\n"); });
            // A plan or file that cannot be used gives 3, apart from the 1 of a bus that does not
            // match or a commissioning that was quit.
            QCOMPARE(run.code, 3);
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
            QVERIFY2(!run.err.contains(kPrompt), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
        QVERIFY(simulator->Log().empty());
    }

    // The disk fills after the first position: the second cannot be recorded, so the
    // commissioning stops there and says so, and the plan keeps the first.
    void fullDiskStopsAtThePositionNotRecorded()
    {
        TSmallDisk disk(64);
        if (!disk.IsMounted())
            QSKIP(qPrintable(disk.Why()));
        StartFreshBus();
        // Only the plan lies on the small disk. The parameter file stays in the temporary
        // directory and is therefore named by its full path.
        const QString plan = disk.Path("plan.json");
        WritePlan(plan, {Position("05", "left", Path("machine.json")), Position("06", "right", QJsonValue::Null)});
        // By the second prompt the first position has already been recorded, so filling the disk
        // here makes the write for position 2 the first to fail.
        const TRun run = Cli({"commission", plan}, [&](int prompt) {
            if (prompt == 2)
                disk.Fill();
            Connect(std::size_t(prompt - 1));
            return QByteArray("\n");
        });
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(
                     QStringLiteral("position 2 (\"right\", address 6 (0x06)): cannot write %1: No space left on "
                                    "device")
                         .arg(plan)),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("commissioning stopped"), qPrintable(run.err));
        QCOMPARE(run.err.count(kPrompt), 2);
        QFile file(plan);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray positions = QJsonDocument::fromJson(file.readAll()).object()["positions"].toArray();
        // Both positions are still there, so the failed write neither cut the plan short nor
        // emptied it.
        QCOMPARE(positions.size(), 2);
        QCOMPARE(positions[0]["commissioned"]["serialNumber"].toInt(), int(kFirstSerial));
        QVERIFY(positions[1]["commissioned"].isNull());
    }

    // The first sensor connected again at the second position is refused; stopped there,
    // the commissioning resumes at the second position.
    void refusesARepeatedSerialAndResumes()
    {
        StartFreshBus();
        ThreePositions("resume.json");
        // Prompt 1 commissions sensor 0, prompt 2 offers it again and is refused, and prompt 3
        // asks for the same position once more and is answered with q.
        const TRun first = Cli({"commission", Path("resume.json")}, [this](int prompt) {
            Connect(0);  // the first sensor at every prompt
            return QByteArray(prompt < 3 ? "\n" : "q\n");
        });
        QCOMPARE(first.code, 1);
        QVERIFY2(first.err.contains(QStringLiteral("serial number %1 is already position 1").arg(kFirstSerial)),
                 qPrintable(first.err));
        QCOMPARE(simulator->Address(1), 0x01);  // the second sensor untouched
        QCOMPARE(PlanPositions("resume.json")[0].toObject()["commissioned"].toObject()["serialNumber"].toInt(),
                 int(kFirstSerial));
        QVERIFY(PlanPositions("resume.json")[1].toObject()["commissioned"].isNull());

        const TRun second = Cli({"commission", Path("resume.json")}, OneAfterAnother(this, 1));
        QVERIFY2(second.code == 0, qPrintable(second.err));
        // Standard error opens with position 2, so the position already recorded is passed over
        // without a prompt.
        QVERIFY(second.err.startsWith("connect the sensor of position 2"));
        QCOMPARE(simulator->Address(0), 0x05);
        QCOMPARE(simulator->Address(1), 0x06);
        QCOMPARE(simulator->Address(2), 0x07);
        QCOMPARE(second.err.count(kPrompt), 2);
    }

    // Two sensors connected at two speeds: the search looks at every speed and address,
    // names both, and nothing is written.
    void refusesTwoSensorsAtTwoSpeeds()
    {
        StartSimulator();
        // Both sensors answer from the start; nothing here silences one, unlike in the tests that
        // connect them in turn.
        for (const auto& [address, baud, serial] : {std::tuple{0x05, 115200, 51u}, {0x07, 9600, 71u}}) {
            sim::SensorConfig sensor;
            sensor.address = address;
            sensor.baud = baud;
            sensor.serial = serial;
            simulator->AddSensor(sensor);
        }
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        WritePlan("two.json", {Position("03", "Alone", QJsonValue::Null)});
        // Enter starts the search. After the refusal the program asks again, and q ends it with
        // code 1.
        const TRun run =
            Cli({"commission", Path("two.json")}, [](int prompt) { return QByteArray(prompt == 1 ? "\n" : "q\n"); });
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("position 1 (\"Alone\", address 3 (0x03)): two sensors answer: 5 (0x05) at 115200 "
                                  "baud, 7 (0x07) at 9600 baud; connect the sensor of this position alone"),
                 qPrintable(run.err));
        // The whole traffic is looked through, so a write to either sensor would fail the test
        // even if it had left the addresses as they were.
        for (const sim::LogEntry& entry : simulator->Log())
            QVERIFY2(entry.bytes.find('W') == std::string::npos && entry.bytes.find("FL") == std::string::npos,
                     entry.bytes.c_str());
        QCOMPARE(simulator->Address(0), 0x05);
        QCOMPARE(simulator->Address(1), 0x07);
        QVERIFY(PlanPositions("two.json")[0].toObject()["commissioned"].isNull());
    }

    // Two sensors on one address overlap their answers, on both asks: the listing says so,
    // and the sensor beside them is listed as usual.
    void searchReportsTwoSensorsOnOneAddress()
    {
        sim::LineOptions options;
        options.overlapBytes = 3;
        StartSimulator(options);
        // Sensors 11 and 12 collide at address 1, and 13 is alone at address 2. The speed is left
        // at the configuration's default, which the scan at 115200 has to meet.
        for (const auto& [address, serial] : {std::pair{0x01, 11u}, {0x01, 12u}, {0x02, 13u}}) {
            sim::SensorConfig sensor;
            sensor.address = address;
            sensor.serial = serial;
            simulator->AddSensor(sensor);
        }
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        const TRun run = Cli({"scan", "--upper", "3", "--bauds", "115200"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QStringList lines = run.out.trimmed().split(u'\n');
        // Three sensors give two lines, as the pair on address 1 is reported as one.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("address 1 (0x01) at 115200 baud: probably two sensors"), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("serial number 13"), qPrintable(lines[1]));
        // Garbled on the scan and again on the second ask.
        int asks = 0;
        for (const sim::LogEntry& entry : simulator->Log())
            asks += entry.bytes == "#01R01\r";
        // Exactly two: one ask would take a single garbled answer for a collision, and more would
        // lengthen the scan.
        QCOMPARE(asks, 2);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCommission)
#include "test_commission.moc"
