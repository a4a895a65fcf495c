// The delivery rule driven with bytes and times, as the link's I/O thread drives it.

#include "link/DeliveryRule.h"

#include <QTest>

using ds_link::TDeliveryRule;
using namespace std::chrono;

namespace {

// One step of a scripted input: Play takes a list of these in time order, announces the requests,
// feeds the bytes and collects what the rule hands out as TDelivery values. Time exists only in
// these numbers, so no test sleeps and each expected delivery can be given to the microsecond.
struct TArrival {
    // Microseconds from the start of the script. Play visits the arrivals in list order without
    // sorting them, so the times must not go backwards.
    qint64 us;
    QByteArray bytes;
    bool late = false;  // read after a deadline the reader did not poll at
    int requests = 0;   // requests that went out just before (each awaits an answer)
};

// What the rule handed out and when. Time and bytes are both compared, so a delivery with the
// right content at the wrong moment fails the row.
struct TDelivery {
    qint64 us;
    QByteArray bytes;
    bool operator==(const TDelivery&) const = default;
};

// Qt Test finds this overload through the argument's namespace and prints the result when two
// deliveries differ. The returned buffer belongs to the caller.
char* toString(const TDelivery& d)
{
    // Long deliveries are cut to 12 bytes and their size: 2048 bytes of x print as twelve x and
    // ..(2048), which keeps the size limit rows readable.
    const QByteArray shown =
        d.bytes.size() > 24 ? d.bytes.first(12) + "..(" + QByteArray::number(d.bytes.size()) + ")" : d.bytes;
    // The percent encoding makes a CR visible as %0D, while the characters listed as exceptions
    // stay as they are.
    return QTest::toString(QByteArray::number(d.us) + "us " + shown.toPercentEncoding(" !%#"));
}

// Plays the arrivals through the rule: before each arrival the rule is polled at every
// deadline that falls due by then (a timely reader), then until nothing is held.
QList<TDelivery> Play(TDeliveryRule& rule, const QList<TArrival>& arrivals)
{
    QList<TDelivery> out;
    auto record = [&out](nanoseconds at, const QList<QByteArray>& deliveries) {
        // The cast to microseconds drops the fraction: a gap of 173611 ns after time 0 is recorded
        // as 173, which is why the tables hold rounded-down times.
        for (const QByteArray& d : deliveries)
            out.append({duration_cast<microseconds>(at).count(), d});
    };
    auto pollDeadlines = [&](std::optional<nanoseconds> until) {
        // The deadline is asked for again after each poll, because a poll can leave a rest with a
        // deadline of its own. The loop ends without a limit only when nothing is held, so a rule
        // that kept returning the same deadline would hang the test here.
        while (const auto deadline = rule.NextDeadline()) {
            // A deadline equal to the arrival time is still polled first. In the row of 101 bytes
            // spaced 1000 us apart, the poll at 80000 takes the 80 bytes from 0 to 79000, and the
            // byte arriving at 80000 opens the next delivery.
            if (until && *deadline > *until)
                break;
            record(*deadline, rule.Poll(*deadline));
        }
    };
    for (const TArrival& a : arrivals) {
        const nanoseconds at = microseconds(a.us);
        // Skipping the polls leaves an expired deadline standing when the bytes come in, so Feed
        // itself has to deal with it.
        if (!a.late)
            pollDeadlines(at);
        // The requests are announced before the bytes are fed. The other way round, a CR in this
        // arrival would be judged with no answer awaited and would wait for the gap.
        rule.ExpectAnswers(a.requests);
        record(at, rule.Feed(a.bytes, at));
    }
    // Without a limit the remaining deadlines run out one after another, so the last delivery of a
    // script needs no further arrival to push it out.
    pollDeadlines(std::nullopt);
    return out;
}

QByteArray Repeat(char c, int n) { return QByteArray(n, c); }

// The bytes of `text` one by one, `spacingUs` apart from `fromUs` on.
QList<TArrival> OneByOne(const QByteArray& text, qint64 spacingUs, qint64 fromUs = 0)
{
    QList<TArrival> arrivals;
    // The time is computed from the index: the 39th byte at a spacing of 1100 comes at 38 * 1100 =
    // 41800 us.
    for (qsizetype i = 0; i < text.size(); ++i)
        arrivals.append({fromUs + i * spacingUs, text.sliced(i, 1)});
    return arrivals;
}

}  // namespace

// The declaration lets the list type serve as a column of a data table, where addColumn and QFETCH
// look values up by their metatype.
Q_DECLARE_METATYPE(QList<TArrival>)
Q_DECLARE_METATYPE(QList<TDelivery>)

class TestDeliveryRule : public QObject {
    Q_OBJECT

private slots:
    void deliveries_data();
    void deliveries();
    void gapForBaud_data();
    void gapForBaud();
    void streamFramesStayWhole_data();
    void streamFramesStayWhole();
    void takeAllAndClear();
};

// Each row gives the speed, the cap, the script and the deliveries expected from it. The speed
// sets the gap, and the cap limits how long bytes are held, counted from the first byte held.
void TestDeliveryRule::deliveries_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("capMs");
    QTest::addColumn<QList<TArrival>>("arrivals");
    QTest::addColumn<QList<TDelivery>>("expected");

    // Gap: two characters, 173.6 us at 115200, 2083 us at 9600, 181818 us at 110.
    QTest::newRow("reply ending in CR goes out a gap after its last byte, 115200")
        << 115200 << 40 << QList<TArrival>{{0, "!01R01AB\r"}} << QList<TDelivery>{{173, "!01R01AB\r"}};
    QTest::newRow("reply ending in CR goes out a gap after its last byte, 9600")
        << 9600 << 40 << QList<TArrival>{{0, "!01R01AB\r"}} << QList<TDelivery>{{2083, "!01R01AB\r"}};
    // The pause of 5000 us is longer than the gap of 2083 us, yet the piece stays held because it
    // does not end in CR. The gap counts from the last byte: 5000 + 2083 = 7083.
    QTest::newRow("reply in pieces without CR stays one delivery")
        << 9600 << 40 << QList<TArrival>{{0, "!01R"}, {5000, "01AB\r"}} << QList<TDelivery>{{7083, "!01R01AB\r"}};
    QTest::newRow("CR inside a reply followed within the gap joins it")
        << 9600 << 40 << QList<TArrival>{{0, "%01A\r"}, {1500, "B\r"}} << QList<TDelivery>{{3583, "%01A\rB\r"}};
    // The gap ends at 173.6 us, so bytes at 173 still join, and the gap starts again from them:
    // 173 + 173.6 gives 346.
    QTest::newRow("bytes just before the gap end join")
        << 115200 << 40 << QList<TArrival>{{0, "!01\r"}, {173, "!02\r"}} << QList<TDelivery>{{346, "!01\r!02\r"}};
    QTest::newRow("bytes at the gap end open a new delivery")
        << 115200 << 40 << QList<TArrival>{{0, "!01\r", false, 1}, {174, "!02\r", false, 1}}
        << QList<TDelivery>{{0, "!01\r"}, {174, "!02\r"}};
    // The second reply comes right after a delivery that no request awaited, so it is held for the
    // burst window of 8000 us counted from its own arrival: 174 + 8000 = 8174.
    QTest::newRow("bytes at the gap end, no request awaiting: the next delivery comes as a burst")
        << 115200 << 40 << QList<TArrival>{{0, "!01\r"}, {174, "!02\r"}}
        << QList<TDelivery>{{173, "!01\r"}, {8174, "!02\r"}};
    // The second reply comes 8917 us after the first delivery at 2083, past the window of 8000, so
    // the plain gap applies: 11000 + 2083 = 13083.
    QTest::newRow("two replies apart by more than the gap and the burst window")
        << 9600 << 40 << QList<TArrival>{{0, "!01\r"}, {11000, "!02\r"}}
        << QList<TDelivery>{{2083, "!01\r"}, {13083, "!02\r"}};
    // A stream that no request awaits: after its first frame, batches cut after the last CR.
    QTest::newRow("a stream goes out in batches after its first frame")
        << 115200 << 40
        << QList<TArrival>{{0, "!01A\r"}, {600, "!01B\r"}, {1200, "!01C\r"}, {7000, "!01D\r!0"}, {8700, "1E\r"}}
        << QList<TDelivery>{{173, "!01A\r"}, {8600, "!01B\r!01C\r!01D\r"}, {16600, "!01E\r"}};
    QTest::newRow("a request during a stream: its answer goes out at its CR, the stream goes on in batches")
        << 115200 << 40
        << QList<TArrival>{{0, "!01A\r"}, {600, "!01B\r"}, {1200, "!01SS\r", false, 1}, {1800, "!01C\r"}}
        << QList<TDelivery>{{173, "!01A\r"}, {1200, "!01B\r!01SS\r"}, {9800, "!01C\r"}};
    // The batch opened at 600 goes out at 8600. The next frame comes 11400 us later, outside the
    // window, and waits only for the gap.
    QTest::newRow("a stream that pauses for the burst window: the gap again")
        << 115200 << 40 << QList<TArrival>{{0, "!01A\r"}, {600, "!01B\r"}, {20000, "!01C\r"}}
        << QList<TDelivery>{{173, "!01A\r"}, {8600, "!01B\r"}, {20173, "!01C\r"}};
    QTest::newRow("noise without CR goes out whole at the cap")
        << 115200 << 40 << QList<TArrival>{{0, "xyz"}} << QList<TDelivery>{{40000, "xyz"}};
    QTest::newRow("noise trickling in goes out 40 ms after its first byte")
        << 9600 << 40 << QList<TArrival>{{0, "a"}, {15000, "b"}, {37000, "c"}} << QList<TDelivery>{{40000, "abc"}};
    // At 40000 the last byte is only 1000 us old, less than the gap, so the cap gives way until
    // the line is quiet: 39000 + 2083 = 41083.
    QTest::newRow("noise still arriving at the cap goes out when the line pauses")
        << 9600 << 40 << QList<TArrival>{{0, "a"}, {15000, "b"}, {39000, "c"}} << QList<TDelivery>{{41083, "abc"}};
    // 39 bytes at 9600: the CR comes 39.6 ms after the first byte, later if the line lags.
    const QByteArray idReply = "%01LDS-300    030.00 0300.00   1234567\r";
    // The cap passes at 40000 while bytes still come every 1100 us. Once past it the CR itself
    // ends the delivery, so the time is 41800 with no gap added.
    QTest::newRow("reply whose CR comes just after the cap arrives whole")
        << 9600 << 40 << OneByOne(idReply, 1100) << QList<TDelivery>{{41800, idReply}};
    // The wait for a pause ends at twice the cap, 80000. The 21 bytes that follow start a new
    // count at 80000 and go out at 120000, since by then the line has been quiet since 100000.
    QTest::newRow("noise arriving without pause goes out at twice the cap")
        << 9600 << 40 << OneByOne(Repeat('x', 101), 1000)
        << QList<TDelivery>{{80000, Repeat('x', 80)}, {120000, Repeat('x', 21)}};
    QTest::newRow("cap follows the polling delay")
        << 9600 << 10 << QList<TArrival>{{0, "xyz"}} << QList<TDelivery>{{10000, "xyz"}};
    // At 110 baud the gap of 181818 us is longer than the cap, so the cap decides. At 40000 the
    // unfinished !33 stays behind, is timed anew from the cut, and goes out at 80000 with the CR
    // that came at 50000.
    QTest::newRow("cap while bytes arrive cuts after the last CR, the rest starts anew")
        << 110 << 40 << QList<TArrival>{{0, "!1\r!"}, {20000, "2\r!3"}, {39000, "3"}, {50000, "\r"}}
        << QList<TDelivery>{{40000, "!1\r!2\r"}, {80000, "!33\r"}};
    QTest::newRow("cap with the CR last delivers everything")
        << 110 << 40 << QList<TArrival>{{0, "!1\r"}, {30000, "!2\r"}} << QList<TDelivery>{{40000, "!1\r!2\r"}};
    // 2101 bytes exceed the limit, so the part up to the CR, 2001 bytes, goes out at once. The 100
    // bytes after it have no CR and wait for the cap.
    QTest::newRow("2048 limit cuts after the last CR")
        << 115200 << 40 << QList<TArrival>{{0, Repeat('a', 2000) + '\r' + Repeat('b', 100)}}
        << QList<TDelivery>{{0, Repeat('a', 2000) + '\r'}, {40000, Repeat('b', 100)}};
    QTest::newRow("2048 limit without CR cuts at 2048")
        << 115200 << 40 << QList<TArrival>{{0, Repeat('x', 3000)}}
        << QList<TDelivery>{{0, Repeat('x', 2048)}, {40000, Repeat('x', 952)}};
    // Together the arrivals make 2102 bytes. The last CR within the first 2048 is at the end of
    // the first arrival, so the cut falls there, and the second frame waits for its gap: 100 + 173
    // = 273.
    QTest::newRow("2048 limit over several arrivals")
        << 115200 << 40 << QList<TArrival>{{0, Repeat('a', 1500) + '\r'}, {100, Repeat('b', 600) + '\r'}}
        << QList<TDelivery>{{100, Repeat('a', 1500) + '\r'}, {273, Repeat('b', 600) + '\r'}};
    QTest::newRow("2048 bytes ending in CR go out at once")
        << 115200 << 40 << QList<TArrival>{{0, Repeat('x', 2047) + '\r'}}
        << QList<TDelivery>{{0, Repeat('x', 2047) + '\r'}};
    QTest::newRow("2047 bytes ending in CR wait for the gap")
        << 115200 << 40 << QList<TArrival>{{0, Repeat('x', 2046) + '\r'}}
        << QList<TDelivery>{{173, Repeat('x', 2046) + '\r'}};
    QTest::newRow("bytes read late join the held reply")
        << 9600 << 40 << QList<TArrival>{{0, "!01\r"}, {5000, "!02\r", true}} << QList<TDelivery>{{7083, "!01\r!02\r"}};
    // The cap passed at 40000 without a poll, so the cut happens at the arrival. The rest counts
    // its cap from that moment and not from the missed deadline: 50000 + 40000 = 90000.
    QTest::newRow("bytes read late past the cap: cut after the last CR, rest from now")
        << 9600 << 40 << QList<TArrival>{{0, "!1\r!2"}, {50000, "2\r!3", true}}
        << QList<TDelivery>{{50000, "!1\r!22\r"}, {90000, "!3"}};
    // A request went out: its answer ends at its CR and goes out then, without the gap.
    QTest::newRow("an awaited answer goes out at its CR")
        << 115200 << 40 << QList<TArrival>{{0, "!01LR12345\r", false, 1}} << QList<TDelivery>{{0, "!01LR12345\r"}};
    QTest::newRow("an awaited answer in pieces goes out whole at its CR")
        << 9600 << 40 << QList<TArrival>{{0, "!01LR1", false, 1}, {5000, "2345\r"}}
        << QList<TDelivery>{{5000, "!01LR12345\r"}};
    // One request covers one CR. The bytes after it are held as usual, and the delivery of an
    // awaited answer does not open the burst window: 100 + 173 = 273, not 8100.
    QTest::newRow("what follows an awaited answer waits for the gap again")
        << 115200 << 40 << QList<TArrival>{{0, "!01\r!0", false, 1}, {100, "2\r"}}
        << QList<TDelivery>{{0, "!01\r"}, {273, "!02\r"}};
    QTest::newRow("an adapter's echo takes the awaited turn, the reply waits for the gap")
        << 115200 << 40 << QList<TArrival>{{0, "#01LR\r", false, 1}, {1000, "!01LR12345\r"}}
        << QList<TDelivery>{{0, "#01LR\r"}, {1173, "!01LR12345\r"}};
    // Both requests are announced before the first answer, so the count has to survive the first
    // delivery and drop by one for each CR.
    QTest::newRow("two requests, two answers at their CRs")
        << 115200 << 40 << QList<TArrival>{{0, "!01R0101\r", false, 2}, {500, "!02R0102\r"}}
        << QList<TDelivery>{{0, "!01R0101\r"}, {500, "!02R0102\r"}};
}

void TestDeliveryRule::deliveries()
{
    QFETCH(int, baud);
    QFETCH(int, capMs);
    QFETCH(QList<TArrival>, arrivals);
    QFETCH(QList<TDelivery>, expected);

    TDeliveryRule rule(baud, milliseconds(capMs));
    QCOMPARE(Play(rule, arrivals), expected);
    // Play stops when there is no deadline left. This check catches a rule that still holds bytes
    // but names no time for them.
    QVERIFY(rule.IsEmpty());
}

// The gap is the time of 20 bits, two characters of ten bits each, rounded down to whole
// nanoseconds: 20 / 9600 s gives 2083333 ns. At 230400 this would be 86805 ns, so the minimum of
// 100000 applies, as it does for speed 0, which cannot be divided by.
void TestDeliveryRule::gapForBaud_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("gapNs");
    QTest::newRow("230400: the 0.1 ms minimum") << 230400 << qint64(100'000);
    QTest::newRow("115200: two characters") << 115200 << qint64(173'611);
    QTest::newRow("57600") << 57600 << qint64(347'222);
    QTest::newRow("38400: two characters") << 38400 << qint64(520'833);
    QTest::newRow("19200") << 19200 << qint64(1'041'666);
    QTest::newRow("9600") << 9600 << qint64(2'083'333);
    QTest::newRow("110") << 110 << qint64(181'818'181);
    QTest::newRow("no speed: the minimum") << 0 << qint64(100'000);
}

void TestDeliveryRule::gapForBaud()
{
    QFETCH(int, baud);
    QFETCH(qint64, gapNs);
    QCOMPARE(TDeliveryRule::GapForBaud(baud).count(), gapNs);
    // The rule starts at another speed, so that Gap() can match only if SetBaud recomputes it.
    TDeliveryRule rule(115200);
    rule.SetBaud(baud);
    QCOMPARE(rule.Gap().count(), gapNs);
}

void TestDeliveryRule::streamFramesStayWhole_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("chunk");   // bytes a read
    QTest::addColumn<bool>("burst");  // all at once instead of at the line rate
    QTest::newRow("115200, 4 bytes a read") << 115200 << 4 << false;
    QTest::newRow("115200, 13 bytes a read") << 115200 << 13 << false;
    QTest::newRow("9600, 1 byte a read") << 9600 << 1 << false;
    QTest::newRow("burst of 20000 bytes") << 115200 << 20000 << true;
}

// A stream of frames at the line rate: no quiet gap, so only the cap and the size limit cut.
void TestDeliveryRule::streamFramesStayWhole()
{
    QFETCH(int, baud);
    QFETCH(int, chunk);
    QFETCH(bool, burst);

    QByteArray stream;
    // Each frame is 10 bytes, since the number stays at five digits, and the loop stops at 20000
    // bytes, after 2000 frames that all differ. A lost, doubled or swapped frame therefore shows
    // when the deliveries are joined.
    for (int i = 0; stream.size() < 20000; ++i)
        stream += "!01R" + QByteArray::number(10000 + i % 90000) + '\r';
    QList<TArrival> arrivals;
    // A character takes ten bits on the line, so byte number 4 at 115200 is read at 40000000 /
    // 115200 = 347 us. With a chunk of 20000 the whole stream is one arrival at time 0.
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        arrivals.append({burst ? 0 : at * 10'000'000 / baud, stream.mid(at, chunk)});

    TDeliveryRule rule(baud);
    const QList<TDelivery> deliveries = Play(rule, arrivals);

    QByteArray joined;
    for (const TDelivery& d : deliveries) {
        // A start with ! and an end with CR show that no frame was split between two deliveries,
        // although the reads split frames freely.
        QVERIFY2(d.bytes.endsWith('\r'), d.bytes.left(40).toPercentEncoding().constData());
        QVERIFY(d.bytes.startsWith('!'));
        QVERIFY(d.bytes.size() <= TDeliveryRule::kDefaultMaxSize);
        joined += d.bytes;
    }
    QCOMPARE(joined, stream);
    // Without this the checks above would also hold for no cutting at all. In the burst row it is
    // the size limit that forces more than one delivery.
    QVERIFY(deliveries.size() > 1);
}

void TestDeliveryRule::takeAllAndClear()
{
    TDeliveryRule rule(9600);
    QVERIFY(!rule.NextDeadline());
    QVERIFY(rule.Feed("!01R", nanoseconds(0)).isEmpty());
    // No CR has come, so the deadline is the cap, 40 ms after the first byte, and not the gap of
    // 2.083 ms. The constructor was given no cap, so this also fixes the default.
    QCOMPARE(rule.NextDeadline(), std::optional<nanoseconds>(milliseconds(40)));
    QCOMPARE(rule.TakeAll(), QByteArray("!01R"));
    QVERIFY(rule.IsEmpty());
    QVERIFY(!rule.NextDeadline());

    // These bytes end in CR and would go out after the gap, so the empty result of the poll a
    // whole second later shows that Clear dropped them.
    rule.Feed("junk\r", nanoseconds(0));
    rule.ExpectAnswers(3);
    rule.Clear();
    QVERIFY(rule.Poll(seconds(1)).isEmpty());
    QCOMPARE(rule.AnswersExpected(), 0);  // a discard drops the answers awaited with the bytes
}

// The rule gets its times as arguments and needs no event loop, so the test runs without an
// application object.
QTEST_APPLESS_MAIN(TestDeliveryRule)
#include "test_delivery_rule.moc"
