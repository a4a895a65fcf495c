#pragma once
// The operations as the window and the command line call them: the search, the launcher
// with its supervisors and completion handler, and the handling of received data. Every
// member runs on the window's thread (the application's main thread).

#include "operations/StreamBatch.h"
#include "operations/Worker.h"
#include "protocol/ReplyDecoder.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class TMasterThread;

class TOperations {
public:
    // `link` and the views outlive this object and every worker it starts.
    TOperations(TLinkPort& link, const TViews& views);
    ~TOperations();
    TOperations(const TOperations&) = delete;
    TOperations& operator=(const TOperations&) = delete;

    // One delivery of the line.
    void ReceiveData(const QByteArray& text);

    // The search ("Искать Датчики"): the pause and the last address of the scan from their
    // texts (a text that is not an integer throws, and the search does not start), then
    // the five scan passes on the named port. Does nothing while an operation runs.
    void StartSearch(const QString& delayText, const QString& lastAddressText, const QString& portName);
    // Operation `code` as its button asks for it. While a result stream runs, only the
    // stream's own operations are started; a write starts only with a page that fits the
    // registers. Does nothing while an operation runs.
    void Launch(std::uint8_t code);
    // "Запустить поток": the axis set-up (which throws when the selected sensor cannot be
    // found), then operation 7.
    void StartStream();

    // The launcher: starts the operation unless one runs.
    void LaunchThread(std::uint8_t code);
    // The end notification of every supervisor.
    void LaunchTreadOnTerminate(TMasterThread* sender);

    // Ends the run's threads before the views go: nothing may touch them afterwards.
    // False when some thread did not end within the limit.
    static bool EndRun(std::chrono::milliseconds limit);

private:
    // True when it launched the next step of the search.
    bool SearchPassEnded();
    void IdentificationEnded(bool timedOut);
    void Show(const TReplyContent& content, const TDevice& device, bool fromSensor);
    // Runs a step that no click handler surrounds; its failure goes to the views.
    template <typename Step>
    void Reported(Step step);

    TOperationContext context_;
    const TViews& views_;
    std::vector<std::unique_ptr<TMasterThread>> supervisors_;
    TReplyContent content_;  // of the delivery at hand; kept to reuse its memory
    TStreamClock streamClock_;
};
