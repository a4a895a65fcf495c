/*
 * Runs one poller per serial line and turns what the pollers report into printed lines, recording
 * rows, outlet calls and a closing summary. A reading goes from the poller through its line's
 * TLineView into TMonitorRun::Push(), on whatever thread that is, and waits in events_ until
 * Drain() takes the whole batch on the main thread. Draining by timer begins only after
 * StartOutlets(), which gives the outlets their sensor list and sets the index by which readings
 * are handed over. Stop() is the common way out for Ctrl-C, --seconds, --count, closed output and
 * a failing outlet. Run() then ends the pollers, drains, finishes the outlets, closes the
 * recording and prints the summary, and only after that throws what went wrong.
 */
#include "cli/MonitorCommand.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/Outlet.h"
#include "cli/ReadingText.h"
#include "cli/SensorSession.h"
#include "cli/ServiceNotifier.h"
#include "link/BaudRates.h"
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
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

// Printed numbers keep a point whatever the system's locale, so that scripts can parse them.
constexpr QChar kPoint = u'.';
// Given to each outlet's Finish() in turn, so the waits add up: three outlets may hold up the end
// for 6 s.
constexpr std::chrono::milliseconds kOutletFinishLimit{2000};
// The tick of two waits in Run(): for the sensors' first answers at the start, and for the pollers
// to finish at the end.
constexpr std::chrono::milliseconds kEndWatch{5};
// The readings printed and handed to the outlets this often: each turn wakes the main thread.
constexpr std::chrono::milliseconds kDrainInterval{50};
// How long the outlets wait, at most, for every sensor's first answer or silence: they
// start with the sensors' identification.
constexpr std::chrono::milliseconds kIdentifyLimit{10000};
// --count without --timeout: how long the monitor waits for any reading (as --timeout's default).
constexpr std::chrono::milliseconds kNoAnswerLimit{20000};

// What the monitor printed of a sensor: the summary counts these.
struct TPrinted {
    // Equals outOfRange + inRange, as Add() raises exactly one of those two with it.
    std::int64_t readings = 0;
    std::int64_t outOfRange = 0;
    std::int64_t inRange = 0;
    double sum = 0;
    // Empty until the first reading in range; the summary then prints "-".
    std::optional<double> minimum;
    std::optional<double> maximum;

    // A reading without mm counts as out of range and leaves sum, minimum and maximum alone. After
    // 12.5, out of range and 10.5 there are 3 readings, 1 out of range, 2 in range, a sum of 23, a
    // minimum of 10.5 and a maximum of 12.5, which gives a mean of 11.5.
    void Add(const TBusReading& reading)
    {
        ++readings;
        if (!reading.mm) {
            ++outOfRange;
            return;
        }
        const double mm = *reading.mm;
        ++inRange;
        sum += mm;
        // value_or(mm) makes the first reading in range its own minimum, and the next line its own
        // maximum, so no starting value can distort them.
        minimum = std::min(minimum.value_or(mm), mm);
        maximum = std::max(maximum.value_or(mm), mm);
    }
};

// One bus and its poller.
struct TLine {
    QString name;        // the port as given
    QString outletName;  // the port as given, or the plan's file: its name for the outlets
    QString device;
    // The order is fixed by AddLine(): labelTexts, labels, csvColumns, printed and the poller's
    // Figures() are all read with the index of a sensor in this vector.
    std::vector<TBusTarget> targets;
    QByteArray nameText;                 // the port as given, in UTF-8
    std::vector<QByteArray> labelTexts;  // in UTF-8
    std::vector<QByteArray> labels;      // as JSON strings
    std::vector<QByteArray> csvColumns;  // "10,label,"
    TBusPollOptions options;
    QByteArray portJson;          // ,"port":"COM1"
    std::size_t firstSensor = 0;  // of the outlets' sensors, the index of its first
    std::vector<TPrinted> printed;

    // The driver, serialLink and link each refer to the one before, so they must stay declared in
    // this order: members are built from the top down and destroyed from the bottom up.
    ds_link::TPortDriver driver;
    ds_link::TDriverPort serialLink{driver};
    ds_link::TWatchedPort link{serialLink};  // the echo taken out, the traffic traced
    std::unique_ptr<TBusPoller> poller;
    // Declared after the poller, so it would be destroyed before it; ~TMonitorRun() therefore
    // resets the poller first, while the view it reports to still exists.
    std::unique_ptr<TBusView> view;
};

// What the pollers report, gathered for the main thread, which takes all that came every
// kDrainInterval.
struct TEvent {
    // An index into lines_, so lines_ must keep its order once the views are made.
    std::size_t line = 0;
    // Set for a reading, empty for a change of state; `state` counts only when this is empty.
    std::optional<TBusReading> reading;
    int sensor = 0;
    TBusSensorState state = TBusSensorState::Waiting;
};

class TMonitorRun;

// Stamps each report with its line's index and queues it. It runs on the poller's thread, so it
// must do no more than Push(): printing, the recording and the outlets belong to the main thread.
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
    void AddLine(const QString& name, const QString& outletName, std::vector<TBusTarget> targets,
                 std::optional<std::int32_t> baud);
    void StartOutlets();
    bool AllAnswered() const;
    void Drain();
    void Take(const TEvent& event);
    void Summarise(double seconds);
    void Watchdog();

    // A reference, not a copy: the options must outlive the run.
    const TCliOptions& options_;
    std::vector<std::unique_ptr<TLine>> lines_;
    std::unique_ptr<ds_link::TTrafficFile> trace_;
    std::vector<std::unique_ptr<TOutlet>> outlets_;
    TSampleCsv csv_;
    // Not empty once the recording has failed. The polling goes on, and Run() turns this into an
    // error after the summary.
    QString csvError_;
    TUtcTimeText clock_;
    // Readings of all lines together, as --count counts them.
    qint64 readings_ = 0;
    // Set by Stop() and again by Run() when its loop ends; it also keeps Run() from entering the
    // loop when the stop came before it.
    bool stopping_ = false;
    bool outletsStarted_ = false;
    TServiceNotifier service_;
    std::vector<std::int64_t> exchanges_;                            // of each line, at the last watchdog
    std::vector<std::chrono::steady_clock::time_point> progressed_;  // each line's last exchange seen
    // The first failure of any outlet; later ones don't replace it. Its exit code becomes the
    // run's.
    std::optional<TOutletFailure> failure_;
    // Clears itself when Run()'s local loop is destroyed, so a late Stop() finds null instead of a
    // dangling pointer.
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

// Can be called repeatedly. It only ends the main wait: loop_ doesn't point to the second loop of
// Run(), which lets the exchanges under way finish, so another Ctrl-C doesn't cut that short.
void TMonitorRun::Stop()
{
    stopping_ = true;
    if (loop_)
        loop_->quit();
}

void TMonitorRun::AddLine(const QString& name, const QString& outletName, std::vector<TBusTarget> targets,
                          std::optional<std::int32_t> baud)
{
    // The names are compared as given, before DeviceOfPort(): two pollers on one port would mix
    // their exchanges.
    for (const auto& line : lines_)
        if (line->name == name)
            throw ECliError(kBadUsage, QStringLiteral("monitor: the port %1 is named for two lines").arg(name));
    auto line = std::make_unique<TLine>();
    line->name = name;
    line->outletName = outletName;
    line->device = DeviceOfPort(name);
    line->nameText = name.toUtf8();
    line->portJson = ",\"port\":" + JsonString(name);
    // Prepares the texts of each sensor once, as Drain() needs them for every reading.
    for (TBusTarget& target : targets) {
        if (baud)
            target.baud = *baud;
        line->labels.push_back(JsonString(target.label));
        line->labelTexts.push_back(target.label.toUtf8());
        line->csvColumns.push_back(QByteArray::number(target.address) + ',' + TSampleCsv::Field(target.label) + ',');
    }
    // Sized before the targets are moved away on the next line, after which their size is no
    // longer that of the line.
    line->printed.resize(targets.size());
    line->targets = std::move(targets);
    // Without a speed the targets keep their usual rate as a start, and the poller is given the
    // rates to search. A list that isn't empty is also how StartOutlets() and Summarise() tell
    // that the speed isn't known beforehand.
    if (!baud)
        line->options.findSpeedAmong = regmap::UartSpeedRates();
    if (options_.intervalMs)
        line->options.interval = std::chrono::milliseconds(*options_.intervalMs);
    if (options_.replyTimeoutMs)
        line->options.replyTimeout = std::chrono::milliseconds(*options_.replyTimeoutMs);
    line->options.sendOnDelivery = true;  // the line delivers on its own thread
    lines_.push_back(std::move(line));
}

void TMonitorRun::PrepareLines()
{
    for (const TMonitorLine& given : options_.lines) {
        // A line is either a port with addresses, which takes the common --baud or searches for
        // the speed, or a bus plan, which brings its own speed and so never searches.
        if (given.plan.isEmpty()) {
            std::vector<TBusTarget> targets;
            for (const int address : given.addresses)
                targets.push_back({address, QString(), ds_link::kUsualUartRate, 0, 0});
            AddLine(given.port, given.port, std::move(targets), options_.baud);
            continue;
        }
        const busplan::TBusPlan plan = LoadBusPlan(given.plan);
        std::vector<TBusTarget> targets;
        for (const busplan::TPosition& position : plan.positions)
            targets.push_back({position.address, position.label, plan.baud, 0, 0});
        if (targets.empty())
            throw ECliError(kBadUsage, QStringLiteral("the bus plan %1 has no positions").arg(given.plan));
        // The plan's own port goes before the one given beside it. For the outlets the line is
        // named after the plan's file without its last suffix: "hall.east.json" becomes
        // "hall.east".
        AddLine(plan.port.isEmpty() ? given.port : plan.port, QFileInfo(given.plan).completeBaseName(),
                std::move(targets), plan.baud);
    }
}

// Builds one flat list of the sensors of all lines. With 3 sensors on the first line, the second
// line's firstSensor is 3 and its second sensor has index 4; Drain() and Take() compute the same
// index. Called once, when the sensors have been identified or the wait for them is over.
void TMonitorRun::StartOutlets()
{
    std::vector<TOutletSensor> sensors;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        TLine& line = *lines_[i];
        line.firstSensor = sensors.size();
        for (const TBusTarget& target : line.targets) {
            TOutletSensor sensor;
            sensor.line = i;
            sensor.lineName = line.outletName;
            sensor.lineCount = int(lines_.size());
            sensor.address = target.address;
            sensor.label = target.label;
            // 0 stands for a speed still being searched; the identity, where there is one, fills
            // it in below.
            sensor.baud = line.options.findSpeedAmong.empty() ? target.baud : 0;
            sensors.push_back(sensor);
        }
        const std::vector<TBusFigures> figures = line.poller->Figures();
        for (std::size_t j = 0; j < figures.size(); ++j) {
            // A sensor that is silent or not yet identified stays in the list without model,
            // serial number or range, so the indices of those after it don't shift.
            if (!figures[j].identity)
                continue;
            const operations::TBusIdentity& identity = *figures[j].identity;
            TOutletSensor& sensor = sensors[line.firstSensor + j];
            sensor.model = identity.model;
            sensor.serialNumber = identity.serialNumber;
            sensor.range = identity.range;
            sensor.nearLimit = identity.nearLimit;
            if (sensor.baud == 0)
                sensor.baud = identity.baud;
        }
    }
    for (const auto& outlet : outlets_)
        outlet->Start(sensors);
    outletsStarted_ = true;
}

// WATCHDOG=1 when each line's poller made an exchange since the last time, or is waiting
// out its --interval.
void TMonitorRun::Watchdog()
{
    const auto now = std::chrono::steady_clock::now();
    // -1 can't equal a sum of counts, so the first call sees progress on each line, even one with
    // no exchange yet.
    exchanges_.resize(lines_.size(), -1);
    progressed_.resize(lines_.size(), now);
    bool alive = true;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Time-outs and malformed answers count as progress too: a line whose sensors are all
        // unplugged still has a working poller.
        std::int64_t exchanges = 0;
        for (const TBusFigures& figures : lines_[i]->poller->Figures())
            exchanges += figures.readings + figures.timeOuts + figures.malformed;
        // Stores the new sum and compares the old one with it in one step.
        if (std::exchange(exchanges_[i], exchanges) != exchanges)
            progressed_[i] = now;
        // A silent sensor is asked once a second; an interval may leave a line quiet longer.
        const auto allowed = std::max<std::chrono::milliseconds>(lines_[i]->options.interval, std::chrono::seconds(2)) +
                             *service_.WatchdogInterval();
        alive = alive && now - progressed_[i] <= allowed;
    }
    if (alive)
        service_.Watchdog();
}

// Every sensor answered, or was found silent, at least once.
bool TMonitorRun::AllAnswered() const
{
    for (const auto& line : lines_)
        for (const TBusFigures& figures : line->poller->Figures())
            if (figures.state == TBusSensorState::Waiting)
                return false;
    return true;
}

// Takes what has gathered since the last turn, in order of arrival. The lock covers only the swap,
// so a poller in Push() never waits for printing or an outlet. draining_ is empty before the swap
// and cleared after the batch, so the two vectors pass their storage back and forth.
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
        // Readings past --count are dropped everywhere, not just from the output: with --count 10
        // and a batch of 14, the last four reach neither the outlets, the recording nor the
        // summary. Changes of state still pass.
        if (stopping_ && options_.count && readings_ >= *options_.count)
            continue;
        const TLine& line = *lines_[event.line];
        const TBusReading& reading = *event.reading;
        const QByteArray time = clock_.Text(reading.time);
        for (const auto& outlet : outlets_)
            outlet->Reading(line.firstSensor + std::size_t(reading.sensor), reading);
        if (csv_.IsOpen())
            csv_.Add(reading.time, reading.seconds, line.csvColumns[reading.sensor], reading.raw, reading.mm);
        lines_[event.line]->printed[std::size_t(reading.sensor)].Add(reading);
        if (options_.json) {
            out += ReadingJson(reading, line.labels[reading.sensor], time, line.portJson);
        } else {
            // Appended piece by piece: no text made for a reading but its number's.
            out.append(time).append(' ').append(line.nameText).append(' ');
            out.append(QByteArray::number(reading.address)).append(' ');
            out.append(QByteArray::number(reading.raw)).append(' ');
            if (reading.mm)
                out.append(platform::FloatToStrFixed(*reading.mm, 10, protocol::SampleDecimals(reading.range), kPoint)
                               .toLatin1());
            else
                out.append("out-of-range");
            if (const QByteArray& label = line.labelTexts[std::size_t(reading.sensor)]; !label.isEmpty())
                out.append(' ').append(label);
        }
        out += '\n';
        // An empty count equals no number, so without --count this never stops the run.
        if (++readings_ == options_.count)
            Stop();
    }
    draining_.clear();
    // Flushed once a batch, after all of its readings, and asked for a failure at the same time.
    // The batch is still printed below when an outlet has failed.
    for (const auto& outlet : outlets_) {
        outlet->Flush();
        if (auto failure = outlet->Failure(); failure && !failure_) {
            failure_ = std::move(failure);
            Stop();
        }
    }
    // Output closed (a reader that has had enough): the run ends as on Ctrl-C.
    if (!out.isEmpty() && !Print(QString::fromUtf8(out), false))
        Stop();
}

// Hands a change of state to the outlets and warns of a sensor gone silent.
void TMonitorRun::Take(const TEvent& event)
{
    const TLine& line = *lines_[event.line];
    if (!outlets_.empty()) {
        TBusFigures figures = line.poller->Figures()[std::size_t(event.sensor)];
        // The figures are those of now, while the event may have waited for a drain. A sensor that
        // fell silent and came back in between gives two events, and each must be reported with
        // its own state.
        figures.state = event.state;
        for (const auto& outlet : outlets_)
            outlet->Status(line.firstSensor + std::size_t(event.sensor), figures);
    }
    const TBusTarget& target = line.targets[event.sensor];
    if (event.state == TBusSensorState::Silent)
        PrintMessage(TPriority::Warning, QStringLiteral("%1 sensor %2 does not answer; asked again every second")
                                             .arg(line.name, DisplayAddress(target.address)));
}

// Mixes two sources: readings, range and mean come from what was printed, while time-outs, late
// and malformed answers come from the poller. Needs the pollers finished and the last batch
// drained, or the two would not cover the same time.
void TMonitorRun::Summarise(double seconds)
{
    for (const auto& line : lines_) {
        const std::vector<TBusFigures> figures = line->poller->Figures();
        for (std::size_t i = 0; i < figures.size(); ++i) {
            const TBusFigures& f = figures[i];
            const TPrinted& p = line->printed[i];
            const TBusTarget& target = line->targets[i];
            const auto mm = [](std::optional<double> value) {
                return value ? platform::FloatToStrFixed(*value, 10, 3, kPoint) : QStringLiteral("-");
            };
            const std::optional<double> mean = p.inRange > 0 ? std::optional(p.sum / double(p.inRange)) : std::nullopt;
            // The speed the sensor was identified at, else the one it was asked at; 0 after a
            // search without result, and the text then leaves the speed out.
            const std::int32_t baud = f.identity                             ? f.identity->baud
                                      : line->options.findSpeedAmong.empty() ? target.baud
                                                                             : 0;
            PrintMessage(
                TPriority::Notice,
                QStringLiteral("%1 %2%3: %4 readings (%5 a second), %6 out of range, %7 time-outs, %8 late, %9 "
                               "malformed; reply %10 ms; minimum %11, maximum %12, mean %13 mm")
                        .arg(line->name, DisplayAddress(target.address),
                             target.label.isEmpty() ? QString() : QStringLiteral(" ") + target.label)
                        .arg(p.readings)
                        .arg(platform::FloatToStrFixed(seconds > 0 ? double(p.readings) / seconds : 0, 10, 1, kPoint))
                        .arg(p.outOfRange)
                        .arg(f.timeOuts)
                        .arg(f.lateAnswers)
                        .arg(f.malformed)
                        .arg(mm(f.replyMs), mm(p.minimum), mm(p.maximum), mm(mean)) +
                    (baud > 0 ? QStringLiteral("; at %1 baud").arg(baud) : QString()));
        }
    }
    for (const auto& outlet : outlets_)
        if (const QString summary = outlet->Summary(); !summary.isEmpty())
            PrintMessage(TPriority::Notice, summary);
}

int TMonitorRun::Run()
{
    // Made before a port or file is opened, so that a bad outlet option ends the run with nothing
    // touched.
    for (const TOutletRequest& request : options_.outlets)
        outlets_.push_back(MakeOutlet(request.url, request.options));
    PrepareLines();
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
        // The view comes before the poller, which reports to it, and the receiver last, as it
        // holds a plain pointer to the poller.
        line.view = std::make_unique<TLineView>(*this, i);
        line.poller = std::make_unique<TBusPoller>(line.link, line.targets, line.options, *line.view);
        line.link.DeliverOnLinkThread(true);  // the poller takes deliveries on any thread
        line.link.SetReceiver([poller = line.poller.get()](const QByteArray& delivery) { poller->Receive(delivery); });
    }

    // --seconds from the first poll, never less (a coarse timer may fire early).
    QElapsedTimer clock;
    // Started just before the pollers, which start only when all the lines are open: a port that
    // can't be opened ends the run before any sensor is polled.
    clock.start();
    for (const auto& line : lines_)
        line->poller->Start();
    QEventLoop loop;
    loop_ = &loop;
    QTimer end;
    end.setTimerType(Qt::PreciseTimer);
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, [&] {
        // What is left of --seconds by the clock. If the timer fires after 9998 ms of 10 s, it is
        // started again for 2 ms; at zero or less the run stops.
        const auto left =
            std::chrono::milliseconds(qint64(*options_.seconds * 1000)) - std::chrono::milliseconds(clock.elapsed());
        if (left.count() > 0)
            return end.start(left);
        Stop();
    });
    if (options_.seconds)
        end.start(std::chrono::milliseconds(qint64(*options_.seconds * 1000)));
    // --count with no sensor answering ends as --seconds would, once --timeout has passed.
    QTimer silence;
    // Fires once only. If any sensor has given a reading by then, the run goes on until --count is
    // reached, however long that takes.
    silence.setSingleShot(true);
    QObject::connect(&silence, &QTimer::timeout, &loop, [this] {
        for (const auto& line : lines_)
            for (const TBusFigures& figures : line->poller->Figures())
                if (figures.readings > 0)
                    return;
        Stop();
    });
    if (options_.count)
        silence.start(options_.timeoutMs ? std::chrono::milliseconds(*options_.timeoutMs) : kNoAnswerLimit);

    // The outlets start once each sensor answered (identified) or was found silent.
    QTimer identifying;
    QObject::connect(&identifying, &QTimer::timeout, &loop, [&] {
        // Until this passes, readings wait in events_ and nothing is printed, with or without
        // outlets. One sensor still waiting delays the first output by up to 10 s, but loses none
        // of it.
        if (!AllAnswered() && clock.elapsed() < kIdentifyLimit.count())
            return;
        identifying.stop();
        // The order matters: the outlets must know the sensors before Drain() hands them a
        // reading, and the service reports ready only once they are started. The direct Drain() at
        // the end takes the readings gathered so far without waiting for the timer.
        StartOutlets();
        service_.Ready(QStringLiteral("polling %1 lines").arg(lines_.size()));
        QObject::connect(&drain_, &QTimer::timeout, [this] { Drain(); });
        drain_.start(kDrainInterval);
        Drain();
    });
    identifying.start(kEndWatch);
    // WATCHDOG=1 while every poller goes on: a hung one gets the service restarted.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [this] { Watchdog(); });
    if (const auto interval = service_.WatchdogInterval())
        watchdog.start(*interval);
    if (!stopping_)
        loop.exec();
    // Otherwise it would go on ticking in the second loop below and could start the outlets, and
    // report the service ready, while the run is ending.
    identifying.stop();

    // The pollers end once their exchanges under way are answered: the line still
    // delivers to them meanwhile.
    stopping_ = true;
    service_.Stopping();
    for (const auto& line : lines_)
        line->poller->Stop();
    // A loop of its own rather than a blocking wait, so that the drain timer goes on printing and
    // handing over what the last exchanges bring.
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
    // Taken after the pollers have finished, so the rate in the summary covers the last exchanges
    // too.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    drain_.stop();
    // The last batch, now that no poller adds to it. Outlets that were never started can't take
    // readings, so a run with outlets that ends during the identification skips this; without
    // outlets the readings are still printed.
    if (outletsStarted_ || outlets_.empty())
        Drain();

    // Only after the last Drain(), which may still give them readings. A failure while finishing
    // counts like an earlier one, unless there was one already.
    for (const auto& outlet : outlets_) {
        outlet->Finish(kOutletFinishLimit);
        if (auto failure = outlet->Failure(); failure && !failure_)
            failure_ = std::move(failure);
    }
    if (csv_.IsOpen()) {
        const std::int64_t rows = csv_.Rows();
        if (const auto failure = csv_.Close()) {
            csvError_ = FileFailureText(QStringLiteral("the recording stopped: cannot write"), *failure) +
                        QStringLiteral("; it holds the rows before");
            PrintError(QStringLiteral("distance-sensor-cli: ") + csvError_);
        } else {
            PrintMessage(TPriority::Notice, QStringLiteral("%1 rows recorded in %2").arg(rows).arg(options_.csv));
        }
    }
    Summarise(seconds);

    // The summary is out by now, so a failing run shows its figures too. If several things went
    // wrong, the first in this order sets the exit code: an outlet, no answer at all, the
    // recording, the trace.
    if (failure_)
        throw ECliError(failure_->exitCode, failure_->message);
    bool answered = false;
    // A sensor that is online without a reading counts as having answered: the advice on wiring
    // and speed would mislead there.
    for (const auto& line : lines_)
        for (const TBusFigures& figures : line->poller->Figures())
            answered = answered || figures.readings > 0 || figures.state == TBusSensorState::Online;
    if (!answered)
        throw ECliError(kNoAnswer, QStringLiteral("no sensor answered; check the wiring and the sensors' power, the "
                                                  "ports (--port), the addresses and the speed (--baud)"));
    if (!csvError_.isEmpty())
        throw ECliError(kBadUsage, QStringLiteral("the recording in %1 is incomplete").arg(options_.csv));
    if (trace_)
        if (const auto failure = trace_->Failure())
            throw ECliError(kBadUsage, FileFailureText(QStringLiteral("the trace stopped: cannot write"), *failure) +
                                           QStringLiteral("; it holds the traffic before"));
    return kSuccess;
}

}  // namespace

int Monitor(const TCliOptions& options)
{
    // Shared only so that the interrupt handler can hold it weakly: the handler may stay
    // registered after the run has ended, and its lock() then gives null and does nothing.
    const auto run = std::make_shared<TMonitorRun>(options);
    // Ctrl-C ends the run cleanly while it runs.
    platform::CatchInterrupt([monitor = std::weak_ptr<TMonitorRun>(run)] {
        if (const auto running = monitor.lock())
            running->Stop();
    });
    return run->Run();
}

}  // namespace cli
