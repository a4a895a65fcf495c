// The recording of a stream as CSV: header and rows, "." whatever the locale, the rows
// written without closing, and a device that fails.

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

const system_clock::time_point kReceived = system_clock::time_point(milliseconds(1'766'570'585'123));

QStringList Lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(path)};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

TSampleBatch Batch(const std::vector<TSample>& samples, double seconds)
{
    TSampleBatch batch{samples, 300};
    batch.received = kReceived + milliseconds(qint64(seconds * 1000));
    batch.streamSeconds = seconds;
    return batch;
}

}  // namespace

class TestSampleCsv : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

private slots:
    void init() { QVERIFY(folder_.isValid()); }

    // On any regional setting: the test runs again on a Russian-language system.
    void headerAndOneRowPerSample()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::setlocale(LC_ALL, "");
        const QString path = folder_.filePath("rows.csv");
        TSampleCsv csv;
        QVERIFY(!csv.Open(path));
        const std::vector<TSample> first = {{1, 25000, 150}, {2, 12345, 74.07}};
        const std::vector<TSample> second = {{3, kOutOfRange, 393.21}, {4, 0, 0}, {5, 50000, 330.000001}};
        csv.Add(Batch(first, 0));
        csv.Add(Batch(second, 12.3456));
        QCOMPARE(csv.Rows(), 5);
        QVERIFY(!csv.Close());
        QVERIFY(!csv.IsOpen());
        QLocale::setDefault(QLocale::c());

        const QStringList lines = Lines(path);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QString("time,seconds,raw,mm"));
        QStringList rest;
        for (int i = 1; i < lines.size(); ++i)
            rest << lines[i].section(',', 1);
        QCOMPARE(rest, (QStringList{"0.000,25000,150", "0.000,12345,74.07", "12.346,65535,", "12.346,0,0",
                                    "12.346,50000,330.000001"}));
        // The local time of the delivery, to the millisecond, with its offset from UTC.
        const QRegularExpression iso(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
        for (int i = 1; i < lines.size(); ++i) {
            const QString time = lines[i].section(',', 0, 0);
            QVERIFY2(iso.match(time).hasMatch(), qPrintable(time));
            const qint64 expected =
                duration_cast<milliseconds>(kReceived.time_since_epoch()).count() + (i <= 2 ? 0 : 12345);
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
        QTRY_COMPARE_WITH_TIMEOUT(Lines(path).size(), 2, 20000);
        QVERIFY(csv.IsOpen());
    }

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
        csv.OnFailure = [&](const platform::TFileFailure& failure) { failures << failure; };
        QVERIFY(!csv.Open(path));
        csv.Add(Batch({{1, 25000, 150}}, 0));
        QVERIFY(csv.Flush());
        const qint64 written = QFileInfo(path).size();

        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit saved = limit;
        limit.rlim_cur = rlim_t(written + 20);  // the next row fits in part only
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::vector<TSample> more;
        for (int n = 2; n < 100; ++n)
            more.push_back({n, 25000, 150});
        csv.Add(Batch(more, 1));
        const bool flushed = csv.Flush();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!flushed);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].path, path);
        QCOMPARE(failures[0].reason, platform::TFileReason::TooLarge);
        QVERIFY(!csv.IsOpen());
        QCOMPARE(QFileInfo(path).size(), written);
        const QStringList lines = Lines(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(",0.000,25000,150"));
        csv.Add(Batch({{100, 25000, 150}}, 2));
        QVERIFY(!csv.Flush());
        QVERIFY(!csv.Close());
        QCOMPARE(failures.size(), 1);
    }
#endif
};

QTEST_GUILESS_MAIN(TestSampleCsv)
#include "test_sample_csv.moc"
