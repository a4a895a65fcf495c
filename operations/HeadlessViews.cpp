/*
 * Records what operations report in plain members and answers their questions (selected sensor,
 * parameter page, distance origin) from the same members. RunOperation makes an asynchronous
 * operation look synchronous: it launches, then spins a local event loop that either the end
 * notice or OperationFailed quits. The two meet through waiting_, which is set only while
 * RunOperation waits. A new search empties the selector, the sensors and the outcome before its
 * reports arrive.
 */
#include "operations/HeadlessViews.h"

#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace operations {

using protocol::TResult;

TOperationRun THeadlessViews::RunOperation(const std::function<bool(TOperationEnded)>& launch)
{
    struct TWait {
        TOperationRun run;
        // Becomes null when the loop on the stack is destroyed, so a late notice finds no loop to
        // quit and only writes to the shared record.
        QPointer<QEventLoop> loop;
    };
    QEventLoop loop;
    // Shared with the notice, which may come after a failure has ended this wait.
    const auto wait = std::make_shared<TWait>();
    wait->loop = &loop;
    // A failure left from an earlier run would keep the loop below from starting.
    failures.clear();
    rejected.reset();
    unanswered.reset();
    waiting_ = &loop;
    wait->run.started = launch([wait](bool timedOut) {
        wait->run.ended = true;
        wait->run.timedOut = timedOut;
        if (wait->loop)
            wait->loop->quit();
    });
    // The end or a failure may be reported within launch itself. A quit before exec has no effect
    // on the loop, so waiting then could last forever.
    if (wait->run.started && !wait->run.ended && failures.empty())
        loop.exec();
    waiting_ = nullptr;
    return wait->run;
}

void THeadlessViews::Select(const QString& text) { selected_ = text; }

QString THeadlessViews::SelectedSensor() const { return selected_; }

void THeadlessViews::SearchStarted(const TSearchScope& scope)
{
    searchScope = scope;
    progress = 0;
    selectorItems.clear();
    Select(QString());
    searchOutcome.reset();
    sensors.clear();
}

void THeadlessViews::SetSearchProgressMaximum(int maximum) { progressMaximum = maximum; }

// Stops at the maximum: with a maximum of 5, a step from 5 stays at 5.
void THeadlessViews::StepSearchProgress() { progress = std::min(progress + 1, progressMaximum); }

void THeadlessViews::SensorsFound(const QStringList& addresses)
{
    selectorItems = addresses;
    // Text order puts "10" before "9".
    std::sort(selectorItems.begin(), selectorItems.end());
    // An empty list gives an empty text, which clears the selection.
    Select(selectorItems.value(0));
}

void THeadlessViews::SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& found)
{
    searchOutcome = outcome;
    sensors = found;
}

void THeadlessViews::SensorReaddressed(const QString& from, const QString& to)
{
    // The new address may sort elsewhere: changing "2" to "10" in 1, 2, 3 gives 1, 10, 3.
    std::replace(selectorItems.begin(), selectorItems.end(), from, to);
    std::sort(selectorItems.begin(), selectorItems.end());
    Select(to);
}

void THeadlessViews::ShowParametersStatus(TParametersStatus status) { parametersStatuses.push_back(status); }

void THeadlessViews::ShowParameterPage(const TParameterPage& shown)
{
    // A list shown as -1 keeps its selection.
    int TParameterPage::*const lists[] = {&TParameterPage::PowerUpState, &TParameterPage::AnalogOutputEnabled,
                                          &TParameterPage::UartSpeedCode, &TParameterPage::AveragingCount,
                                          &TParameterPage::BackgroundSuppression};
    // Only the five lists fall back to the old page: a list shown as -1 over a stored 3 stays 3,
    // while the other fields are taken as shown.
    TParameterPage next = shown;
    for (auto list : lists)
        if (next.*list == -1)
            next.*list = page.*list;
    page = next;
}

TParameterPage THeadlessViews::ParameterPage() const { return page; }

void THeadlessViews::ParameterRejected(const TFieldError& error) { rejected = error; }

void THeadlessViews::PowerSwitched(bool on) { power = on; }

void THeadlessViews::ResultLatched() { ++latchCount; }

void THeadlessViews::ResultRead(TResultKind kind, const TResult& result)
{
    (kind == TResultKind::Latched ? latchedValue : lastValue) = result;
}

void THeadlessViews::ShowStreamStatus(TStreamStatus status) { streamStatuses.push_back(status); }

TDistanceOrigin THeadlessViews::DistanceOrigin() const { return origin; }

void THeadlessViews::FixAxis() { axisFixed = true; }

void THeadlessViews::SetAxisLimits(double minimum, double maximum) { axisLimits = {minimum, maximum}; }

void THeadlessViews::ClearSamples() { samples.clear(); }

void THeadlessViews::AddSamples(const TSampleBatch& batch)
{
    samples.insert(samples.end(), batch.samples.begin(), batch.samples.end());
}

void THeadlessViews::StreamFrameFailed(const TFailure& failure, int) { frameFailures.push_back(failure); }

void THeadlessViews::OperationTimedOut() { ++timeOuts; }

void THeadlessViews::OperationRefused(TOperation operation, TRefusal refusal)
{
    refusals.emplace_back(operation, refusal);
}

void THeadlessViews::OperationFailed(const TFailure& failure)
{
    failures.push_back(failure);
    // Outside RunOperation the failure is only recorded.
    if (waiting_)
        waiting_->quit();
}

void THeadlessViews::RequestUnanswered(const TUnanswered& request) { unanswered = request; }

}  // namespace operations
