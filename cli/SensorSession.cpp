#include "cli/SensorSession.h"

#include "cli/CliOutput.h"
#include "link/PortNames.h"
#include "operations/SensorListing.h"
#include "protocol/SharedState.h"

namespace cli {

using operations::FoundSensors;
using operations::TOperation;
using operations::TOperationEnded;
using operations::TOperationRun;
using operations::TSearchPlan;
using operations::TSensorInfo;
using protocol::ReplyTimeout;

QString WhatToCheck()
{
    return QStringLiteral("check the wiring and the sensor's power, the port (--port), the address (--address) and "
                          "the speed (--baud)");
}

TSensorSession::TSensorSession(const TCliOptions& options) : options_(options) { ReceiveForOperations(); }

TSensorSession::~TSensorSession() { link_.SetReceiver(nullptr); }

void TSensorSession::ReceiveForOperations()
{
    link_.SetReceiver([this](const QByteArray& delivery) {
        heard_ = true;
        operations_.ReceiveData(delivery);
    });
}

QString TSensorSession::Sensor() const
{
    const int address = views_.SelectedSensor().toInt();
    return QStringLiteral("sensor %1").arg(AddressText(address ? address : options_.address));
}

bool TSensorSession::RunOperation(const std::function<bool(TOperationEnded)>& launch, bool timeOutEnds)
{
    const TOperationRun run = views_.RunOperation(launch);
    if (!views_.failures.isEmpty())
        throw ECliError(kNoAnswer, QStringLiteral("%1: %2").arg(Sensor(), views_.failures.first()));
    if (views_.rejected)
        throw ECliError(kBadUsage, QStringLiteral("%1 does not fit its register").arg(views_.rejected->row->name));
    if (!run.started)
        throw ECliError(kNoAnswer, QStringLiteral("the operation could not start"));
    if (run.timedOut && timeOutEnds && !heard_)
        throw NoSensorAnswered({sensor_.baud});
    if (run.timedOut && timeOutEnds)
        throw ECliError(kNoAnswer, QStringLiteral("%1 did not answer within %2 ms; %3, or allow longer with --timeout")
                                       .arg(Sensor())
                                       .arg(ReplyTimeout)
                                       .arg(WhatToCheck()));
    return run.timedOut;
}

bool TSensorSession::RunLaunch(TOperation operation, bool timeOutEnds)
{
    return RunOperation([&](TOperationEnded ended) { return operations_.Launch(operation, std::move(ended)); },
                        timeOutEnds);
}

void TSensorSession::OpenPort()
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
        throw CannotOpen();
}

ECliError TSensorSession::CannotOpen() const
{
    return ECliError(kNoAnswer, QStringLiteral("cannot open the port %1 (%2): it is missing, in use by another "
                                               "program, or not yours to open (on Linux: join the dialout group)")
                                    .arg(options_.port, device_));
}

ECliError TSensorSession::NoSensorAnswered(const std::vector<std::int32_t>& rates) const
{
    return ECliError(kNoAnswer, QStringLiteral("no sensor answered at address %1 at %2 baud on %3; %4")
                                    .arg(AddressText(options_.address), RatesText(rates), device_, WhatToCheck()));
}

std::optional<TSensorInfo> TSensorSession::Taken() const
{
    for (const TSensorInfo& sensor : FoundSensors())
        if (sensor.address == options_.address)
            return sensor;
    return std::nullopt;
}

void TSensorSession::Locate(bool identify)
{
    heard_ = false;
    const QString address = QString::number(options_.address);
    if (options_.baud) {
        if (!operations_.TakeSensor(options_.address, *options_.baud))
            throw CannotOpen();
    } else {
        TSearchPlan plan;
        plan.firstAddress = options_.address;
        plan.stopAtFirstAnswer = true;
        plan.identify = false;
        RunOperation(
            [&](TOperationEnded ended) {
                return operations_.StartSearch(QStringLiteral("0"), address, QString(), plan, std::move(ended));
            },
            false);
        if (!Taken())
            throw NoSensorAnswered(plan.rates);
    }
    views_.Select(address);
    sensor_ = *Taken();
    if (!identify)
        return;
    RunLaunch(TOperation::Identify, false);
    const std::optional<TSensorInfo> identified = Taken();
    if (identified && identified->identified) {
        sensor_ = *identified;
        return;
    }
    if (!heard_)
        throw NoSensorAnswered({sensor_.baud});
    throw ECliError(kNoAnswer, QStringLiteral("the sensor at address %1 answered at %2 baud but not the "
                                              "identification request within %3 ms; %4")
                                   .arg(AddressText(options_.address))
                                   .arg(sensor_.baud)
                                   .arg(ReplyTimeout)
                                   .arg(WhatToCheck()));
}

}  // namespace cli
