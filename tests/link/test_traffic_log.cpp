// The traffic log: its bound, its text, its files, and the monitored line that feeds it
// and takes the adapter's echo out.

#include "link/TrafficLog.h"
#include "link/TrafficText.h"
#include "link/WatchedPort.h"
#include "tests/support/FakeLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ds_link;

namespace {

// The words the window gives the text (the command line gives its English).
const TTrafficWords kWords{"# время  направление", "Передано", "Принято", "Эхо", "Эхо, не подавлено"};

// Times, speed and direction keep the defaults of TTrafficEntry, so a test that looks at those
// fields must set them itself.
TTrafficEntry Entry(std::uint64_t sequence, const QByteArray& bytes = "#01LR\r")
{
    TTrafficEntry entry;
    entry.sequence = sequence;
    entry.bytes = bytes;
    return entry;
}

// Until the steady clock has moved on by `span`: entries on either side differ in time.
void AfterAWhile(std::chrono::microseconds span = std::chrono::milliseconds(2))
{
    // The steady clock cannot jump back as wall time can, so the wait is at least `span` long. The
    // default of 2 ms is the 2000 us that timesSinceOpeningNeverRunBack expects between its
    // entries.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < span) {}
}

// Reduced to their numbers, the entries can be compared as one list, which checks order, gaps and
// count together.
QList<std::uint64_t> Sequences(const std::vector<TTrafficEntry>& entries)
{
    QList<std::uint64_t> sequences;
    for (const TTrafficEntry& entry : entries)
        sequences << entry.sequence;
    return sequences;
}

}  // namespace

// The log, its text and its files are tested with entries made by hand; the later tests feed the
// log through a TWatchedPort laid over a fake line. A slot ending in _data fills the table of rows
// for the slot of the same name, which then runs once per row.
class TestTrafficLog : public QObject {
    Q_OBJECT

private slots:
    void keepsTheLastEntriesUpToItsBound()
    {
        TTrafficLog log;
        QCOMPARE(log.Capacity(), std::size_t(100000));
        const QByteArray shared = "!00123\r";
        // Five entries more than the bound: 1 to 5 are pushed out by 100001 to 100005, so the
        // oldest one left is 6.
        for (std::uint64_t i = 1; i <= 100005; ++i)
            log.Record(Entry(i, shared));
        QCOMPARE(log.Size(), std::size_t(100000));
        const auto all = log.Since(0);
        QCOMPARE(all.front().sequence, std::uint64_t(6));
        QCOMPARE(all.back().sequence, std::uint64_t(100005));
        // Since() leaves out the number it is given: after 100002 come 100003 to 100005, and after
        // the newest there is nothing. A reader can pass the last number it has seen and get no
        // entry twice.
        QCOMPARE(Sequences(log.Since(100002)), (QList<std::uint64_t>{100003, 100004, 100005}));
        QVERIFY(log.Since(100005).empty());
        // The entries share the bytes they were given.
        QCOMPARE(all.back().bytes.constData(), shared.constData());
    }

    void pauseAndClear()
    {
        TTrafficLog log(3);
        log.Record(Entry(1));
        log.SetPaused(true);
        // An entry recorded during a pause is dropped, not kept for later: 2 is still absent after
        // the log resumes.
        log.Record(Entry(2));
        QVERIFY(log.Paused());
        log.SetPaused(false);
        log.Record(Entry(3));
        QCOMPARE(Sequences(log.Since(0)), (QList<std::uint64_t>{1, 3}));
        log.Clear();
        QCOMPARE(log.Size(), std::size_t(0));
        // Clearing empties the log but leaves its bound of 3, so of 4 to 8 the last three remain.
        for (std::uint64_t i = 4; i <= 8; ++i)
            log.Record(Entry(i));
        QCOMPARE(Sequences(log.Since(0)), (QList<std::uint64_t>{6, 7, 8}));
        QCOMPARE(Sequences(log.Since(6)), (QList<std::uint64_t>{7, 8}));
    }

    void visibleText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("request") << QByteArray("#01LR\r") << "#01LR\\r"
                                 << "23 30 31 4C 52 0D";
        QTest::newRow("line feed and tab") << QByteArray("a\n\tb") << "a\\n\\tb"
                                           << "61 0A 09 62";
        // The input is two bytes, a backslash and the letter r. Its backslash is doubled in the
        // text, as a single one before r already stands for a carriage return.
        QTest::newRow("backslash stays unambiguous") << QByteArray("\\r") << "\\\\r"
                                                     << "5C 72";
        // The length is given because the bytes begin with a zero, where a plain C string would
        // end and leave the array empty.
        QTest::newRow("other control and high bytes") << QByteArray("\x00\x13\x7F\xC9", 4) << "\\x00\\x13\\x7F\\xC9"
                                                      << "00 13 7F C9";
        QTest::newRow("nothing") << QByteArray() << ""
                                 << "";
    }
    void visibleText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(VisibleText(bytes), text);
        QCOMPARE(HexText(bytes), hex);
    }

    void oneLineAnEntry()
    {
        TTrafficEntry entry = Entry(7, "!01LR12345\r");
        // Microseconds: 12000345 is 12 s and 345 us, written 12.000345 with the fraction padded to
        // six digits.
        entry.sinceOpenUs = 12000345;
        entry.wallUs = 1'767'225'600'123'456;  // 2026-01-01 00:00:00.123456 UTC
        entry.baud = 115200;
        entry.direction = TTrafficDirection::Received;
        const QString line = TrafficLine(entry, kWords);
        QVERIFY2(line.trimmed().startsWith("12.000345  "), qPrintable(line));
        // The match starts at the fraction of the second, so the test does not depend on how the
        // date and hour are written. The hex is checked by its first three bytes.
        QVERIFY2(line.contains(".123456  Принято  115200  !01LR12345\\r  [21 30 31"), qPrintable(line));
        QCOMPARE(SinceOpenText(5), QString("0.000005"));
        // The same direction has two labels, chosen by `suppressed`, which is still false here.
        entry.direction = TTrafficDirection::Echo;
        QCOMPARE(DirectionText(entry, kWords), QString("Эхо, не подавлено"));
        entry.suppressed = true;
        QCOMPARE(DirectionText(entry, kWords), QString("Эхо"));
    }

    void filesHoldOneLineAnEntry()
    {
        QTemporaryDir dir;
        const QString saved = dir.filePath("saved.txt");
        const QString traced = dir.filePath("trace.txt");
        {
            // The inner scope destroys the trace, and with it its hold on the file, before the
            // file is read back below.
            TTrafficFile trace(traced, kWords);
            QVERIFY(!trace.Failure());
            trace.Record(Entry(1));
            trace.Record(Entry(2, "!01LR12345\r"));
        }
        QVERIFY(!SaveTraffic({Entry(1), Entry(2, "!01LR12345\r")}, saved, kWords));
        for (const QString& path : {saved, traced}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Skipping empty parts keeps the newline at the end of the file from counting as a
            // fourth line.
            const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 3);  // a header and the entries
            QCOMPARE(lines[0], kWords.header);
            QVERIFY(lines[1].contains("#01LR\\r"));
            QVERIFY(lines[2].contains("!01LR12345\\r"));
        }
        const auto failure = SaveTraffic({}, dir.filePath("no/such/folder/log.txt"), kWords);
        QVERIFY(failure && failure->reason == platform::TFileReason::NotFound);
        QCOMPARE(TTrafficFile(dir.filePath("no/such/folder/trace.txt"), kWords).Failure()->reason,
                 platform::TFileReason::NotFound);
    }

    // An echoing adapter: the log shows the echo, marked; the receiver gets the reply only,
    // unless suppression is off.
    void monitoredLineTakesTheEchoOut_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<QStringList>("directions");
        QTest::newRow("auto") << int(TEchoMode::Auto) << QList<QByteArray>{"!01LR12345\r"}
                              << QStringList{"Передано", "Эхо", "Принято"};
        // With suppression off the receiver gets echo and reply joined, as the line delivered
        // them, yet the log still splits them into two entries.
        QTest::newRow("off") << int(TEchoMode::Off) << QList<QByteArray>{"#01LR\r!01LR12345\r"}
                             << QStringList{"Передано", "Эхо, не подавлено", "Принято"};
    }
    void monitoredLineTakesTheEchoOut()
    {
        QFETCH(int, mode);
        QFETCH(QList<QByteArray>, received);
        QFETCH(QStringList, directions);
        TFakeLine line;
        TTrafficLog log;
        TWatchedPort monitored(line);
        monitored.AddSink(log);
        monitored.SetEchoMode(TEchoMode(mode));
        QList<QByteArray> got;
        // `got` is declared after `monitored` and so destroyed before it; the receiver is taken
        // off at the end of the test so that it cannot write to a list that is gone.
        monitored.SetReceiver([&got](const QByteArray& delivery) { got << delivery; });
        // The echo and the reply arrive in a single delivery, so the watched port has to find the
        // border between them itself.
        line.answer = [&line](const QByteArray& text) { line.Deliver(text + "!01LR12345\r"); };
        line.SetSpeed(115200);
        QVERIFY(monitored.Open());
        QVERIFY(monitored.Send("#01LR\r"));
        QTRY_COMPARE_WITH_TIMEOUT(got, received, 20000);

        const auto entries = log.Since(0);
        QStringList seen;
        for (const TTrafficEntry& entry : entries)
            seen << DirectionText(entry, kWords);
        QCOMPARE(seen, directions);
        QCOMPARE(entries[1].bytes, QByteArray("#01LR\r"));
        QCOMPARE(entries[2].bytes, QByteArray("!01LR12345\r"));
        QCOMPARE(entries[2].baud, 115200);
        // Request and reply may fall within the same microsecond, so equal times pass; the
        // sequence numbers must strictly rise.
        QVERIFY(entries[0].sinceOpenUs <= entries[2].sinceOpenUs);
        QVERIFY(entries[0].sequence < entries[1].sequence && entries[1].sequence < entries[2].sequence);
        monitored.SetReceiver(nullptr);
    }

    // What the device holds unread is taken in through the watched line too: logged and
    // delivered at TakeReceived, not before.
    void monitoredLineTakesInWhatTheDeviceHolds()
    {
        TFakeLine line;
        TTrafficLog log;
        TWatchedPort monitored(line);
        monitored.AddSink(log);
        QList<QByteArray> got;
        monitored.SetReceiver([&got](const QByteArray& delivery) { got << delivery; });
        QVERIFY(monitored.Open());
        line.Hold("!05R0105\r");
        // Runs whatever is already posted, so that a delivery made too early would show in the
        // next check.
        QCoreApplication::sendPostedEvents();
        QVERIFY(got.isEmpty());
        monitored.TakeReceived();
        QTRY_COMPARE_WITH_TIMEOUT(got, QList<QByteArray>{"!05R0105\r"}, 20000);
        QCOMPARE(log.Since(0).back().bytes, QByteArray("!05R0105\r"));
        monitored.SetReceiver(nullptr);
    }

    // A search closes and opens the port at each speed, a vanished port comes back: the
    // times since opening go on from the run's first opening, each opening still counted.
    void timesSinceOpeningNeverRunBack()
    {
        TFakeLine line;
        TTrafficLog log;
        TWatchedPort monitored(line);
        monitored.AddSink(log);
        monitored.SetLineListener([](TPort::TLineEvent, const QString&) {});
        QVERIFY(monitored.Open());
        QVERIFY(monitored.Send("#01LR\r"));
        AfterAWhile();
        monitored.Close();
        monitored.SetSpeed(57600);
        QVERIFY(monitored.Open());
        QVERIFY(monitored.Send("#02LR\r"));
        AfterAWhile();
        // A loss and a return reported by the line count as a new opening, though Open() is not
        // called again.
        line.Event(TPort::TLineEvent::Lost);
        line.Event(TPort::TLineEvent::Reopened);
        QVERIFY(monitored.Send("#03LR\r"));

        const auto entries = log.Since(0);
        // The fake line is given no answer here, so the log holds just the three requests.
        QCOMPARE(entries.size(), std::size_t(3));
        QList<std::uint32_t> openings;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            openings << entries[i].opening;
            // If the time restarted at an opening, the later entry would begin again near zero and
            // fall short of the earlier one plus the 2 ms waited.
            if (i > 0)
                QVERIFY2(
                    entries[i].sinceOpenUs >= entries[i - 1].sinceOpenUs + 2000,
                    qPrintable(QString("%1 after %2").arg(entries[i].sinceOpenUs).arg(entries[i - 1].sinceOpenUs)));
        }
        QCOMPARE(openings, (QList<std::uint32_t>{1, 2, 3}));
    }
};

// Provides the QCoreApplication, without a GUI, that the posted events and the QTRY waits above
// rely on.
QTEST_GUILESS_MAIN(TestTrafficLog)
#include "test_traffic_log.moc"
