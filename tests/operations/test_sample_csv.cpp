// The recording of a stream as CSV: header and rows, "." whatever the locale, the rows
// written without closing, a device that fails, and the recording read back, strictly.

#include "operations/SampleCsv.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

using namespace operations;
using namespace protocol;
#endif

using namespace std::chrono;

namespace {

// A fixed instant with a non-zero millisecond part (123), so a time column that drops or rounds
// milliseconds cannot match it.
const system_clock::time_point kReceived = system_clock::time_point(milliseconds(1'766'570'585'123));

// A file that cannot be read gives one line holding the message, so the comparison in the calling
// test fails and shows the path.
QStringList Lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(path)};
    // Text that ends in a line end splits into one extra empty element: "a\nb\n" gives "a", "b"
    // and "".
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Only that one element goes. A blank row at the end of the file would still count, and so
    // would a last row cut before its line end.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The delivery time and the stream seconds come from the same number but are rounded differently:
// the cast cuts 12.3456 s to 12345 ms, while streamSeconds keeps the full value for the CSV to
// round.
TSampleBatch Batch(const std::vector<TSample>& samples, double seconds)
{
    TSampleBatch batch{samples, 300};
    batch.received = kReceived + milliseconds(qint64(seconds * 1000));
    batch.streamSeconds = seconds;
    return batch;
}

// Rows for the reading tests are built from these two. The time is fixed text with an explicit
// offset, so the contents are the same in any time zone.
const QByteArray kHeader = "time,seconds,raw,mm\n";
const QByteArray kTime = "2025-05-01T10:20:30.123+03:00";

// Returns an empty path when the file cannot be opened or is written short. The file is closed on
// return, which puts the buffered bytes on disk before a test reads them.
QString Written(const QTemporaryDir& folder, const QByteArray& contents)
{
    const QString path = folder.filePath("taken.csv");
    // The name is the same for each data row, so the file has to be truncated: the tail of a
    // longer earlier content would otherwise follow a shorter new one.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return {};
    return path;
}

}  // namespace

// Lets the fault travel through QTest's data columns. It has to stand at global scope, ahead of
// the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(operations::TRecordingFault)

class TestSampleCsv : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

private slots:
    // QTest calls this before each test function and each of its data rows. The folder is shared
    // by them all, so the tests keep apart by file name.
    void init() { QVERIFY(folder_.isValid()); }

    // On any regional setting: the test runs again on a Russian-language system.
    void headerAndOneRowPerSample()
    {
        // Russian writes a decimal comma, which would split a number over two CSV columns if the
        // writer followed the default locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::setlocale(LC_ALL, "");
        const QString path = folder_.filePath("rows.csv");
        TSampleCsv csv;
        // Open and Close return the failure, so "!" here means success. Flush, used further down,
        // is the other way round: true is success.
        QVERIFY(!csv.Open(path));
        // A sample is number, raw value, millimetres. 330.000001 does not follow from raw 50000 on
        // a 300 mm range, which would give 300, so the column must come from the sample's own
        // value and keep six decimals.
        const std::vector<TSample> first = {{1, 25000, 150}, {2, 12345, 74.07}};
        const std::vector<TSample> second = {{3, kOutOfRange, 393.21}, {4, 0, 0}, {5, 50000, 330.000001}};
        csv.Add(Batch(first, 0));
        csv.Add(Batch(second, 12.3456));
        QCOMPARE(csv.Rows(), 5);
        // The locale is put back only after closing, so rows still buffered until then are written
        // under the Russian setting too.
        QVERIFY(!csv.Close());
        QVERIFY(!csv.IsOpen());
        QLocale::setDefault(QLocale::c());

        const QStringList lines = Lines(path);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QString("time,seconds,raw,mm"));
        QStringList rest;
        // The time column depends on the machine's zone, so it is cut off here and checked on its
        // own below.
        for (int i = 1; i < lines.size(); ++i)
            rest << lines[i].section(',', 1);
        // 12.3456 s is rounded to 12.346. The out-of-range sample carried 393.21, yet its
        // millimetres stay empty, while raw 0 is a real reading and keeps its 0.
        QCOMPARE(rest, (QStringList{"0.000,25000,150", "0.000,12345,74.07", "12.346,65535,", "12.346,0,0",
                                    "12.346,50000,330.000001"}));
        // The local time of the delivery, to the millisecond, with its offset from UTC.
        const QRegularExpression iso(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
        for (int i = 1; i < lines.size(); ++i) {
            const QString time = lines[i].section(',', 0, 0);
            QVERIFY2(iso.match(time).hasMatch(), qPrintable(time));
            const qint64 expected =
                duration_cast<milliseconds>(kReceived.time_since_epoch()).count() + (i <= 2 ? 0 : 12345);
            // Parsing the text with its offset and comparing instants makes the check independent
            // of the local zone.
            QCOMPARE(QDateTime::fromString(time, Qt::ISODateWithMs).toMSecsSinceEpoch(), expected);
        }
    }

    // The header is in the file as soon as it opens (a recording killed at once is a valid,
    // empty CSV); rows reach it while it stays open, at the latest by the timer's next flush.
    void rowsAreWrittenWithoutClosing()
    {
        const QString path = folder_.filePath("open.csv");
        TSampleCsv csv;
        QVERIFY(!csv.Open(path));
        QCOMPARE(Lines(path), QStringList{"time,seconds,raw,mm"});
        const std::vector<TSample> samples = {{1, 100, 0.6}};
        csv.Add(Batch(samples, 0.5));
        // The waiting runs the event loop, without which a timer could not fire. Two lines are the
        // header and the one row.
        QTRY_COMPARE_WITH_TIMEOUT(Lines(path).size(), 2, 20000);
        // Still open, so it was a flush and not the closing that brought the row to the file.
        QVERIFY(csv.IsOpen());
    }

    // The parent folder is missing and Open does not create it. The object must then stay usable
    // in its closed state.
    void fileThatCannotBeOpenedIsReported()
    {
        TSampleCsv csv;
        const QString path = folder_.filePath("no such folder/rows.csv");
        const auto failure = csv.Open(path);
        QVERIFY(failure);
        QCOMPARE(failure->path, path);
        QCOMPARE(failure->reason, platform::TFileReason::NotFound);
        QVERIFY(!csv.IsOpen());
        csv.Add(Batch({{1, 1, 1}}, 0));  // nothing to write to: ignored
        QCOMPARE(csv.Rows(), 0);
    }

#ifdef Q_OS_LINUX
    // A full device: the header cannot be written, so the recording does not start.
    void fullDeviceRefusesTheRecording()
    {
        // The device opens without an error and refuses each write with "no space", so Open
        // notices only because it pushes the header out at once.
        TSampleCsv csv;
        const auto failure = csv.Open("/dev/full");
        QVERIFY(failure);
        QCOMPARE(failure->reason, platform::TFileReason::NoSpace);
        QVERIFY(!csv.IsOpen());
    }
#endif

#ifdef Q_OS_UNIX
    // A file that cannot grow (a disk that fills in the middle of a row): the rows written
    // before stay, the row cut in two goes, and the recording stops once.
    void whatWasWrittenStaysWhenTheDiskIsFull()
    {
        const QString path = folder_.filePath("full.csv");
        TSampleCsv csv;
        QList<platform::TFileFailure> failures;
        // Counts the reports: a failure while recording arrives through this callback, not as the
        // result of Add.
        csv.OnFailure = [&](const platform::TFileFailure& failure) { failures << failure; };
        QVERIFY(!csv.Open(path));
        csv.Add(Batch({{1, 25000, 150}}, 0));
        QVERIFY(csv.Flush());
        // Taken after a successful flush, so it is the size of the header and one complete row,
        // the length the file must return to.
        const qint64 written = QFileInfo(path).size();

        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit saved = limit;
        // A row here is 46 bytes: 29 of time, then ",1.000,25000,150" and the line end. With room
        // for 20 the write stops inside the time.
        limit.rlim_cur = rlim_t(written + 20);  // the next row fits in part only
        // By default the signal ends the process when the limit is passed. Ignored, it leaves the
        // write to fail with an error the recording can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // 98 rows are waiting when the write fails, yet one report is expected, not one per row.
        std::vector<TSample> more;
        for (int n = 2; n < 100; ++n)
            more.push_back({n, 25000, 150});
        csv.Add(Batch(more, 1));
        // The result is kept and checked later, because a failing QVERIFY leaves the function at
        // once and would leave the limit and the ignored signal to the tests that follow.
        const bool flushed = csv.Flush();
        // Only the soft limit was lowered, so an ordinary process may raise it again.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!flushed);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].path, path);
        QCOMPARE(failures[0].reason, platform::TFileReason::TooLarge);
        QVERIFY(!csv.IsOpen());
        // Equal to the earlier size: the part of the row that did fit has been cut off again, so
        // the file ends on a whole row.
        QCOMPARE(QFileInfo(path).size(), written);
        const QStringList lines = Lines(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(",0.000,25000,150"));
        // After the failure the recording is closed. A further row is dropped, Flush answers
        // false, and Close has no failure to return, so nothing is reported twice.
        csv.Add(Batch({{100, 25000, 150}}, 2));
        QVERIFY(!csv.Flush());
        QVERIFY(!csv.Close());
        QCOMPARE(failures.size(), 1);
    }
#endif

    // What a recording holds reads back as the stream gave it, numbered from 1, with the
    // measuring range its millimetres imply, however the distances counted.
    void recordingReadsBackAsWritten_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("nearLimit");  // added to every value: counted from the sensor
        QTest::addColumn<QList<int>>("raws");
        QTest::addColumn<double>("implied");
        // The raw scale runs to 50000 at full range, so 25000 of 300 mm is 150 mm. 65535 marks out
        // of range and 0 is an ordinary reading.
        QTest::newRow("300 mm from the range's start") << 300.0 << 0.0 << QList<int>{25000, 12345, 65535, 0} << 300.0;
        // One row cannot tell the range once an offset is added: raw 40000 is 110 mm, which alone
        // would suggest 137.5. Two rows can: (110 - 32) / (40000 - 1000) * 50000 = 100.
        QTest::newRow("100 mm from the sensor") << 100.0 << 30.0 << QList<int>{40000, 1000, 20000} << 100.0;
        // The readings differ by 5 counts at most, about 0.0012 mm, so the range has to be found
        // from very small differences.
        QTest::newRow("12.34 mm, a still target") << 12.34 << 0.0 << QList<int>{25000, 25003, 24998} << 12.34;
        // No row has millimetres, so nothing implies a range, and it reads as 0.
        QTest::newRow("out of range only") << 300.0 << 0.0 << QList<int>{65535, 65535} << 0.0;
    }
    void recordingReadsBackAsWritten()
    {
        QFETCH(double, range);
        QFETCH(double, nearLimit);
        QFETCH(QList<int>, raws);
        QFETCH(double, implied);
        const QString path = folder_.filePath("back.csv");
        std::vector<TSample> written;
        {
            // The inner block ends the writer before the file is read.
            TSampleCsv csv;
            QVERIFY(!csv.Open(path));
            for (int i = 0; i < raws.size(); ++i) {
                // Numbers start at 7 on purpose: the file has no column for them, so reading must
                // count from 1 again.
                const TSample sample{i + 7, raws[i], raws[i] * range / 50000 + nearLimit};
                written.push_back(sample);
                csv.Add(Batch({sample}, double(250 * i + 1234) / 1000));
            }
            QVERIFY(!csv.Close());
        }
        const TRecording recording = ReadRecording(path);
        QCOMPARE(int(recording.samples.size()), raws.size());
        for (int i = 0; i < raws.size(); ++i) {
            const TSampleRecord& sample = recording.samples[std::size_t(i)];
            QCOMPARE(sample.number, i + 1);
            QCOMPARE(sample.raw, raws[i]);
            QCOMPARE(sample.seconds, double(250 * i + 1234) / 1000);  // exactly: whole milliseconds
            // Out-of-range rows have no millimetres in the file, so there is no value to compare.
            if (raws[i] != kOutOfRange)
                QVERIFY2(std::abs(sample.value - written[std::size_t(i)].value) < 1e-6, qPrintable(QString::number(i)));
        }
        // For doubles QCOMPARE allows about one part in 10^12, so 12.34 itself must come back and
        // not a close estimate.
        QCOMPARE(recording.range, implied);
    }

    // Line ends turned into CRLF, and no line end after the last row, are still the
    // recording's.
    void crlfAndAMissingLastLineEndAreRead()
    {
        // The carriage return has to go before the last column is read, or "150\r" would not be a
        // number. The last row ends in a comma: its fourth column is there but empty.
        const QString path =
            Written(folder_, "time,seconds,raw,mm\r\n" + kTime + ",0.000,25000,150\r\n" + kTime + ",0.005,65535,");
        const TRecording recording = ReadRecording(path);
        QCOMPARE(int(recording.samples.size()), 2);
        QCOMPARE(recording.samples[1].raw, kOutOfRange);
        QCOMPARE(recording.samples[1].seconds, 0.005);
    }

    void notARecordingIsRefusedAtItsFault_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<TRecordingFault>("fault");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("found");
        using F = TRecordingFault;
        const QByteArray row = kTime + ",0.000,25000,150\n";
        QTest::newRow("empty") << QByteArray() << F::Empty << qint64(0) << "";
        QTest::newRow("the header alone") << kHeader << F::NoRows << qint64(0) << "";
        QTest::newRow("a bus overview's recording")
            << "time,seconds,address,label,raw,mm\n" + kTime + ",0.000,5,,25000,150\n"
            << F::NotCsv << qint64(1) << "time,seconds,address,label,raw,mm";
        // Only the first line is quoted, not the rest of the file.
        QTest::newRow("a parameter file")
            << QByteArray("{\n  \"format\": \"distance-sensor-parameters\"\n}\n") << F::NotCsv << qint64(1) << "{";
        QTest::newRow("a value missing") << kHeader + row + kTime + ",0.005,25000\n"
                                         << F::Columns << qint64(3) << QString(kTime + ",0.005,25000");
        // A line end after the last row is normal, but an empty line between rows is a row with
        // too few columns.
        QTest::newRow("a blank line") << kHeader + "\n" + row << F::Columns << qint64(2) << "";
        QTest::newRow("a time without its offset") << kHeader + "2025-05-01T10:20:30.123,0.000,25000,150\n"
                                                   << F::Time << qint64(2) << "2025-05-01T10:20:30.123";
        // A valid number, but the writer gives three decimals, and the reader accepts no other
        // form.
        QTest::newRow("seconds with two decimals") << kHeader + kTime + ",0.50,25000,150\n"
                                                   << F::Seconds << qint64(2) << "0.50";
        QTest::newRow("seconds going back") << kHeader + kTime + ",1.000,25000,150\n" + kTime + ",0.999,25000,150\n"
                                            << F::SecondsBack << qint64(3) << "0.999";
        QTest::newRow("a raw value above 65535") << kHeader + kTime + ",0.000,65536,\n"
                                                 << F::Raw << qint64(2) << "65536";
        // Many number parsers accept a leading plus, so the reader has to be stricter than a plain
        // conversion.
        QTest::newRow("a raw value with a sign") << kHeader + kTime + ",0.000,+100,0.6\n"
                                                 << F::Raw << qint64(2) << "+100";
        // 393.21 is what 65535 gives on a 300 mm range (65535 * 300 / 50000), but the writer
        // leaves this column empty, so a filled one is refused.
        QTest::newRow("millimetres for out of range") << kHeader + kTime + ",0.000,65535,393.21\n"
                                                      << F::Millimetres << qint64(2) << "393.21";
        QTest::newRow("no millimetres in range") << kHeader + kTime + ",0.000,25000,\n"
                                                 << F::Millimetres << qint64(2) << "";
        QTest::newRow("millimetres in another form") << kHeader + kTime + ",0.000,25000,1.5e2\n"
                                                     << F::Millimetres << qint64(2) << "1.5e2";
    }
    void notARecordingIsRefusedAtItsFault()
    {
        QFETCH(QByteArray, contents);
        QFETCH(TRecordingFault, fault);
        QFETCH(qint64, line);
        QFETCH(QString, found);
        const QString path = Written(folder_, contents);
        QVERIFY(!path.isEmpty());
        try {
            // QFAIL returns from the function and throws nothing, so the catch below sees only
            // what the reading itself threw.
            ReadRecording(path);
            QFAIL("read as a recording");
        } catch (const ERecordingError& failure) {
            QCOMPARE(int(failure.Error().fault), int(fault));
            QCOMPARE(failure.Error().path, path);
            QCOMPARE(failure.Error().line, line);
            QCOMPARE(failure.Error().found, found);
        }
    }

    void unreadableFileIsReported()
    {
        const QString path = folder_.filePath("no such recording.csv");
        try {
            ReadRecording(path);
            QFAIL("read");
        } catch (const ERecordingError& failure) {
            QCOMPARE(int(failure.Error().fault), int(TRecordingFault::Unreadable));
            // Checked before it is dereferenced. A file that cannot be read carries the system's
            // reason beside the fault.
            QVERIFY(failure.Error().system);
            QCOMPARE(failure.Error().system->reason, platform::TFileReason::NotFound);
        }
    }
};

// Gives the tests an application object and its event loop without a display, which the wait for
// the timer's flush needs.
QTEST_GUILESS_MAIN(TestSampleCsv)
#include "test_sample_csv.moc"
