/*
 * Starts operations on the serial link one at a time and turns what comes back into calls on the
 * views. A launch passes its refusal checks, then StartSupervisor sets operationBusy and starts a
 * supervisor; its end notice leads to SupervisorEnded, which clears the flag, opens the gate and
 * tells the launcher. A search chains several supervisors under one launch: a scan pass per rate,
 * then identification. Received text goes to the bus poller while it polls, otherwise through
 * RouteDelivery to the views. Bus polling and supervised operations exclude each other.
 */
#include "operations/Operations.h"

#include "link/Port.h"
#include "operations/OperationTable.h"
#include "operations/RegisterMap.h"
#include "operations/SensorListing.h"
#include "operations/StreamAxis.h"
#include "operations/Supervisor.h"
#include "operations/workers/TypedRequestWorker.h"
#include "platform/NumberText.h"
#include "platform/Synchronize.h"
#include "protocol/Address.h"
#include "protocol/ReceiveRouting.h"
#include "protocol/RunState.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace operations {

using ds_link::TPort;
using protocol::AddressText;
using protocol::HexPairValue;
using protocol::TDevice;
using protocol::TDevicePtr;
using protocol::TReplyContent;
using protocol::TRouted;

// views_ is bound to the copy inside context_, so context_ must be declared before it: members are
// initialised in the order of declaration.
TOperations::TOperations(TPort& link, protocol::TRunState& state, const TViews& views)
    : context_{link, state, views}, state_(state), views_(context_.views)
{
    state_.Reset();
}

TOperations::~TOperations()
{
    // A thread past its end notification needs the window's thread no more: its destructor
    // waits the moment it takes to end. One whose notification is yet to come may wait for
    // this thread: left to the process.
    if (busPoller_ && busPolled_ && !busPoller_->Finished()) {
        // The callback captures this object, which is about to go.
        busPoller_->onTerminate = nullptr;
        busPoller_->Stop();
        (void)busPoller_.release();
    }
    // At most one supervisor, the one endPending_ names, is let go here; the others are destroyed
    // with the vector.
    for (auto& supervisor : supervisors_)
        if (supervisor.get() == endPending_ && !supervisor->Finished())
            (void)supervisor.release();
}

template <typename Step>
void TOperations::Reported(Step step)
{
    // Runs a step whose exceptions have no caller to handle them, such as a delivery or an end
    // notice, and shows them as an operation failure.
    try {
        step();
    } catch (...) {
        views_.operation.OperationFailed(FailureOf(std::current_exception()));
    }
}

void TOperations::ReceiveData(const QByteArray& text)
{
    // While the bus is polled the poller alone gets the text: neither the registry's routing nor
    // the views see it.
    if (busPolled_) {
        busPoller_->Receive(text);
        return;
    }
    // Collected as raw text besides the usual routing, so a typed request whose answer is a known
    // reply also updates the views.
    if (typedRunning_)
        typedReply_ += text;
    Reported([&] {
        const bool fromSensor = views_.stream.DistanceOrigin() != TDistanceOrigin::RangeStart;
        const TRouted routed = RouteDelivery(state_, text, views_.sensors.SelectedSensor(), fromSensor, content_);
        if (!routed.device)
            return;
        // Shown before the failure is reported, so whatever did decode from a partly bad delivery
        // still reaches the views.
        Show(content_, *routed.device, fromSensor);
        // fetch_add returns the count before the addition, hence the + 1: after two earlier errors
        // the view is told 3.
        if (routed.streamFailure)
            views_.stream.StreamFrameFailed(FailureOf(routed.streamFailure),
                                            routed.device->frameErrors.fetch_add(1) + 1);
    });
}

void TOperations::Show(const TReplyContent& content, const TDevice& device, bool fromSensor)
{
    // The parts are independent: one delivery may fill several of them, and each one present is
    // shown.
    if (content.power)
        views_.results.PowerSwitched(*content.power);
    if (content.defaultsRestored)
        views_.parameters.ShowParametersStatus(TParametersStatus::DefaultsRestored);
    if (content.latched)
        views_.results.ResultLatched();
    if (content.latchedValue)
        views_.results.ResultRead(TResultKind::Latched, *content.latchedValue);
    if (content.lastValue)
        views_.results.ResultRead(TResultKind::Last, *content.lastValue);
    if (!content.samples.empty())
        views_.stream.AddSamples(MakeSampleBatch(content, device, fromSensor, streamClock_));
}

bool TOperations::StartSearch(const QString& delayText, const QString& lastAddressText, const QString& portName,
                              const TSearchPlan& plan, TOperationEnded ended)
{
    // Preparing a search under a running operation would empty what it uses.
    if (state_.operationBusy || plan.rates.empty() || RefusedForBus(TOperation::ScanPass))
        return false;
    if (state_.registry.AnyStreaming()) {
        views_.operation.OperationRefused(TOperation::ScanPass, TRefusal::StreamRunning);
        return false;
    }
    // Both texts are converted before the port, the views or the registry change: if the second
    // conversion throws, only the scan delay has been replaced.
    state_.scan.delay = platform::StrToInt(delayText);
    state_.scan.lastAddress = platform::StrToInt(lastAddressText);
    state_.scan.firstAddress = plan.firstAddress;
    context_.link.ChoosePort(portName);
    context_.search = plan;
    // Every rate would find the same sensors again on a line whose speed stays.
    const bool oneRate = !context_.link.CanChangeSpeed() && plan.rates.size() > 1;
    if (oneRate)
        context_.search.rates.resize(1);
    views_.sensors.SearchStarted(
        {state_.scan.firstAddress, state_.scan.lastAddress, context_.search.rates, oneRate, portName});
    state_.searchMode = true;
    state_.registry.Clear();
    // Must be set before the start: the scan worker is created with this rate, and SearchPassEnded
    // finds its place in the list by it.
    state_.searchBaud = context_.search.rates.front();
    StartSupervisor(TOperation::ScanPass);
    // Kept until the whole search has ended, not just its first pass.
    ended_ = std::move(ended);
    return true;
}

// Sets up one known sensor without a search: it replaces all registered ones and becomes the
// selector's only entry.
bool TOperations::TakeSensor(std::int32_t address, std::int32_t baud)
{
    if (state_.operationBusy || state_.registry.AnyStreaming())
        return false;
    state_.registry.Clear();
    state_.registry.Append(AddressText(address))->baud = baud;
    views_.sensors.SensorsFound({QString::number(address)});
    context_.link.SetSpeed(baud);
    // The result tells only whether the link opened; the sensor stays registered and listed either
    // way.
    return context_.link.Open();
}

bool TOperations::Launch(TOperation operation, TOperationEnded ended)
{
    return LaunchWith(operation, {}, std::move(ended));
}

bool TOperations::WriteParameters(const TWriteScope& scope, TOperationEnded ended)
{
    return LaunchWith(TOperation::WriteParameters, scope, std::move(ended));
}

bool TOperations::LaunchWith(TOperation operation, const TWriteScope& scope, TOperationEnded ended)
{
    // A busy line is refused without a word to the views, while a polled bus or a running stream
    // is reported as a refusal.
    if (state_.operationBusy || RefusedForBus(operation))
        return false;
    // While a stream runs every reply is taken as stream data.
    if (operation != TOperation::StartStream && operation != TOperation::StopStream && state_.registry.AnyStreaming()) {
        views_.operation.OperationRefused(operation, TRefusal::StreamRunning);
        return false;
    }
    if (operation == TOperation::WriteParameters) {
        // The page is checked before anything is sent, so a rejected field or a taken address
        // leaves the sensor untouched.
        const TParameterPage page = views_.parameters.ParameterPage();
        const auto error = regmap::CheckParameterPage(page, platform::DecimalSeparator());
        if (error) {
            views_.parameters.ParameterRejected(*error);
            return false;
        }
        // An address that the scope leaves out cannot clash, so it is not compared.
        if (regmap::Sends(scope, regmap::kAddressRegister))
            if (const auto clash = AddressClash(page.NetworkAddress)) {
                views_.operation.AddressTaken(*clash);
                return false;
            }
    }
    // Set before the start, since the context is what the supervisor is given. Other operations
    // come here with a default scope, which replaces that of the last write.
    context_.write = scope;
    StartSupervisor(operation);
    ended_ = std::move(ended);
    return true;
}

bool TOperations::SendTyped(const QByteArray& command, TOperationEnded ended)
{
    // A malformed request is refused without telling the views; the caller has only the result to
    // go by.
    if (ParseTypedRequest(QString::fromLatin1(command)).problem != TTypedProblem::None)
        return false;
    context_.typed = command;
    if (!LaunchWith(TOperation::TypedRequest, {}, std::move(ended)))
        return false;
    // Reset only once the launch has succeeded, so a refused request leaves the previous answer
    // readable.
    typedReply_.clear();
    typedSent_ = false;
    typedRunning_ = true;
    return true;
}

bool TOperations::ChoosePort(const QString& name)
{
    if (Running())
        return false;
    context_.link.ChoosePort(name);
    return true;
}

// A stream counts as running after the operation that started it has ended, so all three
// conditions are needed.
bool TOperations::Running() const { return state_.operationBusy || busPolled_ || state_.registry.AnyStreaming(); }

void TOperations::TellRunning()
{
    const bool running = Running();
    // The exchange stores the new state and yields the one told last, so the view hears of changes
    // only: two launches' worth of true in a row is told once.
    if (running != std::exchange(runningTold_, running))
        views_.operation.OperationsRunning(running);
}

// With sensor 3 selected and 3 and 5 found, a new address of 5 gives a clash that names the sensor
// at 5. An address that does not parse, or equals the present one, gives none.
std::optional<TAddressClash> TOperations::AddressClash(const QString& newAddress) const
{
    const protocol::TParsedAddress to = protocol::ParseAddress(newAddress);
    const protocol::TParsedAddress from = protocol::ParseAddress(views_.sensors.SelectedSensor());
    if (!to.Valid() || !from.Valid() || to.address == from.address)
        return std::nullopt;
    for (const TSensorInfo& sensor : FoundSensors(state_.registry))
        if (sensor.address == to.address)
            return TAddressClash{from.address, to.address, sensor};
    return std::nullopt;
}

bool TOperations::StartStream(TOperationEnded ended)
{
    // Done before the launch, so that the axis is in place when the first samples arrive.
    SetUpStreamAxis(state_.registry, views_.stream, views_.sensors);
    return Launch(TOperation::StartStream, std::move(ended));
}

bool TOperations::RefusedForBus(TOperation operation)
{
    // True means refused and already reported, so callers just return.
    if (!busPolled_)
        return false;
    views_.operation.OperationRefused(operation, TRefusal::BusPolled);
    return true;
}

bool TOperations::StartBusPoll(std::vector<TBusTarget> targets, const TBusPollOptions& options, TBusView& view,
                               TOperationEnded ended)
{
    // Every reply is stream data while a stream runs.
    if (state_.operationBusy || busPolled_ || targets.empty() || state_.registry.AnyStreaming())
        return false;
    // Replaces the poller of the previous poll, and its figures with it.
    busPoller_ = std::make_unique<TBusPoller>(context_.link, std::move(targets), options, view);
    // The flag falls before the callback runs, and the exchange empties busEnded_ first, so the
    // callback may start another poll or operation.
    busPoller_->onTerminate = [this](platform::TThread*) {
        busPolled_ = false;
        state_.gate.Open();
        TellRunning();
        if (const TOperationEnded ended = std::exchange(busEnded_, nullptr))
            ended(false);
    };
    // Set before the thread starts, because ReceiveData goes by this flag to hand the first
    // replies to the poller.
    busPolled_ = true;
    busEnded_ = std::move(ended);
    try {
        busPoller_->Start();
    } catch (...) {
        busPolled_ = false;  // no thread could be had: nothing polls
        throw;
    }
    TellRunning();
    return true;
}

void TOperations::StopBusPoll()
{
    // The flag stays set until the thread's end notice, so replies still under way go to the
    // poller.
    if (busPolled_)
        busPoller_->Stop();
}

std::vector<TSensorInfo> TOperations::Sensors() const { return FoundSensors(state_.registry); }

std::vector<TBusFigures> TOperations::BusFigures() const
{
    // The poller is kept after its end, so the figures of the last poll remain available until the
    // next one starts.
    return busPoller_ ? busPoller_->Figures() : std::vector<TBusFigures>{};
}

void TOperations::StartSupervisor(TOperation operation)
{
    // The search steps must clear operationBusy before they come here, or nothing would start and
    // the search would stall.
    if (state_.operationBusy)
        return;
    state_.operationBusy = true;
    // Ended supervisors are dropped at a later start and not in SupervisorEnded, which still reads
    // its sender.
    std::erase_if(supervisors_, [](const auto& supervisor) { return supervisor->Finished(); });
    // Taken once, here: the worker keeps it whatever the selector shows meanwhile.
    context_.sensor = views_.sensors.SelectedSensor();
    auto supervisor = std::make_unique<TSupervisor>(operation, context_);
    supervisor->onTerminate = [this](platform::TThread* sender) {
        endPending_ = nullptr;  // the next may start within
        Reported([&] { SupervisorEnded(static_cast<TSupervisor*>(sender)); });
    };
    try {
        supervisor->Start();
    } catch (...) {
        state_.operationBusy = false;  // no thread could be had: nothing runs
        throw;
    }
    // Set only after a successful start; if Start throws, the local pointer destroys the
    // supervisor and nothing refers to it.
    endPending_ = supervisor.get();
    supervisors_.push_back(std::move(supervisor));
    TellRunning();
}

// Finishes one supervisor's work. For a search pass followed by another step it returns early,
// leaving the line busy and ended_ in place for the last step.
void TOperations::SupervisorEnded(TSupervisor* sender)
{
    // Without a supervision record the operation counts as answered.
    lastUnanswered_ = sender->supervision && sender->supervision->unanswered.load();
    if (sender->timedOut)
        views_.operation.OperationTimedOut();
    if (sender->operation == TOperation::ScanPass) {
        if (SearchPassEnded())
            return;  // the next step of the search runs
    } else if (sender->operation == TOperation::Identify) {
        IdentificationEnded(sender->timedOut);
    }
    if (sender->operation == TOperation::TypedRequest) {
        typedRunning_ = false;
        typedSent_ = sender->supervision && sender->supervision->sent.load();
    }
    // Cleared before the callback is called, so that it may launch the next operation at once.
    state_.operationBusy = false;
    state_.gate.Open();
    TellRunning();
    // Emptied before the call: a launch from within the callback stores its own ended_, which
    // clearing afterwards would lose.
    if (const TOperationEnded ended = std::exchange(ended_, nullptr))
        ended(sender->timedOut);
}

// Chooses the search's next step and starts it. True means a supervisor is running again; false
// means the search is over and SupervisorEnded should finish it.
bool TOperations::SearchPassEnded()
{
    // A pass given up on leaves the link as it was; its guarded steps no longer touch it.
    context_.link.Close();
    const std::vector<std::int32_t>& rates = context_.search.rates;
    const auto step = std::find(rates.begin(), rates.end(), state_.searchBaud);
    if (step == rates.end())
        return false;
    const protocol::TRegistry& registry = state_.registry;
    // Sensors found end the passes early only if the plan asks for it; otherwise the remaining
    // rates are scanned too.
    const bool found = context_.search.stopAtFirstAnswer && registry.Count() > 0;
    if (std::next(step) != rates.end() && !found) {
        // With rates 9600 and 19200, the end of the pass at 9600 starts one at 19200; the end of
        // that one falls through to the results.
        state_.searchBaud = *std::next(step);
        state_.operationBusy = false;
        StartSupervisor(TOperation::ScanPass);
        return true;
    }
    state_.searchMode = false;
    const int count = registry.Count();
    // The link stays closed when nothing answered.
    if (count == 0) {
        views_.sensors.SearchFinished(TSearchOutcome::NothingFound, {});
        state_.operationBusy = false;
        return false;
    }
    QStringList addresses;
    // Decimal texts, the same form TakeSensor gives the selector.
    for (int i = 0; i < count; ++i)
        addresses << QString::number(HexPairValue(registry.At(i)->address));
    views_.sensors.SensorsFound(addresses);
    // The registry is not empty here, so it has a first sensor; the link reopens at that sensor's
    // rate, as the scan may have ended at another.
    context_.link.SetSpeed(registry.At(0)->baud);
    context_.link.Open();
    state_.operationBusy = false;
    if (!context_.search.identify) {
        views_.sensors.SearchFinished(TSearchOutcome::Found, Listed());
        return false;
    }
    // SearchFinished is left to IdentificationEnded, so the views hear of the end once, with the
    // identified sensors.
    StartSupervisor(TOperation::Identify);
    return true;
}

void TOperations::IdentificationEnded(bool timedOut)
{
    // The pass asks each sensor at its own rate; given up on, it may have left another.
    if (const TDevicePtr first = state_.registry.At(0); first && context_.link.Speed() != first->baud)
        context_.link.SetSpeed(first->baud);
    // A time-out still reports every sensor found, identified or not.
    views_.sensors.SearchFinished(timedOut ? TSearchOutcome::IdentificationTimedOut : TSearchOutcome::Identified,
                                  Listed());
}

std::vector<TSensorInfo> TOperations::Listed() const
{
    std::vector<TSensorInfo> sensors = FoundSensors(state_.registry);
    // Only the returned list gets rate 0; the registry keeps the rate, which SetSpeed is given.
    if (!context_.link.CanChangeSpeed())
        for (TSensorInfo& sensor : sensors)
            sensor.baud = 0;
    return sensors;
}

bool TOperations::EndRun(std::chrono::milliseconds limit)
{
    // Shutdown is announced before the wait for the threads begins. The call is on the thread
    // class, not on this object's supervisors or poller, and its result is passed on.
    platform::BeginShutdown();
    return platform::TThread::TerminateAll(limit);
}

}  // namespace operations
