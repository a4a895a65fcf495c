#include "cli/MonitorCommand.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/MqttPublisher.h"
#include "cli/SensorSession.h"
#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "link/PortNames.h"
#include "link/TrafficText.h"
#include "link/WatchedPort.h"
#include "operations/BusPoll.h"
#include "operations/RegisterMap.h"
#include "operations/SampleCsv.h"
#include "platform/Console.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "protocol/ReplyDecoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>

namespace cli {

namespace busplan = operations::busplan;
namespace regmap = operations::regmap;

using operations::TBusFigures;
using operations::TBusPoller;
using operations::TBusPollOptions;
using operations::TBusReading;
using operations::TBusSensorState;
using operations::TBusTarget;
using operations::TBusView;
using operations::TSampleCsv;
using protocol::DisplayAddress;

namespace {

constexpr QChar kPoint = u'.';
constexpr std::chrono::milliseconds kMqttFinishLimit{2000};
constexpr std::chrono::milliseconds kEndWatch{5};
constexpr std::chrono::milliseconds kDrainInterval{10};

// A text as a JSON string, quotes included.
QByteArray JsonString(const QString& text)
{
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A topic level made of a port's or a plan's name: no slashes and no wildcards.
QByteArray TopicLevel(const QString& name)
{
    QByteArray level = name.toUtf8();
    for (char& c : level)
        if (c == '/' || c == '+' || c == '#' || c == ':')
            c = '_';
    while (level.startsWith('_'))
        level.remove(0, 1);
    return level;
}

QByteArray StatusText(TBusSensorState state)
{
    return state == TBusSensorState::Silent ? QByteArrayLiteral("silent") : QByteArrayLiteral("online");
}

// One bus and its poller.
struct TLine {
    QString name;       // the port as given
    QString topicName;  // its level in the topics when there are several lines
    QString device;
    std::vector<TBusTarget> targets;
    std::vector<QByteArray> labels;      // as JSON strings
    std::vector<QByteArray> csvColumns;  // "10,label,"
    TBusPollOptions options;
    QByteArray portJson;
    std::size_t firstClient = 0;  // of the MQTT clients, the one of its first sensor

    ds_link::TPortDriver driver;
    ds_link::TDriverPort serialLink{driver};
    ds_link::TWatchedPort link{serialLink};  // the echo taken out, the traffic traced
    std::unique_ptr<TBusPoller> poller;
    std::unique_ptr<TBusView> view;
};

// What the pollers report, gathered for the main thread, which takes all that came every
// kDrainInterval.
struct TEvent {
    std::size_t line = 0;
    std::optional<TBusReading> reading;
    int sensor = 0;
    TBusSensorState state = TBusSensorState::Waiting;
};

class TMonitorRun;

class TLineView final : public TBusView {
public:
    TLineView(TMonitorRun& run, std::size_t line) : run_(run), line_(line) {}
    void BusReading(const TBusReading& reading) override;
    void BusSensorState(int sensor, TBusSensorState state) override;

private:
    TMonitorRun& run_;
    std::size_t line_;
};

class TMonitorRun {
public:
    explicit TMonitorRun(const TCliOptions& options) : options_(options) {}
    ~TMonitorRun();
    TMonitorRun(const TMonitorRun&) = delete;
    TMonitorRun& operator=(const TMonitorRun&) = delete;

    int Run();
    void Stop();
    // Any thread.
    void Push(TEvent event);

private:
    void PrepareLines();
    void AddLine(const QString& name, const QString& topicName, std::vector<TBusTarget> targets,
                 std::optional<std::int32_t> baud);
    void StartMqtt();
    void Drain();
    void Take(const TEvent& event);
    void Summarise(double seconds);

    const TCliOptions& options_;
    std::vector<std::unique_ptr<TLine>> lines_;
    std::unique_ptr<ds_link::TTrafficFile> trace_;
    std::unique_ptr<TMqttPublisher> mqtt_;
    TSampleCsv csv_;
    QString csvError_;
    TUtcTimeText clock_;
    qint64 readings_ = 0;
    bool stopping_ = false;
    QPointer<QEventLoop> loop_;

    std::mutex eventsMutex_;  // guards events_
    std::vector<TEvent> events_;
    std::vector<TEvent> draining_;  // main thread
    QTimer drain_;
};

void TLineView::BusReading(const TBusReading& reading) { run_.Push({line_, reading, reading.sensor, {}}); }

void TLineView::BusSensorState(int sensor, TBusSensorState state) { run_.Push({line_, std::nullopt, sensor, state}); }

TMonitorRun::~TMonitorRun()
{
    for (const auto& line : lines_) {
        line->poller.reset();
        line->link.SetReceiver(nullptr);
    }
}

void TMonitorRun::Push(TEvent event)
{
    std::lock_guard lock(eventsMutex_);
    events_.push_back(std::move(event));
}

void TMonitorRun::Stop()
{
    stopping_ = true;
    if (loop_)
        loop_->quit();
}

void TMonitorRun::AddLine(const QString& name, const QString& topicName, std::vector<TBusTarget> targets,
                          std::optional<std::int32_t> baud)
{
    for (const auto& line : lines_)
        if (line->name == name)
            throw ECliError(kBadUsage, QStringLiteral("monitor: the port %1 is named for two lines").arg(name));
    auto line = std::make_unique<TLine>();
    line->name = name;
    line->topicName = topicName;
    line->device = DeviceOfPort(name);
    line->portJson = JsonString(name);
    for (TBusTarget& target : targets) {
        if (baud)
            target.baud = *baud;
        line->labels.push_back(JsonString(target.label));
        line->csvColumns.push_back(QByteArray::number(target.address) + ',' + TSampleCsv::Field(target.label) + ',');
    }
    line->targets = std::move(targets);
    if (!baud)
        line->options.findSpeedAmong = regmap::UartSpeedRates();
    if (options_.intervalMs)
        line->options.interval = std::chrono::milliseconds(*options_.intervalMs);
    if (options_.replyTimeoutMs)
        line->options.replyTimeout = std::chrono::milliseconds(*options_.replyTimeoutMs);
    lines_.push_back(std::move(line));
}

void TMonitorRun::PrepareLines()
{
    for (const TMonitorLine& given : options_.lines) {
        if (given.plan.isEmpty()) {
            std::vector<TBusTarget> targets;
            for (const int address : given.addresses)
                targets.push_back({address, QString(), 115200, 0, 0});
            AddLine(given.port, given.port, std::move(targets), options_.baud);
            continue;
        }
        const busplan::TBusPlan plan = LoadBusPlan(given.plan);
        std::vector<TBusTarget> targets;
        for (const busplan::TPosition& position : plan.positions)
            targets.push_back({position.address, position.label, plan.baud, 0, 0});
        if (targets.empty())
            throw ECliError(kBadUsage, QStringLiteral("the bus plan %1 has no positions").arg(given.plan));
        AddLine(plan.port.isEmpty() ? given.port : plan.port, QFileInfo(given.plan).completeBaseName(),
                std::move(targets), plan.baud);
    }
}

void TMonitorRun::StartMqtt()
{
    TMqttSettings settings;
    settings.broker = ParseBrokerUrl(options_.mqtt);
    settings.caFile = options_.mqttCa;
    settings.qos = options_.mqttQos;
    settings.username = qgetenv("DS_MQTT_USERNAME");
    settings.password = qgetenv("DS_MQTT_PASSWORD");
    if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isReadable())
        throw ECliError(kBadUsage, QStringLiteral("--mqtt-ca: cannot read %1").arg(settings.caFile));
    // One line: PREFIX/<address>; several: PREFIX/<line>/<address>.
    std::vector<QByteArray> roots;
    for (const auto& line : lines_) {
        line->firstClient = roots.size();
        QByteArray base = settings.broker.prefix;
        if (lines_.size() > 1)
            base += (base.isEmpty() ? "" : "/") + TopicLevel(line->topicName);
        for (const TBusTarget& target : line->targets)
            roots.push_back((base.isEmpty() ? QByteArray() : base + '/') + QByteArray::number(target.address));
    }
    mqtt_ = std::make_unique<TMqttPublisher>(settings, roots);
    if (const QString error = mqtt_->Start(); !error.isEmpty())
        throw ECliError(kNoAnswer, error);
}

void TMonitorRun::Drain()
{
    {
        std::lock_guard lock(eventsMutex_);
        draining_.swap(events_);
    }
    QByteArray out;
    for (const TEvent& event : draining_) {
        if (!event.reading) {
            Take(event);
            continue;
        }
        if (stopping_ && options_.count && readings_ >= *options_.count)
            continue;
        const TLine& line = *lines_[event.line];
        const TBusReading& reading = *event.reading;
        const QByteArray time = clock_.Text(reading.time);
        if (mqtt_)
            mqtt_->Publish(line.firstClient + std::size_t(reading.sensor),
                           ReadingJson(reading, line.labels[reading.sensor], time));
        if (csv_.IsOpen())
            csv_.Add(reading.time, reading.seconds, line.csvColumns[reading.sensor], reading.raw, reading.mm);
        if (options_.json) {
            out += ReadingJson(reading, line.labels[reading.sensor], time, line.portJson);
        } else {
            const TBusTarget& target = line.targets[reading.sensor];
            out += time + ' ' + line.name.toUtf8() + ' ' + QByteArray::number(reading.address) + ' ' +
                   QByteArray::number(reading.raw) + ' ';
            out += reading.mm
                       ? platform::FloatToStrFixed(*reading.mm, 10, protocol::SampleDecimals(reading.range), kPoint)
                             .toLatin1()
                       : QByteArrayLiteral("out-of-range");
            if (!target.label.isEmpty())
                out += ' ' + target.label.toUtf8();
        }
        out += '\n';
        if (++readings_ == options_.count)
            Stop();
    }
    draining_.clear();
    if (mqtt_)
        mqtt_->Flush();
    // Output closed (a reader that has had enough): the run ends as on Ctrl-C.
    if (!out.isEmpty() && !Print(QString::fromUtf8(out), false))
        Stop();
}

void TMonitorRun::Take(const TEvent& event)
{
    const TLine& line = *lines_[event.line];
    if (mqtt_ && event.state != TBusSensorState::Waiting)
        mqtt_->SetStatus(line.firstClient + std::size_t(event.sensor), StatusText(event.state));
    const TBusTarget& target = line.targets[event.sensor];
    if (event.state == TBusSensorState::Silent)
        PrintError(QStringLiteral("%1 sensor %2 does not answer; asked again every second")
                       .arg(line.name, DisplayAddress(target.address)));
}

void TMonitorRun::Summarise(double seconds)
{
    for (const auto& line : lines_) {
        const std::vector<TBusFigures> figures = line->poller->Figures();
        for (std::size_t i = 0; i < figures.size(); ++i) {
            const TBusFigures& f = figures[i];
            const TBusTarget& target = line->targets[i];
            const auto mm = [](std::optional<double> value) {
                return value ? platform::FloatToStrFixed(*value, 10, 3, kPoint) : QStringLiteral("-");
            };
            PrintError(
                QStringLiteral("%1 %2%3: %4 readings (%5 a second), %6 out of range, %7 time-outs, %8 late, %9 "
                               "malformed; reply %10 ms; minimum %11, maximum %12, mean %13 mm")
                    .arg(line->name, DisplayAddress(target.address),
                         target.label.isEmpty() ? QString() : QStringLiteral(" ") + target.label)
                    .arg(f.readings)
                    .arg(platform::FloatToStrFixed(seconds > 0 ? double(f.readings) / seconds : 0, 10, 1, kPoint))
                    .arg(f.outOfRange)
                    .arg(f.timeOuts)
                    .arg(f.lateAnswers)
                    .arg(f.malformed)
                    .arg(mm(f.replyMs), mm(f.minimum), mm(f.maximum), mm(f.mean)));
        }
    }
    if (mqtt_)
        PrintError(QStringLiteral("MQTT: %1 readings published, %2 dropped (the broker away, or too slow)")
                       .arg(mqtt_->Published())
                       .arg(mqtt_->Dropped()));
}

int TMonitorRun::Run()
{
    PrepareLines();
    if (!options_.mqtt.isEmpty())
        StartMqtt();
    if (!options_.trace.isEmpty()) {
        trace_ = std::make_unique<ds_link::TTrafficFile>(options_.trace, TraceWords());
        if (const auto failure = trace_->Failure())
            throw ECliError(kBadUsage, FileFailureText(QStringLiteral("cannot write the trace"), *failure));
    }
    if (!options_.csv.isEmpty()) {
        if (const auto failure = csv_.Open(options_.csv, "address,label,"))
            throw ECliError(kBadUsage, FileFailureText(QStringLiteral("cannot write the recording"), *failure));
        // A failing disk ends the recording, not the polling.
        csv_.OnFailure = [this](const platform::TFileFailure& failure) {
            csvError_ = FileFailureText(QStringLiteral("the recording stopped: cannot write"), failure) +
                        QStringLiteral("; it holds the rows before; the polling goes on");
            PrintError(QStringLiteral("distance-sensor-cli: ") + csvError_);
        };
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        TLine& line = *lines_[i];
        if (trace_)
            line.link.AddSink(*trace_);
        line.driver.SetPortDevice(line.device);
        if (!line.link.Open())
            throw ECliError(kNoAnswer, OpenFailureText(line.name, line.device, line.link.OpenFailure()));
        line.view = std::make_unique<TLineView>(*this, i);
        line.poller = std::make_unique<TBusPoller>(line.link, line.targets, line.options, *line.view);
        line.link.DeliverOnLinkThread(true);  // the poller takes deliveries on any thread
        line.link.SetReceiver([poller = line.poller.get()](const QByteArray& delivery) { poller->Receive(delivery); });
    }

    QElapsedTimer clock;
    clock.start();
    QObject::connect(&drain_, &QTimer::timeout, [this] { Drain(); });
    drain_.start(kDrainInterval);
    for (const auto& line : lines_)
        line->poller->Start();
    QEventLoop loop;
    loop_ = &loop;
    if (options_.seconds)
        QTimer::singleShot(std::chrono::milliseconds(qint64(*options_.seconds * 1000)), &loop, [this] { Stop(); });
    if (!stopping_)
        loop.exec();

    // The pollers end once their exchanges under way are answered: the line still
    // delivers to them meanwhile.
    stopping_ = true;
    for (const auto& line : lines_)
        line->poller->Stop();
    QEventLoop ending;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &ending, [&] {
        for (const auto& line : lines_)
            if (!line->poller->Finished())
                return;
        ending.quit();
    });
    watch.start(kEndWatch);
    ending.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    drain_.stop();
    Drain();

    if (mqtt_)
        mqtt_->Finish(kMqttFinishLimit);
    if (csv_.IsOpen()) {
        const std::int64_t rows = csv_.Rows();
        if (const auto failure = csv_.Close()) {
            csvError_ = FileFailureText(QStringLiteral("the recording stopped: cannot write"), *failure) +
                        QStringLiteral("; it holds the rows before");
            PrintError(QStringLiteral("distance-sensor-cli: ") + csvError_);
        } else {
            PrintError(QStringLiteral("%1 rows recorded in %2").arg(rows).arg(options_.csv));
        }
    }
    Summarise(seconds);

    bool answered = false;
    for (const auto& line : lines_)
        for (const TBusFigures& figures : line->poller->Figures())
            answered = answered || figures.readings > 0 || figures.state == TBusSensorState::Online;
    if (!answered)
        throw ECliError(kNoAnswer, QStringLiteral("no sensor answered; check the wiring and the sensors' power, the "
                                                  "ports (--port), the addresses and the speed (--baud)"));
    if (!csvError_.isEmpty())
        throw ECliError(kBadUsage, QStringLiteral("the recording in %1 is incomplete").arg(options_.csv));
    return kSuccess;
}

}  // namespace

QByteArray ReadingJson(const TBusReading& reading, const QByteArray& labelJson, const QByteArray& time,
                       const QByteArray& portJson)
{
    QByteArray json;
    json.reserve(160);
    json += "{\"address\":" + QByteArray::number(reading.address) + ",\"label\":" + labelJson + ",\"mm\":";
    if (reading.mm) {
        QByteArray mm = QByteArray::number(*reading.mm, 'f', 6);
        while (mm.endsWith('0'))
            mm.chop(1);
        if (mm.endsWith('.'))
            mm.chop(1);
        json += mm;
    } else {
        json += "null";
    }
    json += ",\"raw\":" + QByteArray::number(reading.raw) +
            ",\"outOfRange\":" + (reading.mm ? QByteArrayLiteral("false") : QByteArrayLiteral("true")) +
            ",\"time\":\"" + time + '"';
    if (!portJson.isEmpty())
        json += ",\"port\":" + portJson;
    json += '}';
    return json;
}

QByteArray TUtcTimeText::Text(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const std::int64_t ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const std::int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != second_) {
        secondText_ =
            QDateTime::fromSecsSinceEpoch(second, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        second_ = second;
    }
    const int millisecond = int(ms - second * 1000);
    QByteArray text = secondText_;
    text += '.';
    text += char('0' + millisecond / 100);
    text += char('0' + millisecond / 10 % 10);
    text += char('0' + millisecond % 10);
    text += 'Z';
    return text;
}

int Monitor(const TCliOptions& options)
{
    const auto run = std::make_shared<TMonitorRun>(options);
    // Ctrl-C ends the run cleanly while it runs.
    platform::CatchInterrupt([monitor = std::weak_ptr<TMonitorRun>(run)] {
        if (const auto running = monitor.lock())
            running->Stop();
    });
    return run->Run();
}

}  // namespace cli
