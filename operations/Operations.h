#pragma once
// The operations as the window and the command line call them: the search, the launcher
// with its supervisors and completion handler, and the handling of received data. Every
// member runs on the window's thread (the application's main thread).

#include "operations/BusPoll.h"
#include "operations/LaunchOptions.h"
#include "operations/Operation.h"
#include "operations/StreamBatch.h"
#include "operations/workers/Worker.h"
#include "protocol/ReplyDecoder.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace operations {

class TSupervisor;

class TOperations {
public:
    // `link`, its run state and the views outlive this object and every worker it starts.
    // Starts the run: `state` as Reset() leaves it.
    TOperations(ds_link::TPort& link, protocol::TRunState& state, const TViews& views);
    ~TOperations();
    TOperations(const TOperations&) = delete;
    TOperations& operator=(const TOperations&) = delete;

    // One delivery of the line.
    void ReceiveData(const QByteArray& text);

    // Each of the launches below returns whether it started; `ended` is told when what it
    // started has ended, and never when it did not start.

    // The search: the pause and the last address of the scan from their texts (a text
    // that is not an integer throws, and the search does not start), then
    // the scan passes of `plan` on the named port (a name the link does not know leaves
    // the port as it is). Does nothing while an operation runs.
    bool StartSearch(const QString& delayText, const QString& lastAddressText, const QString& portName,
                     const TSearchPlan& plan = {}, TOperationEnded ended = {});
    // A sensor known by its address and speed, taken without a search: the registry holds
    // it alone, not identified, the line runs at its speed and is open, and the selector
    // shows it. Nothing is sent. False while an operation or a stream runs (nothing
    // changes then), or when the line does not open.
    bool TakeSensor(std::int32_t address, std::int32_t baud);
    // `operation` as its button asks for it. While a result stream runs, only the
    // stream's own operations are started; a write starts only with a page that fits the
    // registers. Does nothing while an operation runs.
    bool Launch(TOperation operation, TOperationEnded ended = {});
    // WriteParameters sending only the registers that `scope` names.
    bool WriteParameters(const TWriteScope& scope, TOperationEnded ended = {});
    // TypedRequest: the typed `command` ("LR", "R06", ...) to the selected sensor, refused as
    // any operation is while a stream runs or a bus is polled; a command that
    // ParseTypedRequest refuses does not start. What the line delivered meanwhile is
    // TypedReply() once `ended` is told.
    bool SendTyped(const QByteArray& command, TOperationEnded ended = {});
    // The deliveries received while the typed request last sent awaited its answer, as
    // they came; empty when none came.
    const QByteArray& TypedReply() const { return typedReply_; }
    // Whether the operation that ended last ended at a request that got no answer of its own.
    bool LastUnanswered() const { return lastUnanswered_; }
    // Whether the typed request last launched went out (the selector named a sensor found).
    bool TypedSent() const { return typedSent_; }
    // How long a typed request waits for its answer (1 s unless set).
    void SetReplyWindow(std::chrono::milliseconds window) { context_.replyWindow = window; }
    std::chrono::milliseconds ReplyWindow() const { return context_.replyWindow; }
    // The port for what runs next, by its name in the port list: a port other than the open
    // one closes the line. Refused (false, nothing changes) while an operation or a stream
    // runs or a bus is polled.
    bool ChoosePort(const QString& name);
    // Whether an operation or a stream runs or a bus is polled.
    bool Running() const;
    // When `newAddress` (any notation) would move the selected sensor onto the address of
    // another sensor of the last search: the two of them. None otherwise.
    std::optional<TAddressClash> AddressClash(const QString& newAddress) const;

    // The stream's start: the axis set-up (which throws ESensorNotFound when the selected
    // sensor cannot be found), then StartStream.
    bool StartStream(TOperationEnded ended = {});

    // Polling the bus (operations/BusPoll.h) on the line, reported to `view` on the
    // poller's thread; meanwhile the line's deliveries go to the poller and every other
    // operation is refused. Refused itself (false, and nothing told) while an operation or a
    // stream runs or a bus is polled. `ended` is told once polling has ended.
    bool StartBusPoll(std::vector<TBusTarget> targets, const TBusPollOptions& options, TBusView& view,
                      TOperationEnded ended = {});
    // Polling ends once the exchange under way is over.
    void StopBusPoll();
    bool BusPolled() const { return busPolled_; }

    // No operation runs: a launch may start one (a stream or a bus polled refuses it still).
    bool CanStart() const { return !context_.state.operationBusy; }
    // The baud rate of the search's scan pass under way (of the last one after the search).
    std::int32_t SearchRate() const { return context_.state.searchBaud; }
    // Every sensor the registry holds (found, or taken), in list order.
    std::vector<TSensorInfo> Sensors() const;
    // The result stream of some sensor is on.
    bool Streaming() const { return context_.state.registry.AnyStreaming(); }
    // The record of the sensor a selector's text names (its decimal address), or null; a
    // text that is no integer throws platform::EConvertError.
    protocol::TDevicePtr SensorNamed(const QString& text) const { return context_.state.registry.NamedBy(text); }
    // The figures of the bus polled last; none before.
    std::vector<TBusFigures> BusFigures() const;

    // The launcher: starts the operation unless one runs, for the sensor selected now.
    void StartSupervisor(TOperation operation);
    // The end notification of every supervisor.
    void SupervisorEnded(TSupervisor* sender);

    // Ends the process's threads before the views go: nothing may touch them afterwards.
    // False when some thread did not end within the limit.
    static bool EndRun(std::chrono::milliseconds limit);

private:
    bool LaunchWith(TOperation operation, const TWriteScope& scope, TOperationEnded ended);
    // Tells the views when Running() has changed.
    void TellRunning();
    // True (and the refusal told) when a bus is polled.
    bool RefusedForBus(TOperation operation);
    // True when it launched the next step of the search.
    bool SearchPassEnded();
    void IdentificationEnded(bool timedOut);
    void Show(const protocol::TReplyContent& content, const protocol::TDevice& device, bool fromSensor);
    // The sensors found, as the views take them: on a line whose speed is the server's
    // (raw TCP) they answered at that speed, and claim no baud (0).
    std::vector<TSensorInfo> Listed() const;
    // Runs a step that no click handler surrounds; its failure goes to the views.
    template <typename Step>
    void Reported(Step step);

    TOperationContext context_;
    protocol::TRunState& state_;
    const TViews& views_;
    std::vector<std::unique_ptr<TSupervisor>> supervisors_;
    // The one of them whose end notification is yet to come; null when none is.
    const TSupervisor* endPending_ = nullptr;
    protocol::TReplyContent content_;  // of the delivery at hand; kept to reuse its memory
    TStreamClock streamClock_;
    TOperationEnded ended_;  // of the operation running
    std::unique_ptr<TBusPoller> busPoller_;
    bool busPolled_ = false;  // from its start until its end notification
    TOperationEnded busEnded_;
    bool runningTold_ = false;
    bool typedRunning_ = false;  // a typed request awaits its answer
    bool typedSent_ = false;
    bool lastUnanswered_ = false;
    QByteArray typedReply_;
};

}  // namespace operations
