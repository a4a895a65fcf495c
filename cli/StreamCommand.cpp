/*
 * Prints one stream of the sensor to standard output and, with --csv, records it. Batches reach
 * TakeSamples through the session's samplesArrived callback, while Run starts the stream and then
 * waits in a local event loop. A reached --count, a closed output, the watch timer and Ctrl-C end
 * it through Stop, which sets stopping_ and quits the loop. Run then tells a still connected
 * sensor to stop, prints the totals, closes the recording and only afterwards throws for whatever
 * went wrong.
 */
#include "cli/StreamCommand.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/SensorSession.h"
#include "operations/SampleCsv.h"
#include "platform/Console.h"
#include "platform/NumberText.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace cli {

using operations::TOperation;
using operations::TOperationEnded;
using operations::TSampleBatch;
using operations::TSampleCsv;
using protocol::TSample;

namespace {

// ISO 8601 with milliseconds and the offset from UTC.
QString LocalTimeText(const QDateTime& now)
{
    // A local QDateTime prints no offset in ISO format, so it is first turned into one with a
    // fixed offset: 14:03:07.250+02:00.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// One stream, from its start to the sensor told to stop.
class TStreamRun {
public:
    explicit TStreamRun(TSensorSession& session) : session_(session), options_(session.Options()) {}
    // The callback holds a bare `this`, so it must not outlive the run; the session does.
    ~TStreamRun() { session_.Views().samplesArrived = nullptr; }
    TStreamRun(const TStreamRun&) = delete;
    TStreamRun& operator=(const TStreamRun&) = delete;

    int Run();
    void Stop();

private:
    void TakeSamples(const TSampleBatch& batch);

    TSensorSession& session_;
    const TCliOptions& options_;
    QElapsedTimer streamClock_;
    // Restarted by each batch, also once stopping; the watch in Run reads it to notice a silent
    // sensor.
    QElapsedTimer sinceSample_;
    qint64 samples_ = 0;
    bool stopping_ = false;
    // Null before Run makes its loop and again once that loop is destroyed, so Stop may come at
    // either time.
    QPointer<QEventLoop> streaming_;
    TSampleCsv recording_;  // with --csv
    QString recordingError_;
};

void TStreamRun::TakeSamples(const TSampleBatch& batch)
{
    // One time for the whole batch: its samples share the same time text and seconds.
    const QString time = LocalTimeText(QDateTime::currentDateTime());
    const double seconds = double(streamClock_.nsecsElapsed()) / 1e9;
    sinceSample_.restart();
    if (!stopping_ && recording_.IsOpen()) {
        // Rows for the samples printed, up to --count.
        TSampleBatch recorded = batch;
        // samples_ still counts only earlier batches here, since the loop below advances it. With
        // --count 10, 8 samples printed and a batch of 5, min(5, 10 - 8) records the first 2.
        if (options_.count)
            recorded.samples = batch.samples.first(std::min<std::size_t>(
                batch.samples.size(), std::size_t(std::max<qint64>(0, *options_.count - samples_))));
        recording_.Add(recorded);
    }
    for (const TSample& sample : batch.samples) {
        if (stopping_)
            return;
        // Output closed (a reader that has had enough): the stream ends as on Ctrl-C.
        if (!Print(options_.json ? SampleJson(time, seconds, sample, batch.range)
                                 : SampleLine(time, seconds, sample, batch.range)))
            return Stop();
        // Without --count the optional is empty and equals no number, so the stream goes on. After
        // Stop, the check at the top of the loop drops the rest of the batch.
        if (++samples_ == options_.count)
            Stop();
    }
}

// Before the loop exists only the flag is set; Run reads it after the start and then skips the
// loop.
void TStreamRun::Stop()
{
    stopping_ = true;
    if (streaming_)
        streaming_->quit();
}

int TStreamRun::Run()
{
    // Set before the stream is started, so that samples arriving during the start are taken too.
    session_.Views().samplesArrived = [this](const TSampleBatch& batch) { TakeSamples(batch); };
    if (!options_.csv.isEmpty()) {
        // Opened before the sensor is asked to stream, so a bad path ends the command with nothing
        // to stop.
        if (const auto failure = recording_.Open(options_.csv))
            throw ECliError(kBadUsage, FileFailureText(QStringLiteral("cannot write the recording"), *failure));
        // A failing disk ends the recording, not the stream.
        recording_.OnFailure = [this](const platform::TFileFailure& failure) {
            recordingError_ = FileFailureText(QStringLiteral("the recording stopped: cannot write"), failure) +
                              QStringLiteral("; it holds the rows before; the stream goes on");
            PrintError(QStringLiteral("distance-sensor-cli: ") + recordingError_);
        };
    }
    // Both clocks run from before the start request, so --seconds and the printed rate include the
    // wait for the stream to begin.
    streamClock_.start();
    sinceSample_.start();
    const bool timedOut = session_.RunOperation(
        [&](TOperationEnded ended) { return session_.Operations().StartStream(std::move(ended)); }, false);

    bool silent = timedOut;
    if (!stopping_ && !timedOut) {
        QEventLoop loop;
        streaming_ = &loop;
        QTimer watch;
        // Every 20 ms this looks for silence longer than the reply timeout, a lost device and the
        // end of --seconds: 1.5 becomes 1500 ms and is noticed at the first tick from then on.
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            silent = sinceSample_.elapsed() > session_.State().replyTimeout;
            if (silent || !session_.LostDevice().isEmpty() ||
                (options_.seconds && double(streamClock_.elapsed()) >= *options_.seconds * 1000))
                Stop();
        });
        watch.start(std::chrono::milliseconds(20));
        loop.exec();
    }
    // Samples still arriving while the sensor is being stopped are neither printed nor recorded.
    // They would restart sinceSample_, so the silence is measured before the stop request, as is
    // the duration.
    stopping_ = true;
    const double seconds = double(streamClock_.nsecsElapsed()) / 1e9;
    const qint64 silentMs = sinceSample_.elapsed();
    // The sensor is left not streaming, also after a stream that never started; a broken
    // connection cannot tell it any more.
    const QString lost = session_.LostDevice();
    const bool stopTimedOut = lost.isEmpty() && session_.RunLaunch(TOperation::StopStream, false);
    PrintMessage(TPriority::Notice, QStringLiteral("%1 samples in %2 s (%3 a second), %4 frames lost")
                                        .arg(samples_)
                                        .arg(platform::FloatToStrFixed(seconds, 10, 3, u'.'),
                                             platform::FloatToStrFixed(double(samples_) / seconds, 10, 1, u'.'))
                                        .arg(session_.Views().badFrames));
    if (recording_.IsOpen()) {
        const std::int64_t rows = recording_.Rows();
        if (const auto failure = recording_.Close()) {
            recordingError_ = FileFailureText(QStringLiteral("the recording stopped: cannot write"), *failure) +
                              QStringLiteral("; it holds the rows before");
            PrintError(QStringLiteral("distance-sensor-cli: ") + recordingError_);
        } else {
            PrintMessage(TPriority::Notice, QStringLiteral("%1 rows recorded in %2").arg(rows).arg(options_.csv));
        }
    }
    const QString sensor = session_.Sensor();
    // One failure is reported, in this order: a lost connection first, as it can also cause the
    // others, and an incomplete recording last, only when the stream itself went well.
    if (!lost.isEmpty())
        throw ECliError(kNoAnswer,
                        QStringLiteral("connection to %1 lost; %2 may still be streaming").arg(lost, sensor));
    if (timedOut)
        throw ECliError(kNoAnswer, QStringLiteral("%1 did not start its stream within %2; %3")
                                       .arg(sensor, session_.WaitedText(), WhatToCheck()));
    if (stopTimedOut)
        throw ECliError(
            kNoAnswer,
            QStringLiteral("%1 did not confirm the end of its stream; it may still be streaming").arg(sensor));
    if (silent)
        throw ECliError(kNoAnswer,
                        QStringLiteral("the stream of %1 stopped: no sample for %2 ms").arg(sensor).arg(silentMs));
    if (!recordingError_.isEmpty())
        throw ECliError(kBadUsage, QStringLiteral("the recording is incomplete"));
    return kSuccess;
}

}  // namespace

int Stream(TSensorSession& session)
{
    // The interrupt handler stays installed after the return, so it holds a weak pointer only. A
    // shared one would keep the run alive, and its callback in the session with it.
    const auto run = std::make_shared<TStreamRun>(session);
    // Ctrl-C stops this stream while it runs, and nothing once it is over.
    platform::CatchInterrupt([stream = std::weak_ptr<TStreamRun>(run)] {
        if (const auto running = stream.lock())
            running->Stop();
    });
    return run->Run();
}

}  // namespace cli
