// distance-sensor-cli monitor --modbus-tcp as a program against the simulator, read by
// clients no one here wrote: Debian's mbpoll and python3-pymodbus (tests/cli/
// modbus_client.py). The values the simulator sends (raw, millimetres, out of range,
// silent, serial), every exception, 16 clients in parallel and the next refused, two
// lines on a port and the next, the outlet in the configuration file, and the refusals at
// start.

#include "sim/Simulator.h"
#include "tests/support/CliRun.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kWaitLimitMs = 30000;  // a guard only

// The serial number is 7654320 plus the address, so sensor 1 reports 7654321 and sensor 2 reports
// 7654322, which the tests below expect.
sim::SensorConfig Sensor(int address, std::optional<int> raw, bool silent = false)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.fixedRaw = raw;
    sensor.faults.silent = silent;
    sensor.serial = 7654320 + unsigned(address);
    return sensor;
}

// A sensor's place in the vector is the index SetFaults() takes later. The result is null when the
// simulator cannot start, so callers check it before use.
std::unique_ptr<sim::Simulator> StartedSimulator(const std::vector<sim::SensorConfig>& sensors)
{
    // Unpaced: a simulator stalled by a loaded machine must not make a sensor look silent.
    sim::LineOptions unpaced;
    unpaced.pacing = false;
    auto simulator = std::make_unique<sim::Simulator>(unpaced);
    for (const sim::SensorConfig& sensor : sensors)
        simulator->AddSensor(sensor);
    return simulator->Start() ? std::move(simulator) : nullptr;
}

// A program's output, run to its end.
QString Output(const QString& program, const QStringList& arguments)
{
    // Both streams are joined and trimmed so that callers can compare whole answers. A program
    // still running at the limit is killed and its output so far returned, so that a test fails
    // its comparison rather than hangs.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitLimitMs))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}

// A monitor left running, and the ports its servers said.
class TMonitor {
public:
    // SENSOR_PORTS hands over the simulators' serial paths, several joined by colons. start() does
    // not wait for the servers, so a test calls Ports() before it connects. The locale is fixed
    // because the messages are matched by their text.
    TMonitor(const QStringList& arguments, const QString& ports)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", ports);
        environment.insert("LC_ALL", "C.UTF-8");
        process_.setProcessEnvironment(environment);
        process_.start(CLI_PROGRAM, arguments);
    }
    // A failed QVERIFY or QCOMPARE returns from the test before Interrupt(), which leaves the
    // monitor running; killing it here frees the simulator's line for the next test.
    ~TMonitor()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // The port of each line, once all are served.
    std::vector<int> Ports(std::size_t lines)
    {
        static const QRegularExpression served(QStringLiteral(R"(served on 127\.0\.0\.1:(\d+))"));
        std::vector<int> ports;
        QTest::qWaitFor(
            [&] {
                // Reading standard error empties it, so the text is gathered in err_ and searched
                // anew each round, with the list cleared so that no port counts twice. The wait
                // also ends when the program exits; fewer ports than asked may then come back.
                err_ += QString::fromUtf8(process_.readAllStandardError());
                ports.clear();
                for (auto match = served.globalMatch(err_); match.hasNext();)
                    ports.push_back(match.next().captured(1).toInt());
                return ports.size() >= lines || process_.state() == QProcess::NotRunning;
            },
            kWaitLimitMs);
        return ports;
    }
    // Ends it as Ctrl-C does: its exit code, and all it wrote on standard error.
    int Interrupt(QString& err)
    {
        ::kill(pid_t(process_.processId()), SIGINT);
        process_.waitForFinished(kWaitLimitMs);
        // Ports() has already taken the first part of standard error, so it goes in front of the
        // rest. A program killed by a signal gives -1 instead of an exit code.
        err = err_ + QString::fromUtf8(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
    QString err_;
};

// A configuration file of one line with the Modbus TCP outlet on a free port. (Plain
// strings: moc takes a "//" in a raw string for a comment.)
QByteArray MonitorConfig(const char* addresses, const char* maxClients)
{
    // Both arguments enter the JSON as they are: "[1, 2]" becomes an array and "2" a number.
    return QByteArray("{\"format\": \"distance-sensor-monitor\", \"version\": 1, \"lines\": [{\"port\": \"COM1\", "
                      "\"addresses\": ") +
           addresses +
           ", \"baud\": 115200}], \"outlets\": [{\"url\": \"modbus-tcp://127.0.0.1:0\", \"modbus-max-clients\": " +
           maxClients + "}]}";
}

// A port that was free a moment ago, with the next one free too.
int FreePortPair()
{
    // Both servers listen at once, which shows the pair free together, and close on return so that
    // the monitor can bind the ports. 65535 is passed over because no port follows it; 0 means
    // that no pair was found.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer first;
        QTcpServer second;
        if (first.listen(QHostAddress::LocalHost, 0) && first.serverPort() < 65535 &&
            second.listen(QHostAddress::LocalHost, first.serverPort() + 1))
            return first.serverPort();
    }
    return 0;
}

}  // namespace

// The tests share one simulator but start monitors of their own. One that changes a sensor's
// faults must put them back, as later tests expect sensor 1 to answer with 25000.
class TestModbus : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> simulator;
    QString python;
    QString mbpoll;

    // A new client process runs per call, so a request does not reuse an earlier one's connection.
    // The request's words become separate arguments.
    QString Pymodbus(int port, const QString& request) const
    {
        return Output(python, QStringList{MODBUS_CLIENT, QString::number(port)} + request.split(u' '));
    }
    // mbpoll's values "[REGISTER]: VALUE" of one read, by register; `type` as -t takes it.
    std::map<int, qint64> Mbpoll(int port, int unit, int first, int count, const QString& type) const
    {
        // -0 counts registers from zero, -B puts the high word of a 32-bit value first, -1 polls
        // once and -o 10 allows ten seconds for the answer.
        const QString out = Output(mbpoll, {"-m", "tcp", "-p", QString::number(port), "-a", QString::number(unit), "-0",
                                            "-r", QString::number(first), "-c", QString::number(count), "-t", type,
                                            "-B", "-1", "-o", "10", "127.0.0.1"});
        std::map<int, qint64> values;
        static const QRegularExpression value(QStringLiteral(R"(\[(\d+)\]:\s+(-?\d+))"));
        for (auto match = value.globalMatch(out); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            // A 32-bit value is keyed by the first of its two registers. A read that fails yields
            // an empty map, so the comparison fails too.
            values[m.captured(1).toInt()] = m.captured(2).toLongLong();
        }
        return values;
    }
    QStringList Monitor(const QStringList& more = {}) const
    {
        return QStringList{"--baud", "115200", "monitor", "--addresses", "1,2,3", "--modbus-tcp", "0"} + more;
    }

private slots:
    void initTestCase()
    {
        // Looked for in /usr/bin alone, so that a python3 of a virtual environment on the PATH
        // does not hide the one Debian's pymodbus belongs to.
        python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        mbpoll = QStandardPaths::findExecutable("mbpoll");
        // A missing module prints a traceback, which Output() includes, so empty output means that
        // the import worked. QSKIP here skips the tests of the whole class.
        if (python.isEmpty() || mbpoll.isEmpty() || Output(python, {"-c", "import pymodbus"}) != QString())
            QSKIP("mbpoll or python3-pymodbus is not installed (scripts/test installs them)");
        simulator = StartedSimulator({Sensor(0x01, 25000), Sensor(0x02, 65535), Sensor(0x03, 25000, true)});
        QVERIFY(simulator);
    }

    void valuesTheSimulatorSends()
    {
        TMonitor monitor(Monitor(), QString::fromStdString(simulator->SlavePath()));
        const std::vector<int> ports = monitor.Ports(1);
        QCOMPARE(ports.size(), std::size_t(1));
        const int port = ports[0];
        QString values;
        // The port may be served before the first reading is in, so the read is repeated;
        // assigning inside the condition keeps the last answer for the next check.
        QVERIFY(QTest::qWaitFor([&] { return (values = Pymodbus(port, "values 1")).startsWith("status 0"); },
                                kWaitLimitMs));
        // 150 mm of the 300 mm range, the serial from the identification.
        QVERIFY2(QRegularExpression(R"(^status 0 raw 25000 um 150000 age \d+ readings [1-9]\d* errors \d+ )"
                                    R"(serial 7654321 range 300000 near 30000$)")
                     .match(values)
                     .hasMatch(),
                 qPrintable(values));
        QVERIFY(QTest::qWaitFor([&] { return (values = Pymodbus(port, "values 2")).startsWith("status 1"); },
                                kWaitLimitMs));
        QVERIFY2(QRegularExpression(R"(^status 1 raw 65535 um 0 age \d+ readings [1-9]\d* errors \d+ serial 7654322 )")
                     .match(values)
                     .hasMatch(),
                 qPrintable(values));
        // Status 3 holds from the start for a sensor that has not answered, so no wait is needed.
        // The error count is left open because it grows with time.
        values = Pymodbus(port, "values 3");
        QVERIFY2(values.startsWith("status 3 raw 0 um 0 age 65535 readings 0 errors "), qPrintable(values));

        // mbpoll: 16-bit input registers, 32-bit values high word first, holding registers alike.
        QCOMPARE(Mbpoll(port, 1, 0, 2, "3"), (std::map<int, qint64>{{0, 0}, {1, 25000}}));
        // Registers 2 and 3 hold 2 and 18928: 2 * 65536 + 18928 = 150000.
        QCOMPARE(Mbpoll(port, 1, 2, 1, "3:int"), (std::map<int, qint64>{{2, 150000}}));
        QCOMPARE(Mbpoll(port, 1, 8, 1, "4:int"), (std::map<int, qint64>{{8, 7654321}}));
        QCOMPARE(Mbpoll(port, 2, 0, 4, "4"), (std::map<int, qint64>{{0, 1}, {1, 65535}, {2, 0}, {3, 0}}));
        QCOMPARE(Mbpoll(port, 3, 0, 1, "3"), (std::map<int, qint64>{{0, 3}}));

        // Sensor 1 falls silent: status 2, its last reading kept, growing older.
        simulator->SetFaults(0, [] {
            sim::Faults faults;
            faults.silent = true;
            return faults;
        }());
        QVERIFY(QTest::qWaitFor([&] { return (values = Pymodbus(port, "values 1")).startsWith("status 2"); },
                                kWaitLimitMs));
        QVERIFY2(values.startsWith("status 2 raw 25000 um 150000 "), qPrintable(values));
        QCOMPARE(Mbpoll(port, 1, 0, 1, "3"), (std::map<int, qint64>{{0, 2}}));
        // Tests the way back to status 0 and restores the shared simulator for the later tests.
        simulator->SetFaults(0, {});
        QVERIFY(QTest::qWaitFor([&] { return Pymodbus(port, "values 1").startsWith("status 0"); }, kWaitLimitMs));

        QString err;
        QCOMPARE(monitor.Interrupt(err), 0);
        QVERIFY2(QRegularExpression(R"(Modbus TCP: \d+ requests answered \(0 with an exception\), 0 clients dropped)")
                     .match(err)
                     .hasMatch(),
                 qPrintable(err));
    }

    void exceptionsAsAGatewayGivesThem()
    {
        TMonitor monitor(Monitor(), QString::fromStdString(simulator->SlavePath()));
        const int port = monitor.Ports(1).at(0);
        // The test's last read expects sensor 2's raw value, so its first reading must be in.
        QVERIFY(QTest::qWaitFor([&] { return Pymodbus(port, "values 2").startsWith("status 1"); }, kWaitLimitMs));
        struct TCase {
            const char* request;
            const char* outcome;
        };
        // A read gives unit, function, first register and count. Registers 0 to 13 exist, so 14
        // alone and 12 to 14 both get exception 2. Unit 9 has no sensor, and that comes before the
        // function: its write gets 11, not 1.
        const TCase cases[] = {
            {"write 1 0 5", "exception 1"},       {"coils 1", "exception 1"},       {"read 1 3 14 1", "exception 2"},
            {"read 1 4 12 3", "exception 2"},     {"read 9 4 0 1", "exception 11"}, {"write 9 0 5", "exception 11"},
            {"read 2 4 13 1", "registers 30000"},
        };
        for (const TCase& c : cases)
            QCOMPARE(Pymodbus(port, c.request), QString::fromLatin1(c.outcome));
        // mbpoll's write, as a PLC's would go.
        const QString written = Output(mbpoll, {"-m", "tcp", "-p", QString::number(port), "-a", "1", "-0", "-r", "0",
                                                "-t", "4", "-1", "-o", "10", "127.0.0.1", "5"});
        QVERIFY2(written.contains("Illegal function", Qt::CaseInsensitive), qPrintable(written));

        // Malformed bytes on a connection of their own: dropped, the others served on.
        QTcpSocket garbage;
        garbage.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(garbage.waitForConnected(kWaitLimitMs));
        // The protocol field is 7 where Modbus TCP wants 0, and the length field claims 65535
        // bytes. The size is given because the bytes contain zeros.
        garbage.write(QByteArray("\x00\x01\x00\x07\xFF\xFF\x01\x04", 8));
        QVERIFY(garbage.waitForDisconnected(kWaitLimitMs));
        QCOMPARE(Pymodbus(port, "read 2 4 0 2"), QStringLiteral("registers 1 65535"));

        QString err;
        QCOMPARE(monitor.Interrupt(err), 0);
        // Six of the cases above get an exception and mbpoll's write makes seven.
        QVERIFY2(err.contains("(7 with an exception), 1 clients dropped"), qPrintable(err));
    }

    void sixteenClientsInParallelAndTheNextRefused()
    {
        TMonitor monitor(Monitor({"--modbus-max-clients", "16"}), QString::fromStdString(simulator->SlavePath()));
        const int port = monitor.Ports(1).at(0);
        // The second run needs the first one's sixteen places free again: were one still held,
        // more than one of its seventeen clients would fail.
        QCOMPARE(Pymodbus(port, "parallel 16 50 1"), QStringLiteral("ok 16 failed 0"));
        QCOMPARE(Pymodbus(port, "parallel 17 50 2"), QStringLiteral("ok 16 failed 1"));
        QString err;
        QCOMPARE(monitor.Interrupt(err), 0);
        QVERIFY2(err.contains("1 refused (past --modbus-max-clients)"), qPrintable(err));
    }

    // Line 2 on the port after line 1's; each server knows its own sensors only.
    void twoLinesOnAPortAndTheNext()
    {
        const auto second = StartedSimulator({Sensor(0x04, 10000)});
        QVERIFY(second);
        // The command line names the first line's port and the second line takes the next number,
        // so the test needs two neighbouring free ports known in advance.
        const int port = FreePortPair();
        QVERIFY(port > 0);
        TMonitor monitor({"--baud", "115200", "monitor", "--port", "COM1", "--addresses", "1", "--port", "COM2",
                          "--addresses", "4", "--modbus-tcp", QStringLiteral("127.0.0.1:%1").arg(port)},
                         QString::fromStdString(simulator->SlavePath() + ":" + second->SlavePath()));
        QCOMPARE(monitor.Ports(2), (std::vector<int>{port, port + 1}));
        QVERIFY(
            QTest::qWaitFor([&] { return Pymodbus(port + 1, "read 4 4 0 2") == "registers 0 10000"; }, kWaitLimitMs));
        QVERIFY(QTest::qWaitFor([&] { return Pymodbus(port, "read 1 4 0 2") == "registers 0 25000"; }, kWaitLimitMs));
        QCOMPARE(Pymodbus(port, "read 4 4 0 2"), QStringLiteral("exception 11"));
        QCOMPARE(Pymodbus(port + 1, "read 1 4 0 2"), QStringLiteral("exception 11"));
        QString err;
        QCOMPARE(monitor.Interrupt(err), 0);
    }

    // The outlet in the monitor's configuration file, with its own option.
    void fromTheConfigurationFile()
    {
        QTemporaryDir dir;
        QFile config(dir.filePath("monitor.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(MonitorConfig("[1, 2]", "2"));
        config.close();
        TMonitor monitor({"monitor", "--config", config.fileName()}, QString::fromStdString(simulator->SlavePath()));
        const int port = monitor.Ports(1).at(0);
        QVERIFY(QTest::qWaitFor([&] { return Pymodbus(port, "read 1 4 0 2") == "registers 0 25000"; }, kWaitLimitMs));
        QCOMPARE(Pymodbus(port, "parallel 3 20 2"), QStringLiteral("ok 2 failed 1"));
        QString err;
        QCOMPARE(monitor.Interrupt(err), 0);

        // Truncated, so that nothing of the longer first text is left behind the new one.
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(MonitorConfig("[1]", "0"));
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", QString::fromStdString(simulator->SlavePath()));
        const TCliRun refused =
            RunCli(CLI_PROGRAM, {"monitor", "--config", config.fileName()}, environment, kWaitLimitMs);
        QVERIFY2(refused.code == 3 && refused.err.contains("modbus-max-clients"), qPrintable(refused.err));
    }

    void refusedAtStart()
    {
        // Holds its port until the test ends, so that the last case below names a port already in
        // use.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", QString::fromStdString(simulator->SlavePath()));
        for (const QStringList& more :
             {QStringList{"--modbus-tcp", "localhost"}, QStringList{"--modbus-tcp", "mqtt://localhost:1502"},
              QStringList{"--modbus-tcp", "0", "--modbus-max-clients", "0"},
              QStringList{"--modbus-tcp", QString::number(taken.serverPort())}}) {
            const TCliRun run = RunCli(
                CLI_PROGRAM, QStringList{"--baud", "115200", "monitor", "--addresses", "1", "--count", "1"} + more,
                environment, kWaitLimitMs);
            QVERIFY2(run.code == 3 && run.err.contains("modbus", Qt::CaseInsensitive),
                     qPrintable(more.join(u' ') + ": " + run.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestModbus)
#include "test_modbus.moc"
