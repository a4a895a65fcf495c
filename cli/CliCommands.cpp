#include "cli/CliCommands.h"

#include "cli/CliCommission.h"
#include "cli/CliOutput.h"
#include "cli/CliViews.h"
#include "link/CommPortLink.h"
#include "link/MonitoredLink.h"
#include "link/PortNames.h"
#include "link/TCommPortDriver.h"
#include "link/TrafficText.h"
#include "operations/Operations.h"
#include "operations/ParameterFile.h"
#include "operations/SampleCsv.h"
#include "platform/Console.h"
#include "platform/NumberText.h"
#include "protocol/SharedState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cli {

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TOperation;
using operations::TOperationEnded;
using operations::TOperationRun;
using operations::TOperations;
using operations::TParametersStatus;
using operations::TSampleBatch;
using operations::TSampleCsv;
using operations::TSearchOutcome;
using operations::TSearchPlan;
using operations::TSensorInfo;
using protocol::ReplyTimeout;
using protocol::TSample;
using serial::TCommPortDriver;
using serial::TCommPortLink;

namespace {

// How long the end of the run waits for operations still running to notice they must stop.
constexpr std::chrono::milliseconds kEndOfRunLimit{3000};

const QString kCheckLine =
    QStringLiteral("check the wiring and the sensor's power, the port (--port), the address (--address) and the speed "
                   "(--baud)");

QString RatesText(const std::vector<std::int32_t>& rates)
{
    QStringList texts;
    for (const std::int32_t rate : rates)
        texts << QString::number(rate);
    return texts.join(QStringLiteral(", "));
}

QString JsonText(const QJsonValue& value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

// ISO 8601 with milliseconds and the offset from UTC.
QString LocalTimeText(const QDateTime& now)
{
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

paramfile::TParameterFile LoadFile(const QString& path)
{
    try {
        return paramfile::Load(path);
    } catch (const operations::json::EFileError& failure) {
        throw ECliError(kBadUsage, FileErrorText(failure.Error(), path) + QStringLiteral("; nothing was sent"));
    }
}

class TSession {
public:
    explicit TSession(const TCliOptions& options) : options_(options)
    {
        link_.SetReceiver([this](const QByteArray& delivery) { operations_.ReceiveData(delivery); });
    }
    ~TSession() { link_.SetReceiver(nullptr); }

    int Run();

private:
    // Starts an operation through `launch` and runs the event loop until it has ended.
    // Returns whether the supervisor gave up; throws on a failure, and on a time-out
    // unless `timeOutEnds` is false.
    bool RunOperation(const std::function<bool(TOperationEnded)>& launch, bool timeOutEnds = true);
    bool RunLaunch(TOperation operation, bool timeOutEnds = true)
    {
        return RunOperation([&](TOperationEnded ended) { return operations_.Launch(operation, std::move(ended)); },
                            timeOutEnds);
    }

    void OpenPort();
    void Locate();
    QString Sensor() const;  // "sensor 05", at its address now
    paramfile::TSensorOrigin Origin() const;
    regmap::TRegisters ReadRegisters(TOperation operation = TOperation::ReadParameters);
    void PrintParameters(const regmap::TRegisters& registers);

    int Scan();
    int Read();
    int Write();
    int Diff();
    int Defaults();
    int Flash();
    int Power();
    int Latch();
    int Result();
    int Stream();
    void TakeSamples(const TSampleBatch& batch);
    void StopStreaming();

    const TCliOptions& options_;
    std::optional<paramfile::TParameterFile> file_;
    TSensorInfo sensor_;
    QString device_;

    // The stream.
    QElapsedTimer streamClock_;
    QElapsedTimer sinceSample_;
    qint64 samples_ = 0;
    bool stopping_ = false;
    QPointer<QEventLoop> streaming_;
    TSampleCsv recording_;  // with --csv
    QString recordingError_;

    TCommPortDriver driver_;
    TCommPortLink serialLink_{driver_};
    std::unique_ptr<serial::TTrafficFile> trace_;
    serial::TMonitoredLink link_{serialLink_};  // as in the window: the echo taken out, the traffic traced
    TCliViews views_;
    TOperations operations_{link_, views_.Views()};
};

int TSession::Run()
{
    if (options_.timeoutMs)
        ReplyTimeout = *options_.timeoutMs;
    if (options_.command == TCommand::Commission || options_.command == TCommand::Verify) {
        const auto giveBack = [this] {
            link_.SetReceiver([this](const QByteArray& delivery) { operations_.ReceiveData(delivery); });
        };
        const auto preparePort = [this] { OpenPort(); };
        return options_.command == TCommand::Commission ? Commission(options_, link_, preparePort, giveBack)
                                                        : Verify(options_, link_, preparePort, giveBack);
    }
    if (options_.command == TCommand::Write || options_.command == TCommand::Diff)
        file_ = LoadFile(options_.file);
    OpenPort();
    if (options_.command == TCommand::Scan)
        return Scan();
    Locate();
    switch (options_.command) {
    case TCommand::Read:
        return Read();
    case TCommand::Write:
        return Write();
    case TCommand::Diff:
        return Diff();
    case TCommand::Defaults:
        return Defaults();
    case TCommand::Flash:
        return Flash();
    case TCommand::Power:
        return Power();
    case TCommand::Latch:
        return Latch();
    case TCommand::Result:
        return Result();
    case TCommand::Stream:
        return Stream();
    default:
        return kSuccess;
    }
}

bool TSession::RunOperation(const std::function<bool(TOperationEnded)>& launch, bool timeOutEnds)
{
    const TOperationRun run = views_.RunOperation(launch);
    if (!views_.failures.isEmpty())
        throw ECliError(kNoAnswer, QStringLiteral("%1: %2").arg(Sensor(), views_.failures.first()));
    if (views_.rejected)
        throw ECliError(kBadUsage, QStringLiteral("%1 does not fit its register").arg(views_.rejected->row->name));
    if (!run.started)
        throw ECliError(kNoAnswer, QStringLiteral("the operation could not start"));
    if (run.timedOut && timeOutEnds)
        throw ECliError(kNoAnswer, QStringLiteral("%1 did not answer within %2 ms; %3, or allow longer with --timeout")
                                       .arg(Sensor())
                                       .arg(ReplyTimeout)
                                       .arg(kCheckLine));
    return run.timedOut;
}

void TSession::OpenPort()
{
    device_ = serial::DeviceForPortName(options_.port);
    if (device_.isEmpty() && serial::IsNetworkPort(options_.port))
        throw ECliError(
            kBadUsage,
            QStringLiteral("%1 is no network port address: tcp://HOST:PORT or rfc2217://HOST:PORT").arg(options_.port));
    if (device_.isEmpty())
        throw ECliError(kNoAnswer, QStringLiteral("%1 names no port here (see --list-ports; SENSOR_PORTS names ports "
                                                  "as for the window)")
                                       .arg(options_.port));
    if (!options_.trace.isEmpty() && !trace_) {  // once: commissioning prepares the port again for each position
        trace_ = std::make_unique<serial::TTrafficFile>(options_.trace);
        if (!trace_->IsOpen())
            throw ECliError(kBadUsage,
                            QStringLiteral("cannot write the trace %1: %2").arg(options_.trace, trace_->ErrorText()));
        link_.AddSink(*trace_);
    }
    driver_.SetPortDevice(device_);
    if (!link_.Open())
        throw ECliError(kNoAnswer, QStringLiteral("cannot open the port %1 (%2): it is missing, in use by another "
                                                  "program, or not yours to open (on Linux: join the dialout group)")
                                       .arg(options_.port, device_));
    link_.Close();
}

void TSession::Locate()
{
    TSearchPlan plan;
    if (options_.baud)
        plan.rates = {*options_.baud};
    plan.firstAddress = options_.address;
    plan.stopAtFirstAnswer = true;
    const QString address = QString::number(options_.address);
    RunOperation(
        [&](TOperationEnded ended) {
            return operations_.StartSearch(QStringLiteral("0"), address, QString(), plan, std::move(ended));
        },
        false);
    const auto found = std::find_if(views_.sensors.begin(), views_.sensors.end(),
                                    [&](const TSensorInfo& sensor) { return sensor.address == options_.address; });
    if (found == views_.sensors.end())
        throw ECliError(kNoAnswer, QStringLiteral("no sensor answered at address %1 at %2 baud on %3; %4")
                                       .arg(AddressText(options_.address), RatesText(plan.rates), device_, kCheckLine));
    if (!found->identified)
        throw ECliError(kNoAnswer, QStringLiteral("the sensor at address %1 answered at %2 baud but not the "
                                                  "identification request within %3 ms; %4")
                                       .arg(AddressText(options_.address))
                                       .arg(found->baud)
                                       .arg(ReplyTimeout)
                                       .arg(kCheckLine));
    sensor_ = *found;
    views_.Select(address);
}

QString TSession::Sensor() const
{
    const int address = views_.SelectedSensor().toInt();
    return QStringLiteral("sensor %1").arg(AddressText(address ? address : options_.address));
}

paramfile::TSensorOrigin TSession::Origin() const { return paramfile::OriginOf(sensor_); }

regmap::TRegisters TSession::ReadRegisters(TOperation operation)
{
    views_.parametersStatuses.clear();
    RunLaunch(operation);
    if (views_.parametersStatuses.empty() || views_.parametersStatuses.back() != TParametersStatus::ReadDone)
        throw ECliError(kNoAnswer, QStringLiteral("the read of %1 did not complete").arg(Sensor()));
    return views_.page.Registers;
}

void TSession::PrintParameters(const regmap::TRegisters& registers)
{
    if (options_.json)
        Print(QString::fromUtf8(paramfile::WriteText(paramfile::FromSensor(Origin(), registers))), false);
    else
        Print(ParameterLines(registers).join(u'\n'));
}

int TSession::Scan()
{
    TSearchPlan plan;
    if (!options_.bauds.empty())
        plan.rates = options_.bauds;
    views_.showProgress = platform::IsTerminal(stderr);
    RunOperation(
        [&](TOperationEnded ended) {
            return operations_.StartSearch(QString::number(options_.delayMs), QString::number(options_.upper),
                                           QString(), plan, std::move(ended));
        },
        false);
    QJsonArray json;
    for (const TSensorInfo& sensor : views_.sensors) {
        if (options_.json)
            json.append(SensorJson(sensor));
        else
            Print(SensorLine(sensor));
    }
    if (options_.json)
        Print(JsonText(json), false);
    if (views_.searchOutcome == TSearchOutcome::NothingFound) {
        PrintError(QStringLiteral("no sensor answered at addresses 01 to %1 at %2 baud on %3; %4")
                       .arg(AddressText(options_.upper), RatesText(plan.rates), device_, kCheckLine));
        return kNoAnswer;
    }
    if (views_.searchOutcome == TSearchOutcome::IdentificationTimedOut) {
        PrintError(QStringLiteral("a sensor found did not answer its identification request within %1 ms; %2")
                       .arg(ReplyTimeout)
                       .arg(kCheckLine));
        return kNoAnswer;
    }
    return kSuccess;
}

int TSession::Read()
{
    const regmap::TRegisters registers = ReadRegisters();
    const paramfile::TParameterFile file = paramfile::FromSensor(Origin(), registers);
    if (!options_.out.isEmpty() || options_.json)
        for (const QString& line : InexactLines(registers))
            PrintError(QStringLiteral("warning: ") + line);
    if (options_.out.isEmpty()) {
        PrintParameters(registers);
        return kSuccess;
    }
    try {
        paramfile::Save(options_.out, file);
    } catch (const operations::json::EFileError& failure) {
        throw ECliError(kBadUsage, FileErrorText(failure.Error(), options_.out));
    }
    return kSuccess;
}

int TSession::Write()
{
    const paramfile::TParameterFile& file = *file_;
    views_.page = regmap::PageFromRegisters(file.parameters, platform::DecimalSeparator());
    views_.parametersStatuses.clear();
    RunOperation([&](TOperationEnded ended) { return operations_.WriteParameters(options_.scope, std::move(ended)); });
    if (views_.parametersStatuses.empty() || views_.parametersStatuses.back() != TParametersStatus::Written)
        throw ECliError(kNoAnswer, QStringLiteral("the write into %1 did not complete").arg(Sensor()));

    const regmap::TRegisters sensor = ReadRegisters();
    const auto differences = paramfile::Differences(file.parameters, sensor, options_.scope);
    for (const regmap::TParameter* row : differences)
        Print(DifferenceLine(*row, file.parameters, sensor));
    if (!differences.empty()) {
        PrintError(QStringLiteral("%1 read back differs from %2 in %3 parameter(s), listed above; the sensor may "
                                  "refuse these values")
                       .arg(Sensor(), options_.file)
                       .arg(differences.size()));
        return kDifference;
    }
    Print(QStringLiteral("%1: %2 written and read back").arg(Sensor(), options_.file));
    return kSuccess;
}

int TSession::Diff()
{
    const paramfile::TParameterFile& file = *file_;
    const regmap::TRegisters sensor = ReadRegisters();
    const auto differences = paramfile::Differences(file.parameters, sensor, options_.scope);
    QJsonArray json;
    for (const regmap::TParameter* row : differences) {
        if (options_.json)
            json.append(DifferenceJson(*row, file.parameters, sensor));
        else
            Print(DifferenceLine(*row, file.parameters, sensor));
    }
    if (options_.json)
        Print(JsonText(json), false);
    return differences.empty() ? kSuccess : kDifference;
}

int TSession::Defaults()
{
    PrintParameters(ReadRegisters(TOperation::RestoreDefaults));
    return kSuccess;
}

int TSession::Flash()
{
    views_.parametersStatuses.clear();
    RunLaunch(TOperation::SaveToFlash);
    if (views_.parametersStatuses.empty() || views_.parametersStatuses.back() != TParametersStatus::SavedToFlash)
        throw ECliError(kNoAnswer, QStringLiteral("%1 did not save to FLASH").arg(Sensor()));
    Print(QStringLiteral("%1: parameters saved to FLASH").arg(Sensor()));
    return kSuccess;
}

int TSession::Power()
{
    views_.power.reset();
    RunLaunch(options_.on ? TOperation::PowerOn : TOperation::PowerOff);
    if (views_.power != options_.on)
        throw ECliError(kNoAnswer, QStringLiteral("%1 answered, but not that it switched").arg(Sensor()));
    Print(QStringLiteral("%1: power %2").arg(Sensor(), options_.on ? QStringLiteral("on") : QStringLiteral("off")));
    return kSuccess;
}

int TSession::Latch()
{
    const int before = views_.latchCount;
    RunLaunch(TOperation::LatchResult);
    if (views_.latchCount == before)
        throw ECliError(kNoAnswer, QStringLiteral("%1 answered, but not that it latched").arg(Sensor()));
    Print(QStringLiteral("%1: result latched").arg(Sensor()));
    return kSuccess;
}

int TSession::Result()
{
    std::optional<double>& value = options_.latched ? views_.latchedValue : views_.lastValue;
    value.reset();
    RunLaunch(options_.latched ? TOperation::ReadLatched : TOperation::ReadLast);
    if (!value)
        throw ECliError(kNoAnswer, QStringLiteral("%1 answered, but not with a result").arg(Sensor()));
    if (options_.json)
        Print(JsonText(QJsonObject{{"result", options_.latched ? "latched" : "last"}, {"millimetres", *value}}), false);
    else
        Print(platform::FloatToStrGeneral(*value, u'.') + QStringLiteral(" mm"));
    return kSuccess;
}

void TSession::TakeSamples(const TSampleBatch& batch)
{
    const QString time = LocalTimeText(QDateTime::currentDateTime());
    const double seconds = double(streamClock_.nsecsElapsed()) / 1e9;
    sinceSample_.restart();
    if (!stopping_ && recording_.IsOpen()) {
        // Rows for the samples printed, up to --count.
        TSampleBatch recorded = batch;
        if (options_.count)
            recorded.samples = batch.samples.first(std::min<std::size_t>(
                batch.samples.size(), std::size_t(std::max<qint64>(0, *options_.count - samples_))));
        recording_.Add(recorded);
    }
    for (const TSample& sample : batch.samples) {
        if (stopping_)
            return;
        // Output closed (a reader that has had enough): the stream ends as on Ctrl-C.
        if (!Print(SampleLine(time, seconds, sample, batch.range)))
            return StopStreaming();
        if (++samples_ == options_.count)
            StopStreaming();
    }
}

void TSession::StopStreaming()
{
    stopping_ = true;
    if (streaming_)
        streaming_->quit();
}

int TSession::Stream()
{
    platform::CatchInterrupt([this] { StopStreaming(); });
    views_.samplesArrived = [this](const TSampleBatch& batch) { TakeSamples(batch); };
    if (!options_.csv.isEmpty()) {
        if (const QString error = recording_.Open(options_.csv); !error.isEmpty())
            throw ECliError(kBadUsage, error);
        // A failing disk ends the recording, not the stream.
        recording_.OnFailure = [this](const QString& message) {
            recordingError_ = message;
            PrintError(message);
        };
    }
    streamClock_.start();
    sinceSample_.start();
    const bool timedOut =
        RunOperation([&](TOperationEnded ended) { return operations_.StartStream(std::move(ended)); }, false);

    bool silent = timedOut;
    if (!stopping_ && !timedOut) {
        QEventLoop loop;
        streaming_ = &loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            silent = sinceSample_.elapsed() > ReplyTimeout;
            if (silent || (options_.seconds && double(streamClock_.elapsed()) >= *options_.seconds * 1000))
                StopStreaming();
        });
        watch.start(std::chrono::milliseconds(20));
        loop.exec();
    }
    stopping_ = true;
    const double seconds = double(streamClock_.nsecsElapsed()) / 1e9;
    // The sensor is left not streaming, also after a stream that never started.
    const bool stopTimedOut = RunLaunch(TOperation::StopStream, false);
    PrintError(QStringLiteral("%1 samples in %2 s (%3 a second), %4 frames lost")
                   .arg(samples_)
                   .arg(platform::FloatToStrFixed(seconds, 10, 3, u'.'),
                        platform::FloatToStrFixed(double(samples_) / seconds, 10, 1, u'.'))
                   .arg(views_.badFrames));
    if (recording_.IsOpen()) {
        const std::int64_t rows = recording_.Rows();
        if (const QString error = recording_.Close(); !error.isEmpty()) {
            recordingError_ = error;
            PrintError(error);
        } else {
            PrintError(QStringLiteral("%1 rows recorded in %2").arg(rows).arg(options_.csv));
        }
    }
    if (timedOut)
        throw ECliError(kNoAnswer, QStringLiteral("%1 did not start its stream within %2 ms; %3")
                                       .arg(Sensor())
                                       .arg(ReplyTimeout)
                                       .arg(kCheckLine));
    if (stopTimedOut)
        throw ECliError(
            kNoAnswer,
            QStringLiteral("%1 did not confirm the end of its stream; it may still be streaming").arg(Sensor()));
    if (silent)
        throw ECliError(
            kNoAnswer, QStringLiteral("the stream of %1 stopped: no sample for %2 ms").arg(Sensor()).arg(ReplyTimeout));
    if (!recordingError_.isEmpty())
        throw ECliError(kBadUsage, QStringLiteral("the recording in %1 is incomplete").arg(options_.csv));
    return kSuccess;
}

int ListPorts(const TCliOptions& options)
{
    const QList<serial::TListedPort> ports = serial::ListedPorts();
    QJsonArray json;
    for (const serial::TListedPort& port : ports) {
        if (options.json)
            json.append(QJsonObject{{"port", port.name}, {"device", port.devicePath}});
        else
            Print(QStringLiteral("%1  %2").arg(port.name, -5).arg(port.devicePath));
    }
    if (options.json)
        Print(JsonText(json), false);
    if (ports.isEmpty())
        PrintError(QStringLiteral("no port can be opened: plug the adapter in, check that you may open it (on Linux: "
                                  "the dialout group), or name ports with SENSOR_PORTS"));
    return kSuccess;
}

}  // namespace

int RunCommand(const TCliOptions& options)
{
    if (options.command == TCommand::Help) {
        Print(options.helpText, false);
        return kSuccess;
    }
    if (options.command == TCommand::ListPorts)
        return ListPorts(options);

    auto session = std::make_unique<TSession>(options);
    int code = kSuccess;
    try {
        code = session->Run();
    } catch (const ECliError& failure) {
        PrintError(QStringLiteral("distance-sensor-cli: ") + failure.Message());
        code = failure.ExitCode();
    } catch (const std::exception& failure) {
        PrintError(QStringLiteral("distance-sensor-cli: ") + QString::fromUtf8(failure.what()));
        code = kNoAnswer;
    }
    if (!TOperations::EndRun(kEndOfRunLimit)) {
        // A thread still runs and may yet reach the link: leave it to the process.
        (void)session.release();
        std::fflush(nullptr);
        std::quick_exit(code);
    }
    session.reset();
    return code;
}

}  // namespace cli
