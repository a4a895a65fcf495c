/*
 * Commissions sensors one position at a time and checks a whole bus against its plan, using the
 * same asynchronous operations for both. Each operation is launched through one helper that blocks
 * until it ends and reduces what the recorder collected to done, timed out or failed.
 * Commissioning passes a position through search, identity checks, parameter write, flash save,
 * read-back and plan save, and stops at the first step that falls short. Verification searches
 * once at the plan's speed, turns the sensors found into rows, and the free functions at the end
 * derive verdicts from those rows. Both paths share one recorder, so results needed later are
 * copied out before the next operation runs.
 */
#include "operations/Commissioning.h"

#include "link/Port.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "protocol/RunState.h"

#include <algorithm>

namespace operations {

using ds_link::TPort;
using protocol::kFirstAddress;
using protocol::kLastAddress;

namespace {

using K = TCommissionFailureKind;

// Outcome of one operation. All three can be unset together, as when a run started but did not
// end, so a caller that needs success tests `done` rather than the absence of a failure.
struct TRun {
    bool done = false;  // started and ended without a time-out or a failure
    bool timedOut = false;
    std::optional<TFailure> failure;
};

}  // namespace

// Everything one commissioning session works with. The order of the members matters: they are
// initialised as declared, so `recorder` exists before `operations` takes its views, and is
// destroyed after it.
struct TBusCommissioning::TParts {
    TParts(TPort& l, protocol::TRunState& s, std::function<void()> back) : link(l), state(s), giveBack(std::move(back))
    {
        // The constructor body runs after all members are built, hence after `operations` has set
        // its default, so the value put back here is the one that stays.
        state.replyTimeout = keptTimeout;  // a new TOperations starts from the default
    }
    TPort& link;
    protocol::TRunState& state;
    std::function<void()> giveBack;
    // Must stay declared above `operations`: it has to read the time-out before that member's
    // construction replaces it.
    const std::int32_t keptTimeout = state.replyTimeout;  // the caller's (--timeout, a test's)
    THeadlessViews recorder;
    TOperations operations{link, state, recorder.Views()};

    TRun Run(const std::function<bool(TOperationEnded)>& launch);
    TRun Launch(TOperation operation)
    {
        return Run([&](TOperationEnded ended) { return operations.Launch(operation, std::move(ended)); });
    }
    // The sensors that answered at `rates` between the two addresses, identified.
    TRun Search(const std::vector<std::int32_t>& rates, int first, int last, bool stopAtFirstAnswer);
    // Looks at the latest status alone. A status left from an earlier run would count too, so
    // callers clear the list first or have just checked that it ends in a different status.
    bool StatusIs(TParametersStatus status) const
    {
        return !recorder.parametersStatuses.empty() && recorder.parametersStatuses.back() == status;
    }
};

// Launches an operation and returns once the recorder has seen it through. A refused launch that
// recorded no failure of its own is reported as NotStarted, so a refusal always carries a failure.
TRun TBusCommissioning::TParts::Run(const std::function<bool(TOperationEnded)>& launch)
{
    const TOperationRun ran = recorder.RunOperation(launch);
    TRun run;
    run.timedOut = ran.timedOut;
    // The first failure is kept, as later ones may merely follow from it.
    if (!recorder.failures.empty())
        run.failure = recorder.failures.front();
    else if (!ran.started)
        run.failure = TFailure{TFailureKind::NotStarted, {}};
    run.done = ran.started && ran.ended && !ran.timedOut && !run.failure;
    return run;
}

TRun TBusCommissioning::TParts::Search(const std::vector<std::int32_t>& rates, int first, int last,
                                       bool stopAtFirstAnswer)
{
    TSearchPlan plan;
    plan.rates = rates;
    plan.firstAddress = first;
    plan.stopAtFirstAnswer = stopAtFirstAnswer;
    // Without this, sensors of an earlier search would be counted among those of this one, and a
    // position could look as if several were connected.
    recorder.sensors.clear();
    // The port anew: the first pass opens it.
    link.Close();
    return Run([&](TOperationEnded ended) {
        return operations.StartSearch(QStringLiteral("0"), QString::number(last), QString(), plan, std::move(ended));
    });
}

TBusCommissioning::TBusCommissioning(TPort& link, protocol::TRunState& state, std::function<void()> giveBack)
    : parts_(std::make_unique<TParts>(link, state, std::move(giveBack)))
{
    // The receiver holds a plain pointer into `parts_`. It stays valid because the parts live on
    // the heap and this object cannot be copied; the destructor takes the receiver away before
    // they go.
    link.SetReceiver(
        [operations = &parts_->operations](const QByteArray& delivery) { operations->ReceiveData(delivery); });
}

TBusCommissioning::~TBusCommissioning()
{
    // Before `giveBack`, which may install the caller's own receiver: the other way round, this
    // call would remove it again.
    parts_->link.SetReceiver(nullptr);
    if (parts_->giveBack)
        parts_->giveBack();
}

THeadlessViews& TBusCommissioning::Recorder() { return parts_->recorder; }

// Walks the positions by index. Success and Skip move on, while a failure leaves the index alone,
// so the same position is prompted for again until it succeeds, is skipped or the user stops.
TCommissionEnd TBusCommissioning::Commission(busplan::TBusPlan& plan, const QString& planPath, TCommissionView& view)
{
    int index = busplan::FirstOpenPosition(plan);
    while (index < int(plan.positions.size())) {
        switch (view.AskToConnect(index, plan.positions[index])) {
        case TCommissionAnswer::Stop:
            return TCommissionEnd::Stopped;
        case TCommissionAnswer::Skip:
            ++index;
            continue;
        case TCommissionAnswer::Redo:
            // From position 3 this goes to 2; at position 0 it stays there and asks again. The
            // position returned to may already be commissioned, and doing it again replaces its
            // record.
            index = std::max(0, index - 1);
            continue;
        case TCommissionAnswer::Go:
            break;
        }
        const std::optional<TCommissionFailure> failure = CommissionOne(plan, index, planPath, view);
        if (!failure) {
            view.PositionDone(index, plan.positions[index]);
            ++index;
            continue;
        }
        view.PositionFailed(index, *failure);
        if (failure->kind == K::PlanUnwritable)
            return TCommissionEnd::PlanUnwritable;
    }
    return TCommissionEnd::Done;
}

// Returns nothing on success, otherwise the first step that failed. Nothing is written to the
// sensor until the parameter file has loaded and exactly one identified sensor, whose serial
// number is not another position's, has been found.
std::optional<TCommissionFailure> TBusCommissioning::CommissionOne(busplan::TBusPlan& plan, int index,
                                                                   const QString& planPath, TCommissionView& view)
{
    TParts& parts = *parts_;
    THeadlessViews& recorder = parts.recorder;
    busplan::TPosition& position = plan.positions[index];
    auto fails = [](K kind, std::optional<TFailure> detail = std::nullopt) {
        TCommissionFailure failure;
        failure.kind = kind;
        failure.detail = std::move(detail);
        return failure;
    };
    // A run that did not complete: the sensor fell silent, or something no operation expected.
    auto broken = [&](const TRun& run, K otherwise) {
        // A time-out takes precedence, and any recorded failure is then dropped; otherwise the
        // failure goes along as detail, if there is one.
        return run.timedOut ? fails(K::TimedOut) : fails(otherwise, run.failure);
    };

    // The parameter file first: a bad one is found before anything is sent.
    std::optional<paramfile::TParameterFile> file;
    if (const QString path = busplan::ParameterPath(planPath, position); !path.isEmpty()) {
        try {
            file = paramfile::Load(path);
        } catch (const json::EFileError& error) {
            TCommissionFailure failure = fails(K::BadParameterFile);
            failure.fileError = error.Error();
            return failure;
        }
    }

    if (!view.PreparePort())
        return fails(K::PortFailed);
    view.ShowStep(index, TCommissionStep::Searching);
    // Every address at every speed: the sensor of the position must be alone on the line.
    const TRun search = parts.Search(TSearchPlan{}.rates, kFirstAddress, kLastAddress, false);
    if (search.failure)
        return fails(K::NotWritten, search.failure);
    if (recorder.sensors.empty())
        return fails(K::NoSensor);
    // Counts addresses that answered, not devices: sensors at 1 and 5 give two entries, but two
    // sharing address 1 give a single entry with `twoSensors` set, which is why that flag is
    // tested next.
    if (recorder.sensors.size() > 1) {
        TCommissionFailure failure = fails(K::SeveralSensors);
        failure.sensors = recorder.sensors;
        return failure;
    }
    // A copy, since the operations below report into the same recorder and the serial number is
    // needed again when the plan is saved.
    const TSensorInfo sensor = recorder.sensors.front();
    if (sensor.twoSensors)
        return fails(K::TwoOnOneAddress);
    // Tested ahead of `identified` so that a garbled reply gets its own failure kind instead of
    // the general one.
    if (sensor.garbled)
        return fails(K::GarbledAnswer);
    if (!sensor.identified)
        return fails(K::NotIdentified);
    if (const auto other = busplan::PositionWithSerial(plan, sensor.serialNumber, index)) {
        TCommissionFailure failure = fails(K::SerialInPlan);
        failure.otherPosition = *other;
        failure.serialNumber = sensor.serialNumber;
        return failure;
    }
    view.SensorFound(index, sensor);
    recorder.Select(QString::number(sensor.address));

    // What the sensor gets: its own parameters or the file's, with the plan's address
    // and speed.
    view.ShowStep(index, TCommissionStep::Writing);
    const QChar separator = platform::DecimalSeparator();
    recorder.parametersStatuses.clear();
    if (const TRun read = parts.Launch(TOperation::ReadParameters);
        !read.done || !parts.StatusIs(TParametersStatus::ReadDone))
        return broken(read, K::NotWritten);
    // With a file, its registers replace the page just read; without one, the sensor keeps its own
    // settings. Address and speed are overwritten in both cases, so those in the file have no
    // effect.
    TParameterPage page = file ? regmap::PageFromRegisters(file->parameters, separator) : recorder.page;
    page.NetworkAddress = QString::number(position.address);
    const std::vector<std::int32_t> rates = regmap::UartSpeedRates();
    // The code is the rate's place in the list, counted from 0: a plan speed standing third gives
    // 2. The plan's speed must be one of these rates.
    page.UartSpeedCode = int(std::find(rates.begin(), rates.end(), plan.baud) - rates.begin());
    // WriteParameters is not handed the page; it reaches the operation through the recorder's
    // views.
    recorder.page = page;
    const TRun write =
        parts.Run([&](TOperationEnded ended) { return parts.operations.WriteParameters({}, std::move(ended)); });
    // `done` alone says that the run ended without trouble; the status confirms that it got as far
    // as Written.
    if (!write.done || !parts.StatusIs(TParametersStatus::Written))
        return broken(write, K::NotWritten);

    view.ShowStep(index, TCommissionStep::SavingToFlash);
    if (const TRun flash = parts.Launch(TOperation::SaveToFlash);
        !flash.done || !parts.StatusIs(TParametersStatus::SavedToFlash))
        return broken(flash, K::NotWritten);

    view.ShowStep(index, TCommissionStep::ReadingBack);
    // Built from the page that was written, not from the file, so the plan's address and speed are
    // compared as well. The separator must be the one the page was formatted with.
    const regmap::TRegisters expected = regmap::RegistersFromPage(page, separator);
    if (const TRun read = parts.Launch(TOperation::ReadParameters);
        !read.done || !parts.StatusIs(TParametersStatus::ReadDone))
        return broken(read, K::NotWritten);
    if (auto differences = paramfile::Differences(expected, recorder.page.Registers, {}); !differences.empty()) {
        TCommissionFailure failure = fails(K::ReadBackDiffers);
        failure.differences = std::move(differences);
        return failure;
    }

    // Kept so that a failed save can undo the change in memory; otherwise the plan would show a
    // position as commissioned that the file does not. The sensor itself keeps what was written to
    // it.
    const busplan::TPosition before = position;
    position.commissioned =
        busplan::TCommissioned{sensor.serialNumber, sensor.ModelName(), QDateTime::currentDateTimeUtc()};
    try {
        busplan::Save(planPath, plan);
    } catch (const json::EFileError& error) {
        position = before;
        TCommissionFailure failure = fails(K::PlanUnwritable);
        failure.fileError = error.Error();
        return failure;
    }
    return std::nullopt;
}

// Writes nothing to the sensors or the plan. A position's trouble, such as a refused file or a
// failed read, is noted in its own row and the rest are still checked.
std::vector<TVerifyRow> TBusCommissioning::Verify(const busplan::TBusPlan& plan, const QString& planPath)
{
    TParts& parts = *parts_;
    THeadlessViews& recorder = parts.recorder;
    std::vector<TVerifyRow> rows;
    // The whole bus at its speed once: a sensor at an address no position names shows too.
    parts.Search({plan.baud}, kFirstAddress, kLastAddress, false);
    // Copied because the parameter reads in the loop run through the same recorder, while this
    // list is still needed for the unplanned sensors at the end.
    const std::vector<TSensorInfo> sensors = recorder.sensors;
    for (int index = 0; index < int(plan.positions.size()); ++index) {
        const busplan::TPosition& position = plan.positions[index];
        TVerifyRow row;
        row.index = index;
        row.address = position.address;
        if (position.commissioned)
            row.expectedSerial = position.commissioned->serialNumber;
        const auto found = std::find_if(sensors.begin(), sensors.end(),
                                        [&](const TSensorInfo& s) { return s.address == position.address; });
        // A sensor that answered without being identified leaves `foundSerial` empty, just like an
        // address where nothing answered.
        if (found != sensors.end()) {
            row.duplicate = found->twoSensors;
            if (found->identified)
                row.foundSerial = found->serialNumber;
        }
        const QString path = busplan::ParameterPath(planPath, position);
        row.parametersWanted = !path.isEmpty();
        // The file is loaded only when one identified sensor answers, so a bad file behind a
        // silent or doubled address is not reported. A sensor with an unexpected serial number is
        // still read and compared.
        if (row.foundSerial && !row.duplicate && !path.isEmpty()) {
            try {
                const paramfile::TParameterFile file = paramfile::Load(path);
                recorder.Select(QString::number(position.address));
                recorder.parametersStatuses.clear();
                if (parts.Launch(TOperation::ReadParameters).done && parts.StatusIs(TParametersStatus::ReadDone)) {
                    row.parametersChecked = true;
                    row.differences =
                        paramfile::Differences(file.parameters, recorder.page.Registers, {false, false, {}});
                }
            } catch (const json::EFileError& error) {
                row.fileError = error.Error();
            }
        }
        rows.push_back(std::move(row));
    }
    for (const TSensorInfo& sensor : sensors) {
        const bool planned = std::any_of(plan.positions.begin(), plan.positions.end(),
                                         [&](const busplan::TPosition& p) { return p.address == sensor.address; });
        if (planned)
            continue;
        TVerifyRow row;
        row.index = -1;
        row.address = sensor.address;
        row.unplanned = true;
        row.duplicate = sensor.twoSensors;
        if (sensor.identified)
            row.foundSerial = sensor.serialNumber;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Picks a single verdict, so the order of the tests decides. A position with a file but no answer
// gives NotRead; with neither file nor answer, NoFile.
TVerifiedParameters ParametersOf(const TVerifyRow& row)
{
    using V = TVerifiedParameters;
    if (row.unplanned)
        return V::Unplanned;
    if (row.fileError)
        return V::FileRefused;
    if (row.duplicate)
        return V::TwoSensors;
    if (!row.parametersWanted)
        return V::NoFile;
    if (!row.parametersChecked)
        return V::NotRead;
    return row.differences.empty() ? V::Equal : V::Differ;
}

// Collects every reason instead of the first. A position without a serial number in the plan and
// without an answer gives NoAnswer and NotCommissioned; serial 1300 found where 1234 was expected
// gives OtherSensor, alongside any parameter differences.
std::vector<TMismatch> MismatchesOf(const TVerifyRow& row)
{
    using M = TMismatch;
    if (row.unplanned)
        return {M::Unplanned};
    std::vector<M> mismatches;
    if (!row.foundSerial)
        mismatches.push_back(M::NoAnswer);
    if (!row.expectedSerial)
        mismatches.push_back(M::NotCommissioned);
    else if (row.foundSerial && *row.foundSerial != *row.expectedSerial)
        mismatches.push_back(M::OtherSensor);
    if (row.duplicate)
        mismatches.push_back(M::TwoSensors);
    if (row.fileError)
        mismatches.push_back(M::FileRefused);
    // Unread for one of the reasons above, it is not said again.
    if (row.parametersWanted && !row.parametersChecked && row.foundSerial && !row.duplicate && !row.fileError)
        mismatches.push_back(M::ParametersNotRead);
    if (!row.differences.empty())
        mismatches.push_back(M::ParametersDiffer);
    return mismatches;
}

// Keeps the order of `differences`; a row without any gives an empty string.
QString DifferenceNames(const TVerifyRow& row)
{
    QStringList names;
    for (const regmap::TParameter* difference : row.differences)
        names << QString::fromLatin1(difference->name);
    return names.join(QStringLiteral(", "));
}

}  // namespace operations
