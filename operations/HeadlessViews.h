#pragma once
// Views without a window: they keep what the operations report, for the tests and the
// command line. The selector behaves as the window's does (sorted as texts, the first
// found selected). Every member is for the window's thread. Derive to act on a report as
// it comes.

#include "operations/LaunchOptions.h"
#include "operations/Views.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QEventLoop;

namespace operations {

// How an operation waited for by THeadlessViews::RunOperation ended.
struct TOperationRun {
    bool started = false;   // the launch took it
    bool ended = false;     // its end was reported
    bool timedOut = false;  // ... after the supervisor gave up on it
};

class THeadlessViews : public TSensorListView,
                       public TParametersView,
                       public TResultView,
                       public TStreamView,
                       public TOperationView {
public:
    TViews Views() { return {*this, *this, *this, *this, *this}; }

    // Starts an operation through `launch` (given the notice of its end) and runs a local
    // event loop until it has ended or a failure no operation expected is reported; on
    // the window's thread. `failures`, `rejected` and `unanswered` are emptied first.
    TOperationRun RunOperation(const std::function<bool(TOperationEnded)>& launch);

    // The selector's text, as if typed.
    void Select(const QString& text);

    // TSensorListView
    QString SelectedSensor() const override;
    void SearchStarted(const TSearchScope& scope) override;
    void SetSearchProgressMaximum(int maximum) override;
    void StepSearchProgress() override;
    void SensorsFound(const QStringList& addresses) override;
    void SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& sensors) override;
    void SensorReaddressed(const QString& from, const QString& to) override;

    // TParametersView
    void ShowParametersStatus(TParametersStatus status) override;
    void ShowParameterPage(const TParameterPage& page) override;
    TParameterPage ParameterPage() const override;
    void ParameterRejected(const TFieldError& error) override;

    // TResultView
    void PowerSwitched(bool on) override;
    void ResultLatched() override;
    void ResultRead(TResultKind kind, const protocol::TResult& result) override;

    // TStreamView
    void ShowStreamStatus(TStreamStatus status) override;
    TDistanceOrigin DistanceOrigin() const override;
    void FixAxis() override;
    void SetAxisLimits(double minimum, double maximum) override;
    void ClearSamples() override;
    void AddSamples(const TSampleBatch& batch) override;
    void StreamFrameFailed(const TFailure& failure, int failures) override;

    // TOperationView
    void OperationTimedOut() override;
    void OperationRefused(TOperation operation, TRefusal refusal) override;
    void OperationFailed(const TFailure& failure) override;
    void RequestUnanswered(const TUnanswered& request) override;

    // What was reported.
    QStringList selectorItems;
    int progressMaximum = 0;
    int progress = 0;
    TSearchScope searchScope;                     // of the last search
    std::optional<TSearchOutcome> searchOutcome;  // of the last search; none while one runs
    std::vector<TSensorInfo> sensors;
    std::vector<TParametersStatus> parametersStatuses;
    TParameterPage page;  // as shown last; the write takes it back as it stands
    std::optional<TFieldError> rejected;
    std::optional<bool> power;
    int latchCount = 0;
    std::optional<protocol::TResult> latchedValue;
    std::optional<protocol::TResult> lastValue;
    std::vector<TStreamStatus> streamStatuses;
    TDistanceOrigin origin = TDistanceOrigin::RangeStart;
    bool axisFixed = false;
    std::optional<std::pair<double, double>> axisLimits;  // minimum, maximum
    std::vector<protocol::TSample> samples;               // every sample since the last clearing
    std::vector<TFailure> frameFailures;
    int timeOuts = 0;
    std::vector<std::pair<TOperation, TRefusal>> refusals;
    std::vector<TFailure> failures;
    std::optional<TUnanswered> unanswered;  // of the operation last run

private:
    QEventLoop* waiting_ = nullptr;  // of RunOperation
    QString selected_;
};

}  // namespace operations
