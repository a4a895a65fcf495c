// Echo recognition on chunk sequences, as the monitored line feeds it.

#include "link/EchoFilter.h"

#include <QTest>

#include <optional>

using ds_link::TEchoFilter;
using ds_link::TEchoMode;
using namespace std::chrono;

namespace {

// A request sent or a chunk received at a time; for a chunk, how many of its bytes are
// expected to be echo and what is left of it without them (by default: its bytes after
// the echo).
struct TStep {
    // Microseconds, turned into nanoseconds before they reach the filter. The distance between a
    // send and a chunk decides whether automatic mode still takes the chunk for an echo.
    qint64 us;
    QByteArray bytes;
    bool sent = false;
    // A count of bytes, not a position: an echo in the middle of a chunk is counted the same way
    // as one at its start.
    qsizetype echoed = 0;
    // Unset is not the same as empty: unset means the bytes after the first echoed ones, while an
    // empty array would demand that nothing is left.
    std::optional<QByteArray> rest = {};
};

TStep Send(qint64 us, const QByteArray& text) { return {us, text, true, 0}; }
// The rest has to be given only when the echo is not at the start of the chunk.
TStep Receive(qint64 us, const QByteArray& chunk, qsizetype echoed, std::optional<QByteArray> rest = {})
{
    return {us, chunk, false, echoed, rest};
}

}  // namespace

Q_DECLARE_METATYPE(TEchoMode)
Q_DECLARE_METATYPE(QList<TStep>)

class TestEchoFilter : public QObject {
    Q_OBJECT

private slots:
    // The rows inside the loop must hold in each of the three modes, Off included: Split reports
    // the echo there too, and whether it is to be left out is a separate question answered by
    // Suppresses. The rows after the loop show where automatic and On differ.
    void chunkSequences_data()
    {
        QTest::addColumn<TEchoMode>("mode");
        QTest::addColumn<QList<TStep>>("steps");
        const QByteArray request = "#01LR\r";
        const QByteArray reply = "!01LR12345\r";
        for (const auto& [mode, name] :
             {std::pair{TEchoMode::Auto, "auto"}, std::pair{TEchoMode::On, "on"}, std::pair{TEchoMode::Off, "off"}}) {
            const QByteArray tag = QByteArray(name) + ": ";
            QTest::newRow(tag + "echo, then the reply")
                << mode << QList<TStep>{Send(0, request), Receive(600, request, 6), Receive(2000, reply, 0)};
            QTest::newRow(tag + "echo glued to the reply")
                << mode << QList<TStep>{Send(0, request), Receive(2000, request + reply, 6)};
            QTest::newRow(tag + "no echo") << mode << QList<TStep>{Send(0, request), Receive(2000, reply, 0)};
            // The chunk matches the request up to its CR, where it goes on with 12. A request
            // counts as echoed only with its CR, so nothing is taken.
            QTest::newRow(tag + "a chunk that begins like the request")
                << mode << QList<TStep>{Send(0, "#01R05\r"), Receive(2000, "#01R0512\r", 0)};
            QTest::newRow(tag + "nothing sent") << mode << QList<TStep>{Receive(0, request, 0)};
            // The scan sends without waiting: the echoes come between the replies.
            QTest::newRow(tag + "scan requests in a row")
                << mode
                << QList<TStep>{Send(0, "#01R01\r"), Send(1000, "#02R01\r"), Receive(1100, "#01R01\r", 7),
                                Receive(1500, "!01R0101\r", 0), Receive(1700, "#02R01\r!02R0102\r", 7)};
            // Both sends are found in one call, so the echo is 7 + 7 = 14 bytes and the rest is
            // empty.
            QTest::newRow(tag + "two echoes in one chunk")
                << mode
                << QList<TStep>{Send(0, "#01R01\r"), Send(100, "#02R01\r"), Receive(900, "#01R01\r#02R01\r", 14)};
            // Finding the second request gives up the first one, which was sent earlier. When its
            // text does arrive at 1800, it is data.
            QTest::newRow(tag + "a send never echoed is passed over")
                << mode
                << QList<TStep>{Send(0, "#01R01\r"), Send(1000, "#02R01\r"), Receive(1700, "#02R01\r", 7),
                                Receive(1800, "#01R01\r", 0)};
            // A send is used up by its echo. The same text arriving 100 us later has no send left
            // to match and stays in.
            QTest::newRow(tag + "each echo counts once")
                << mode << QList<TStep>{Send(0, request), Receive(600, request, 6), Receive(700, request, 0)};
            // A stop request sent while frames arrive comes back among them.
            QTest::newRow(tag + "echo among stream frames")
                << mode
                << QList<TStep>{Send(0, "#01SB\r"), Receive(500, "!00123\r!001#01SB\r45\r", 6, "!00123\r!00145\r")};
        }
        // 300 ms after the send is past the window of automatic mode. The next row feeds the same
        // steps with mode On, where the age does not matter.
        QTest::newRow("auto: an echo later than its window is data")
            << TEchoMode::Auto << QList<TStep>{Send(0, request), Receive(300000, request, 0)};
        QTest::newRow("on: a late echo is still one")
            << TEchoMode::On << QList<TStep>{Send(0, request), Receive(300000, request, 6)};
        // Automatic mode wants the whole request within one chunk. With On the match carries over:
        // 3 bytes from the first chunk and 3 from the next, ahead of the reply.
        QTest::newRow("auto: an echo in pieces is data")
            << TEchoMode::Auto << QList<TStep>{Send(0, request), Receive(500, "#01", 0), Receive(900, "LR\r", 0)};
        QTest::newRow("on: an echo in pieces")
            << TEchoMode::On << QList<TStep>{Send(0, request), Receive(500, "#01", 3), Receive(900, "LR\r" + reply, 3)};
    }
    void chunkSequences()
    {
        QFETCH(TEchoMode, mode);
        QFETCH(QList<TStep>, steps);
        // Each row has a new filter, so sends left without an echo cannot match in a later row.
        TEchoFilter filter;
        filter.SetMode(mode);
        for (const TStep& step : steps) {
            const nanoseconds at = microseconds(step.us);
            if (step.sent)
                filter.Sent(step.bytes, at);
            else {
                const TEchoFilter::TSplit split = filter.Split(step.bytes, at);
                QCOMPARE(split.echo.size(), step.echoed);
                // The default is computed even when a rest is given, so the echoed count must not
                // exceed the size of the chunk in any row.
                QCOMPARE(split.rest, step.rest.value_or(step.bytes.sliced(step.echoed)));
            }
        }
    }

    void onlyOffLeavesTheEchoIn()
    {
        TEchoFilter filter;
        // Checked before any SetMode, so this fixes the default of a new filter.
        QVERIFY(filter.Suppresses());  // automatic by default
        filter.SetMode(TEchoMode::On);
        QVERIFY(filter.Suppresses());
        filter.SetMode(TEchoMode::Off);
        QVERIFY(!filter.Suppresses());
    }

    void clearForgetsTheSends()
    {
        TEchoFilter filter;
        filter.Sent("#01LR\r", 0ns);
        filter.Clear();
        // The chunk is the very text that was sent, 1000 ns later, which the filter would take as
        // an echo if the send were still remembered.
        QCOMPARE(filter.Split("#01LR\r", 1000ns).echo, QByteArray());
    }
};

// The guiless main supplies a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestEchoFilter)
#include "test_echo_filter.moc"
