// The line's health from traffic entries with chosen times: the counts per address and
// the hints.

#include "protocol/LineHealth.h"
#include "protocol/SharedState.h"

#include <QTest>

using namespace protocol;

using serial::TTrafficDirection;
using serial::TTrafficEntry;

namespace {

class TFeed {
public:
    explicit TFeed(TLineHealth& health) : health_(health) {}
    TFeed& Sent(std::int64_t us, const QByteArray& text) { return Add(us, TTrafficDirection::Sent, text); }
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
    TFeed& Add(std::int64_t us, TTrafficDirection direction, const QByteArray& bytes, bool suppressed = false)
    {
        health_.Record(TTrafficEntry{++sequence_, us, us, baud, direction, suppressed, bytes, opening_});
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

private slots:
    void init() { ReplyTimeout = kReplyTimeout; }

    void countsPerAddress()
    {
        TLineHealth health;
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

    void waitingRequestsTimeOut()
    {
        TLineHealth health;
        TFeed feed(health);
        feed.Sent(0, "#01LR\r").Sent(100, "#02LR\r");
        feed.Reopened().Sent(500, "#03LR\r");  // a later time since the new opening: still a new opening
        QCOMPARE(Address(health.Report(), "01")->timeOuts, 1);
        QCOMPARE(Address(health.Report(), "02")->timeOuts, 1);
        ReplyTimeout = 0;  // what waits longer than the supervisor does has timed out
        QTest::qSleep(2);
        QCOMPARE(Address(health.Report(), "03")->timeOuts, 1);
        health.Clear();
        QVERIFY(health.Report().addresses.empty());
    }

    void hints()
    {
        {
            TLineHealth health;
            TFeed feed(health);
            for (int i = 0; i < 3; ++i)
                feed.Sent(i * 1000, "#01R01\r");
            QVERIFY(HasHint(health.Report(), THealthHint::NothingReceived));
            feed.Received(5000, "x");
            QVERIFY(!HasHint(health.Report(), THealthHint::NothingReceived));
        }
        {
            TLineHealth health;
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
            TLineHealth health;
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
    }
    void responseTimesInSixteenMillisecondSteps()
    {
        QFETCH(QList<int>, responseUs);
        QFETCH(bool, hinted);
        TLineHealth health;
        TFeed feed(health);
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
