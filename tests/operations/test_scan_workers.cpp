// The search through the operations against scripted answers on a fake line: an address
// whose answer comes garbled is asked once more, and only a second garbled answer makes
// it an address with probably two sensors.

#include "tests/support/OperationsOnFakeLine.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <map>
#include <mutex>

using namespace operations;
using namespace protocol;

namespace {

constexpr int kWaitLimitMs = 10000;  // a guard only

// The reply without its start: a test puts "%" and the two address digits in front. The blanks are
// padding inside the fields and belong to the reply.
const QByteArray kIdReply = "RF603      "
                            "  30.0"
                            " "
                            "  300.0"
                            "   "
                            "0001234\r";

}  // namespace

class TestScanWorkers : public QObject {
    Q_OBJECT

    // Searches 115200 from address 0 to `last`; true once the search and its workers ended.
    static bool Search(TOperationsOnFakeLine<>& f, const QString& last)
    {
        // The steps are joined by "&&", so a search that did not start is not waited for. The
        // outcome can be there before the workers end, hence the wait in Settled before a test
        // reads what was sent.
        TSearchPlan plan;
        // One rate means one pass over the addresses, which keeps the expected requests short and
        // exact.
        plan.rates = {115200};
        return f.operations.StartSearch("0", last, "COM1", plan) &&
               QTest::qWaitFor([&] { return f.views.searchOutcome.has_value(); }, kWaitLimitMs) &&
               f.Settled(kWaitLimitMs);
    }

private slots:
    void garbledAnswerIsAskedAgain_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");  // of address 01, one per ask
        QTest::addColumn<bool>("twoSensors");
        QTest::addColumn<QList<QByteArray>>("requests");
        // The search runs from 0 to 3, but no request goes to address 0. Address 3 is asked and
        // stays silent.
        const QList<QByteArray> scan{"#01R01\r", "#02R01\r", "#03R01\r"};
        QTest::newRow("clean answer") << QList<QByteArray>{"!01R0101\r"} << false
                                      << scan + QList<QByteArray>{"#01ID\r", "#02ID\r"};
        // "G" is not a hexadecimal digit. The second ask comes after the scan of all the addresses
        // and before the first identification.
        QTest::newRow("bad character once, then clean") << QList<QByteArray>{"!01R01G1\r", "!01R0101\r"} << false
                                                        << scan + QList<QByteArray>{"#01R01\r", "#01ID\r", "#02ID\r"};
        QTest::newRow("two starts once, then clean") << QList<QByteArray>{"!01!01R0101\r", "!01R0101\r"} << false
                                                     << scan + QList<QByteArray>{"#01R01\r", "#01ID\r", "#02ID\r"};
        // Silence on the second ask does not confirm a collision, so the address still counts as
        // one sensor and is identified.
        QTest::newRow("garbled, then no answer")
            << QList<QByteArray>{"!01R01G1\r"} << false << scan + QList<QByteArray>{"#01R01\r", "#01ID\r", "#02ID\r"};
        // Garbled twice, so address 01 gets no identification request and only 02 is asked for its
        // data.
        QTest::newRow("garbled on both asks") << QList<QByteArray>{"!01R01G1\r", "!01!01R0101\r"} << true
                                              << scan + QList<QByteArray>{"#01R01\r", "#02ID\r"};
    }
    void garbledAnswerIsAskedAgain()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(bool, twoSensors);
        QFETCH(QList<QByteArray>, requests);

        TOperationsOnFakeLine<> f;
        TFakeLine& line = f.line;
        const THeadlessViews& views = f.views;
        std::mutex mutex;
        int asksOf01 = 0;
        // The line may call this from a worker's thread, so the counter is guarded by the mutex.
        line.answer = [&](const QByteArray& text) {
            QByteArray reply;
            if (text == "#01R01\r") {
                std::lock_guard lock(mutex);
                // Past the end of the list, value() gives an empty array, which is sent as no
                // answer at all.
                reply = answers.value(asksOf01++);
            } else if (text == "#02R01\r") {
                reply = "!02R0102\r";
            } else if (text.endsWith("ID\r")) {
                // The address comes from the request: "#02ID" yields "%02" and the identification.
                reply = "%" + text.mid(1, 2) + kIdReply;
            }
            if (!reply.isEmpty())
                line.Deliver(reply);
        };
        QVERIFY(Search(f, "3"));

        QCOMPARE(*views.searchOutcome, TSearchOutcome::Identified);
        // Comparing the whole list also shows that a clean answer brings no second ask and that
        // the silent address 3 is asked once.
        QCOMPARE(line.Sent(), requests);
        QCOMPARE(int(views.sensors.size()), 2);
        QCOMPARE(views.sensors[0].address, 1);
        QCOMPARE(views.sensors[0].twoSensors, twoSensors);
        // An address with two sensors is listed but not identified, and the search still ends as
        // Identified.
        QCOMPARE(views.sensors[0].identified, !twoSensors);
        QCOMPARE(views.sensors[1].address, 2);
        QVERIFY(!views.sensors[1].twoSensors);
        QVERIFY(views.sensors[1].identified);
    }

    // Answers that came in time but that the link has not read when the pass ends (a loaded
    // machine held its thread back) are taken from the line before the pass ends: every
    // address is found, on time or not. With every address answered, nothing is taken.
    void answersLeftUnreadAreFound_data()
    {
        QTest::addColumn<QList<int>>("held");  // addresses of 1..3 whose answers the line holds
        QTest::addColumn<int>("takes");
        QTest::newRow("none held") << QList<int>{} << 0;
        QTest::newRow("the last held") << QList<int>{3} << 1;
        QTest::newRow("every one held") << QList<int>{1, 2, 3} << 1;
    }
    void answersLeftUnreadAreFound()
    {
        QFETCH(QList<int>, held);
        QFETCH(int, takes);
        TOperationsOnFakeLine<> f;
        TFakeLine& line = f.line;
        line.answer = [&](const QByteArray& text) {
            const QByteArray address = text.mid(1, 2);
            if (text.endsWith("ID\r"))
                line.Deliver("%" + address + kIdReply);
            else if (held.contains(HexPairValue(address)))
                line.Hold("!" + address + "R01" + address + "\r");
            else
                line.Deliver("!" + address + "R01" + address + "\r");
        };
        QVERIFY(Search(f, "3"));
        QCOMPARE(*f.views.searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(int(f.views.sensors.size()), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.views.sensors[i].address, i + 1);
        QCOMPARE(line.Takes(), takes);
    }

    // Through a network server answers come late: the search waits for them the longer.
    void lateAnswerOfANetworkPortIsTaken()
    {
        TOperationsOnFakeLine<> f;
        TFakeLine& line = f.line;
        line.extraLatency = std::chrono::milliseconds(3000);
        line.answer = [&](const QByteArray& text) {
            // A timer needs a thread with a running event loop, so the delivery is queued to the
            // application's thread, whose loop runs while Search waits. The answer then comes 100
            // ms late, well within the 3000 ms of extra latency.
            if (text == "#01R01\r")
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&] { QTimer::singleShot(100, [&] { line.Deliver("!01R0101\r"); }); },
                    Qt::QueuedConnection);
            else if (text.endsWith("ID\r"))
                line.Deliver("%01" + kIdReply);
        };
        QVERIFY(Search(f, "1"));
        QCOMPARE(*f.views.searchOutcome, TSearchOutcome::Identified);
        QCOMPARE(int(f.views.sensors.size()), 1);
    }
};

QTEST_GUILESS_MAIN(TestScanWorkers)
#include "test_scan_workers.moc"
