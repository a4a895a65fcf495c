// distance-sensor-cli monitor as a program against the simulator on a pseudo-terminal: its
// JSON lines and CSV, its exit codes, and its readings in a real MQTT broker (mosquitto on
// a free local port): topics and payloads, the retained statuses and identification, one
// connection with a stable id, the gateway's last will after kill -9, every failure said
// with its exit code, no reading lost across a broker outage or a kill -9 (the spool), a
// collision with another gateway refused, stale topics cleared, Home Assistant discovery.

#include "sim/Simulator.h"
#include "tests/support/CliRun.h"

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <arpa/inet.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitLimitMs = 30000;  // a guard only

using TRun = TCliRun;

sim::SensorConfig Sensor(int address, std::optional<int> raw, bool silent = false)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.serial = unsigned(1000 + address);
    sensor.fixedRaw = raw;
    sensor.faults.silent = silent;
    return sensor;
}

const QRegularExpression kUtcTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
const QStringList kPayloadKeys = {"address", "label", "mm", "outOfRange", "raw", "time"};
const QStringList kIdentityKeys = {"line", "model", "serial"};

// The real broker on a port of its own, started and stopped at will.
class TBroker {
public:
    // `settings`: more lines of mosquitto.conf for the listener.
    explicit TBroker(const QString& folder, const QString& settings = {}) : config_(folder + "/mosquitto.conf")
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        program_ = QStandardPaths::findExecutable("mosquitto");
        if (program_.isEmpty())
            program_ = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin"});
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        QFile file(config_);
        file.open(QIODevice::WriteOnly);
        // Run as root, mosquitto stays root: its files are the test's. Its sessions and
        // retained messages outlive a restart, as a plant's broker keeps them.
        file.write(QStringLiteral("user root\nlistener %1 127.0.0.1\nmax_queued_messages 0\npersistence true\n"
                                  "persistence_location %3/\nlog_dest stderr\nlog_type all\n%2\n")
                       .arg(port)
                       .arg(settings.isEmpty() ? QStringLiteral("allow_anonymous true") : settings)
                       .arg(folder)
                       .toUtf8());
        QFile::remove(folder + "/mosquitto.db");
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
        log_ += process_.readAll();
    }
    QString Url(const QString& prefix) const { return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port).arg(prefix); }
    // What the broker logged so far.
    const QByteArray& Log()
    {
        log_ += process_.readAll();
        return log_;
    }
    // How many connections a client id made.
    int Connections(const QString& clientId)
    {
        return int(Log().count(QStringLiteral(" as %1 (").arg(clientId).toUtf8()));
    }

    quint16 port = 0;

private:
    QString program_;
    QString config_;
    QProcess process_;
    QByteArray log_;
};

// mosquitto_sub: every message as "retained topic payload", one a line.
class TSubscriber {
public:
    TSubscriber(quint16 port, const QString& topic, const QStringList& more = {})
    {
        static int subscribers = 0;
        clientId_ = more.contains("-i") ? more[more.indexOf("-i") + 1]
                                        : QStringLiteral("test-subscriber-%1").arg(++subscribers);
        // Line-buffered: what it took is printed before it is stopped (coreutils' stdbuf).
        process_.start(QStandardPaths::findExecutable("stdbuf"),
                       QStringList{"-oL", QStandardPaths::findExecutable("mosquitto_sub"), "-h", "127.0.0.1", "-p",
                                   QString::number(port), "-q", "1", "-t", topic, "-F", "%r %t %p"} +
                           (more.contains("-i") ? QStringList{} : QStringList{"-i", clientId_}) + more);
        process_.waitForStarted();
    }
    // The broker has its subscription: what is published from now on comes to it.
    bool Subscribed(TBroker& broker) const
    {
        const QByteArray acknowledged = QStringLiteral("Sending SUBACK to %1\n").arg(clientId_).toUtf8();
        return QTest::qWaitFor([&] { return broker.Log().contains(acknowledged); }, kWaitLimitMs);
    }
    ~TSubscriber()
    {
        process_.kill();
        process_.waitForFinished();
    }
    // Ends it cleanly: every message it took is in Messages().
    void Stop()
    {
        process_.terminate();
        process_.waitForFinished();
        Messages();
    }
    struct TMessage {
        bool retained;
        QString topic;
        QByteArray payload;
        QByteArray line;  // as printed, for a format of the test's own
    };
    const std::vector<TMessage>& Messages()
    {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.first(end);
            pending_.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2)
                messages_.push_back({parts[0] == "1", QString::fromUtf8(parts[1]),
                                     line.mid(parts[0].size() + parts[1].size() + 2), line});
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
    QString clientId_;
    QProcess process_;
    QByteArray pending_;
    std::vector<TMessage> messages_;
};

// MQTT's variable byte integer at `at` in `bytes`, `at` moved past it; none when cut short.
std::optional<quint32> VariableInteger(const QByteArray& bytes, qsizetype& at)
{
    quint32 value = 0;
    for (int shift = 0; at < bytes.size() && shift < 28; shift += 7) {
        const auto byte = quint8(bytes[at++]);
        value |= quint32(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// A CONNECT as a broker takes it apart.
struct TConnect {
    bool wellFormed = false;
    int level = 0;                         // 4: 3.1.1, 5: MQTT 5
    quint8 flags = 0;                      // 0x02: a clean session (3.1.1), a clean start (5)
    std::map<int, QByteArray> properties;  // MQTT 5: the value of each, as sent
};

// The first packet in `bytes` taken out as a CONNECT, once it has come whole.
std::optional<TConnect> TakeConnect(QByteArray& bytes)
{
    qsizetype at = 1;
    const std::optional<quint32> length = VariableInteger(bytes, at);
    if (!length || bytes.size() < at + qsizetype(*length))
        return std::nullopt;
    const QByteArray packet = bytes.mid(at, *length);
    const bool connect = quint8(bytes[0]) == 0x10;
    bytes.remove(0, at + *length);
    TConnect taken;
    if (!connect || !packet.startsWith(QByteArray("\x00\x04MQTT", 6)) || packet.size() < 10)
        return taken;
    taken.level = packet[6];
    taken.flags = quint8(packet[7]);
    qsizetype p = 10;  // past the keep-alive
    if (taken.level == 5) {
        const std::optional<quint32> size = VariableInteger(packet, p);
        if (!size)
            return taken;
        const qsizetype end = p + qsizetype(*size);
        const auto text = [&](qsizetype from) { return 2 + (quint8(packet[from]) << 8 | quint8(packet[from + 1])); };
        while (p < end) {
            const int id = quint8(packet[p++]);
            // The sizes of the properties a CONNECT may have.
            const qsizetype valueSize = id == 0x11 || id == 0x27   ? 4
                                        : id == 0x21 || id == 0x22 ? 2
                                        : id == 0x17 || id == 0x19 ? 1
                                        : id == 0x15 || id == 0x16 ? text(p)
                                        : id == 0x26               ? text(p) + text(p + text(p))
                                                                   : -1;
            if (valueSize < 0 || p + valueSize > end)
                return taken;
            taken.properties[id] = packet.mid(p, valueSize);
            p += valueSize;
        }
    }
    taken.wellFormed = true;
    return taken;
}

// A CONNECT of MQTT 5 without a clean start and without properties (a session that ends
// with the connection), for the client id given.
QByteArray Connect5(const QByteArray& clientId)
{
    QByteArray body("\x00\x04MQTT\x05\x00\x00\x0a\x00", 11);
    body += char(clientId.size() >> 8);
    body += char(clientId.size() & 0xFF);
    body += clientId;
    return char(0x10) + QByteArray(1, char(body.size())) + body;
}

// A listening socket that takes no connection: its queue full, the SYNs that come are
// dropped, and a connect waits as for a host whose packets a firewall drops.
class TBlackHole {
public:
    TBlackHole()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), size);
        }
    }
    ~TBlackHole()
    {
        for (const int filler : fillers_)
            ::close(filler);
        ::close(listener_);
    }
    quint16 port = 0;

private:
    int listener_ = -1;
    int fillers_[3]{};
};

}  // namespace

class TestMonitor : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<sim::Simulator> second;  // COM2: another line, for another gateway
    QTemporaryDir dir;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SENSOR_PORTS", QString::fromStdString(simulator->SlavePath() + ':' + second->SlavePath()));
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("XDG_STATE_HOME", dir.filePath("state"));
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
        second = std::make_unique<sim::Simulator>(unpaced);
        second->AddSensor(Sensor(0x01, 25000));
        QVERIFY2(second->Start(), second->LastError().c_str());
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

    // Every reading printed arrives in order under its topic, with the sensor's identity; the
    // statuses and the identification are retained, "offline" at a clean end; one
    // connection with the same client id on every run and a persistent session.
    void readingsAndStatusInTheBroker()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "plant/#");
        QVERIFY(subscriber.Subscribed(broker));
        const auto monitor = StartMonitor(
            {"--json", "monitor", Plan(), "--mqtt", broker.Url("plant/"), "--mqtt-qos", "1", "--seconds", "2"});
        // The event loop runs meanwhile, so that the subscriber's output is read as it comes.
        QVERIFY(QTest::qWaitFor([&] { return monitor->state() == QProcess::NotRunning; }, kWaitLimitMs));
        QCOMPARE(monitor->exitCode(), 0);
        const QList<QByteArray> printed = monitor->readAllStandardOutput().split('\n');
        const QString err = QString::fromUtf8(monitor->readAllStandardError());
        QVERIFY(QTest::qWaitFor([&] { return Json(subscriber.Last("plant/gateway"))["state"] == "offline"; },
                                kWaitLimitMs));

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
                QJsonObject reading = Json(message.payload);
                const int address = reading["address"].toInt();
                QCOMPARE(reading.take("line").toString(), QStringLiteral("line-1"));  // the plan's
                QCOMPARE(reading.take("serial").toInt(), 1000 + address);
                QCOMPARE(reading.take("model").toString(), QStringLiteral("LDS-300"));
                CheckPayload(reading);
                QCOMPARE(message.topic, QStringLiteral("plant/%1/reading").arg(address));
                arrived[address].append(QJsonDocument(reading).toJson(QJsonDocument::Compact));
            } else if (message.topic.endsWith("/status")) {
                statuses << message.topic + ' ' + message.payload;
            }
        }
        QCOMPARE(arrived[1], sent[1]);
        QCOMPARE(arrived[2], sent[2]);
        for (const char* status : {"plant/1/status online", "plant/3/status silent", "plant/1/status offline",
                                   "plant/2/status offline", "plant/3/status offline"})
            QVERIFY2(statuses.contains(status), status);
        QVERIFY2(err.contains(QRegularExpression(R"(MQTT: (\d+) readings sent, 0 left in the spool)")),
                 qPrintable(err));

        // Retained: each sensor's status and identification, the gateway's status.
        TSubscriber later(broker.port, "plant/#");
        QVERIFY(QTest::qWaitFor([&] { return later.Messages().size() >= 7; }, kWaitLimitMs));
        for (const TSubscriber::TMessage& message : later.Messages())
            QVERIFY(message.retained);
        const QJsonObject info = Json(later.Last("plant/1/info"));
        QCOMPARE(info["serial"].toInt(), 1001);
        QCOMPARE(info["model"].toString(), QStringLiteral("LDS-300"));
        QCOMPARE(info["label"].toString(), QStringLiteral("inlet"));
        QCOMPARE(info["line"].toString(), QStringLiteral("line-1"));
        QCOMPARE(info["range"].toDouble(), 300.0);
        QCOMPARE(info["baud"].toInt(), 115200);
        QVERIFY(Json(later.Last("plant/3/info"))["serial"].isNull());  // silent: never identified
        const QJsonObject gateway = Json(later.Last("plant/gateway"));
        QCOMPARE(gateway["state"].toString(), QStringLiteral("offline"));
        QCOMPARE(gateway["lines"].toArray(), QJsonArray{"line-1"});
        QVERIFY(gateway["clientId"].toString().startsWith("distance-sensor-"));
        QCOMPARE(gateway["queued"].toInt(), 0);

        // One connection, persistent; the same client id the next run.
        const QString clientId = gateway["clientId"].toString();
        QVERIFY(QTest::qWaitFor([&] { return broker.Connections(clientId) == 1; }, kWaitLimitMs));
        QVERIFY(broker.Log().contains(QStringLiteral("as %1 (p2, c0").arg(clientId).toUtf8()));
        QCOMPARE(Cli({"monitor", Plan(), "--mqtt", broker.Url("plant"), "--count", "3"}).code, 0);
        QVERIFY(QTest::qWaitFor([&] { return broker.Connections(clientId) == 2; }, kWaitLimitMs));
    }

    // kill -9: the gateway's last will says it is offline, and the readings it printed and
    // the broker had not yet come with the next run, from the spool.
    void noReadingLostAcrossAKill9()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "will/#");
        QVERIFY(subscriber.Subscribed(broker));
        const QString spool = dir.filePath("kill.sqlite");
        const QStringList arguments{"--json", "--baud",           "115200",  "monitor", "--addresses", "1,2",
                                    "--mqtt", broker.Url("will"), "--spool", spool,     "--mqtt-qos",  "1"};
        const auto monitor = StartMonitor(arguments);
        QByteArray printed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                printed += monitor->readAllStandardOutput();
                return printed.count('\n') >= 300;
            },
            kWaitLimitMs));
        monitor->kill();  // SIGKILL: nothing of the tool's own runs
        monitor->waitForFinished();
        printed += monitor->readAllStandardOutput();
        QVERIFY(
            QTest::qWaitFor([&] { return Json(subscriber.Last("will/gateway"))["state"] == "offline"; }, kWaitLimitMs));
        QCOMPARE(subscriber.Last("will/1/status"), QByteArray("online"));  // told by the gateway

        const TRun next = Cli(QStringList(arguments) << "--count"
                                                     << "5");
        QCOMPARE(next.code, 0);
        QVERIFY2(next.err.contains("of an earlier run wait in the spool"), qPrintable(next.err));
        QSet<QString> received;  // time stamp and address
        const auto key = [](const QJsonObject& reading) {
            return reading["time"].toString() + ' ' + QString::number(reading["address"].toInt());
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const TSubscriber::TMessage& message : subscriber.Messages())
                    if (message.topic.endsWith("/reading"))
                        received << key(Json(message.payload));
                for (const QByteArray& line : printed.split('\n'))
                    if (!line.isEmpty() && !received.contains(key(Json(line))))
                        return false;
                return true;
            },
            kWaitLimitMs));
    }

    // Each failure said with the broker's or the TLS library's reason; a refusal for good
    // ends the monitor with exit 4; the user and the password never in a message.
    void failuresSaidWithTheirExitCodes()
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
        for (const char* authority : {"ca", "other"})
            QVERIFY(
                run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                              QStringLiteral("%1.key").arg(authority), "-out", QStringLiteral("%1.crt").arg(authority),
                              "-days", "1", "-subj", "/CN=test authority"}));
        QVERIFY(run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "broker.key", "-out", "broker.csr",
                              "-subj", "/CN=127.0.0.1"}));
        QVERIFY(run(openssl, {"x509", "-req", "-in", "broker.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                              "-CAcreateserial", "-out", "broker.crt", "-days", "1", "-extfile", "names.ext"}));
        QVERIFY(run(passwd, {"-b", "-c", "users", "plant", "s3cret-word"}));
        QFile damaged(dir.filePath("damaged.crt"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("-----BEGIN CERTIFICATE-----\nMIIBnotacertificate\n-----END CERTIFICATE-----\n");
        damaged.close();
        TBroker broker(dir.path(), QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\npassword_file %4\n"
                                                  "allow_anonymous false")
                                       .arg(dir.filePath("ca.crt"), dir.filePath("broker.crt"),
                                            dir.filePath("broker.key"), dir.filePath("users")));
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        QDir().mkpath(dir.path() + "/plain");
        QDir().mkpath(dir.path() + "/none");
        TBroker plainBroker(dir.path() + "/plain");
        QVERIFY(plainBroker.Start());
        TSubscriber subscriber(broker.port, "tls/#",
                               {"--cafile", dir.filePath("ca.crt"), "-u", "plant", "-P", "s3cret-word"});
        QVERIFY(subscriber.Subscribed(broker));

        const QString url = QStringLiteral("mqtts://127.0.0.1:%1/tls").arg(broker.port);
        const auto monitor = [&](const QString& user, const QString& password, const QStringList& more) {
            QProcessEnvironment environment = Environment();
            if (!user.isEmpty())
                environment.insert("DS_MQTT_USERNAME", user);
            if (!password.isEmpty())
                environment.insert("DS_MQTT_PASSWORD", password);
            return RunCli(CLI_PROGRAM,
                          QStringList{"--baud", "115200", "monitor", "--addresses", "1", "--mqtt-qos", "1", "--seconds",
                                      "2", "--spool", dir.filePath("tls.sqlite")} +
                              more,
                          environment, kWaitLimitMs);
        };
        const QString ca = dir.filePath("ca.crt");
        const TCliRun published = monitor("plant", "s3cret-word", {"--mqtt", url, "--mqtt-ca", ca});
        QCOMPARE(published.code, 0);
        QVERIFY(QTest::qWaitFor([&] { return subscriber.Count("tls/1/reading") >= 10; }, kWaitLimitMs));
        QVERIFY(!published.err.contains("s3cret"));

        struct TCase {
            const char* name;
            QString user;
            QString password;
            QStringList options;
            int code;
            const char* said;
        };
        const QString plainTls = QStringLiteral("mqtts://127.0.0.1:%1/tls").arg(plainBroker.port);
        const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1/tls").arg(TBroker(dir.path() + "/none").port);
        for (const TCase& c : std::vector<TCase>{
                 {"wrong password", "plant", "wrong", {"--mqtt", url, "--mqtt-ca", ca}, 4, "not authorised"},
                 {"no password", "", "", {"--mqtt", url, "--mqtt-ca", ca}, 4, "not authorised"},
                 {"wrong authority",
                  "plant",
                  "s3cret-word",
                  {"--mqtt", url, "--mqtt-ca", dir.filePath("other.crt")},
                  4,
                  "certificate verify failed"},
                 {"damaged authority",
                  "plant",
                  "s3cret-word",
                  {"--mqtt", url, "--mqtt-ca", dir.filePath("damaged.crt")},
                  4,
                  "TLS"},
                 {"missing authority",
                  "plant",
                  "s3cret-word",
                  {"--mqtt", url, "--mqtt-ca", dir.filePath("none.crt")},
                  3,
                  "cannot read"},
                 {"TLS at a plain port", "", "", {"--mqtt", plainTls, "--mqtt-ca", ca}, 4, "TLS"},
                 {"no broker", "", "", {"--mqtt", nobody, "--mqtt-wait", "1"}, 4, "within 1 s"},
             }) {
            const TCliRun refused = monitor(c.user, c.password, c.options);
            QVERIFY2(refused.code == c.code, qPrintable(QString(c.name) + ": " + refused.err));
            QVERIFY2(refused.err.contains(c.said), qPrintable(QString(c.name) + ": " + refused.err));
            QVERIFY2(!refused.err.contains("s3cret"), c.name);
        }
        const TCliRun nobodyRun = monitor("", "", {"--mqtt", nobody, "--mqtt-wait", "1"});
        QVERIFY2(nobodyRun.err.contains("Connection refused; trying again"), qPrintable(nobodyRun.err));
    }

    // A broker away for a while: the readings printed meanwhile wait in the spool and reach
    // a QoS 1 subscriber, in order, once the broker is back.
    void noReadingLostAcrossAnOutage()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        // A persistent subscriber: the broker keeps what comes for it while it is away too.
        const QStringList persistent{"-c", "-i", "outage-subscriber"};
        auto subscriber = std::make_unique<TSubscriber>(broker.port, "restart/+/reading", persistent);
        QVERIFY(subscriber->Subscribed(broker));
        const auto monitor =
            StartMonitor({"--json", "--baud", "115200", "monitor", "--addresses", "1", "--mqtt", broker.Url("restart"),
                          "--mqtt-qos", "1", "--spool", dir.filePath("outage.sqlite")});
        QByteArray printed;
        const auto linesPrinted = [&] {
            printed += monitor->readAllStandardOutput();
            return printed.count('\n');
        };
        QVERIFY(QTest::qWaitFor([&] { return subscriber->Count("restart/1/reading") >= 10; }, kWaitLimitMs));
        // The subscriber stays: it connects again by itself once the broker is back.
        broker.Stop();
        const qsizetype beforeRestart = linesPrinted();
        QVERIFY(QTest::qWaitFor([&] { return linesPrinted() >= beforeRestart + 300; }, kWaitLimitMs));
        QVERIFY(broker.Start());
        QVERIFY(QTest::qWaitFor([&] { return linesPrinted() >= beforeRestart + 600; }, kWaitLimitMs));
        ::kill(pid_t(monitor->processId()), SIGINT);
        QVERIFY(monitor->waitForFinished(kWaitLimitMs));
        QCOMPARE(monitor->exitCode(), 0);
        linesPrinted();
        const QString err = QString::fromUtf8(monitor->readAllStandardError());
        QVERIFY2(err.contains("is lost") && err.contains("again"), qPrintable(err));
        QVERIFY2(err.contains(", 0 left in the spool"), qPrintable(err));

        QList<QByteArray> sent;
        for (const QByteArray& line : printed.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonObject reading = Json(line);
            reading.remove("port");
            sent << QJsonDocument(reading).toJson(QJsonDocument::Compact);
        }
        QList<QByteArray> arrived;
        QSet<QByteArray> seen;
        std::size_t taken = 0;  // of the subscriber's messages
        // QoS 1 may bring one twice (the broker gone before its acknowledgement came): the
        // wait is for as many different readings as were printed.
        const auto take = [&] {
            const std::vector<TSubscriber::TMessage>& messages = subscriber->Messages();
            for (; taken < messages.size(); ++taken) {
                QJsonObject reading = Json(messages[taken].payload);
                for (const QString& key : kIdentityKeys)
                    reading.remove(key);
                const QByteArray text = QJsonDocument(reading).toJson(QJsonDocument::Compact);
                if (!seen.contains(text))
                    arrived << text;
                seen.insert(text);
            }
            return arrived.size() >= sent.size();
        };
        QVERIFY(QTest::qWaitFor(take, kWaitLimitMs));
        QCOMPARE(arrived.size(), sent.size());
        QCOMPARE(arrived, sent);
    }

    // Another gateway online on the same topics: the monitor refuses, naming it, unless told
    // to take over; a run that fails before its first poll publishes nothing.
    void collisionRefused()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "shared/#");
        const auto first =
            StartMonitor({"--baud", "115200", "monitor", "--addresses", "1", "--mqtt", broker.Url("shared"),
                          "--mqtt-client-id", "first-gateway", "--spool", dir.filePath("first.sqlite")});
        QVERIFY(QTest::qWaitFor([&] { return Json(subscriber.Last("shared/gateway"))["state"] == "online"; },
                                kWaitLimitMs));
        const QStringList other{"--port",
                                "COM2",
                                "--baud",
                                "115200",
                                "monitor",
                                "--addresses",
                                "1",
                                "--mqtt",
                                broker.Url("shared"),
                                "--count",
                                "3",
                                "--mqtt-client-id",
                                "second-gateway",
                                "--spool",
                                dir.filePath("second.sqlite")};
        const TRun refused = Cli(other);
        QVERIFY2(refused.code == 4, qPrintable(refused.err));
        QVERIFY2(refused.err.contains("another gateway") && refused.err.contains("first-gateway") &&
                     refused.err.contains("COM1") && refused.err.contains("--mqtt-takeover"),
                 qPrintable(refused.err));
        QCOMPARE(Json(subscriber.Last("shared/gateway"))["clientId"].toString(), QStringLiteral("first-gateway"));
        QCOMPARE(Json(subscriber.Last("shared/gateway"))["state"].toString(), QStringLiteral("online"));

        // The port in use by the first: the run fails before its first poll, and the first's
        // statuses stand.
        const TRun busy = Cli({"--baud", "115200", "monitor", "--addresses", "1", "--mqtt", broker.Url("shared"),
                               "--mqtt-takeover", "--mqtt-client-id", "third", "--count", "3"});
        QVERIFY2(busy.code == 2, qPrintable(busy.err));
        TSubscriber retained(broker.port, "shared/+/status", {"-t", "shared/gateway"});
        QVERIFY(QTest::qWaitFor([&] { return retained.Messages().size() >= 2; }, kWaitLimitMs));
        QCOMPARE(retained.Last("shared/1/status"), QByteArray("online"));
        QCOMPARE(Json(retained.Last("shared/gateway"))["clientId"].toString(), QStringLiteral("first-gateway"));
        ::kill(pid_t(first->processId()), SIGINT);
        QVERIFY(first->waitForFinished(kWaitLimitMs));
        const TRun takeover = Cli(other + QStringList{"--mqtt-takeover"});
        QCOMPARE(takeover.code, 0);
    }

    // A second run without sensor 2 clears its retained status and info, and discovery
    // configs, under its own topics only; discovery configs follow Home Assistant's schema.
    void staleTopicsClearedAndDiscovery()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        QProcess foreign;  // another publisher's retained topic under the prefix
        foreign.start(
            QStandardPaths::findExecutable("mosquitto_pub"),
            {"-h", "127.0.0.1", "-p", QString::number(broker.port), "-r", "-t", "stale/9/status", "-m", "online"});
        QVERIFY(foreign.waitForFinished(kWaitLimitMs));
        const QStringList common{"--mqtt",           broker.Url("stale"), "--mqtt-client-id",
                                 "stale-gateway",    "--spool",           dir.filePath("stale.sqlite"),
                                 "--mqtt-discovery", "--count",           "6"};
        QCOMPARE(Cli(QStringList{"--baud", "115200", "monitor", "--addresses", "1,2"} + common).code, 0);
        {
            TSubscriber retained(broker.port, "#");
            QVERIFY(QTest::qWaitFor(
                [&] { return !retained.Last("homeassistant/sensor/distance_sensor_1002/config").isEmpty(); },
                kWaitLimitMs));
            const QJsonObject config = Json(retained.Last("homeassistant/sensor/distance_sensor_1001/config"));
            QCOMPARE(config["unique_id"].toString(), QStringLiteral("distance_sensor_1001"));
            QCOMPARE(config["state_topic"].toString(), QStringLiteral("stale/1/reading"));
            QCOMPARE(config["unit_of_measurement"].toString(), QStringLiteral("mm"));
            QCOMPARE(config["device_class"].toString(), QStringLiteral("distance"));
            QCOMPARE(config["state_class"].toString(), QStringLiteral("measurement"));
            QVERIFY(config["value_template"].toString().contains("value_json.mm"));
            QCOMPARE(config["availability_mode"].toString(), QStringLiteral("all"));
            const QJsonArray availability = config["availability"].toArray();
            QCOMPARE(availability.size(), 2);
            QCOMPARE(availability[0].toObject()["topic"].toString(), QStringLiteral("stale/gateway"));
            QCOMPARE(availability[1].toObject()["topic"].toString(), QStringLiteral("stale/1/status"));
            const QJsonObject device = config["device"].toObject();
            QCOMPARE(device["identifiers"].toArray(), QJsonArray{"distance_sensor_1001"});
            QCOMPARE(device["model"].toString(), QStringLiteral("LDS-300"));
            QCOMPARE(device["serial_number"].toString(), QStringLiteral("1001"));
            QCOMPARE(device["name"].toString(), QStringLiteral("Sensor 1"));
            QCOMPARE(device["via_device"].toString(), QStringLiteral("stale-gateway_gateway"));
            const QJsonObject gateway = Json(retained.Last("homeassistant/binary_sensor/stale-gateway_gateway/config"));
            QCOMPARE(gateway["device_class"].toString(), QStringLiteral("connectivity"));
            QCOMPARE(gateway["device"].toObject()["identifiers"].toArray(), QJsonArray{"stale-gateway_gateway"});
            QCOMPARE(retained.Last("stale/2/status"), QByteArray("offline"));
        }
        QCOMPARE(Cli(QStringList{"--baud", "115200", "monitor", "--addresses", "1"} + common).code, 0);
        TSubscriber retained(broker.port, "#");
        QVERIFY(QTest::qWaitFor([&] { return !retained.Last("stale/1/info").isEmpty(); }, kWaitLimitMs));
        QTest::qWait(300);  // every retained message has come by now
        QVERIFY(retained.Last("stale/2/status").isEmpty());
        QVERIFY(retained.Last("stale/2/info").isEmpty());
        QVERIFY(retained.Last("homeassistant/sensor/distance_sensor_1002/config").isEmpty());
        QVERIFY(!retained.Last("homeassistant/sensor/distance_sensor_1001/config").isEmpty());
        QCOMPARE(retained.Last("stale/9/status"), QByteArray("online"));  // not ours
    }

    // MQTT 5: the content type, the expiry and the line and serial as user properties;
    // topics named by the plan's labels, refused when two labels make one topic.
    void mqtt5AndLabelsAsTopics()
    {
        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        TSubscriber subscriber(broker.port, "v5/#", {"-V", "5", "-F", "%t|%C|%E|%P|%p"});
        QVERIFY(subscriber.Subscribed(broker));
        const TRun run = Cli({"monitor", Plan(), "--mqtt", broker.Url("v5"), "--mqtt-version", "5", "--mqtt-expiry",
                              "60", "--mqtt-topic", "label", "--count", "4", "--mqtt-qos", "1"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const auto isReading = [](const TSubscriber::TMessage& message) {
            return message.line.split('|').value(0).endsWith("/reading");
        };
        QVERIFY(QTest::qWaitFor([&] { return std::ranges::any_of(subscriber.Messages(), isReading); }, kWaitLimitMs));
        bool reading = false;
        for (const TSubscriber::TMessage& message : subscriber.Messages()) {
            const QStringList fields = QString::fromUtf8(message.line).split(u'|');
            if (fields.size() < 5 || !fields[0].endsWith("/reading"))
                continue;
            reading = true;
            QVERIFY2(fields[0] == "v5/inlet/reading" || fields[0] == "v5/outlet, far/reading", qPrintable(fields[0]));
            QCOMPARE(fields[1], QStringLiteral("application/json"));
            QCOMPARE(fields[2], QStringLiteral("60"));
            QVERIFY2(fields[3].contains("line:line-1") && fields[3].contains("serial:100"), qPrintable(fields[3]));
        }
        QVERIFY(reading);

        QFile file(dir.filePath("same-topic.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "distance-sensor-bus-plan", "version": 1, "port": "COM1", "baud": 115200,
            "positions": [{"address": "01", "label": "belt/1", "parameters": null, "commissioned": null},
                          {"address": "02", "label": "belt_1", "parameters": null, "commissioned": null}]})");
        file.close();
        const TRun refused =
            Cli({"monitor", file.fileName(), "--mqtt", broker.Url("v5"), "--mqtt-topic", "label", "--count", "4"});
        QCOMPARE(refused.code, 3);
        QVERIFY2(refused.err.contains("make the same topic"), qPrintable(refused.err));
    }

    // The persistent session under MQTT 5 too: every CONNECT, the first and the one after
    // a connection lost, asks for a session that never expires (3.1.1: no clean session),
    // and the real broker still has the session once the monitor has gone. Neither a
    // broker that never answers nor one whose packets are dropped holds up the end.
    void sessionKeptAndTheEndNotHeldUp()
    {
        for (const int version : {3, 5}) {
            QTcpServer fake;
            QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
            const auto monitor = StartMonitor({"--baud", "115200", "monitor", "--addresses", "1", "--mqtt",
                                               QStringLiteral("mqtt://127.0.0.1:%1/fake").arg(fake.serverPort()),
                                               "--mqtt-version", QString::number(version), "--spool",
                                               dir.filePath(QStringLiteral("fake-%1.sqlite").arg(version))});
            QByteArray err;
            for (int connection = 0; connection < 2; ++connection) {
                QVERIFY(QTest::qWaitFor([&] { return fake.hasPendingConnections(); }, kWaitLimitMs));
                const std::unique_ptr<QTcpSocket> socket(fake.nextPendingConnection());
                QByteArray bytes;
                std::optional<TConnect> connect;
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        bytes += socket->readAll();
                        return (connect = TakeConnect(bytes)).has_value();
                    },
                    kWaitLimitMs));
                QVERIFY(connect->wellFormed);
                QCOMPARE(connect->level, version == 5 ? 5 : 4);
                QCOMPARE(connect->flags & 0x02, 0);
                if (version == 5)
                    QCOMPARE(connect->properties[0x11], QByteArray("\xff\xff\xff\xff"));
                else
                    QVERIFY(connect->properties.empty());
                if (connection > 0)
                    break;
                // Accepted, then lost: the monitor connects again.
                socket->write(version == 5 ? QByteArray("\x20\x03\x00\x00\x00", 5) : QByteArray("\x20\x02\x00\x00", 4));
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        err += monitor->readAllStandardError();
                        return err.contains("MQTT: connected to");
                    },
                    kWaitLimitMs));
                socket->abort();
            }
            // The second CONNECT never answered: SIGTERM ends the monitor all the same.
            ::kill(pid_t(monitor->processId()), SIGTERM);
            QVERIFY(monitor->waitForFinished(kWaitLimitMs));
            err += monitor->readAllStandardError();
            QVERIFY2(monitor->exitCode() == 0, err.constData());
            QVERIFY2(err.contains("is lost"), err.constData());
        }

        // A connect that waits (some two minutes here) for a TCP connection never made.
        TBlackHole hole;
        QVERIFY(hole.port != 0);
        const auto held = StartMonitor({"--baud", "115200", "monitor", "--addresses", "1", "--mqtt",
                                        QStringLiteral("mqtt://127.0.0.1:%1/hole").arg(hole.port), "--mqtt-version",
                                        "5", "--spool", dir.filePath("hole.sqlite")});
        QByteArray printed;  // the outlet started, its connection under way
        QVERIFY(QTest::qWaitFor(
            [&] {
                printed += held->readAllStandardOutput();
                return printed.count('\n') >= 20 || held->state() == QProcess::NotRunning;
            },
            kWaitLimitMs));
        QVERIFY2(printed.count('\n') >= 20, held->readAllStandardError().constData());
        ::kill(pid_t(held->processId()), SIGTERM);
        QVERIFY(held->waitForFinished(kWaitLimitMs));
        const QByteArray heldErr = held->readAllStandardError();
        QVERIFY2(held->exitCode() == 0, heldErr.constData());
        QVERIFY2(heldErr.contains("MQTT: 0 readings sent"), heldErr.constData());

        TBroker broker(dir.path());
        if (!broker.Found())
            QSKIP("mosquitto is not installed (scripts/test installs it)");
        QVERIFY(broker.Start());
        const TRun run =
            Cli({"--baud", "115200", "monitor", "--addresses", "1", "--mqtt", broker.Url("kept"), "--mqtt-version", "5",
                 "--mqtt-client-id", "kept-gateway", "--count", "3", "--spool", dir.filePath("kept.sqlite")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // The session is there for the gateway's client id (and for it only).
        for (const auto& [clientId, present] : {std::pair{"kept-gateway", 1}, std::pair{"never-seen", 0}}) {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, broker.port);
            QVERIFY(client.waitForConnected(kWaitLimitMs));
            client.write(Connect5(clientId));
            QByteArray connack;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    connack += client.readAll();
                    return connack.size() >= 4;
                },
                kWaitLimitMs));
            QCOMPARE(quint8(connack[0]), quint8(0x20));
            QCOMPARE(quint8(connack[3]), quint8(0));  // accepted
            QVERIFY2((connack[2] & 0x01) == present, clientId);
        }
    }

    // Under systemd standard error is the journal: each line then starts with its priority,
    // a usage error's too; elsewhere (no JOURNAL_STREAM, or one that names another file)
    // not a byte differs.
    void journalPriorities()
    {
        QTcpServer probe;  // a port where no broker listens
        probe.listen(QHostAddress::LocalHost, 0);
        const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1/journal").arg(probe.serverPort());
        probe.close();
        enum class TStream { Journal, Other, None };
        const auto run = [&](const QStringList& arguments, TStream stream) {
            const QString path = dir.filePath("stderr.txt");
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.close();
            struct stat status {};
            ::stat(QFile::encodeName(stream == TStream::Journal ? path : dir.path()).constData(), &status);
            QProcessEnvironment environment = Environment();
            if (stream != TStream::None)
                environment.insert(
                    "JOURNAL_STREAM",
                    QStringLiteral("%1:%2").arg(qulonglong(status.st_dev)).arg(qulonglong(status.st_ino)));
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardErrorFile(path);
            process.start(CLI_PROGRAM, arguments);
            if (!process.waitForFinished(kWaitLimitMs))
                process.kill();
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        };
        const QStringList monitor{"--baud",
                                  "115200",
                                  "monitor",
                                  "--addresses",
                                  "1,3",
                                  "--seconds",
                                  "5",
                                  "--mqtt",
                                  nobody,
                                  "--mqtt-wait",
                                  "1",
                                  "--spool",
                                  dir.filePath("journal.sqlite")};
        const QByteArray journal = run(monitor, TStream::Journal);
        const QList<QByteArray> lines = journal.trimmed().split('\n');
        const auto priorityOf = [&](const char* part) {
            for (const QByteArray& line : lines)
                if (line.contains(part))
                    return line.left(3);
            return QByteArray("none");
        };
        for (const QByteArray& line : lines)
            QVERIFY2(QRegularExpression(R"(^<[3-6]>\S)").match(QString::fromUtf8(line)).hasMatch(),
                     journal.constData());
        QCOMPARE(priorityOf("does not answer"), QByteArray("<4>"));
        QCOMPARE(priorityOf("MQTT: cannot connect"), QByteArray("<4>"));
        QCOMPARE(priorityOf("readings (0.0 a second)"), QByteArray("<5>"));
        QCOMPARE(priorityOf("MQTT: 0 readings sent"), QByteArray("<5>"));
        QCOMPARE(priorityOf("accepted the monitor within 1 s"), QByteArray("<3>"));
        for (const TStream elsewhere : {TStream::Other, TStream::None}) {
            const QByteArray plain = run(monitor, elsewhere);
            QVERIFY2(plain.contains("accepted the monitor within 1 s"), plain.constData());
            QVERIFY2(!plain.startsWith('<') && !plain.contains("\n<"), plain.constData());
        }

        const QStringList bad{"monitor", "--addresses", "1", "--mqtt", "http://localhost/x"};
        const QByteArray usage = run(bad, TStream::None);
        QVERIFY2(usage.startsWith("distance-sensor-cli: --mqtt"), usage.constData());
        QCOMPARE(run(bad, TStream::Journal), "<3>" + usage);
        QCOMPARE(run(bad, TStream::Other), usage);
    }

    // --count ends when no sensor answers; --seconds does not end early; the summary counts
    // what was printed.
    void edgesOfTheRun()
    {
        QElapsedTimer clock;
        clock.start();
        const TRun silent =
            Cli({"--baud", "115200", "--timeout", "500", "monitor", "--addresses", "3", "--count", "5"});
        QCOMPARE(silent.code, 2);
        QVERIFY2(silent.err.contains("no sensor answered"), qPrintable(silent.err));

        clock.restart();
        const TRun timed = Cli({"--baud", "115200", "monitor", "--addresses", "1", "--seconds", "1"});
        QCOMPARE(timed.code, 0);
        QVERIFY(clock.elapsed() >= 1000);

        const TRun counted = Cli({"--baud", "115200", "monitor", "--addresses", "1,2", "--count", "5"});
        QCOMPARE(counted.code, 0);
        QCOMPARE(counted.out.count(u'\n'), 5);
        const QRegularExpression summary(R"(COM1 (\d) \(0x0\d\): (\d+) readings)");
        int total = 0;
        for (const QRegularExpressionMatch& match : summary.globalMatch(counted.err))
            total += match.captured(2).toInt();
        QCOMPARE(total, 5);
        QVERIFY2(counted.err.contains("at 115200 baud"), qPrintable(counted.err));

        // No broker, and a spool of 4 KiB: the oldest readings dropped past it, and counted.
        QTcpServer probe;  // a port where no broker listens
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 nobody = probe.serverPort();
        probe.close();
        const TRun full = Cli({"--baud", "115200", "monitor", "--addresses", "1", "--count", "200", "--mqtt",
                               QStringLiteral("mqtt://127.0.0.1:%1/full").arg(nobody), "--spool",
                               dir.filePath("full.sqlite"), "--spool-limit", "4k"});
        QCOMPARE(full.code, 0);
        const QRegularExpressionMatch left =
            QRegularExpression(R"(0 readings sent, (\d+) left in the spool \S+, (\d+) dropped)").match(full.err);
        QVERIFY2(left.hasMatch(), qPrintable(full.err));
        QVERIFY(left.captured(1).toInt() > 0 && left.captured(2).toInt() > 0);
        QCOMPARE(left.captured(1).toInt() + left.captured(2).toInt(), 200);
    }

    // The configuration file: refused naming the key, or run as a service runs it, telling
    // the service manager READY=1 and WATCHDOG=1.
    void configurationAndService()
    {
        const auto write = [&](const QString& name, const QByteArray& text) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(text);
            return file.fileName();
        };
        struct TCase {
            const char* name;
            QByteArray text;
            const char* said;
        };
        for (
            const TCase& c : std::vector<TCase>{
                {"unknown key",
                 R"({"format": "distance-sensor-monitor", "version": 1, "lines": [{"port": "COM1", "addresses": [1], "speed": 9600}]})",
                 "\"lines[0].speed\" is no key"},
                {"wrong type",
                 R"({"format": "distance-sensor-monitor", "version": 1, "lines": [{"port": "COM1", "addresses": "1"}]})",
                 "\"lines[0].addresses\" must be"},
                {"twice",
                 R"({"format": "distance-sensor-monitor", "version": 1, "interval": 5, "interval": 6, "lines": []})",
                 "\"interval\" is given twice"},
                {"outlet option",
                 R"({"format": "distance-sensor-monitor", "version": 1, "lines": [{"port": "COM1", "addresses": [1]}],
                      "outlets": [{"url": "mqtt://127.0.0.1/x", "mqtt-qso": 1}]})",
                 "\"outlets[0].mqtt-qso\" is no key"},
                {"outlet kind",
                 R"({"format": "distance-sensor-monitor", "version": 1, "lines": [{"port": "COM1", "addresses": [1]}],
                      "outlets": [{"url": "http://127.0.0.1/x"}]})",
                 "\"outlets[0].url\" must be"},
            }) {
            const TRun refused = Cli({"monitor", "--config", write("refused.json", c.text)});
            QVERIFY2(refused.code == 3, qPrintable(QString(c.name) + ": " + refused.err));
            QVERIFY2(refused.err.contains(c.said), qPrintable(QString(c.name) + ": " + refused.err));
        }
        const QString config = write("service.json", R"({"format": "distance-sensor-monitor", "version": 1,
            "lines": [{"port": "COM1", "addresses": [1, 2], "baud": 115200}], "interval": 0})");
        QCOMPARE(Cli({"monitor", "--config", config, "--addresses", "1"}).code, 3);

        // The service manager's socket, as systemd hands it over.
        const QString path = dir.filePath("notify.socket");
        const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        QVERIFY(manager >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path) - 1);
        QVERIFY(::bind(manager, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
        QProcessEnvironment environment = Environment();
        environment.insert("NOTIFY_SOCKET", path);
        environment.insert("WATCHDOG_USEC", "200000");
        QProcess monitor;
        monitor.setProcessEnvironment(environment);
        monitor.start(CLI_PROGRAM, {"monitor", "--config", config, "--seconds", "1.5"});
        QByteArray told;
        QVERIFY(QTest::qWaitFor(
            [&] {
                char datagram[512];
                for (ssize_t size; (size = ::recv(manager, datagram, sizeof(datagram), 0)) > 0;)
                    told += QByteArray(datagram, int(size)) + '\n';
                return monitor.state() == QProcess::NotRunning;
            },
            kWaitLimitMs));
        ::close(manager);
        QCOMPARE(monitor.exitCode(), 0);
        QVERIFY2(told.contains("READY=1") && told.count("WATCHDOG=1") >= 3 && told.contains("STOPPING=1"),
                 told.constData());
        QVERIFY(told.indexOf("READY=1") < told.indexOf("WATCHDOG=1"));
    }
};

QTEST_GUILESS_MAIN(TestMonitor)
#include "test_monitor.moc"
