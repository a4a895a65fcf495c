// The stream chart's axis set-up and the workers that start and stop the stream, against
// a recording window and a fake sensor that answers on the window's thread.

#include "app/SharedState.h"
#include "operations/StreamAxis.h"
#include "operations/TThread10Unit.h"
#include "operations/TThread5Unit.h"
#include "platform/NumberText.h"
#include "protocol/DeviceUnit.h"
#include "protocol/ReplyDecoder.h"
#include "protocol/WireProtocol.h"
#include "tests/support/FakeWindow.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <cfenv>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// The fake window, with one trace of what the window and the line see, in order, and a
// left axis that refuses crossed limits as the chart does.
class TTracingWindow final : public TWindowAccess {
public:
    TTracingWindow() { SetWindow(this); }  // after fake's own SetWindow
    ~TTracingWindow() override { SetWindow(nullptr); }

    TFakeWindow fake;
    bool clearedOffWindowThread = false;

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
    void ClearTrace()
    {
        std::lock_guard lock(mutex_);
        trace_.clear();
    }

    void SetText(const char* c, const QString& t) override
    {
        if (QByteArray(c) == "Label9")  // the status the workers own
            Trace(QString("%1=%2").arg(c, t));
        fake.SetText(c, t);
    }
    QString Text(const char* c) const override { return fake.Text(c); }
    int ItemIndex(const char* c) const override { return fake.ItemIndex(c); }
    void SetItemIndex(const char* c, int i) override { fake.SetItemIndex(c, i); }
    QStringList Items(const char* c) const override { return fake.Items(c); }
    void AddItem(const char* c, const QString& i) override { fake.AddItem(c, i); }
    void SetItems(const char* c, const QStringList& i) override { fake.SetItems(c, i); }
    void AppendLine(const char* c, const QString& l) override { fake.AppendLine(c, l); }
    void ClearLines(const char* c) override { fake.ClearLines(c); }
    void SetProgressMax(int m) override { fake.SetProgressMax(m); }
    void SetProgressPosition(int p) override { fake.SetProgressPosition(p); }
    void StepProgress() override { fake.StepProgress(); }
    void ClearSeries() override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            clearedOffWindowThread = true;
        Trace("clear");
        fake.ClearSeries();
    }
    void AddPoint(double x, double y) override { fake.AddPoint(x, y); }
    void DeleteOldestPoint() override { fake.DeleteOldestPoint(); }
    void SetLeftAxisAutomatic(bool a) override
    {
        Trace(a ? "automatic" : "fixed");
        fake.SetLeftAxisAutomatic(a);
    }
    void SetLeftAxisMaximum(double m) override
    {
        Trace(QString("max %1").arg(m));
        if (m < fake.axisMin)
            throw std::runtime_error("maximum below the minimum");
        fake.SetLeftAxisMaximum(m);
    }
    void SetLeftAxisMinimum(double m) override
    {
        Trace(QString("min %1").arg(m));
        if (m > fake.axisMax)
            throw std::runtime_error("minimum above the maximum");
        fake.SetLeftAxisMinimum(m);
    }
    QString SelectedSensorText() const override { return fake.SelectedSensorText(); }

private:
    mutable std::mutex mutex_;
    QStringList trace_;
};

QString Sent(const QByteArray& request) { return "send " + QString::fromLatin1(request).replace('\r', "\\r"); }

}  // namespace

class TestStreamWorkers : public QObject {
    Q_OBJECT

    std::unique_ptr<TTracingWindow> window;
    TDevicePtr sensor;  // address 01, selected as "1"

    // The fake sensor: which requests it answers, and the record's state when each came.
    std::atomic<bool> answerOn{true};
    std::atomic<bool> answerStream{true};
    std::atomic<bool> streamingAtStop{false};
    std::atomic<int> countAtStart{-1};

    void Answer(const QByteArray& text)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [device = sensor, text] { DecodeReply(*device, text); },
            Qt::QueuedConnection);
    }

    void FakeSensor(const QByteArray& request)
    {
        window->Trace(Sent(request));
        if (request == "#01ON\r" && answerOn)
            Answer("!01ON\r");
        if (request == "#01ST\r") {
            countAtStart = sensor->SampleCount.load();
            if (answerStream)
                Answer("!00100\r!00200\r");  // the first frames are the answer
        }
        if (request == "#01SB\r")
            streamingAtStop = sensor->Streaming.load();
    }

    // Runs a worker to its end (the end notification included); false if it did not end.
    static bool RunToEnd(platform::TThread& worker, const std::function<void()>& meanwhile = {})
    {
        worker.Start();
        if (meanwhile)
            meanwhile();
        return QTest::qWaitFor([&] { return worker.Finished(); }, 10000);
    }

    QStringList Label9Captions() const
    {
        QStringList captions;
        for (const QString& entry : window->Traced())
            if (entry.startsWith("Label9="))
                captions << entry.mid(7);
        return captions;
    }

private slots:
    void init()
    {
        window = std::make_unique<TTracingWindow>();
        window->fake.SetSelected("1");
        window->fake.SetItemIndex("RadioGroup3", 0);
        ClearDevices();
        sensor = AppendDevice("01");
        sensor->Range = 50000;
        answerOn = true;
        answerStream = true;
        streamingAtStop = false;
        countAtStart = -1;
        ReplyReady = true;
        SetSendText([this](const QByteArray& request) { FakeSensor(request); });
    }
    void cleanup()
    {
        SetSendText({});
        sensor.reset();
        ClearDevices();
        window.reset();
        ReplyReady = true;
    }

    // --- axis set-up ------------------------------------------------------------------

    void roundingHalvesToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("99.5 up to even") << 99.5 << 100.0;
        QTest::newRow("100.5 down to even") << 100.5 << 100.0;
        QTest::newRow("101.5 up to even") << 101.5 << 102.0;
        QTest::newRow("102.5 down to even") << 102.5 << 102.0;
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("-1.5") << -1.5 << -2.0;
        QTest::newRow("-2.5") << -2.5 << -2.0;
        QTest::newRow("below a half") << 100.49 << 100.0;
        QTest::newRow("above a half") << 100.51 << 101.0;
        QTest::newRow("whole") << 300.0 << 300.0;
    }
    void roundingHalvesToEven()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            std::fesetround(mode);
            const double result = RoundAxisLimit(value);
            std::fesetround(FE_TONEAREST);
            QCOMPARE(result, rounded);
        }
    }

    void axisLimitsBySensorAndOrigin_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<double>("nearLimit");
        QTest::addColumn<double>("range");
        QTest::addColumn<QStringList>("trace");  // after the caption and "fixed"
        QTest::newRow("from range start, 99.5") << 0 << 2.5 << 99.5 << QStringList{"max 100", "min 0"};
        QTest::newRow("from range start, 100.5") << 0 << 2.5 << 100.5 << QStringList{"max 100", "min 0"};
        QTest::newRow("from sensor, sum rounded") << 1 << 2.5 << 100.0 << QStringList{"max 102", "min 2"};
        QTest::newRow("from sensor, whole") << 1 << 30.0 << 300.0 << QStringList{"max 330", "min 30"};
        QTest::newRow("no origin chosen") << -1 << 30.0 << 300.0 << QStringList{};
    }
    void axisLimitsBySensorAndOrigin()
    {
        QFETCH(int, origin);
        QFETCH(double, nearLimit);
        QFETCH(double, range);
        QFETCH(QStringList, trace);
        window->fake.SetItemIndex("RadioGroup3", origin);
        sensor->NearLimit = nearLimit;
        sensor->Range = range;
        SetUpStreamAxis(*window);
        QCOMPARE(window->Traced(), QStringList({"Label9=Запускаем поток...", "fixed"}) + trace);
        QVERIFY(!window->fake.axisAutomatic);
    }

    void failedLookupLeavesTheLimits_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such sensor, from range start") << 0 << "5"
                                                          << "Датчик не найден";
        QTest::newRow("no such sensor, from sensor") << 1 << "5"
                                                     << "Датчик не найден";
        QTest::newRow("not a number") << 0 << "1x"
                                      << "'1x' is not a valid integer value";
        QTest::newRow("empty") << 1 << ""
                               << "'' is not a valid integer value";
    }
    void failedLookupLeavesTheLimits()
    {
        QFETCH(int, origin);
        QFETCH(QString, selected);
        QFETCH(QString, message);
        window->fake.SetItemIndex("RadioGroup3", origin);
        window->fake.SetSelected(selected);
        window->fake.axisMax = 330;
        window->fake.axisMin = 30;
        QString failure;
        try {
            SetUpStreamAxis(*window);
        } catch (const platform::EConvertError& error) {
            failure = error.Message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, message);
        QCOMPARE(window->Traced(), QStringList({"Label9=Запускаем поток...", "fixed"}));
        QCOMPARE(window->fake.axisMax, 330.0);
        QCOMPARE(window->fake.axisMin, 30.0);
    }

    // A sensor whose range is shorter than its near limit, shown from the sensor and then
    // from the range start: the new maximum lies below the old minimum.
    void lowerLimitsAfterHigherOnesAreTaken()
    {
        sensor->NearLimit = 30;
        sensor->Range = 20;
        window->fake.SetItemIndex("RadioGroup3", 1);
        SetUpStreamAxis(*window);
        QCOMPARE(window->fake.axisMin, 30.0);
        QCOMPARE(window->fake.axisMax, 50.0);

        window->ClearTrace();
        window->fake.SetItemIndex("RadioGroup3", 0);
        SetUpStreamAxis(*window);
        QCOMPARE(window->fake.axisMin, 0.0);
        QCOMPARE(window->fake.axisMax, 20.0);
        QCOMPARE(window->Traced(), QStringList({"Label9=Запускаем поток...", "fixed", "max 20", "min 0", "max 20"}));
    }

    void crossedLimitsFail()
    {
        sensor->Range = -50;  // nonsense identification data
        QVERIFY_THROWS_EXCEPTION(std::exception, SetUpStreamAxis(*window));
    }

    // --- start worker -------------------------------------------------------------------

    void startClearsBeforeStreamAndCountsFromOne()
    {
        sensor->SampleCount = 77;
        window->fake.points = {{76, 1}, {77, 2}};
        TThread5 worker;
        QVERIFY(RunToEnd(worker));
        QCOMPARE(window->Traced(), QStringList({"Label9=Запускаем поток", Sent("#01ON\r"), "clear", Sent("#01ST\r"),
                                                "Label9=Поток запущен"}));
        QVERIFY(!window->clearedOffWindowThread);
        QCOMPARE(countAtStart.load(), 0);
        QVERIFY(sensor->Streaming);
        QCOMPARE(window->fake.points, (QVector<QPointF>{{1, 100}, {2, 200}}));
        QCOMPARE(window->fake.texts.value("Label1"), QString("Вкл"));
    }

    // A worker told to stop ends in the step it is in and keeps what earlier steps did.
    void startToldToStopEndsThere_data()
    {
        QTest::addColumn<bool>("answerOn");
        QTest::addColumn<QString>("lastRequest");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<bool>("streaming");
        QTest::newRow("no reply to ON") << false << Sent("#01ON\r")
                                        << QStringList{"Label9=Запускаем поток", Sent("#01ON\r")} << false;
        QTest::newRow("no text after ST")
            << true << Sent("#01ST\r")
            << QStringList{"Label9=Запускаем поток", Sent("#01ON\r"), "clear", Sent("#01ST\r")} << true;
    }
    void startToldToStopEndsThere()
    {
        QFETCH(bool, answerOn);
        QFETCH(QString, lastRequest);
        QFETCH(QStringList, trace);
        QFETCH(bool, streaming);
        this->answerOn = answerOn;
        answerStream = false;
        TThread5 worker;
        QVERIFY(RunToEnd(worker, [&] {
            QVERIFY(QTest::qWaitFor([&] { return window->Traced().contains(lastRequest); }, 10000));
            QTest::qWait(20);  // still waiting
            QVERIFY(!worker.Finished());
            worker.Terminate();
        }));
        QCOMPARE(window->Traced(), trace);
        QCOMPARE(bool(sensor->Streaming), streaming);
    }

    // A closed gate holds the first request back until it opens.
    void startWaitsForTheGate()
    {
        ReplyReady = false;
        TThread5 worker;
        QVERIFY(RunToEnd(worker, [&] {
            QTest::qWait(20);
            QCOMPARE(window->Traced(), QStringList{"Label9=Запускаем поток"});
            OpenGate();
        }));
        QCOMPARE(Label9Captions(), QStringList({"Запускаем поток", "Поток запущен"}));
    }

    // --- stop worker --------------------------------------------------------------------

    // "SB" goes out past a closed gate while the stream still runs; the worker then waits
    // for the gate with "Останавливаем поток" shown.
    void stopSendsPastTheGateAndWaits()
    {
        sensor->Streaming = true;
        ReplyReady = false;
        TThread10 worker;
        QVERIFY(RunToEnd(worker, [&] {
            QVERIFY(QTest::qWaitFor([&] { return !sensor->Streaming; }, 10000));
            QTest::qWait(20);
            QVERIFY(!worker.Finished());
            QCOMPARE(window->fake.texts.value("Label9"), QString("Останавливаем поток"));
            OpenGate();
        }));
        QVERIFY(streamingAtStop);
        QCOMPARE(window->Traced(),
                 QStringList({"Label9=Останавливаем поток", Sent("#01SB\r"), "Label9=Поток остановлен"}));
    }

    void stopWhenNoStreamRuns()
    {
        TThread10 worker;
        QVERIFY(RunToEnd(worker));
        QVERIFY(!streamingAtStop);
        QVERIFY(!sensor->Streaming);
        QCOMPARE(window->Traced(),
                 QStringList({"Label9=Останавливаем поток", Sent("#01SB\r"), "Label9=Поток остановлен"}));
    }

    void stopToldToStopWhileWaiting()
    {
        sensor->Streaming = true;
        ReplyReady = false;
        TThread10 worker;
        QVERIFY(RunToEnd(worker, [&] {
            QVERIFY(QTest::qWaitFor([&] { return !sensor->Streaming; }, 10000));
            worker.Terminate();
        }));
        QCOMPARE(Label9Captions(), QStringList{"Останавливаем поток"});
    }

    // --- both -----------------------------------------------------------------------------

    void failedLookupSendsNothing_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("caption");
        QTest::newRow("start, no such sensor") << true << "5"
                                               << "Запускаем поток";
        QTest::newRow("start, not a number") << true << "x"
                                             << "Запускаем поток";
        QTest::newRow("stop, no such sensor") << false << "5"
                                              << "Останавливаем поток";
        QTest::newRow("stop, not a number") << false << "x"
                                            << "Останавливаем поток";
    }
    void failedLookupSendsNothing()
    {
        QFETCH(bool, start);
        QFETCH(QString, selected);
        QFETCH(QString, caption);
        window->fake.SetSelected(selected);
        std::unique_ptr<platform::TThread> worker;
        if (start)
            worker = std::make_unique<TThread5>();
        else
            worker = std::make_unique<TThread10>();
        QVERIFY(RunToEnd(*worker));
        QCOMPARE(window->Traced(), QStringList{"Label9=" + caption});
        QVERIFY(!sensor->Streaming);
    }
};

QTEST_GUILESS_MAIN(TestStreamWorkers)
#include "test_stream_workers.moc"
