// The line's health from traffic entries with chosen times: the counts per address and
// the hints.

#include "protocol/LineHealth.h"
#include "protocol/RunState.h"

#include <QTest>

using namespace protocol;

using ds_link::TTrafficDirection;
using ds_link::TTrafficEntry;

namespace {

class TFeed {
public:
    explicit TFeed(TLineHealth& health) : health_(health) {}
    TFeed& Sent(std::int64_t us, const QByteArray& text) { return Add(us, TTrafficDirection::Sent, text); }
    // A search's request, which an empty address leaves unanswered.
    TFeed& Probe(std::int64_t us, const QByteArray& text)
    {
        return Add(us, TTrafficDirection::Sent, text, false, true);
    }
    TFeed& Received(std::int64_t us, const QByteArray& text) { return Add(us, TTrafficDirection::Received, text); }
    TFeed& Echo(std::int64_t us, const QByteArray& text, bool suppressed)
    {
        return Add(us, TTrafficDirection::Echo, text, suppressed);
    }
    std::int32_t baud = 115200;
    // The port opened again; its clock starts anew.
    TFeed& Reopened()
    {
        ++opening_;
        return *this;
    }

private:
    TFeed& Add(std::int64_t us, TTrafficDirection direction, const QByteArray& bytes, bool suppressed = false,
               bool probe = false)
    {
        health_.Record(TTrafficEntry{++sequence_, us, us, baud, direction, suppressed, bytes, opening_, probe});
        return *this;
    }
    TLineHealth& health_;
    std::uint64_t sequence_ = 0;
    std::uint32_t opening_ = 1;
};

const TAddressHealth* Address(const THealthReport& report, const QByteArray& address)
{
    for (const TAddressHealth& health : report.addresses)
        if (health.address == address)
            return &health;
    return nullptr;
}

bool HasHint(const THealthReport& report, THealthHint hint, std::int32_t baud = 0)
{
    return std::find(report.hints.begin(), report.hints.end(), std::pair{hint, baud}) != report.hints.end();
}

}  // namespace

class TestLineHealth : public QObject {
    Q_OBJECT

    TRunState state;

private slots:
    void init() { state.replyTimeout = kReplyTimeout; }

    void countsPerAddress()
    {
        TLineHealth health(state);
        TFeed feed(health);
        feed.Sent(0, "#01LR\r").Received(2000, "!01LR12345\r");       // 2 ms
        feed.Sent(10000, "#01LR\r").Received(14000, "!01LR12345\r");  // 4 ms
        feed.Sent(20000, "#01LR\r").Received(23000, "!01LR12345\r");  // 3 ms
        feed.Sent(30000, "#01LR\r").Received(31000, "\xC9!01LR1\r");  // garbage in the reply's place
        feed.Sent(40000, "#02R01\r").Sent(41000, "#02R01\r");         // the first never answered
        feed.Sent(50000, "#03LR\r")
            .Received(52000, "!03LR1\x01"
                             "345\r");  // its address, not printable
        feed.Received(60000, "noise");
        feed.Received(61000, "!00123\r!00124\r");  // stream frames answer nothing and are no noise
        const THealthReport report = health.Report();

        const TAddressHealth* first = Address(report, "01");
        QVERIFY(first);
        QCOMPARE(first->requests, 4);
        QCOMPARE(first->replies, 3);
        QCOMPARE(first->malformed, 1);
        QCOMPARE(first->timeOuts, 0);
        QCOMPARE(*first->medianMs, 3.0);
        QCOMPARE(*first->worstMs, 4.0);
        const TAddressHealth* second = Address(report, "02");
        QCOMPARE(second->requests, 2);
        QCOMPARE(second->timeOuts, 1);  // the second one still waits
        QVERIFY(!second->medianMs);
        QCOMPARE(Address(report, "03")->malformed, 1);
        QCOMPARE(report.noise, 2);  // the garbage reply and the noise
        QVERIFY(report.hints.empty());
    }

    // A search asks every address; the empty ones stay silent, as they should: no request,
    // no time-out. An address that answered counts its answer, garbage counts against the
    // speed alone.
    void searchProbesAwaitNothing()
    {
        TLineHealth health(state);
        TFeed feed(health);
        for (int pass = 0; pass < 2; ++pass) {
            feed.Reopened();
            for (const char* address : {"01", "02", "03", "04"})
                feed.Probe(1000, "#" + QByteArray(address) + "R01\r");
            if (pass == 0)
                feed.Received(3000, "!01R0101\r").Received(3500, "\xC9\xC9\r");
        }
        feed.Sent(9000, "#01ID\r").Received(12000, "%01LDS-300    030.00 0300.00   1234567\r");
        const THealthReport report = health.Report();
        QCOMPARE(int(report.addresses.size()), 1);
        const TAddressHealth& first = report.addresses[0];
        QCOMPARE(first.requests, 2);  // the probe it answered and the identification
        QCOMPARE(first.replies, 2);
        QCOMPARE(first.timeOuts, 0);  // the second pass's probe: at another speed, nobody there
        QCOMPARE(first.malformed, 0);
        QCOMPARE(report.noise, 1);
        QVERIFY(report.hints.empty());
    }

    // What a request awaits: its own answer. Another reply in its place is malformed; the
    // write of a new address is answered from it, "ST" by the first frame.
    void eachRequestAwaitsItsOwnAnswer()
    {
        TLineHealth health(state);
        TFeed feed(health);
        feed.Sent(0, "#05R02\r").Received(2000, "!05R0105\r");         // the reply to register 01
        feed.Sent(10000, "#05W010A\r").Received(12000, "!0AW010A\r");  // from its new address
        feed.Sent(20000, "#0AST\r").Received(22000, "!12345\r!12346\r");
        feed.Sent(30000, "#0ASB\r").Received(31000, "!0ASB\r");
        const THealthReport report = health.Report();
        const TAddressHealth* old = Address(report, "05");
        QCOMPARE(old->requests, 2);
        QCOMPARE(old->malformed, 1);
        QCOMPARE(old->replies, 1);
        const TAddressHealth* moved = Address(report, "0A");
        QCOMPARE(moved->requests, 2);
        QCOMPARE(moved->replies, 2);
        QCOMPARE(moved->timeOuts, 0);
        QCOMPARE(report.noise, 0);
    }

    void waitingRequestsTimeOut()
    {
        TLineHealth health(state);
        TFeed feed(health);
        feed.Sent(0, "#01LR\r").Sent(100, "#02LR\r");
        feed.Reopened().Sent(500, "#03LR\r");  // a later time since the new opening: still a new opening
        QCOMPARE(Address(health.Report(), "01")->timeOuts, 1);
        QCOMPARE(Address(health.Report(), "02")->timeOuts, 1);
        state.replyTimeout = 0;  // what waits longer than the supervisor does has timed out
        QTest::qSleep(2);
        QCOMPARE(Address(health.Report(), "03")->timeOuts, 1);
        health.Clear();
        QVERIFY(health.Report().addresses.empty());
    }

    void hints()
    {
        for (const bool probes : {false, true}) {  // a search on a dead line says it too
            TLineHealth health(state);
            TFeed feed(health);
            for (int i = 0; i < 3; ++i)
                probes ? feed.Probe(i * 1000, "#0" + QByteArray::number(i + 1) + "R01\r")
                       : feed.Sent(i * 1000, "#01R01\r");
            QVERIFY(HasHint(health.Report(), THealthHint::NothingReceived));
            QCOMPARE(health.Report().addresses.empty(), probes);
            feed.Received(5000, "x");
            QVERIFY(!HasHint(health.Report(), THealthHint::NothingReceived));
        }
        {
            // A search at a speed that only garbles.
            TLineHealth health(state);
            TFeed feed(health);
            feed.baud = 19200;
            for (int i = 0; i < 3; ++i)
                feed.Probe(i * 1000, "#0" + QByteArray::number(i + 1) + "R01\r").Received(i * 1000 + 500, "\xA1\xB0\r");
            QVERIFY(HasHint(health.Report(), THealthHint::BaudProbablyWrong, 19200));
            QVERIFY(health.Report().addresses.empty());
        }
        {
            TLineHealth health(state);
            TFeed feed(health);
            feed.baud = 9600;
            for (int i = 0; i < 3; ++i)
                feed.Sent(i * 100000, "#01LR\r").Received(i * 100000 + 20000, "\xF0\x0F\xFF");
            feed.baud = 115200;
            feed.Sent(400000, "#01LR\r").Received(402000, "!01LR12345\r");
            const THealthReport report = health.Report();
            QVERIFY(HasHint(report, THealthHint::BaudProbablyWrong, 9600));
            QVERIFY(!HasHint(report, THealthHint::BaudProbablyWrong, 115200));
        }
        {
            TLineHealth health(state);
            TFeed feed(health);
            feed.Sent(0, "#01LR\r").Echo(600, "#01LR\r", true);
            QVERIFY(!HasHint(health.Report(), THealthHint::EchoNotSuppressed));
            feed.Echo(700, "#01LR\r", false);
            QVERIFY(HasHint(health.Report(), THealthHint::EchoNotSuppressed));
        }
    }

    // Replies that come 16 or 32 ms late beyond their wire time: the adapter's latency timer.
    void responseTimesInSixteenMillisecondSteps_data()
    {
        QTest::addColumn<QList<int>>("responseUs");
        QTest::addColumn<bool>("hinted");
        QTest::newRow("steps of 16 ms") << QList<int>{17000, 17200, 33100, 16900, 17100, 33000, 17000, 17300} << true;
        QTest::newRow("a quick adapter") << QList<int>{2000, 2100, 1900, 2000, 2200, 2050, 1950, 2000} << false;
        QTest::newRow("too few to tell") << QList<int>{17000, 17200, 33100} << false;
        // At 9600 the request and the reply take 17.7 ms on the wire.
        QTest::newRow("at 9600, steps beyond the wire")
            << QList<int>{34700, 34900, 50800, 34600, 34800, 50700, 34700, 35000} << true;
        QTest::newRow("at 9600, a quick adapter")
            << QList<int>{18700, 18900, 18800, 18600, 18800, 18700, 18700, 19000} << false;
    }
    void responseTimesInSixteenMillisecondSteps()
    {
        QFETCH(QList<int>, responseUs);
        QFETCH(bool, hinted);
        TLineHealth health(state);
        TFeed feed(health);
        feed.baud = QByteArray(QTest::currentDataTag()).startsWith("at 9600") ? 9600 : 115200;
        std::int64_t at = 0;
        for (const int us : responseUs) {
            feed.Sent(at, "#01LR\r").Received(at + us, "!01LR12345\r");  // 0.95 ms on the wire
            at += 100000;
        }
        QCOMPARE(HasHint(health.Report(), THealthHint::UsbLatency16ms), hinted);
    }
};

QTEST_GUILESS_MAIN(TestLineHealth)
#include "test_line_health.moc"
