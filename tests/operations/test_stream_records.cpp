// The stream's history ring and the statistics of its samples, against plain references.

#include "operations/SampleHistory.h"
#include "operations/StreamStatistics.h"

#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

using namespace operations;
using namespace protocol;

namespace {

// Gives the records a type of their own, which can be declared to Qt and used as a data column.
struct TSignal {
    std::vector<TSampleRecord> records;
};

// Samples numbered from `first`, `step` apart, 5 ms apart in time.
TSignal Signal(const std::vector<double>& values, std::int32_t first = 1, std::int32_t step = 1)
{
    TSignal signal;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // NaN in the input stands for an out-of-range sample. Its record gets the value 393.21, so
        // statistics that forget to skip it show a wrong maximum and mean.
        const bool out = std::isnan(values[i]);
        // Times follow the position and not the number: Signal({5, 6, 7}, 4, 3) gives numbers 4,
        // 7, 10 at 0, 0.005 and 0.010 s, so gaps in the numbers do not change the rate.
        signal.records.push_back(
            {first + std::int32_t(i) * step, out ? kOutOfRange : 1000, out ? 393.21 : values[i], 0.005 * double(i)});
    }
    return signal;
}

// Two passes in long double: what the statistics must come to.
TStreamStatistics Reference(const std::vector<TSampleRecord>& records, std::int32_t firstNumber)
{
    TStreamStatistics result;
    result.count = std::int64_t(records.size());
    // Must come before back() and front(), which are undefined for an empty vector.
    if (records.empty())
        return result;
    std::vector<long double> values;
    for (const TSampleRecord& record : records) {
        if (record.raw == kOutOfRange)
            ++result.outOfRange;
        else
            values.push_back(record.value);
    }
    // Numbers expected up to the newest one, less those that came. For 4, 7, 10 counted from 1
    // that is 10 - 1 + 1 - 3 = 7.
    result.missing = records.back().number - firstNumber + 1 - result.count;
    const double span = records.back().seconds - records.front().seconds;
    // Intervals and not samples are counted: three samples over 0.010 s are 200 per second.
    // Out-of-range samples count too, and one sample alone gives no rate.
    if (records.size() > 1 && span > 0)
        result.rate = double(records.size() - 1) / span;
    // With no reading in range the mean, extremes and deviation stay unset instead of becoming 0.
    if (!values.empty()) {
        long double sum = 0;
        for (long double v : values)
            sum += v;
        const long double mean = sum / values.size();
        result.mean = double(mean);
        result.minimum = double(*std::min_element(values.begin(), values.end()));
        result.maximum = double(*std::max_element(values.begin(), values.end()));
        // The sample deviation, divided by n - 1, so a single value has none. The ramp 1 to 10 has
        // squares of 82.5, and the root of 82.5 / 9 is about 3.028.
        if (values.size() > 1) {
            long double squares = 0;
            for (long double v : values)
                squares += (v - mean) * (v - mean);
            result.deviation = double(std::sqrt(squares / (values.size() - 1)));
        }
    }
    return result;
}

// Two missing values agree, and a missing one differs from any number. The tolerance is relative
// above 1 and a flat 1e-9 below, so a small deviation is not compared loosely just because the
// values it came from are large.
bool Near(const std::optional<double>& actual, const std::optional<double>& expected)
{
    if (actual.has_value() != expected.has_value())
        return false;
    return !actual || std::abs(*actual - *expected) <= 1e-9 * std::max(1.0, std::abs(*expected));
}

// Used only for the message of a failed comparison. A missing value shows as "none", to tell it
// from a real 0.
QString Text(const TStreamStatistics& s)
{
    const auto shown = [](const std::optional<double>& v) { return v ? QString::number(*v, 'g', 12) : "none"; };
    return QStringLiteral("count %1 out %2 missing %3 rate %4 min %5 max %6 mean %7 sd %8")
        .arg(s.count)
        .arg(s.outOfRange)
        .arg(s.missing)
        .arg(shown(s.rate), shown(s.minimum), shown(s.maximum), shown(s.mean), shown(s.deviation));
}

}  // namespace

Q_DECLARE_METATYPE(TSignal)

class TestStreamRecords : public QObject {
    Q_OBJECT

private slots:
    void historyKeepsTheNewest_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("oldest");
        // "oldest" is the raw value expected at index 0. With nothing added there is no such
        // entry, and the test leaves before using it.
        QTest::newRow("empty") << 0 << 0 << 0;
        QTest::newRow("below capacity") << 3 << 3 << 1;
        QTest::newRow("full") << 5 << 5 << 1;
        QTest::newRow("one past full drops the oldest") << 6 << 5 << 2;
        // With room for 5, samples 19 to 23 remain of the 23.
        QTest::newRow("wrapped more than once") << 23 << 5 << 19;
    }
    void historyKeepsTheNewest()
    {
        QFETCH(int, added);
        QFETCH(int, size);
        QFETCH(int, oldest);
        TSampleHistory history(5);
        // Raw values count 1, 2, 3 while numbers count in twos, so a search can also ask for a
        // number that lies between two samples.
        for (int n = 1; n <= added; ++n)
            history.Add(TSampleRecord{2 * n, n, double(n), 0});  // numbers 2, 4, 6, ...
        QCOMPARE(history.Size(), size);
        for (int i = 0; i < size; ++i)
            QCOMPARE(history.At(i).raw, oldest + i);
        // Both ends are checked, and in the empty history index 0 itself throws.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, history.At(size));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, history.At(-1));
        if (size == 0) {
            QCOMPARE(history.LowerBound(1), 0);
            return;
        }
        // The number of the oldest sample kept: after 23 samples that is 38, and the newest is 46.
        const int first = 2 * oldest;
        QCOMPARE(history.LowerBound(first - 5), 0);
        QCOMPARE(history.LowerBound(first), 0);
        QCOMPARE(history.LowerBound(first + 1), 1);  // between two numbers
        QCOMPARE(history.LowerBound(first + 2.0 * (size - 1)), size - 1);
        // Above the newest number the result is Size(), one past the last index, so it can serve
        // as the end of a window but not as an index for At.
        QCOMPARE(history.LowerBound(first + 2.0 * size), size);
    }

    // A number no higher than the newest one is a new stream: the old one goes.
    void aNewStreamStartsAnEmptyHistory()
    {
        TSampleHistory history(4);
        for (int n = 1; n <= 6; ++n)
            history.Add(TSampleRecord{n, 0, 0, 0});
        // Six samples in a ring of four leave 3 to 6. Number 1 is below 6, so these go and the new
        // sample stands alone.
        history.Add(TSampleRecord{1, 7, 0, 0});
        QCOMPARE(history.Size(), 1);
        QCOMPARE(history.At(0).raw, 7);
        history.Clear();
        QVERIFY(history.IsEmpty());
        // After Clear no newest number is left to compare with, and the next sample is simply the
        // first.
        history.Add(TSampleRecord{3, 8, 0, 0});
        QCOMPARE(history.Newest().raw, 8);
    }

    void statisticsMatchTheReference_data()
    {
        QTest::addColumn<TSignal>("signal");
        QTest::addColumn<std::int32_t>("firstNumber");
        const double out = std::nan("");
        QTest::newRow("one sample") << Signal({150}) << 1;
        QTest::newRow("all equal") << Signal(std::vector<double>(1000, 102.5)) << 1;
        QTest::newRow("ramp") << Signal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) << 1;
        QTest::newRow("out of range among readings") << Signal({10, out, 12, out, out, 11}) << 1;
        QTest::newRow("only out of range") << Signal({out, out, out}) << 1;
        // Numbers 4, 7, 10 counted from 1: 7 are missing, of which 3 lie before the first sample.
        QTest::newRow("numbers skipped") << Signal({5, 6, 7}, 4, 3) << 1;
        QTest::newRow("first frames lost") << Signal({5, 6}, 10) << 1;
        // The variance is about 1.4e-5, while squares near 1e12 are stored in steps of about
        // 1.2e-4, so a method that subtracts large sums of squares loses the result.
        std::vector<double> noisy;
        for (int i = 0; i < 20000; ++i)
            noisy.push_back(1e6 + 0.001 * ((i * 7919) % 13));  // small noise on a large value
        QTest::newRow("small spread on a large value") << Signal(noisy) << 1;
    }
    void statisticsMatchTheReference()
    {
        QFETCH(TSignal, signal);
        QFETCH(std::int32_t, firstNumber);
        TStatisticsAccumulator accumulator(firstNumber);
        // Room to spare, so the ring drops nothing and both ways see the same samples.
        TSampleHistory history(int(signal.records.size()) + 10);
        for (const TSampleRecord& record : signal.records) {
            accumulator.Add(record);
            history.Add(record);
        }
        const TStreamStatistics expected = Reference(signal.records, firstNumber);
        const TStreamStatistics whole = accumulator.Result();
        // A window of the history counts from its own first sample.
        const TStreamStatistics window = StatisticsOf(history, 0, history.Size());
        // Samples lost before the window do not count as missing: for 4, 7, 10 the window misses
        // 4, not 7. front() needs at least one record, which each data row has.
        const TStreamStatistics windowExpected = Reference(signal.records, signal.records.front().number);
        for (const auto& [actual, reference] : {std::pair{whole, expected}, std::pair{window, windowExpected}}) {
            QVERIFY2(actual.count == reference.count && actual.outOfRange == reference.outOfRange &&
                         actual.missing == reference.missing && Near(actual.rate, reference.rate) &&
                         Near(actual.minimum, reference.minimum) && Near(actual.maximum, reference.maximum) &&
                         Near(actual.mean, reference.mean) && Near(actual.deviation, reference.deviation),
                     qPrintable(Text(actual) + "\n   expected " + Text(reference)));
        }
        // Near would let a drift of 1e-9 pass. Equal values must give exactly 0.
        if (QTest::currentDataTag() == QByteArray("all equal"))
            QCOMPARE(*whole.deviation, 0.0);
    }

    void statisticsOfAPartOfTheHistory()
    {
        TSampleHistory history;
        for (int n = 1; n <= 100; ++n)
            history.Add(TSampleRecord{n, n == 50 ? kOutOfRange : 0, double(n), n * 0.01});
        // The end is exclusive: numbers 41 to 60 are taken, 20 samples, with number 50 out of
        // range among them.
        const TStreamStatistics part = StatisticsOf(history, history.LowerBound(41), history.LowerBound(61));
        QCOMPARE(part.count, 20);
        QCOMPARE(part.outOfRange, 1);
        QCOMPARE(*part.minimum, 41.0);
        QCOMPARE(*part.maximum, 60.0);
        // Bounds beyond the history give empty statistics and do not throw, unlike At.
        QCOMPARE(StatisticsOf(history, 200, 300).count, 0);
        QVERIFY(!StatisticsOf(history, 5, 5).mean);
    }
};

QTEST_GUILESS_MAIN(TestStreamRecords)
#include "test_stream_records.moc"
