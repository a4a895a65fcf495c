// distance-sensor-cli monitor as a program against the simulator on a pseudo-terminal: its
// JSON lines and CSV, its exit codes, and its readings in a real MQTT broker (mosquitto on
// a free local port): topics and payloads, the retained status, the last will after
// kill -9, and polling going on while the broker is away.

#include "sim/Simulator.h"
#include "tests/support/CliRun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitLimitMs = 30000;  // a guard only

using TRun = TCliRun;

sim::SensorConfig Sensor(int address, std::optional<int> raw, bool silent = false)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.fixedRaw = raw;
    sensor.faults.silent = silent;
    return sensor;
}

const QRegularExpression kUtcTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
const QStringList kPayloadKeys = {"address", "label", "mm", "outOfRange", "raw", "time"};

// The real broker on a port of its own, started and stopped at will.
class TBroker {
public:
    // `settings`: more lines of mosquitto.conf for the listener.
    explicit TBroker(const QString& folder, const QString& settings = {}) : config_(folder + "/mosquitto.conf")
    {
        program_ = QStandardPaths::findExecutable("mosquitto");
        if (program_.isEmpty())
            program_ = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin"});
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        QFile file(config_);
        file.open(QIODevice::WriteOnly);
        // Run as root, mosquitto stays root: its files are the test's.
        file.write(QStringLiteral("user root\nlistener %1 127.0.0.1\nmax_queued_messages 0\n%2\n")
                       .arg(port)
                       .arg(settings.isEmpty() ? QStringLiteral("allow_anonymous true") : settings)
                       .toUtf8());
    }
    ~TBroker() { Stop(); }

    bool Found() const { return !program_.isEmpty(); }
    bool Start()
    {
        process_.start(program_, {"-c", config_});
        return process_.waitForStarted() && QTest::qWaitFor(
                                                [this] {
                                                    QTcpSocket socket;
                                                    socket.connectToHost(QHostAddress::LocalHost, port);
                                                    return socket.waitForConnected(200);
                                                },
                                                kWaitLimitMs);
    }
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished();
    }
    QString Url(const QString& prefix) const { return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port).arg(prefix); }

    quint16 port = 0;

private:
    QString program_;
    QString config_;
    QProcess process_;
};

// mosquitto_sub: every message as "retained topic payload", one a line.
class TSubscriber {
public:
    TSubscriber(quint16 port, const QString& topic, const QStringList& more = {})
    {
        process_.start(
            QStandardPaths::findExecutable("mosquitto_sub"),
            QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-q", "1", "-t", topic, "-F", "%r %t %p"} +
                more);
        process_.waitForStarted();
    }
    ~TSubscriber()
    {
        process_.kill();
        process_.waitForFinished();
    }
    struct TMessage {
        bool retained;
        QString topic;
        QByteArray payload;
    };
    const std::vector<TMessage>& Messages()
    {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.first(end);
            pending_.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 3)
                messages_.push_back(
                    {parts[0] == "1", QString::fromUtf8(parts[1]), line.mid(parts[0].size() + parts[1].size() + 2)});
        }
        return messages_;
    }
    int Count(const QString& topic)
    {
        int count = 0;
        for (const TMessage& message : Messages())
            count += message.topic == topic;
        return count;
    }
    QByteArray Last(const QString& topic)
    {
        QByteArray last;
        for (const TMessage& message : Messages())
            if (message.topic == topic)
                last = message.payload;
        return last;
    }

private:
    QProcess process_;
    QByteArray pending_;
    std::vector<TMessage> messages_;
};

}  // namespace

class TestMonitor : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> simulator;
    QTemporaryDir dir;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", QString::fromStdString(simulator->SlavePath()));
        environment.insert("LC_ALL", "C.UTF-8");
        return environment;
    }

    TRun Cli(const QStringList& arguments) const { return RunCli(CLI_PROGRAM, arguments, Environment(), kWaitLimitMs); }

    // A monitor left running, with its output as it comes.
    std::unique_ptr<QProcess> StartMonitor(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment());
        process->start(CLI_PROGRAM, arguments);
        process->waitForStarted();
        return process;
    }

    QString Plan() const
    {
        const QString path = dir.filePath("line-1.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"format": "distance-sensor-bus-plan", "version": 1, "port": "COM1", "baud": 115200,
            "positions": [
              {"address": "01", "label": "inlet", "parameters": null, "commissioned": null},
              {"address": "02", "label": "outlet, far", "parameters": null, "commissioned": null},
              {"address": "03", "label": "spare", "parameters": null, "commissioned": null}]})");
        return path;
    }

    static QJsonObject Json(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

    // The payload of a reading: its keys, and the values of a sensor in range or not.
    static void CheckPayload(const QJsonObject& reading)
    {
        QCOMPARE(reading.keys(), kPayloadKeys);
        QVERIFY(kUtcTime.match(reading["time"].toString()).hasMatch());
        if (reading["address"].toInt() == 1) {
            QCOMPARE(reading["mm"].toDouble(), 150.0);
            QCOMPARE(reading["raw"].toInt(), 25000);
            QCOMPARE(reading["outOfRange"].toBool(), false);
        } else {
            QCOMPARE(reading["address"].toInt(), 2);
            QVERIFY(reading["mm"].isNull());
            QCOMPARE(reading["raw"].toInt(), 65535);
            QCOMPARE(reading["outOfRange"].toBool(), true);
        }
    }

private slots:
    void initTestCase()
    {
        // Unpaced: a simulator stalled by a loaded machine must not make a sensor look silent.
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        simulator = std::make_unique<sim::Simulator>(unpaced);
        simulator->AddSensor(Sensor(0x01, 25000));        // 150 mm of its 300 mm range
        simulator->AddSensor(Sensor(0x02, 65535));        // out of range
        simulator->AddSensor(Sensor(0x03, 25000, true));  // silent
        sim::SensorConfig slow = Sensor(0x04, 25000);
        slow.faults.replyDelay = std::chrono::milliseconds(30);  // beyond the default wait
        simulator->AddSensor(slow);
        QVERIFY2(simulator->Start(), simulator->LastError().c_str());
        QVERIFY(dir.isValid());
    }

    void jsonLinesAndCsvOfAPlan()
    {
        const QString csv = dir.filePath("bus.csv");
        const TRun run = Cli({"--json", "monitor", Plan(), "--count", "20", "--csv", csv});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 20);
        for (const QString& line : lines) {
            QJsonObject reading = Json(line.toUtf8());
            QCOMPARE(reading.take("port").toString(), QStringLiteral("COM1"));
            CheckPayload(reading);
            QCOMPARE(reading["label"].toString(), reading["address"].toInt() == 1 ? "inlet" : "outlet, far");
        }
        QVERIFY2(run.err.contains("COM1 3 (0x03) spare: 0 readings"), qPrintable(run.err));

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = file.readAll().split('\n');
        QCOMPARE(rows[0], QByteArray("time,seconds,address,label,raw,mm"));
        QCOMPARE(rows.size(), 22);  // the header, 20 rows, and the end of the last
        for (qsizetype i = 1; i <= 20; ++i) {
            const QByteArray& row = rows[i];
            QVERIFY2(row.endsWith(",1,inlet,25000,150") || row.endsWith(",2,\"outlet, far\",65535,"), row.constData());
        }
    }

    void textLinesAndExitCodes()
    {
        const TRun run = Cli({"--baud", "115200", "monitor", "--addresses", "1,3", "--count", "5"});
        QCOMPARE(run.code, 0);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        for (const QString& line : lines)
            QVERIFY2(QRegularExpression(R"(^\S+Z COM1 1 25000 150\.00$)").match(line).hasMatch(), qPrintable(line));

        // A silent sensor is called so after several misses in a row, and holds up no other.
        const TRun silent = Cli({"--baud", "115200", "monitor", "--addresses", "1,3", "--seconds", "2.5"});
        QCOMPARE(silent.code, 0);
        QVERIFY2(silent.err.contains("sensor 3 (0x03) does not answer"), qPrintable(silent.err));
        QVERIFY(silent.out.count(u'\n') > 100);
        QCOMPARE(Cli({"--baud", "115200", "monitor", "--addresses", "3", "--seconds", "0.5"}).code, 2);
        // A sensor slower than the wait: its reply time learnt, never called silent, with the
        // wait shortened or not.
        for (const QStringList& wait : {QStringList{}, QStringList{"--reply-timeout", "1"}}) {
            const TRun slow =
                Cli(QStringList{"--baud", "115200", "monitor", "--addresses", "1,4", "--count", "40"} + wait);
            QCOMPARE(slow.code, 0);
            QVERIFY2(!slow.err.contains("does not answer"), qPrintable(slow.err));
            const QRegularExpressionMatch reply =
                QRegularExpression(R"(COM1 4 \(0x04\): \d+ readings .* reply (\d+)\.\d{3} ms)").match(slow.err);
            QVERIFY2(reply.hasMatch() && reply.captured(1).toInt() >= 30, qPrintable(slow.err));
        }
        // Bad usage: no sensors, both kinds of bus, a broker that is none, a user on the line.
        for (const QStringList& arguments :
             {QStringList{"monitor"}, QStringList{"monitor", "--addresses", "1", Plan()},
              QStringList{"monitor", "--addresses", "1", "--mqtt", "http://localhost/x"},
              QStringList{"monitor", "--addresses", "1", "--mqtt", "mqtt://me:secret@localhost/x"},
              QStringList{"monitor", "--addresses", "1", "--addresses", "2"},
              QStringList{"monitor", "--addresses", "1", "--reply-timeout", "soon"}}) {
            const TRun refused = Cli(arguments);
            QVERIFY2(refused.code == 3, qPrintable(arguments.join(u' ') + ": " + refused.err));
            QVERIFY(!refused.err.contains("secret"));
        }
    }

    // Every reading printed arrives in order under its topic; the status is retained, and
    // "offline" at a clean end.
    void readingsAndStatusInTheBroker()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "plant/#");
        const auto monitor = StartMonitor(
            {"--json", "monitor", Plan(), "--mqtt", broker.Url("plant/"), "--mqtt-qos", "1", "--seconds", "2"});
        // The event loop runs meanwhile, so that the subscriber's output is read as it comes.
        QVERIFY(QTest::qWaitFor([&] { return monitor->state() == QProcess::NotRunning; }, kWaitLimitMs));
        QCOMPARE(monitor->exitCode(), 0);
        const QList<QByteArray> printed = monitor->readAllStandardOutput().split('\n');
        QVERIFY(QTest::qWaitFor([&] { return subscriber.Last("plant/3/status") == "offline"; }, kWaitLimitMs));

        std::map<int, QList<QByteArray>> sent;  // by address, as printed, without the port
        for (const QByteArray& line : printed) {
            if (line.isEmpty())
                continue;
            QJsonObject reading = Json(line);
            reading.remove("port");
            sent[reading["address"].toInt()].append(QJsonDocument(reading).toJson(QJsonDocument::Compact));
        }
        QVERIFY(sent[1].size() > 10 && sent[2].size() > 10);
        std::map<int, QList<QByteArray>> arrived;
        QStringList statuses;
        for (const TSubscriber::TMessage& message : subscriber.Messages()) {
            if (message.topic.endsWith("/reading")) {
                const QJsonObject reading = Json(message.payload);
                CheckPayload(reading);
                QCOMPARE(message.topic, QStringLiteral("plant/%1/reading").arg(reading["address"].toInt()));
                arrived[reading["address"].toInt()].append(QJsonDocument(reading).toJson(QJsonDocument::Compact));
            } else {
                statuses << message.topic + ' ' + message.payload;
            }
        }
        QCOMPARE(arrived[1], sent[1]);
        QCOMPARE(arrived[2], sent[2]);
        for (const char* status : {"plant/1/status online", "plant/3/status silent", "plant/1/status offline",
                                   "plant/2/status offline", "plant/3/status offline"})
            QVERIFY2(statuses.contains(status), status);

        TSubscriber later(broker.port, "plant/+/status");  // the retained statuses only
        QVERIFY(QTest::qWaitFor([&] { return later.Messages().size() == 3; }, kWaitLimitMs));
        for (const TSubscriber::TMessage& message : later.Messages())
            QVERIFY(message.retained && message.payload == "offline");
    }

    void lastWillAfterKill9()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "will/+/status");
        const auto monitor =
            StartMonitor({"--baud", "115200", "monitor", "--addresses", "1,2", "--mqtt", broker.Url("will")});
        QVERIFY(QTest::qWaitFor([&] { return subscriber.Last("will/2/status") == "online"; }, kWaitLimitMs));
        monitor->kill();  // SIGKILL: nothing of the tool's own runs
        monitor->waitForFinished();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return subscriber.Last("will/1/status") == "offline" && subscriber.Last("will/2/status") == "offline";
            },
            kWaitLimitMs));
    }

    // mqtts:// with the authority that --mqtt-ca names, the user and password from the
    // environment, and never in a message.
    void overTlsWithAUserFromTheEnvironment()
    {
        const QString openssl = QStandardPaths::findExecutable("openssl");
        const QString passwd = QStandardPaths::findExecutable("mosquitto_passwd");
        if (openssl.isEmpty() || passwd.isEmpty())
            QSKIP("openssl or mosquitto_passwd is not installed");
        const auto run = [&](const QString& program, const QStringList& arguments) {
            QProcess process;
            process.setWorkingDirectory(dir.path());
            process.start(program, arguments);
            return process.waitForFinished(kWaitLimitMs) && process.exitCode() == 0;
        };
        QFile names(dir.filePath("names.ext"));
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write("subjectAltName=IP:127.0.0.1\n");
        names.close();
        QVERIFY(run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                              "-days", "1", "-subj", "/CN=test authority"}));
        QVERIFY(run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "broker.key", "-out", "broker.csr",
                              "-subj", "/CN=127.0.0.1"}));
        QVERIFY(run(openssl, {"x509", "-req", "-in", "broker.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                              "-CAcreateserial", "-out", "broker.crt", "-days", "1", "-extfile", "names.ext"}));
        QVERIFY(run(passwd, {"-b", "-c", "users", "plant", "s3cret-word"}));
        TBroker broker(dir.path(), QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\npassword_file %4\n"
                                                  "allow_anonymous false")
                                       .arg(dir.filePath("ca.crt"), dir.filePath("broker.crt"),
                                            dir.filePath("broker.key"), dir.filePath("users")));
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "tls/#",
                               {"--cafile", dir.filePath("ca.crt"), "-u", "plant", "-P", "s3cret-word"});

        QProcessEnvironment environment = Environment();
        environment.insert("DS_MQTT_USERNAME", "plant");
        environment.insert("DS_MQTT_PASSWORD", "s3cret-word");
        const QString url = QStringLiteral("mqtts://127.0.0.1:%1/tls").arg(broker.port);
        const TCliRun published = RunCli(CLI_PROGRAM,
                                         {"--baud", "115200", "monitor", "--addresses", "1", "--mqtt", url, "--mqtt-ca",
                                          dir.filePath("ca.crt"), "--mqtt-qos", "1", "--seconds", "2"},
                                         environment, kWaitLimitMs);
        QCOMPARE(published.code, 0);
        QVERIFY(QTest::qWaitFor([&] { return subscriber.Count("tls/1/reading") >= 10; }, kWaitLimitMs));
        QVERIFY(!published.err.contains("s3cret"));

        // Without the user the broker refuses: every reading dropped, the bus polled all the same.
        const TCliRun refused = Cli({"--baud", "115200", "monitor", "--addresses", "1", "--mqtt", url, "--mqtt-ca",
                                     dir.filePath("ca.crt"), "--count", "50"});
        QCOMPARE(refused.code, 0);
        QVERIFY2(refused.err.contains("0 readings published, 50 dropped"), qPrintable(refused.err));
    }

    void pollingGoesOnThroughABrokerRestart()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        const auto monitor = StartMonitor(
            {"--json", "--baud", "115200", "monitor", "--addresses", "1", "--mqtt", broker.Url("restart")});
        QByteArray printed;
        const auto linesPrinted = [&] {
            printed += monitor->readAllStandardOutput();
            return printed.count('\n');
        };
        {
            TSubscriber subscriber(broker.port, "restart/#");
            QVERIFY(QTest::qWaitFor([&] { return subscriber.Count("restart/1/reading") >= 10; }, kWaitLimitMs));
        }
        broker.Stop();
        const qsizetype beforeRestart = linesPrinted();
        QVERIFY(QTest::qWaitFor([&] { return linesPrinted() >= beforeRestart + 200; }, kWaitLimitMs));
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "restart/#");
        QVERIFY(QTest::qWaitFor([&] { return subscriber.Count("restart/1/reading") >= 10; }, kWaitLimitMs));
        QCOMPARE(subscriber.Last("restart/1/status"), QByteArray("online"));

        ::kill(pid_t(monitor->processId()), SIGINT);
        QVERIFY(monitor->waitForFinished(kWaitLimitMs));
        QCOMPARE(monitor->exitCode(), 0);
        const QString err = QString::fromUtf8(monitor->readAllStandardError());
        QVERIFY2(err.contains("is lost") && err.contains("again"), qPrintable(err));
        const QRegularExpressionMatch dropped = QRegularExpression(R"(published, (\d+) dropped)").match(err);
        QVERIFY2(dropped.hasMatch() && dropped.captured(1).toInt() > 0, qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestMonitor)
#include "test_monitor.moc"
