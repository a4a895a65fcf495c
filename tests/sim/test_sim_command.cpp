// sensor-sim as a process: prints its port, answers on it, stops on a signal.

#include "SimClient.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>

namespace {

// Applies to each wait separately, not to a whole test.
constexpr int kStartTimeoutMs = 10000;                     // reached only when a test fails
constexpr std::chrono::milliseconds kReplyTimeout{10000};  // the same

// Starts sensor-sim and reads the path it prints first.
bool StartSim(QProcess& process, const QStringList& args, QString& path)
{
    process.setProgram(SENSOR_SIM_PATH);
    process.setArguments(args);
    // The path is read from standard output alone, so log lines on standard error cannot be
    // mistaken for it.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(kStartTimeoutMs))
        return false;
    // One readyRead may bring only part of the line, so this waits until a line end is there.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kStartTimeoutMs))
            return false;
    }
    // Removes the line end, which would otherwise become part of the device name.
    path = QString::fromLocal8Bit(process.readLine()).trimmed();
    return !path.isEmpty();
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data only fills the table, and its
// partner then runs once per row.
class TestSimCommand : public QObject {
    Q_OBJECT

private slots:
    void answersOnThePrintedPort();
    void stopsCleanlyOnASignal_data();
    void stopsCleanlyOnASignal();
    void helpAndBadOptions_data();
    void helpAndBadOptions();
};

void TestSimCommand::answersOnThePrintedPort()
{
    QProcess process;
    QString path;
    QVERIFY(StartSim(process,
                     {"--sensor", "addr=01,model=LDS-300,near=30,range=300,serial=1234567", "--sensor",
                      "addr=02,baud=9600,model=LDS-1000,near=50,range=1000,serial=7654321"},
                     path));
    SimClient client;
    // This is the first sensor's speed, which it gets without a baud key. The second one listens
    // at 9600.
    QVERIFY(client.Open(path.toStdString(), 115200));
    client.Send("#01ID\r");
    QCOMPARE(QByteArray::fromStdString(client.ReadLines(1, kReplyTimeout)),
             QByteArray("%01LDS-300    030.00 0300.00   1234567\r"));
    // A request at the wrong speed goes unanswered: the next line read is the answer to
    // the request after it.
    client.Send("#02ID\r#01R01\r");
    QCOMPARE(QByteArray::fromStdString(client.ReadLines(1, kReplyTimeout)), QByteArray("!01R0101\r"));
    QVERIFY(client.SetBaud(9600));
    // Now the roles are swapped: sensor 01 stays silent at 9600, and the first line back comes
    // from sensor 02.
    client.Send("#01ID\r#02ID\r");
    QCOMPARE(QByteArray::fromStdString(client.ReadLines(1, kReplyTimeout)),
             QByteArray("%02LDS-1000   050.00 1000.00   7654321\r"));
    // Sends SIGTERM on Unix, so an exit code of 0 shows that the simulator handled it.
    process.terminate();
    QVERIFY(process.waitForFinished(kStartTimeoutMs));
    QCOMPARE(process.exitCode(), 0);
}

void TestSimCommand::stopsCleanlyOnASignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestSimCommand::stopsCleanlyOnASignal()
{
    QFETCH(int, signal);
    QProcess process;
    QString path;
    // A stream period of 0 means line rate, so the signal arrives while output is under way. The
    // log goes to standard error, where the last check looks for it.
    QVERIFY(StartSim(process, {"--stream-period-ms", "0", "--log", "-"}, path));
    SimClient client;
    QVERIFY(client.Open(path.toStdString(), 115200));
    client.Send("#01ST\r");  // stopping must not wait for the stream
    // Waits for stream bytes before signalling, which proves that the stream has started. Fewer
    // than 70 bytes are enough to pass.
    QVERIFY(!client.ReadBytes(70, kReplyTimeout).empty());
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(kStartTimeoutMs));
    // A process killed by the signal itself would report CrashExit here.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The log shows the speed and the request, with the carriage return escaped as the two
    // characters \r.
    QVERIFY(process.readAllStandardError().contains("115200 #01ST\\r"));
}

void TestSimCommand::helpAndBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Usage: sensor-sim");
    QTest::newRow("bad option") << QStringList{"--bogus"} << 2 << QByteArray("unknown option");
    // The key is well formed but the speed is refused, with the same exit code 2 as an unknown
    // option.
    QTest::newRow("sensor it cannot play") << QStringList{"--sensor", "baud=4800"} << 2 << QByteArray("bad sensor");
}

void TestSimCommand::helpAndBadOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QProcess process;
    process.start(SENSOR_SIM_PATH, args);
    QVERIFY(process.waitForFinished(kStartTimeoutMs));
    QCOMPARE(process.exitCode(), exitCode);
    // Both channels are joined, so a row need not say which one carries its text.
    QVERIFY((process.readAllStandardOutput() + process.readAllStandardError()).contains(output));
}

QTEST_GUILESS_MAIN(TestSimCommand)
#include "test_sim_command.moc"
