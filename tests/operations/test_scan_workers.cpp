// The search through the operations against scripted answers on a fake line: an address
// whose answer comes garbled is asked once more, and only a second garbled answer makes
// it an address with probably two sensors.

#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "platform/TThread.h"
#include "protocol/Device.h"
#include "protocol/SharedState.h"
#include "tests/support/FakeLine.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <map>
#include <mutex>

using namespace operations;
using namespace protocol;

namespace {

constexpr int kWaitLimitMs = 10000;  // a guard only

const QByteArray kIdReply = "RF603      "
                            "  30.0"
                            " "
                            "  300.0"
                            "   "
                            "0001234\r";

}  // namespace

class TestScanWorkers : public QObject {
    Q_OBJECT

private slots:
    void garbledAnswerIsAskedAgain_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");  // of address 01, one per ask
        QTest::addColumn<bool>("twoSensors");
        QTest::addColumn<QList<QByteArray>>("requests");
        const QList<QByteArray> scan{"#01R01\r", "#02R01\r", "#03R01\r"};
        QTest::newRow("clean answer") << QList<QByteArray>{"!01R0101\r"} << false
                                      << scan + QList<QByteArray>{"#01ID\r", "#02ID\r"};
        QTest::newRow("bad character once, then clean") << QList<QByteArray>{"!01R01G1\r", "!01R0101\r"} << false
                                                        << scan + QList<QByteArray>{"#01R01\r", "#01ID\r", "#02ID\r"};
        QTest::newRow("two starts once, then clean") << QList<QByteArray>{"!01!01R0101\r", "!01R0101\r"} << false
                                                     << scan + QList<QByteArray>{"#01R01\r", "#01ID\r", "#02ID\r"};
        QTest::newRow("garbled, then no answer")
            << QList<QByteArray>{"!01R01G1\r"} << false << scan + QList<QByteArray>{"#01R01\r", "#01ID\r", "#02ID\r"};
        QTest::newRow("garbled on both asks") << QList<QByteArray>{"!01R01G1\r", "!01!01R0101\r"} << true
                                              << scan + QList<QByteArray>{"#01R01\r", "#02ID\r"};
    }
    void garbledAnswerIsAskedAgain()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(bool, twoSensors);
        QFETCH(QList<QByteArray>, requests);

        TFakeLine line;
        THeadlessViews views;
        TOperations operations(line, views.Views());
        std::mutex mutex;
        int asksOf01 = 0;
        line.answer = [&](const QByteArray& text) {
            QByteArray reply;
            if (text == "#01R01\r") {
                std::lock_guard lock(mutex);
                reply = answers.value(asksOf01++);
            } else if (text == "#02R01\r") {
                reply = "!02R0102\r";
            } else if (text.endsWith("ID\r")) {
                reply = "%" + text.mid(1, 2) + kIdReply;
            }
            if (!reply.isEmpty())
                line.Deliver(reply);
        };
        line.SetReceiver([&](const QByteArray& text) { operations.ReceiveData(text); });

        TSearchPlan plan;
        plan.rates = {115200};
        QVERIFY(operations.StartSearch("0", "3", "COM1", plan));
        QVERIFY(QTest::qWaitFor([&] { return views.searchOutcome.has_value() && !OperationBusy; }, kWaitLimitMs));
        QVERIFY(QTest::qWaitFor([] { return platform::TThread::LiveThreads() == 0; }, kWaitLimitMs));
        line.SetReceiver(nullptr);
        line.answer = nullptr;
        QCoreApplication::sendPostedEvents();

        QCOMPARE(*views.searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(line.Sent(), requests);
        QCOMPARE(int(views.sensors.size()), 2);
        QCOMPARE(views.sensors[0].address, 1);
        QCOMPARE(views.sensors[0].twoSensors, twoSensors);
        QCOMPARE(views.sensors[0].identified, !twoSensors);
        QCOMPARE(views.sensors[1].address, 2);
        QVERIFY(!views.sensors[1].twoSensors);
        QVERIFY(views.sensors[1].identified);
        ClearDevices();
    }

    // Through a network server answers come late: the search waits for them the longer.
    void lateAnswerOfANetworkPortIsTaken()
    {
        TFakeLine line;
        line.extraLatency = std::chrono::milliseconds(3000);
        THeadlessViews views;
        TOperations operations(line, views.Views());
        line.answer = [&](const QByteArray& text) {
            if (text == "#01R01\r")
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&] { QTimer::singleShot(100, [&] { line.Deliver("!01R0101\r"); }); },
                    Qt::QueuedConnection);
            else if (text.endsWith("ID\r"))
                line.Deliver("%01" + kIdReply);
        };
        line.SetReceiver([&](const QByteArray& text) { operations.ReceiveData(text); });
        TSearchPlan plan;
        plan.rates = {115200};
        QVERIFY(operations.StartSearch("0", "1", "COM1", plan));
        QVERIFY(QTest::qWaitFor([&] { return views.searchOutcome.has_value() && !OperationBusy; }, kWaitLimitMs));
        QVERIFY(QTest::qWaitFor([] { return platform::TThread::LiveThreads() == 0; }, kWaitLimitMs));
        line.SetReceiver(nullptr);
        line.answer = nullptr;
        QCoreApplication::sendPostedEvents();
        QCOMPARE(*views.searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(int(views.sensors.size()), 1);
        ClearDevices();
    }
};

QTEST_GUILESS_MAIN(TestScanWorkers)
#include "test_scan_workers.moc"
