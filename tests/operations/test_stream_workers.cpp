// The stream chart's axis set-up and the workers that start and stop the stream, against
// tracing views and a fake sensor on a fake line whose replies go through the
// operations' receive handling on the window's thread.

#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "operations/StreamAxis.h"
#include "operations/workers/StartStreamWorker.h"
#include "operations/workers/StopStreamWorker.h"
#include "platform/NumberText.h"
#include "platform/Synchronize.h"
#include "platform/Thread.h"
#include "protocol/Device.h"
#include "protocol/RequestGate.h"
#include "protocol/RunState.h"
#include "tests/support/OperationsOnFakeLine.h"

#include <QCoreApplication>
#include <QPointF>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace operations;
using namespace protocol;

namespace {

constexpr int kWaitLimitMs = 10000;  // a guard only

QString StatusName(TStreamStatus status)
{
    switch (status) {
    case TStreamStatus::SettingUp:
        return "SettingUp";
    case TStreamStatus::Starting:
        return "Starting";
    case TStreamStatus::Started:
        return "Started";
    case TStreamStatus::Stopping:
        return "Stopping";
    case TStreamStatus::Stopped:
        return "Stopped";
    }
    return "?";
}

// The headless views with one trace, in order, of the stream statuses, the axis calls and
// the clearings (the test adds the requests); the axis refuses crossed limits as the
// chart does.
class TTracingViews final : public THeadlessViews {
public:
    std::atomic<bool> clearedOffWindowThread{false};
    // Closes the gate at the next clearing, as a request in flight would.
    std::atomic<bool> closeGateAtClear{false};
    protocol::TRequestGate* gate = nullptr;

    void Trace(const QString& entry)
    {
        std::lock_guard lock(mutex_);
        trace_ << entry;
    }
    QStringList Traced() const
    {
        std::lock_guard lock(mutex_);
        return trace_;
    }

    void ShowStreamStatus(TStreamStatus status) override
    {
        Trace(StatusName(status));
        THeadlessViews::ShowStreamStatus(status);
    }
    void FixAxis() override
    {
        Trace("fixed");
        THeadlessViews::FixAxis();
    }
    void SetAxisLimits(double minimum, double maximum) override
    {
        Trace(QString("limits %1 %2").arg(minimum).arg(maximum));
        if (minimum > maximum)
            throw std::runtime_error("crossed axis limits");
        THeadlessViews::SetAxisLimits(minimum, maximum);
    }
    void ClearSamples() override
    {
        if (!platform::OnWindowThread())
            clearedOffWindowThread = true;
        Trace("clear");
        THeadlessViews::ClearSamples();
        if (closeGateAtClear.exchange(false))
            gate->Close();
    }

private:
    mutable std::mutex mutex_;
    QStringList trace_;
};

QString Sent(const QByteArray& request) { return "send " + QString::fromLatin1(request).replace('\r', "\\r"); }

}  // namespace

class TestStreamWorkers : public QObject {
    Q_OBJECT

    std::unique_ptr<TOperationsOnFakeLine<TTracingViews>> bench;
    TFakeLine* line = nullptr;  // the bench's parts
    TTracingViews* views = nullptr;
    TOperations* operations = nullptr;
    TOperationContext* context = nullptr;
    TDevicePtr sensor;  // address 01, selected as "1"

    // The fake sensor: which requests it answers, and the record's state when each came.
    std::atomic<bool> answerOn{true};
    std::atomic<bool> answerStream{true};
    std::atomic<bool> streamingAtStop{false};
    std::atomic<int> countAtStart{-1};
    std::atomic<bool> startSent{false};
    std::atomic<bool> startSentOffWindowThread{false};
    bool feeding = false;  // window's thread

    void FakeSensor(const QByteArray& request)
    {
        views->Trace(Sent(request));
        if (request == "#01ON\r" && answerOn)  // a running stream goes on around the reply
            line->Deliver(sensor->streaming ? "!00999\r!01ON\r!00999\r" : "!01ON\r");
        if (request == "#01ST\r") {
            countAtStart = sensor->sampleCount.load();
            startSentOffWindowThread = !platform::OnWindowThread();
            startSent = true;
            if (answerStream)
                line->Deliver("!00100\r!00200\r");  // the first frames are the answer
        }
        if (request == "#01SB\r")
            streamingAtStop = sensor->streaming.load();
    }

    // Frames of the stream that runs, received one after the other on the window's
    // thread until "ST" has gone out.
    void FeedOldFrames()
    {
        if (!feeding || startSent)
            return;
        operations->ReceiveData("!00999\r");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { FeedOldFrames(); }, Qt::QueuedConnection);
    }

    // Runs a worker to its end (the end notification included); false if it did not end.
    static bool RunToEnd(platform::TThread& worker, const std::function<void()>& meanwhile = {})
    {
        worker.Start();
        if (meanwhile)
            meanwhile();
        return QTest::qWaitFor([&] { return worker.Finished(); }, kWaitLimitMs);
    }

    QList<QPointF> Points() const
    {
        QList<QPointF> points;
        for (const TSample& sample : views->samples)
            points << QPointF(sample.number, sample.value);
        return points;
    }

    void SetUpAxis() { SetUpStreamAxis(bench->state.registry, *views, *views); }

private slots:
    void init()
    {
        bench = std::make_unique<TOperationsOnFakeLine<TTracingViews>>();
        line = &bench->line;
        views = &bench->views;
        views->gate = &bench->state.gate;
        operations = &bench->operations;
        context = &bench->context;
        views->Select("1");
        views->origin = TDistanceOrigin::RangeStart;
        context->sensor = views->SelectedSensor();
        line->answer = [this](const QByteArray& request) { FakeSensor(request); };
        sensor = bench->state.registry.Append("01");
        sensor->range = 50000;
        answerOn = true;
        answerStream = true;
        streamingAtStop = false;
        countAtStart = -1;
        startSent = false;
        startSentOffWindowThread = false;
        feeding = false;
    }
    void cleanup()
    {
        QVERIFY(bench->Settled(kWaitLimitMs));
        feeding = false;
        sensor.reset();
        bench.reset();
    }

    // --- axis set-up ------------------------------------------------------------------

    // The limits round outward, so that a reading at the end of the range is on the chart.
    void limitsRoundOutward_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::newRow("a half") << 102.5 << 102.0 << 103.0;
        QTest::newRow("another half") << 99.5 << 99.0 << 100.0;
        QTest::newRow("below a half") << 100.49 << 100.0 << 101.0;
        QTest::newRow("above a half") << 100.51 << 100.0 << 101.0;
        QTest::newRow("whole") << 300.0 << 300.0 << 300.0;
        QTest::newRow("negative half") << -2.5 << -3.0 << -2.0;
        QTest::newRow("zero") << 0.0 << 0.0 << 0.0;
    }
    void limitsRoundOutward()
    {
        QFETCH(double, value);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QCOMPARE(RoundAxisMinimum(value), minimum);
        QCOMPARE(RoundAxisMaximum(value), maximum);
    }

    void axisLimitsBySensorAndOrigin_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<double>("nearLimit");
        QTest::addColumn<double>("range");
        QTest::addColumn<QStringList>("trace");  // after the status and "fixed"
        QTest::newRow("from range start, 99.5") << 0 << 2.5 << 99.5 << QStringList{"limits 0 100"};
        QTest::newRow("from range start, 100.5") << 0 << 2.5 << 100.5 << QStringList{"limits 0 101"};
        QTest::newRow("from sensor, the range end on the chart") << 1 << 2.5 << 100.0 << QStringList{"limits 2 103"};
        QTest::newRow("from sensor, whole") << 1 << 30.0 << 300.0 << QStringList{"limits 30 330"};
        QTest::newRow("no origin chosen") << -1 << 30.0 << 300.0 << QStringList{};
    }
    void axisLimitsBySensorAndOrigin()
    {
        QFETCH(int, origin);
        QFETCH(double, nearLimit);
        QFETCH(double, range);
        QFETCH(QStringList, trace);
        views->origin = TDistanceOrigin(origin);
        sensor->nearLimit = nearLimit;
        sensor->range = range;
        SetUpAxis();
        QCOMPARE(views->Traced(), QStringList({"SettingUp", "fixed"}) + trace);
        QVERIFY(views->axisFixed);
    }

    void failedLookupLeavesTheLimits_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using K = TFailureKind;
        QTest::newRow("no such sensor, from range start") << 0 << "5" << int(K::SensorNotFound) << "";
        QTest::newRow("no such sensor, from sensor") << 1 << "5" << int(K::SensorNotFound) << "";
        QTest::newRow("not a number") << 0 << "1x" << int(K::NotAnInteger) << "1x";
        QTest::newRow("empty") << 1 << "" << int(K::NotAnInteger) << "";
    }
    void failedLookupLeavesTheLimits()
    {
        QFETCH(int, origin);
        QFETCH(QString, selected);
        QFETCH(int, kind);
        QFETCH(QString, text);
        views->origin = TDistanceOrigin(origin);
        views->Select(selected);
        views->axisLimits = {30.0, 330.0};
        std::optional<TFailure> failure;
        try {
            SetUpAxis();
        } catch (...) {
            failure = FailureOf(std::current_exception());
        }
        QCOMPARE(failure, (std::optional<TFailure>{{TFailureKind(kind), text}}));
        QCOMPARE(views->Traced(), QStringList({"SettingUp", "fixed"}));
        QCOMPARE(views->axisLimits, (std::optional<std::pair<double, double>>{{30.0, 330.0}}));
    }

    // A sensor whose range is shorter than its near limit, shown from the sensor and then
    // from the range start: each set-up hands the chart both limits in one call, minimum
    // first, so that the lower pair can be taken after the higher one.
    void limitsGoToTheChartAsOnePair()
    {
        sensor->nearLimit = 30;
        sensor->range = 20;
        views->origin = TDistanceOrigin::Sensor;
        SetUpAxis();
        QCOMPARE(views->axisLimits, (std::optional<std::pair<double, double>>{{30.0, 50.0}}));

        views->origin = TDistanceOrigin::RangeStart;
        SetUpAxis();
        QCOMPARE(views->axisLimits, (std::optional<std::pair<double, double>>{{0.0, 20.0}}));
        QCOMPARE(views->Traced(),
                 QStringList({"SettingUp", "fixed", "limits 30 50", "SettingUp", "fixed", "limits 0 20"}));
    }

    // Nonsense identification data: the chart's refusal reaches the caller.
    void crossedLimitsFail_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<double>("nearLimit");
        QTest::newRow("from range start") << 0 << 0.0;
        QTest::newRow("from sensor") << 1 << 30.0;
    }
    void crossedLimitsFail()
    {
        QFETCH(int, origin);
        QFETCH(double, nearLimit);
        views->origin = TDistanceOrigin(origin);
        sensor->nearLimit = nearLimit;
        sensor->range = -50;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SetUpAxis());
        QVERIFY(!views->axisLimits.has_value());
    }

    // --- start worker -------------------------------------------------------------------

    // The chart is cleared on the window's thread in the step that sends "ST", and again at
    // each attempt the gate refuses: no sample of the stream before is kept, and the new
    // one counts from 1.
    void startClearsBeforeStreamAndCountsFromOne_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("gateClosed");  // at the first attempt of "ST"
        QTest::newRow("after a stopped stream") << false << false;
        QTest::newRow("while the old stream goes on") << true << false;
        QTest::newRow("old stream goes on, gate closed at first") << true << true;
    }
    void startClearsBeforeStreamAndCountsFromOne()
    {
        QFETCH(bool, streaming);
        QFETCH(bool, gateClosed);
        sensor->sampleCount = 77;
        sensor->streaming = streaming;
        views->samples = {{76, 1, 1.0}, {77, 2, 2.0}};
        views->closeGateAtClear = gateClosed;
        TStartStreamWorker worker(*context);
        QVERIFY(RunToEnd(worker, [&] {
            feeding = streaming;
            FeedOldFrames();
        }));
        QStringList trace = views->Traced();
        const qsizetype clears = trace.count("clear");
        trace.erase(std::unique(trace.begin(), trace.end()), trace.end());  // the attempts' clearings as one
        QCOMPARE(trace, QStringList({"Starting", Sent("#01ON\r"), "clear", Sent("#01ST\r"), "Started"}));
        QVERIFY(gateClosed ? clears >= 2 : clears == 1);
        QVERIFY(!views->clearedOffWindowThread);
        QVERIFY(!startSentOffWindowThread);
        QCOMPARE(countAtStart.load(), 0);
        QVERIFY(sensor->streaming);
        QCOMPARE(Points(), (QList<QPointF>{{1, 100}, {2, 200}}));
        QCOMPARE(views->power, std::optional<bool>(true));
    }

    // A worker told to stop ends in the step it is in and keeps what earlier steps did.
    void startToldToStopEndsThere_data()
    {
        QTest::addColumn<bool>("answerOn");
        QTest::addColumn<QString>("lastRequest");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<bool>("streaming");
        QTest::newRow("no reply to ON") << false << Sent("#01ON\r") << QStringList{"Starting", Sent("#01ON\r")}
                                        << false;
        QTest::newRow("no text after ST")
            << true << Sent("#01ST\r") << QStringList{"Starting", Sent("#01ON\r"), "clear", Sent("#01ST\r")} << true;
    }
    void startToldToStopEndsThere()
    {
        QFETCH(bool, answerOn);
        QFETCH(QString, lastRequest);
        QFETCH(QStringList, trace);
        QFETCH(bool, streaming);
        this->answerOn = answerOn;
        answerStream = false;
        TStartStreamWorker worker(*context);
        QVERIFY(RunToEnd(worker, [&] {
            QVERIFY(QTest::qWaitFor([&] { return views->Traced().contains(lastRequest); }, kWaitLimitMs));
            QTest::qWait(20);  // still waiting
            QVERIFY(!worker.Finished());
            worker.Terminate();
        }));
        QCOMPARE(views->Traced(), trace);
        QCOMPARE(bool(sensor->streaming), streaming);
    }

    // A closed gate holds the first request back until it opens.
    void startWaitsForTheGate()
    {
        bench->state.gate.Close();
        TStartStreamWorker worker(*context);
        QVERIFY(RunToEnd(worker, [&] {
            QTest::qWait(20);
            QCOMPARE(views->Traced(), QStringList{"Starting"});
            bench->state.gate.Open();
        }));
        QCOMPARE(views->streamStatuses, (std::vector<TStreamStatus>{TStreamStatus::Starting, TStreamStatus::Started}));
    }

    // --- stop worker --------------------------------------------------------------------

    // "SB" goes out past a closed gate while the stream still runs; the worker then waits
    // for the gate with the stopping status shown.
    void stopSendsPastTheGateAndWaits()
    {
        sensor->streaming = true;
        bench->state.gate.Close();
        TStopStreamWorker worker(*context);
        QVERIFY(RunToEnd(worker, [&] {
            QVERIFY(QTest::qWaitFor([&] { return !sensor->streaming; }, kWaitLimitMs));
            QTest::qWait(20);
            QVERIFY(!worker.Finished());
            QCOMPARE(views->streamStatuses, std::vector<TStreamStatus>{TStreamStatus::Stopping});
            bench->state.gate.Open();
        }));
        QVERIFY(streamingAtStop);
        QCOMPARE(views->Traced(), QStringList({"Stopping", Sent("#01SB\r"), "Stopped"}));
    }

    void stopWhenNoStreamRuns()
    {
        TStopStreamWorker worker(*context);
        QVERIFY(RunToEnd(worker));
        QVERIFY(!streamingAtStop);
        QVERIFY(!sensor->streaming);
        QCOMPARE(views->Traced(), QStringList({"Stopping", Sent("#01SB\r"), "Stopped"}));
    }

    void stopToldToStopWhileWaiting()
    {
        sensor->streaming = true;
        bench->state.gate.Close();
        TStopStreamWorker worker(*context);
        QVERIFY(RunToEnd(worker, [&] {
            QVERIFY(QTest::qWaitFor([&] { return !sensor->streaming; }, kWaitLimitMs));
            worker.Terminate();
        }));
        QCOMPARE(views->streamStatuses, std::vector<TStreamStatus>{TStreamStatus::Stopping});
    }

    // --- both -----------------------------------------------------------------------------

    void failedLookupSendsNothing_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("status");
        QTest::newRow("start, no such sensor") << true << "5"
                                               << "Starting";
        QTest::newRow("start, not a number") << true << "x"
                                             << "Starting";
        QTest::newRow("stop, no such sensor") << false << "5"
                                              << "Stopping";
        QTest::newRow("stop, not a number") << false << "x"
                                            << "Stopping";
    }
    void failedLookupSendsNothing()
    {
        QFETCH(bool, start);
        QFETCH(QString, selected);
        QFETCH(QString, status);
        context->sensor = selected;
        std::unique_ptr<platform::TThread> worker;
        if (start)
            worker = std::make_unique<TStartStreamWorker>(*context);
        else
            worker = std::make_unique<TStopStreamWorker>(*context);
        QVERIFY(RunToEnd(*worker));
        QCOMPARE(views->Traced(), QStringList{status});
        QCOMPARE(line->Sent(), QList<QByteArray>());
        QVERIFY(!sensor->streaming);
    }
};

QTEST_GUILESS_MAIN(TestStreamWorkers)
#include "test_stream_workers.moc"
