#include "cli/SensorSession.h"

#include "cli/CliOutput.h"
#include "link/PortNames.h"
#include "protocol/SharedState.h"

#include <algorithm>

namespace cli {

using operations::TOperation;
using operations::TOperationEnded;
using operations::TOperationRun;
using operations::TReadRequest;
using operations::TSearchPlan;
using operations::TSensorInfo;
using operations::TUnanswered;
using protocol::ReplyTimeout;

QString WhatToCheck()
{
    return QStringLiteral("check the wiring and the sensor's power, the port (--port), the address (--address) and "
                          "the speed (--baud)");
}

QString RequestText(const TUnanswered& unanswered)
{
    switch (unanswered.request) {
    case TReadRequest::Register:
        return QStringLiteral("the read of register %1").arg(HexByteText(unanswered.registerNumber));
    case TReadRequest::Identification:
        return QStringLiteral("the identification request");
    case TReadRequest::LatchedResult:
        return QStringLiteral("the read of the latched result");
    case TReadRequest::LastResult:
        return QStringLiteral("the read of the last result");
    case TReadRequest::Defaults:
        return QStringLiteral("the restore of the defaults");
    }
    return {};
}

TSensorSession::TSensorSession(const TCliOptions& options) : options_(options) { ReceiveForOperations(); }

TSensorSession::~TSensorSession() { link_.SetReceiver(nullptr); }

void TSensorSession::ReceiveForOperations()
{
    link_.SetReceiver([this](const QByteArray& delivery) { operations_.ReceiveData(delivery); });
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
    if (views_.unanswered)
        throw ECliError(kNoAnswer, QStringLiteral("sensor %1 did not answer %2: another reply came in its place, "
                                                  "twice, and nothing was taken from it; check that no other device "
                                                  "answers at this address")
                                       .arg(AddressText(views_.unanswered->address), RequestText(*views_.unanswered)));
    if (views_.rejected)
        throw ECliError(kBadUsage, QStringLiteral("%1 does not fit its register").arg(views_.rejected->row->name));
    if (!run.started)
        throw ECliError(kNoAnswer, QStringLiteral("the operation could not start"));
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
        throw ECliError(kNoAnswer, QStringLiteral("cannot open the port %1 (%2): it is missing, in use by another "
                                                  "program, or not yours to open (on Linux: join the dialout group)")
                                       .arg(options_.port, device_));
    link_.Close();
}

void TSensorSession::Locate()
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
                                       .arg(AddressText(options_.address), RatesText(views_.searchScope.rates), device_,
                                            WhatToCheck()));
    if (found->garbled)
        throw ECliError(kNoAnswer,
                        QStringLiteral("the answer at address %1 at %2 baud came garbled: its identification "
                                       "reply did not decode, or another reply came in its place, twice; "
                                       "%3")
                            .arg(AddressText(options_.address))
                            .arg(found->baud)
                            .arg(WhatToCheck()));
    if (!found->identified)
        throw ECliError(kNoAnswer, QStringLiteral("the sensor at address %1 answered at %2 baud but not the "
                                                  "identification request within %3 ms; %4")
                                       .arg(AddressText(options_.address))
                                       .arg(found->baud)
                                       .arg(ReplyTimeout)
                                       .arg(WhatToCheck()));
    sensor_ = *found;
    views_.Select(address);
}

}  // namespace cli
