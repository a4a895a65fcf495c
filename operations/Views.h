#pragma once
// What the operations report, in their own terms. The window implements these views
// (ui/), a headless implementation records them (operations/HeadlessViews.h). Every
// member runs on the window's thread (the application's main thread); workers reach them
// through platform::Synchronize and wait.

#include "operations/Failure.h"
#include "operations/Operation.h"
#include "operations/ParameterPage.h"
#include "operations/SensorInfo.h"
#include "protocol/ReplyDecoder.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace operations {

enum class TSearchOutcome {
    NothingFound,
    Identified,              // every sensor found answered its identification request
    IdentificationTimedOut,  // a sensor stayed silent; the others are listed all the same
    Found,                   // the plan asked for no identification: the sensors as they answered the scan
};

// What a search asks: the addresses from the first to the last, at the rates in order.
struct TSearchScope {
    int firstAddress = 1;
    int lastAddress = 0;
    std::vector<std::int32_t> rates;
    // Asked at the first rate only: the port (raw TCP) cannot change its line's speed.
    bool oneRateOnly = false;
};

// The search and the sensor selector.
class TSensorListView {
public:
    virtual ~TSensorListView() = default;
    // The selector's text: the decimal address of the sensor the operations work on. The
    // launcher takes it once for each operation it starts.
    virtual QString SelectedSensor() const = 0;
    // Progress at 0, the selector and the listing emptied.
    virtual void SearchStarted(const TSearchScope& scope) = 0;
    virtual void SetSearchProgressMaximum(int maximum) = 0;
    virtual void StepSearchProgress() = 0;
    // The found addresses in decimal, in the order found; the selector offers them sorted
    // as texts and selects the first of them.
    virtual void SensorsFound(const QStringList& addresses) = 0;
    virtual void SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& sensors) = 0;
    // A sensor written to a new address: the selector's `from` becomes `to`.
    virtual void SensorReaddressed(const QString& from, const QString& to) = 0;
};

enum class TParametersStatus { Reading, ReadDone, DefaultsRestored, Writing, Written, SavedToFlash };

// The parameter page.
class TParametersView {
public:
    virtual ~TParametersView() = default;
    virtual void ShowParametersStatus(TParametersStatus status) = 0;
    virtual void ShowParameterPage(const TParameterPage& page) = 0;
    // The page as it stands, with the register bytes of the page last shown.
    virtual TParameterPage ParameterPage() const = 0;
    // The page cannot be written: nothing was sent.
    virtual void ParameterRejected(const TFieldError& error) = 0;
};

enum class TResultKind { Latched, Last };

// Power and the result latch.
class TResultView {
public:
    virtual ~TResultView() = default;
    virtual void PowerSwitched(bool on) = 0;
    virtual void ResultLatched() = 0;
    virtual void ResultRead(TResultKind kind, const protocol::TResult& result) = 0;
};

enum class TStreamStatus { SettingUp, Starting, Started, Stopping, Stopped };
enum class TDistanceOrigin { None = -1, RangeStart = 0, Sensor = 1 };

struct TSampleBatch {
    std::span<const protocol::TSample> samples;  // in the order of the frames
    double range;                                // of the streaming sensor, mm
    // When the delivery that carried them was handled (every sample of a batch shares it),
    // and that time in seconds since the stream's first delivery.
    std::chrono::system_clock::time_point received{};
    double streamSeconds = 0;
    // The sensor's near limit and the end of its range as sample values (in the distance
    // origin the samples were computed in), mm.
    double nearLimitValue = 0;
    double rangeEndValue = 0;
};

// The result stream and its chart.
class TStreamView {
public:
    virtual ~TStreamView() = default;
    virtual void ShowStreamStatus(TStreamStatus status) = 0;
    // Where distances count from, read afresh at each use.
    virtual TDistanceOrigin DistanceOrigin() const = 0;
    // The value axis keeps the limits it is given from now on.
    virtual void FixAxis() = 0;
    // Throws when the chart refuses limits that cross each other.
    virtual void SetAxisLimits(double minimum, double maximum) = 0;
    virtual void ClearSamples() = 0;
    // A sample numbered above kChartWindow first drops the oldest point.
    virtual void AddSamples(const TSampleBatch& batch) = 0;
    // A stream frame that did not decode; `failures` counts them since the stream started.
    virtual void StreamFrameFailed(const TFailure& failure, int failures) = 0;
};

enum class TRefusal { StreamRunning, BusPolled };

enum class TReadRequest { Register, Identification, LatchedResult, LastResult, Defaults };

// A request that reads, asked twice and each time answered by another reply in its place
// (or by one that did not decode): nothing was taken from it.
struct TUnanswered {
    int address = 0;
    TReadRequest request = TReadRequest::Register;
    int registerNumber = 0;  // of a Register
};

// What concerns every operation.
class TOperationView {
public:
    virtual ~TOperationView() = default;
    // The supervisor gave up waiting for the sensor. Returns once the user has seen it.
    virtual void OperationTimedOut() = 0;
    // The operation was not started.
    virtual void OperationRefused(TOperation operation, TRefusal refusal) = 0;
    // A failure no operation expected.
    virtual void OperationFailed(const TFailure& failure) = 0;
    // The operation ended at a request that got no answer of its own.
    virtual void RequestUnanswered(const TUnanswered& unanswered) = 0;
};

struct TViews {
    TSensorListView& sensors;
    TParametersView& parameters;
    TResultView& results;
    TStreamView& stream;
    TOperationView& operation;
};

}  // namespace operations
