/*
 * Keeps one port and one sensor for a command and turns each way an operation can fail into an
 * ECliError. OpenPort comes first, then Locate, which takes or searches the sensor, and then the
 * command's own operations. They go through RunOperation, which waits and afterwards reads the
 * reports that the operation left in the views. Bytes from the link pass through the receiver set
 * here, which also notes in heard_ that the line is not silent; that note decides between the
 * messages for a mute line and for a bad answer.
 */
#include "cli/SensorSession.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "link/PortNames.h"
#include "operations/SensorListing.h"

#include <QElapsedTimer>

namespace cli {

using ds_link::TOpenFailure;
using ds_link::TPort;
using operations::FoundSensors;
using operations::TOperation;
using operations::TOperationEnded;
using operations::TOperationRun;
using operations::TReadRequest;
using operations::TSearchPlan;
using operations::TSensorInfo;
using operations::TUnanswered;

// The device, not the name, decides which set of messages applies: one that parses as a network
// port gets the server's host and port, the others the local port's text. A failure without a
// message of its own falls to the general one of its set.
QString OpenFailureText(const QString& name, const QString& device, TOpenFailure failure)
{
    if (const auto network = ds_link::ParseNetworkPort(device)) {
        const QString server = QStringLiteral("%1:%2").arg(network->host).arg(network->port);
        switch (failure) {
        case TOpenFailure::Refused:
            return QStringLiteral("connection refused by %1: no network serial server listens there").arg(server);
        case TOpenFailure::HostNotFound:
            return QStringLiteral("the host %1 is not known; check its name").arg(network->host);
        case TOpenFailure::Unreachable:
            return QStringLiteral("%1 cannot be reached: no route to it, or no answer within %2 ms")
                .arg(server)
                .arg(ds_link::kNetworkConnectLimit.count());
        case TOpenFailure::NoNetworkSupport:
            return QStringLiteral("network ports need the module %1, which is not installed with this program")
                .arg(QStringLiteral("ds_network_device"));
        default:
            return QStringLiteral("no connection to the network serial server %1").arg(server);
        }
    }
    // A name that differs from its device is shown with it, as "the port NAME (DEVICE)", so the
    // user can see what the name stood for.
    const QString port = name == device ? QStringLiteral("the port %1").arg(device)
                                        : QStringLiteral("the port %1 (%2)").arg(name, device);
    switch (failure) {
    case TOpenFailure::Missing:
        return QStringLiteral("cannot open %1: there is no such device (see --list-ports)").arg(port);
    case TOpenFailure::Denied:
        return QStringLiteral("cannot open %1: it is not yours to open (on Linux: join the dialout group)").arg(port);
    case TOpenFailure::InUse:
        return QStringLiteral("cannot open %1: it is in use by another program").arg(port);
    default:
        return QStringLiteral("cannot open %1: it is missing, in use by another program, or not yours to open (on "
                              "Linux: join the dialout group)")
            .arg(port);
    }
}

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
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new kind of request lacks its text.
    return {};
}

TSensorSession::TSensorSession(const TCliOptions& options) : options_(options)
{
    // The views are built before the operations, which take them in their constructor, so the
    // pointer back can only be set here, once both exist.
    views_.operations = &operations_;
    ReceiveForOperations();
    // A broken connection ends the operation that waits at once, instead of by its time-out.
    link_.SetLineListener([this](TPort::TLineEvent event, const QString& device) {
        // Only the first loss counts; a later one must not replace the device that the message
        // names.
        if (event != TPort::TLineEvent::Lost || !lost_.isEmpty())
            return;
        // Stored before the failure is reported, so that ThrowIfLost finds the device as soon as
        // the waiting operation ends.
        lost_ = device;
        views_.OperationFailed({operations::TFailureKind::Other, QStringLiteral("connection to %1 lost").arg(device)});
    });
}

TSensorSession::~TSensorSession()
{
    // Both callbacks capture this. The members go in reverse order, operations_ and views_ before
    // link_, so the link must let go of the callbacks before they could reach destroyed members.
    link_.SetLineListener(nullptr);
    link_.SetReceiver(nullptr);
}

QString TSensorSession::WaitedText() const { return QStringLiteral("%1 ms").arg(waitedMs_); }

void TSensorSession::ThrowIfLost() const
{
    if (!lost_.isEmpty())
        throw ECliError(kNoAnswer, QStringLiteral("connection to %1 lost; check the network serial server and the "
                                                  "network")
                                       .arg(lost_));
}

void TSensorSession::CheckTrace() const
{
    if (!trace_)
        return;
    if (const auto failure = trace_->Failure())
        throw ECliError(kBadUsage, FileFailureText(QStringLiteral("the trace stopped: cannot write"), *failure) +
                                       QStringLiteral("; it holds the traffic before"));
}

void TSensorSession::ReceiveForOperations()
{
    link_.SetReceiver([this](const QByteArray& delivery) {
        // Set for whatever arrives, readable or not: it says that something is on the line, not
        // that a sensor answered properly.
        heard_ = true;
        operations_.ReceiveData(delivery);
    });
}

QString TSensorSession::Sensor() const
{
    // Without a selected sensor the text converts to 0, which stands for none here, and the
    // address of the options is used instead.
    const int address = views_.SelectedSensor().toInt();
    return QStringLiteral("sensor %1").arg(AddressText(address ? address : options_.address));
}

// Runs the operation to its end and then checks the reports in a fixed order, from the most
// telling to the most general. True can come back only with `timeOutEnds` false, since otherwise a
// time-out throws.
bool TSensorSession::RunOperation(const std::function<bool(TOperationEnded)>& launch, bool timeOutEnds)
{
    QElapsedTimer clock;
    clock.start();
    const TOperationRun run = views_.RunOperation(launch);
    waitedMs_ = clock.elapsed();
    // Goes before the failures: a lost connection is also reported as one, and would otherwise be
    // told as the sensor's fault.
    ThrowIfLost();
    if (!views_.failures.empty())
        throw ECliError(kNoAnswer, QStringLiteral("%1: %2").arg(Sensor(), FailureText(views_.failures.front())));
    if (views_.unanswered)
        throw ECliError(kNoAnswer, QStringLiteral("sensor %1 did not answer %2: another reply came in its place, "
                                                  "twice, and nothing was taken from it; check that no other device "
                                                  "answers at this address")
                                       .arg(AddressText(views_.unanswered->address), RequestText(*views_.unanswered)));
    if (views_.rejected)
        throw ECliError(kBadUsage, QStringLiteral("%1 does not fit its register").arg(views_.rejected->row->name));
    // Checked after the reports above, so that a reason given for not starting wins over this
    // general text.
    if (!run.started)
        throw ECliError(kNoAnswer, QStringLiteral("the operation could not start"));
    // heard_ is cleared by Locate and not here. A sensor that answered earlier and then falls
    // silent therefore gets the next message, with the time waited, and not "no sensor answered".
    if (run.timedOut && timeOutEnds && !heard_)
        throw NoSensorAnswered({sensor_.baud});
    if (run.timedOut && timeOutEnds)
        throw ECliError(kNoAnswer, QStringLiteral("%1 did not answer within %2; %3, or allow longer with --timeout")
                                       .arg(Sensor(), WaitedText(), WhatToCheck()));
    return run.timedOut;
}

bool TSensorSession::RunLaunch(TOperation operation, bool timeOutEnds)
{
    return RunOperation([&](TOperationEnded ended) { return operations_.Launch(operation, std::move(ended)); },
                        timeOutEnds);
}

QString DeviceOfPort(const QString& name)
{
    const QString device = ds_link::DeviceForPortName(name);
    // Tested first, because a network address that is written wrongly is a usage error, while an
    // unknown local name means that the port is not here.
    if (device.isEmpty() && ds_link::IsNetworkPort(name))
        throw ECliError(
            kBadUsage,
            QStringLiteral("%1 is no network port address: tcp://HOST:PORT or rfc2217://HOST:PORT").arg(name));
    if (device.isEmpty())
        throw ECliError(kNoAnswer, QStringLiteral("%1 names no port here (see --list-ports; SENSOR_PORTS names ports "
                                                  "as for the window)")
                                       .arg(name));
    return device;
}

void TSensorSession::OpenPort()
{
    // Kept in the member before anything can fail, since CannotOpen and NoSensorAnswered name it.
    device_ = DeviceOfPort(options_.port);
    if (!options_.trace.isEmpty() && !trace_) {  // once: commissioning prepares the port again for each position
        trace_ = std::make_unique<ds_link::TTrafficFile>(options_.trace, TraceWords());
        if (const auto failure = trace_->Failure())
            throw ECliError(kBadUsage, FileFailureText(QStringLiteral("cannot write the trace"), *failure));
        // The link writes to the trace from here on. trace_ is declared before link_ and so is
        // destroyed after it; keep that order.
        link_.AddSink(*trace_);
    }
    // link_ wraps serialLink_, which wraps driver_, so the device must be set at the bottom before
    // the link is opened.
    driver_.SetPortDevice(device_);
    if (!link_.Open())
        throw CannotOpen();
}

// Reads the link's last opening failure, so it is to be called right after the attempt that
// failed.
ECliError TSensorSession::CannotOpen() const
{
    return ECliError(kNoAnswer, OpenFailureText(options_.port, device_, link_.OpenFailure()));
}

ECliError TSensorSession::NoSensorAnswered(const std::vector<std::int32_t>& rates) const
{
    return ECliError(kNoAnswer, QStringLiteral("no sensor answered at address %1 at %2 baud on %3; %4")
                                    .arg(AddressText(options_.address), RatesText(rates), device_, WhatToCheck()));
}

// Looks through the registry afresh and returns a copy; none when no record has the address. A
// caller that runs another operation must ask again to see what it changed.
std::optional<TSensorInfo> TSensorSession::Taken() const
{
    for (const TSensorInfo& sensor : FoundSensors(state_.registry))
        if (sensor.address == options_.address)
            return sensor;
    return std::nullopt;
}

// With a speed given the sensor is taken unheard, so only the identification can show that it is
// there. Without one the search has to get an answer first. Both ways end with the sensor selected
// and its record in sensor_.
void TSensorSession::Locate(bool identify)
{
    heard_ = false;
    const QString address = QString::number(options_.address);
    if (options_.baud) {
        if (!operations_.TakeSensor(options_.address, *options_.baud))
            throw CannotOpen();
    } else {
        TSearchPlan plan;
        // The address is the first and also the last of the search, so for --address 7 just
        // address 7 is asked at each speed.
        plan.firstAddress = options_.address;
        plan.stopAtFirstAnswer = true;
        // Identification is left to the step below, which has its own messages for it and is
        // skipped when the caller does not want it.
        plan.identify = false;
        RunOperation(
            [&](TOperationEnded ended) {
                return operations_.StartSearch(QStringLiteral("0"), address, QString(), plan, std::move(ended));
            },
            false);
        // The registry decides, not the time-out, which RunOperation was told not to throw.
        if (!Taken())
            throw NoSensorAnswered(views_.searchScope.rates);
    }
    // Selected before the identification, so that Sensor() names this address in whatever message
    // follows.
    views_.Select(address);
    // Needs a record at the address: the search branch has just checked for one, the other relies
    // on TakeSensor having entered it.
    sensor_ = *Taken();
    if (!identify)
        return;
    // A time-out is only noted, because the cases below explain it better than the general message
    // would.
    const bool timedOut = RunLaunch(TOperation::Identify, false);
    const std::optional<TSensorInfo> identified = Taken();
    if (identified && identified->identified) {
        sensor_ = *identified;
        return;
    }
    // Can hold only when the speed was given: after a search the scan's answer has already set
    // heard_.
    if (!heard_)
        throw NoSensorAnswered({sensor_.baud});
    if (identified && identified->garbled)
        throw ECliError(kNoAnswer,
                        QStringLiteral("the answer at address %1 at %2 baud came garbled: its identification "
                                       "reply did not decode, or another reply came in its place, twice; "
                                       "%3")
                            .arg(AddressText(options_.address))
                            .arg(sensor_.baud)
                            .arg(WhatToCheck()));
    // Something was heard but no identification came of it: either the time ran out, or the
    // operation ended by itself without a reply it could read.
    throw ECliError(
        kNoAnswer,
        QStringLiteral("the sensor at address %1 answered at %2 baud but %3; %4")
            .arg(AddressText(options_.address))
            .arg(sensor_.baud)
            .arg(timedOut ? QStringLiteral("not the identification request within %1 ms").arg(state_.replyTimeout)
                          : QStringLiteral("no identification reply could be read (the identification "
                                           "ended after %1)")
                                .arg(WaitedText()),
                 WhatToCheck()));
}

}  // namespace cli
