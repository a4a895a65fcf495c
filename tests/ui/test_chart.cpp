/*
 * Checks the chart with Qt Test: the order and limit of its points, the limits of its axes, the
 * step of its labels, how often it repaints, what it draws, and how many points are reduced to a
 * few columns. Series tests compare what the chart holds with ReferenceSeries, a plain list given
 * the same additions and deletions. Repaint tests let the paints of showing the window pass before
 * they attach a PaintCounter, which would otherwise count those too. Drawing tests count pure red
 * pixels in a grabbed image, and the decimation test repeats the grouping with a slow scan. No
 * chart is shared between tests, so they do not depend on each other's order.
 */
#include "ui/Chart.h"
#include "ui/ChartDecimation.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

using namespace ui;

namespace {

// The data rows below spell out numbers that follow from a capacity of 500, such as 1101 or 404,
// so a different capacity means new rows too.
constexpr int kCapacity = TLineSeries::kCapacity;
// Compared in full with the text of the thrown error, so a new wording in the chart needs the same
// change here.
const QString kMaximumBelowMinimum = QStringLiteral("Максимум оси меньше минимума");
const QString kMinimumAboveMaximum = QStringLiteral("Минимум оси больше максимума");
const QString kNotANumber = QStringLiteral("Недопустимое значение предела оси");

// Copies the series out by index, so one QCOMPARE covers the count, the order and both
// coordinates.
QList<QPointF> Points(const TLineSeries& series)
{
    QList<QPointF> points;
    for (int i = 0; i < series.Count(); ++i)
        points.append({series.XValue(i), series.YValue(i)});
    return points;
}

// The stream's use of the series: past 500 frames the oldest point goes before the new one.
void Stream(TLineSeries& series, int frames, bool deleteOldestPast500)
{
    // Frame n is the point (n, 2n), counted from 1 on each call, so a check can work out y from x
    // alone.
    for (int n = 1; n <= frames; ++n) {
        // At frame 501 the series holds 500 points, and this delete makes the room. Without the
        // flag AddXY meets a full series and has to drop the oldest itself; both ways must leave
        // the same points.
        if (deleteOldestPast500 && n > kCapacity)
            series.Delete(0);
        series.AddXY(n, 2.0 * n);
    }
}

// What the series must hold: points in ascending x, equal x in the order added, at most 500.
struct ReferenceSeries {
    // Open to the tests: the mixed operations clear it directly, as there is no Clear() here.
    QList<QPointF> points;

    void AddXY(double x, double y)
    {
        // The first point goes before the place is looked up, since a removal would make the
        // iterator invalid. It goes even when the new x is smaller still: a full 1 to 500 given 0
        // loses 1 and then starts at 0.
        if (points.size() == kCapacity)
            points.removeFirst();
        // Finds the first point with a greater x, so an equal x lands behind those already there:
        // adding 2 to 1, 2, 3 puts it between 2 and 3.
        const auto at = std::upper_bound(points.begin(), points.end(), x,
                                         [](double value, const QPointF& p) { return value < p.x(); });
        points.insert(at, QPointF(x, y));
    }
    void Delete(int index)
    {
        // An index outside the list changes nothing, which is what the series has to do as well.
        if (index >= 0 && index < points.size())
            points.removeAt(index);
    }
};

// Counts the paint events that reach one widget, from the moment it is attached. It is declared
// after its chart in each test, so it goes first.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints; true would swallow the paint that
        // is being counted.
        return false;
    }
};

// The mask drops the alpha byte. The match is exact, so a pixel blended with its background does
// not count as red.
bool IsSeriesRed(QRgb pixel) { return (pixel & 0xffffff) == 0xff0000; }

// Counts red pixels within `area` when `inside` is true, and those outside it when false. The area
// is in image pixels.
int RedPixels(const QImage& image, const QRect& area, bool inside)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (area.contains(x, y) == inside && IsSeriesRed(image.pixel(x, y)))
                ++count;
    return count;
}

// Refused axis settings leave this text; an accepted one leaves it empty.
template <typename Setting>
QString RefusalOf(Setting setting)
{
    try {
        setting();
    } catch (const EChartError& error) {
        // A mismatch between the two texts comes back as a text that no row expects, so the
        // caller's comparison fails instead of passing on one of them. An exception of another
        // type is not caught here.
        if (error.Message().toStdString() != error.what())
            return QStringLiteral("what() differs from Message()");
        return error.Message();
    }
    return {};
}

// Points for the decimation: a sine with spikes, runs out of range, points beyond the view.
struct TPoints {
    std::vector<TChartPoint> points;
};

// The values stay between 10 and 90, and one period takes about 2094 points (2π / 0.003). A spike
// outside 10 to 90 is therefore an extreme of the whole signal.
TPoints Sine(int count, double xFrom, double xStep)
{
    TPoints signal;
    for (int i = 0; i < count; ++i)
        signal.points.push_back({xFrom + i * xStep, 50 + 40 * std::sin(i * 0.003), false});
    return signal;
}

// `at` is an index into the points, not an x, and must exist: in a signal that starts at x -100,
// index 50 is x -50. The signal is taken by value, so the caller's own stays as it was.
TPoints WithSpikes(TPoints signal, const std::vector<std::pair<int, double>>& spikes)
{
    for (const auto& [at, y] : spikes)
        signal.points[at].y = y;
    return signal;
}

// Marks the indices from `from` up to but not including `to`. Their y values stay, so a decimation
// that counted them by mistake would still see plausible numbers.
TPoints OutOfRange(TPoints signal, int from, int to)
{
    for (int i = from; i < to; ++i)
        signal.points[i].outOfRange = true;
    return signal;
}

}  // namespace

// Lets a whole signal be a column of test data, which QTest stores and fetches as a metatype; it
// has to stand before the first addColumn<TPoints>.
Q_DECLARE_METATYPE(TPoints)

class TestChart : public QObject {
    Q_OBJECT

private slots:
    void addKeepsXAscending_data();
    void addKeepsXAscending();
    void streamKeepsNewest500_data();
    void streamKeepsNewest500();
    void deleteRemovesOnlyThatPoint_data();
    void deleteRemovesOnlyThatPoint();
    void insertIntoWrappedFullBufferDropsOldest();
    void matchesReferenceUnderMixedOperations_data();
    void matchesReferenceUnderMixedOperations();
    void clearEmptiesAWrappedBuffer();
    void valueOutsideTheSeriesThrows();

    void settingsAsDesigned();
    void axesFollowDataWhileAutomatic();
    void turningAutomaticOffKeepsShownLimits_data();
    void turningAutomaticOffKeepsShownLimits();
    void settingLimits_data();
    void settingLimits();
    void settingALimitFixesTheAxis();

    void labelStep_data();
    void labelStep();

    void pointsWithinOneIntervalShareOnePaint();
    void newPointsWaitTheirOwnIntervalTheUsersChangesDoNot();
    void streamPaintsAtMostOncePerInterval();
    void everyChangeIsRedrawn_data();
    void everyChangeIsRedrawn();

    void renders_data();
    void renders();

    void decimationKeepsEveryColumnsExtremes_data();
    void decimationKeepsEveryColumnsExtremes();
};

// ---- series ----

void TestChart::addKeepsXAscending_data()
{
    QTest::addColumn<QList<QPointF>>("added");
    QTest::addColumn<QList<QPointF>>("expected");

    QTest::newRow("ascending x is appended")
        << QList<QPointF>{{1, 10}, {2, 20}, {3, 30}} << QList<QPointF>{{1, 10}, {2, 20}, {3, 30}};
    QTest::newRow("x below the last is inserted in order")
        << QList<QPointF>{{1, 10}, {3, 30}, {2, 20}} << QList<QPointF>{{1, 10}, {2, 20}, {3, 30}};
    QTest::newRow("x below every point goes first")
        << QList<QPointF>{{5, 50}, {6, 60}, {1, 10}} << QList<QPointF>{{1, 10}, {5, 50}, {6, 60}};
    // The y values tell equal x apart: 21 must follow 20, and 11 must go behind 10 yet before both
    // points at x 2.
    QTest::newRow("equal x goes after the points already there")
        << QList<QPointF>{{1, 10}, {2, 20}, {2, 21}, {1, 11}} << QList<QPointF>{{1, 10}, {1, 11}, {2, 20}, {2, 21}};
    QTest::newRow("negative and fractional x")
        << QList<QPointF>{{0.5, 1}, {-3, 2}, {0.25, 3}} << QList<QPointF>{{-3, 2}, {0.25, 3}, {0.5, 1}};
}

void TestChart::addKeepsXAscending()
{
    QFETCH(QList<QPointF>, added);
    QFETCH(QList<QPointF>, expected);
    TChart chart;
    for (const QPointF& point : added)
        chart.Series().AddXY(point.x(), point.y());
    QCOMPARE(Points(chart.Series()), expected);
}

void TestChart::streamKeepsNewest500_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("deleteOldestPast500");
    // Once the series is full this is frames - 500 + 1, so 1600 frames leave 1101 to 1600.
    QTest::addColumn<int>("firstX");

    QTest::newRow("499 frames") << 499 << true << 1;
    QTest::newRow("500th frame deletes nothing") << 500 << true << 1;
    QTest::newRow("501st frame deletes the oldest") << 501 << true << 2;
    QTest::newRow("long stream keeps the newest 500") << 1600 << true << 1101;
    // The same outcome as with deletes is expected here, but now AddXY alone has to keep the
    // limit.
    QTest::newRow("full series drops its oldest without a delete") << 501 << false << 2;
    QTest::newRow("full series keeps the newest 500 without deletes") << 1600 << false << 1101;
}

void TestChart::streamKeepsNewest500()
{
    QFETCH(int, frames);
    QFETCH(bool, deleteOldestPast500);
    QFETCH(int, firstX);
    TChart chart;
    TLineSeries& series = chart.Series();
    Stream(series, frames, deleteOldestPast500);

    // Below the capacity nothing may be lost: 499 frames leave 499 points.
    QCOMPARE(series.Count(), std::min(frames, kCapacity));
    for (int i = 0; i < series.Count(); ++i) {
        QCOMPARE(series.XValue(i), double(firstX + i));
        QCOMPARE(series.YValue(i), 2.0 * (firstX + i));
    }
}

void TestChart::deleteRemovesOnlyThatPoint_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("index");

    QTest::newRow("oldest") << 5 << 0;
    QTest::newRow("middle") << 5 << 2;
    QTest::newRow("newest") << 5 << 4;
    // 650 additions leave x 151 to 650, so index 0 is x 151, index 250 is x 401 and index 499 is x
    // 650.
    QTest::newRow("oldest of a wrapped buffer") << 650 << 0;
    QTest::newRow("across the wrap of the buffer") << 650 << 250;
    QTest::newRow("newest of a wrapped buffer") << 650 << 499;
    QTest::newRow("negative index is ignored") << 5 << -1;
    QTest::newRow("index past the end is ignored") << 5 << 5;
    QTest::newRow("delete from an empty series is ignored") << 0 << 0;
}

void TestChart::deleteRemovesOnlyThatPoint()
{
    QFETCH(int, added);
    QFETCH(int, index);
    TChart chart;
    TLineSeries& series = chart.Series();
    ReferenceSeries reference;
    for (int n = 1; n <= added; ++n) {
        series.AddXY(n, -n);
        reference.AddXY(n, -n);
    }
    // Both get the same index, valid or not; for an invalid one the reference stays whole, so the
    // series must too.
    series.Delete(index);
    reference.Delete(index);
    QCOMPARE(Points(series), reference.points);
}

void TestChart::insertIntoWrappedFullBufferDropsOldest()
{
    TChart chart;
    TLineSeries& series = chart.Series();
    for (int n = 1; n <= 700; ++n)
        series.AddXY(2 * n, n);  // x 402 .. 1400 left, wrapped inside the buffer
    // The stream has even x only, so 1001 has one possible place, between 1000 and 1002, and y -1
    // occurs nowhere else. The series is full, so x 402 has to go and 404 becomes the first.
    series.AddXY(1001, -1);

    QCOMPARE(series.Count(), kCapacity);
    QCOMPARE(series.XValue(0), 404.0);
    QCOMPARE(series.XValue(series.Count() - 1), 1400.0);
    const QList<QPointF> points = Points(series);
    const auto inserted = std::find(points.begin(), points.end(), QPointF(1001, -1));
    QVERIFY(inserted != points.end());
    QCOMPARE((inserted - 1)->x(), 1000.0);
    QCOMPARE((inserted + 1)->x(), 1002.0);
}

void TestChart::matchesReferenceUnderMixedOperations_data()
{
    QTest::addColumn<unsigned>("seed");
    // Fixed seeds make a failure repeatable with the same standard library; another one may turn
    // the same engine output into different rolls, as the standard leaves the distribution's
    // method open.
    for (unsigned seed : {1u, 2u, 3u, 4u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Mostly a stream (new last x), with late points, deletes anywhere (also outside the
// series) and a rare clear, checked against the reference after every step.
void TestChart::matchesReferenceUnderMixedOperations()
{
    QFETCH(unsigned, seed);
    std::mt19937 random(seed);
    // Both ends are included. The engine is shared by reference, so each roll moves the sequence
    // on, and adding or removing a roll changes all steps after it.
    const auto roll = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    TChart chart;
    TLineSeries& series = chart.Series();
    ReferenceSeries reference;
    int nextX = 0;
    for (int step = 0; step < 4000; ++step) {
        // Of 100 values, 70 add a new last point, 12 add a late one, 17 delete and 1 clears.
        const int kind = roll(0, 99);
        if (kind < 70) {
            ++nextX;
            const double y = roll(-1000, 1000);
            series.AddXY(nextX, y);
            reference.AddXY(nextX, y);
        } else if (kind < 82) {
            // Whole or half x from 600 behind the stream to a little ahead of it: at nextX 1000
            // that is 400 to 1005.5. This covers gaps, equal x and places before the oldest point.
            const double x = roll(nextX - 600, nextX + 5) + 0.5 * roll(0, 1);
            const double y = roll(-1000, 1000);
            series.AddXY(x, y);
            reference.AddXY(x, y);
            // A point ahead of the stream moves the stream on, so that the next one is last again:
            // x 1003.5 makes nextX 1004, and the next frame gets 1005.
            nextX = std::max(nextX, int(std::ceil(x)));
        } else if (kind < 99) {
            // Reaches two places past either end, and stays a valid range for an empty series (-2
            // to 1). It is rolled once, before the deletes, because Count() changes with them.
            const int index = roll(-2, series.Count() + 1);
            series.Delete(index);
            reference.Delete(index);
        } else {
            series.Clear();
            reference.points.clear();
        }
        // Comparing after each step stops the test at the first operation that differs, not
        // thousands of steps later.
        QCOMPARE(Points(series), reference.points);
    }
}

void TestChart::clearEmptiesAWrappedBuffer()
{
    TChart chart;
    TLineSeries& series = chart.Series();
    // Leaves x 151 to 650, so a point that survived the clear would show up among the new ones,
    // which start at 1.
    Stream(series, 650, false);
    series.Clear();
    QCOMPARE(series.Count(), 0);

    Stream(series, 501, true);  // the next stream counts from 1 again
    QCOMPARE(series.Count(), kCapacity);
    QCOMPARE(series.XValue(0), 2.0);
    QCOMPARE(series.XValue(kCapacity - 1), 501.0);
}

void TestChart::valueOutsideTheSeriesThrows()
{
    TChart chart;
    TLineSeries& series = chart.Series();
    // Reading is strict where Delete is lenient: a bad index throws, and in an empty series even 0
    // is one.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, series.XValue(0));
    Stream(series, 3, true);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, series.XValue(3));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, series.YValue(-1));
    // Index 2 is the third frame, so y is 2 * 3; the refused reads before it have changed nothing.
    QCOMPARE(series.YValue(2), 6.0);
}

// ---- axes ----

void TestChart::settingsAsDesigned()
{
    TChart chart;
    QCOMPARE(chart.LeftAxis().Title(), QStringLiteral("Показания датчика"));
    QCOMPARE(chart.BottomAxis().Title(), QStringLiteral("Номер отсчета"));
    QCOMPARE(chart.LeftAxis().Increment(), 1.0);
    QVERIFY(chart.LeftAxis().Automatic());
    QVERIFY(chart.BottomAxis().Automatic());
    QCOMPARE(chart.Series().SeriesColor(), QColor(Qt::red));
    QCOMPARE(chart.Series().Count(), 0);
}

void TestChart::axesFollowDataWhileAutomatic()
{
    TChart chart;
    TLineSeries& series = chart.Series();
    // Without points an automatic axis stands at 0 to 0, which matters for the order in which
    // limits are set later on.
    QCOMPARE(chart.LeftAxis().Minimum(), 0.0);
    QCOMPARE(chart.LeftAxis().Maximum(), 0.0);

    // Added out of order on purpose: the left axis must take its limits from y (-2 to 7) and the
    // bottom axis from x (1 to 3).
    series.AddXY(3, 5);
    series.AddXY(1, -2);
    series.AddXY(2, 7);
    QCOMPARE(chart.LeftAxis().Minimum(), -2.0);
    QCOMPARE(chart.LeftAxis().Maximum(), 7.0);
    QCOMPARE(chart.BottomAxis().Minimum(), 1.0);
    QCOMPARE(chart.BottomAxis().Maximum(), 3.0);

    // Index 0 is the point with the smallest x, (1, -2), not the first one added. What remains is
    // (2, 7) and (3, 5), so the left minimum rises to 5 and the bottom one to 2.
    series.Delete(0);
    QCOMPARE(chart.LeftAxis().Minimum(), 5.0);
    QCOMPARE(chart.BottomAxis().Minimum(), 2.0);

    chart.LeftAxis().SetAutomatic(false);
    series.AddXY(10, 0);
    QCOMPARE(chart.BottomAxis().Maximum(), 10.0);  // the bottom axis stays automatic
}

void TestChart::turningAutomaticOffKeepsShownLimits_data()
{
    QTest::addColumn<QList<double>>("ys");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("no points") << QList<double>{} << 0.0 << 0.0;
    // Equal limits are a legal state: a single point at 4 gives 4 to 4, and turning automatic off
    // must keep it.
    QTest::newRow("one point") << QList<double>{4} << 4.0 << 4.0;
    QTest::newRow("several points") << QList<double>{5, 3, 7} << 3.0 << 7.0;
}

void TestChart::turningAutomaticOffKeepsShownLimits()
{
    QFETCH(QList<double>, ys);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    TChart chart;
    TChartAxis& axis = chart.LeftAxis();
    for (int i = 0; i < ys.size(); ++i)
        chart.Series().AddXY(i, ys[i]);

    axis.SetAutomatic(false);
    QVERIFY(!axis.Automatic());
    QCOMPARE(axis.Minimum(), minimum);
    QCOMPARE(axis.Maximum(), maximum);

    // These points lie far outside the kept limits, so an axis that still followed the data would
    // give itself away.
    chart.Series().AddXY(100, 1000);
    chart.Series().AddXY(101, -1000);
    // A second call that took the limits afresh would now end up with -1000 to 1000.
    axis.SetAutomatic(false);  // again: no change
    QCOMPARE(axis.Minimum(), minimum);
    QCOMPARE(axis.Maximum(), maximum);

    // Back in automatic mode the limits come from all points held, including those added while the
    // axis was fixed.
    axis.SetAutomatic(true);
    QCOMPARE(axis.Minimum(), -1000.0);
    QCOMPARE(axis.Maximum(), 1000.0);
}

void TestChart::settingLimits_data()
{
    QTest::addColumn<double>("startMinimum");
    QTest::addColumn<double>("startMaximum");
    QTest::addColumn<QString>("setting");  // "maximum", "minimum" or "both"
    QTest::addColumn<double>("value");
    // Carries 0 in the rows that set a single limit, where it is not read.
    QTest::addColumn<double>("second");  // maximum of "both"
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("maximum above the minimum")
        << 0.0 << 100.0 << "maximum" << 150.0 << 0.0 << QString() << 0.0 << 150.0;
    QTest::newRow("maximum equal to the minimum")
        << 10.0 << 100.0 << "maximum" << 10.0 << 0.0 << QString() << 10.0 << 10.0;
    QTest::newRow("maximum below the minimum is refused")
        << 2.0 << 102.0 << "maximum" << 1.0 << 0.0 << kMaximumBelowMinimum << 2.0 << 102.0;
    QTest::newRow("minimum below the maximum")
        << 0.0 << 100.0 << "minimum" << -5.0 << 0.0 << QString() << -5.0 << 100.0;
    QTest::newRow("minimum equal to the maximum")
        << 0.0 << 100.0 << "minimum" << 100.0 << 0.0 << QString() << 100.0 << 100.0;
    QTest::newRow("minimum above the maximum is refused")
        << 0.0 << 100.0 << "minimum" << 100.5 << 0.0 << kMinimumAboveMaximum << 0.0 << 100.0;
    // Needs a check of its own: a comparison with NaN is false, so "maximum below minimum" would
    // let it through.
    QTest::newRow("maximum not a number is refused")
        << 0.0 << 100.0 << "maximum" << nan << 0.0 << kNotANumber << 0.0 << 100.0;
    // Minus infinity is below any maximum, so the order of the limits alone would not refuse it.
    QTest::newRow("infinite minimum is refused")
        << 0.0 << 100.0 << "minimum" << -infinity << 0.0 << kNotANumber << 0.0 << 100.0;
    // Goes from 2..102 to 0..1. Setting the maximum to 1 on its own is refused, as an earlier row
    // shows, so SetMinMax has to compare the two new values with each other and not with the old
    // ones.
    QTest::newRow("both at once may go below the old minimum")
        << 2.0 << 102.0 << "both" << 0.0 << 1.0 << QString() << 0.0 << 1.0;
    // The refusal is worded as one of the minimum, and neither of the two values may be taken.
    QTest::newRow("both at once refuses minimum above maximum")
        << 2.0 << 102.0 << "both" << 5.0 << 1.0 << kMinimumAboveMaximum << 2.0 << 102.0;
}

void TestChart::settingLimits()
{
    QFETCH(double, startMinimum);
    QFETCH(double, startMaximum);
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(double, second);
    QFETCH(QString, refusal);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    TChart chart;
    TChartAxis& axis = chart.LeftAxis();
    axis.SetAutomatic(false);
    // The maximum goes first: the axis has no points and stands at 0 to 0, so a start minimum of 2
    // would be refused while the maximum is still 0.
    axis.SetMaximum(startMaximum);
    axis.SetMinimum(startMinimum);

    QCOMPARE(RefusalOf([&] {
                 if (setting == "maximum")
                     axis.SetMaximum(value);
                 else if (setting == "minimum")
                     axis.SetMinimum(value);
                 else
                     axis.SetMinMax(value, second);
             }),
             refusal);
    QVERIFY(!axis.Automatic());
    // After a refusal the rows expect the start limits here, so a setter must check before it
    // stores.
    QCOMPARE(axis.Minimum(), minimum);
    QCOMPARE(axis.Maximum(), maximum);
}

void TestChart::settingALimitFixesTheAxis()
{
    TChart chart;
    chart.Series().AddXY(1, 3);
    chart.Series().AddXY(2, 7);
    // The axis shows 3 to 7 when the maximum is set; it becomes fixed at 3 to 10 and no longer
    // follows the data.
    chart.LeftAxis().SetMaximum(10);
    QVERIFY(!chart.LeftAxis().Automatic());
    QCOMPARE(chart.LeftAxis().Minimum(), 3.0);  // the shown minimum is kept
    QCOMPARE(chart.LeftAxis().Maximum(), 10.0);

    TChart other;
    other.Series().AddXY(1, 3);
    other.Series().AddXY(2, 7);
    // 8 is above the shown maximum of 7. The refused call must also leave the axis automatic, so
    // the check has to come before the mode changes. A fresh chart is used because the first one
    // is fixed by now.
    QCOMPARE(RefusalOf([&] { other.LeftAxis().SetMinimum(8); }), kMinimumAboveMaximum);
    QVERIFY(other.LeftAxis().Automatic());
}

// ---- labels ----

void TestChart::labelStep_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("maxLabels");
    QTest::addColumn<double>("increment");
    QTest::addColumn<double>("step");

    // The expected step is span / maxLabels, raised to the next 1, 2 or 5 times a power of ten:
    // 150 / 10 = 15 gives 20, 300 / 10 = 30 gives 50, and 700 / 10 = 70 gives 100.
    QTest::newRow("exact power of ten") << 100.0 << 10 << 1.0 << 10.0;
    QTest::newRow("rounds up to 2") << 150.0 << 10 << 1.0 << 20.0;
    QTest::newRow("rounds up to 5") << 300.0 << 10 << 1.0 << 50.0;
    QTest::newRow("rounds up to 10") << 700.0 << 10 << 1.0 << 100.0;
    // 2 / 10 gives 0.2, which the increment lifts to 1; in the next row an increment of 0 sets no
    // lower bound, and 0.2 stays.
    QTest::newRow("increment is the smallest step") << 2.0 << 10 << 1.0 << 1.0;
    QTest::newRow("fractional steps without increment") << 2.0 << 10 << 0.0 << 0.2;
    QTest::newRow("large span keeps labels few") << 1e6 << 10 << 1.0 << 1e5;
    QTest::newRow("no span falls back to the increment") << 0.0 << 10 << 1.0 << 1.0;
    // A label count of 0 must not end in a division by zero; it gives the same step as one label
    // would, 100 / 1.
    QTest::newRow("no room for labels gives one step") << 100.0 << 0 << 1.0 << 100.0;
}

void TestChart::labelStep()
{
    QFETCH(double, span);
    QFETCH(int, maxLabels);
    QFETCH(double, increment);
    QFETCH(double, step);
    QCOMPARE(ChartLabelStep(span, maxLabels, increment), step);
}

// ---- repaints ----

void TestChart::pointsWithinOneIntervalShareOnePaint()
{
    TChart chart;
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // Delivers what showing the window left queued, so that the counter starts from a quiet chart.
    QCoreApplication::processEvents();
    PaintCounter counter(chart);

    // An hour cannot run out during the loop, so a paint counted there did not wait for the
    // interval. Events are processed after each frame to give such a paint its chance.
    chart.SetRepaintInterval(std::chrono::hours(1));
    for (int n = 1; n <= 1600; ++n) {
        if (n > kCapacity)
            chart.Series().Delete(0);
        chart.Series().AddXY(n, n % 7);
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.paints, 0);

    chart.SetRepaintInterval(std::chrono::milliseconds(0));  // restarts the pending timer
    QTRY_VERIFY(counter.paints >= 1);
    QCoreApplication::processEvents();
    // 1600 frames must end in one paint or two, not in one for each change.
    QVERIFY2(counter.paints <= 2, qPrintable(QString::number(counter.paints)));
}

// New points wait the series' interval since the last paint; a change of the view in the
// meantime is painted within the repaint interval.
void TestChart::newPointsWaitTheirOwnIntervalTheUsersChangesDoNot()
{
    TChart chart;
    chart.SetRepaintInterval(std::chrono::milliseconds(1));
    chart.SetSeriesRepaintInterval(std::chrono::hours(1));
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // A repaint still pending from the start would draw the new points as well and be counted
    // below.
    QTRY_VERIFY(!chart.RepaintPending());
    QCoreApplication::processEvents();
    PaintCounter counter(chart);

    for (int n = 1; n <= 50; ++n)
        chart.Series().AddXY(n, n % 7);
    // Twenty times the general interval of 1 ms: points that used it instead of their own would
    // have been painted by now.
    QTest::qWait(20);
    QCOMPARE(counter.paints, 0);
    // The points are waiting, not forgotten.
    QVERIFY(chart.RepaintPending());

    chart.LeftAxis().SetAutomatic(false);  // the user's change: due within a millisecond
    QTRY_VERIFY(counter.paints >= 1);
    // The paint for the axis shows the waiting points too, so nothing may stay pending for the
    // rest of the hour.
    QVERIFY(!chart.RepaintPending());

    // Without the shorter interval the next point would again wait up to an hour and the check
    // below would time out.
    chart.SetSeriesRepaintInterval(std::chrono::milliseconds(1));
    chart.Series().AddXY(51, 3);
    QTRY_VERIFY(counter.paints >= 2);
}

void TestChart::streamPaintsAtMostOncePerInterval()
{
    TChart chart;
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCoreApplication::processEvents();
    PaintCounter counter(chart);

    QElapsedTimer clock;
    clock.start();
    for (int n = 1; n <= 1600; ++n) {
        if (n > kCapacity)
            chart.Series().Delete(0);
        chart.Series().AddXY(n, n % 7);
        QCoreApplication::processEvents();  // one delivery per frame: the worst case
    }
    // The bound grows with the time the loop really took, so a slow machine is allowed more
    // paints: after 10 full intervals, 13 pass. The 3 extra cover the unfinished interval and
    // paints at the edges.
    const qint64 bound = clock.elapsed() / TChart::kRepaintInterval.count() + 3;
    QVERIFY2(counter.paints <= bound,
             qPrintable(QStringLiteral("%1 paints, at most %2").arg(counter.paints).arg(bound)));
    // The loop may end before the first interval does, so the paint is waited for here.
    QTRY_VERIFY(counter.paints >= 1);
}

void TestChart::everyChangeIsRedrawn_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"add", "insert", "delete", "clear", "automatic off", "maximum", "minimum"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestChart::everyChangeIsRedrawn()
{
    QFETCH(QString, change);
    TChart chart;
    chart.SetRepaintInterval(std::chrono::milliseconds(1));
    // Three points give delete and clear something to remove, and x 1.5 a place between two
    // others.
    Stream(chart.Series(), 3, true);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // The repaint due for the stream and for showing the window must be over, or it would be
    // credited to the change under test.
    QTRY_VERIFY(!chart.RepaintPending());
    QCoreApplication::processEvents();
    PaintCounter counter(chart);

    TLineSeries& series = chart.Series();
    if (change == "add")
        series.AddXY(4, 1);
    else if (change == "insert")
        series.AddXY(1.5, 1);
    else if (change == "delete")
        series.Delete(0);
    else if (change == "clear")
        series.Clear();
    else if (change == "automatic off")
        chart.LeftAxis().SetAutomatic(false);
    else if (change == "maximum")
        chart.LeftAxis().SetMaximum(100);
    else
        chart.LeftAxis().SetMinimum(-100);
    // Asked before any event is processed, so the change itself has to schedule the repaint.
    QVERIFY(chart.RepaintPending());
    QTRY_VERIFY(counter.paints >= 1);
}

// ---- drawing ----

void TestChart::renders_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("fixedAxis");
    QTest::addColumn<double>("high");  // y of every other point; the others lie at 50
    QTest::addColumn<bool>("highOutOfRange");
    QTest::addColumn<bool>("redOnTopEdge");

    const QSize designed(553, 297);
    // Comes to 131.07, above the fixed maximum of 100.
    const double outOfRange = 65535 * 100.0 / 50000;
    QTest::newRow("empty") << designed << 0 << false << 0.0 << false << false;
    // The only point is number 1, which is odd and lies at 50, so 60 is never used. Both limits
    // are then 50, and the point must not be drawn on the top edge.
    QTest::newRow("one point") << designed << 1 << false << 60.0 << false << false;
    // The automatic maximum is 60, the highest reading, so the line itself touches the top edge.
    QTest::newRow("500 points") << designed << 500 << false << 60.0 << false << true;
    QTest::newRow("empty with a fixed axis") << designed << 0 << true << 0.0 << false << false;
    QTest::newRow("readings above the fixed axis") << designed << 500 << true << outOfRange << false << true;
    // A value this large does not fit an integer pixel coordinate; the line must still be cut at
    // the top edge and stay inside the plot.
    QTest::newRow("readings far beyond the fixed axis") << designed << 500 << true << 1e300 << false << true;
    QTest::newRow("readings out of range are marks on the top edge")
        << designed << 500 << true << outOfRange << true << true;
    QTest::newRow("widget too small for a plot") << QSize(12, 12) << 500 << false << 60.0 << false << false;
}

void TestChart::renders()
{
    QFETCH(QSize, size);
    QFETCH(int, points);
    QFETCH(bool, fixedAxis);
    QFETCH(double, high);
    QFETCH(bool, highOutOfRange);
    QFETCH(bool, redOnTopEdge);
    TChart chart;
    chart.resize(size);
    if (fixedAxis) {
        chart.LeftAxis().SetMaximum(100);  // the stream's set-up for a range of 100 mm
        chart.LeftAxis().SetMinimum(0);
    }
    // Odd points lie at 50 and even ones at `high`; just the even ones can carry the out-of-range
    // flag, so 500 points give 250 marks.
    for (int n = 1; n <= points; ++n)
        chart.Series().AddXY(n, n % 2 ? 50 : high, !(n % 2) && highOutOfRange);

    const QImage image = chart.grab().toImage();
    // PlotArea() is used below to address pixels of the image, which needs one image pixel per
    // widget unit; on a scaled screen this comparison fails first.
    QCOMPARE(image.size(), size);
    const QRect plot = chart.PlotArea();
    QCOMPARE(RedPixels(image, plot, false), 0);
    // Comes after the check for red outside the plot, which holds for a tiny widget too; the
    // checks below need a real plot.
    if (plot.width() < 2 || plot.height() < 2)
        return;
    QVERIFY(plot.width() > size.width() / 2 && plot.height() > size.height() / 2);
    QCOMPARE(RedPixels(image, plot, true) > 0, points > 0);
    if (points == 0)
        QCOMPARE(image.pixel(plot.left() + plot.width() / 4, plot.top() + plot.height() / 4),
                 qRgb(255, 255, 255));  // the white back wall, between grid lines
    int redOnTop = 0;
    for (int x = plot.left(); x <= plot.right(); ++x)
        redOnTop += IsSeriesRed(image.pixel(x, plot.top()));
    QCOMPARE(redOnTop > 0, redOnTopEdge);
    if (highOutOfRange) {
        // Marks hang from the top edge; no line climbs to them from the readings at 50.
        const QRect between(plot.left(), plot.top() + 8, plot.width(), plot.height() / 2 - 16);
        // The band starts 8 pixels below the top edge and ends about 8 above the middle, where 50
        // lies on an axis of 0 to 100. With a plot 200 high it covers rows 8 to 91, so it misses
        // both the marks and the line at 50.
        QCOMPARE(RedPixels(image, between, true), 0);
    }
}

// ---- decimation ----

void TestChart::decimationKeepsEveryColumnsExtremes_data()
{
    QTest::addColumn<TPoints>("signal");
    // The view in x, not in y; points outside it may be in the signal.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("columns");

    // About 33 points share a column. The spike of 91 is barely above the sine's 90 and must
    // survive like the large ones.
    QTest::newRow("spikes up and down") << WithSpikes(Sine(10000, 1, 1), {{1234, 1e4}, {8765, -1e4}, {4000, 91}}) << 1.0
                                        << 10000.0 << 300;
    // The spikes lie exactly on the ends of the view. The one at x 5000 equals `high` and still
    // has to land in the last column, not in the one beyond, or the check of the drawn extremes
    // fails.
    QTest::newRow("spikes on the first and the last point")
        << WithSpikes(Sine(5000, 1, 1), {{0, 500}, {4999, -500}}) << 1.0 << 5000.0 << 487;
    // About 15 points share a column, so the run of 400 fills whole columns that have a mark but
    // no value.
    QTest::newRow("a run out of range") << OutOfRange(Sine(3000, 1, 1), 1000, 1400) << 1.0 << 3000.0 << 200;
    QTest::newRow("one sample out of range inside a column")
        << OutOfRange(Sine(3000, 1, 1), 1500, 1501) << 1.0 << 3000.0 << 100;
    // Index 50 is x -50, left of the view, so 999 must not count as a drawn extreme; index 600 is
    // x 500, so 777 must.
    QTest::newRow("points beyond the view")
        << WithSpikes(Sine(1200, -100, 1), {{50, 999}, {600, 777}}) << 0.0 << 1000.0 << 250;
    QTest::newRow("fewer points than columns") << WithSpikes(Sine(100, 1, 1), {{10, 70}}) << 1.0 << 100.0 << 400;
    // A sensor of the bus overview silent for a while: the first point after it breaks the line.
    TPoints silent = Sine(3000, 1, 1);
    // Takes out x 1001 to 1600. Index 1000 is then x 1601, the first point after the gap, so the
    // flag has to be set after the erase.
    silent.points.erase(silent.points.begin() + 1000, silent.points.begin() + 1600);
    silent.points[1000].breakBefore = true;
    QTest::newRow("a silent stretch") << silent << 1.0 << 3000.0 << 200;
    TPoints silentInAColumn = Sine(3000, 1, 1);
    // About 30 points share a column, and this break lies behind the column's first value. It must
    // therefore not appear as a break before that column, nor before the next one.
    silentInAColumn.points[2001].breakBefore = true;
    QTest::newRow("a break inside a column") << silentInAColumn << 1.0 << 3000.0 << 100;
    // Seconds far from 0 over a span no column divides evenly: each point's column as the
    // division gives it, none a unit in the last place off at a column's edge.
    TPoints farOff;
    for (int i = 0; i < 20000; ++i)
        farOff.points.push_back({86400.0 + i * (65.0 / 20000), std::sin(i * 0.01), false, false});
    QTest::newRow("seconds far from 0") << farOff << 86400.0 << 86400.0 + 65.0 * 19999 / 20000 << 787;
    // 2000 points at x 0 must end up in a single column, with 7 as its lowest, highest, first and
    // last value.
    QTest::newRow("all equal") << TPoints{std::vector<TChartPoint>(2000, TChartPoint{0, 7, false})} << -1.0 << 1.0
                               << 50;
}

// Against a plain scan of every column: its smallest and largest value, its first and last,
// whether it holds a mark, and no spike lost.
void TestChart::decimationKeepsEveryColumnsExtremes()
{
    QFETCH(TPoints, signal);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, columns);
    const std::vector<TChartPoint>& points = signal.points;
    std::vector<TChartColumn> decimated;
    DecimateToColumns(
        int(points.size()), [&](int i) { return points[i]; }, low, high, columns, decimated);

    int seen = 0;
    std::optional<int> previousColumn;
    for (const TChartColumn& column : decimated) {
        // Points left of the view are gathered in column -1 and those right of it in column
        // `columns`; the others lie from 0 to columns - 1.
        QVERIFY(column.column >= -1 && column.column <= columns);
        // Strictly ascending, so a column cannot appear twice; with the count of `seen` this shows
        // that no point is lost or doubled.
        if (previousColumn)
            QVERIFY(column.column > *previousColumn);
        previousColumn = column.column;
        std::vector<TChartPoint> in;
        for (const TChartPoint& point : points)
            if (ColumnOf(point.x, low, high, columns) == column.column)
                in.push_back(point);
        QVERIFY(!in.empty());
        seen += int(in.size());
        // Holds the values in the order of the signal, so the front is the column's first and the
        // back its last. Marks are left out, since their y is no reading.
        std::vector<double> values;
        bool mark = false;
        for (const TChartPoint& point : in) {
            if (point.outOfRange)
                mark = true;
            else
                values.push_back(point.y);
        }
        QCOMPARE(column.mark, mark);
        QCOMPARE(column.hasValue, !values.empty());
        // A column with marks alone has no values to compare, and min_element on an empty list
        // could not be dereferenced.
        if (values.empty())
            continue;
        QCOMPARE(column.low, *std::min_element(values.begin(), values.end()));
        QCOMPARE(column.high, *std::max_element(values.begin(), values.end()));
        QCOMPARE(column.first, values.front());
        QCOMPARE(column.last, values.back());
    }
    QCOMPARE(seen, int(points.size()));  // every point in exactly one column

    // No spike is lost: the extremes of everything in view are drawn.
    double top = -HUGE_VAL;
    double bottom = HUGE_VAL;
    // Here the view is judged by x, ends included, while the drawn side below is judged by column
    // number. The two agree only if points on the edges get a column inside the view.
    for (const TChartPoint& point : points)
        if (!point.outOfRange && point.x >= low && point.x <= high) {
            top = std::max(top, point.y);
            bottom = std::min(bottom, point.y);
        }
    double drawnTop = -HUGE_VAL;
    double drawnBottom = HUGE_VAL;
    for (const TChartColumn& column : decimated)
        if (column.hasValue && column.column >= 0 && column.column < columns) {
            drawnTop = std::max(drawnTop, column.high);
            drawnBottom = std::min(drawnBottom, column.low);
        }
    QCOMPARE(drawnTop, top);
    QCOMPARE(drawnBottom, bottom);

    // A column's first value is joined to the value before it unless a mark or a break lies
    // between.
    std::map<int, bool> breaks;
    bool markSinceValue = false;
    for (const TChartPoint& point : points) {
        // Stands before the test for a mark because that one leaves the round early; a break on a
        // marked point has to count as well.
        if (point.breakBefore)
            markSinceValue = true;
        if (point.outOfRange) {
            markSinceValue = true;
            // The flag stays set until the next real value, however many marks lie between.
            continue;
        }
        // try_emplace keeps the first entry for a column, so what counts is the state before its
        // first value; later values of the same column do not change it.
        breaks.try_emplace(ColumnOf(point.x, low, high, columns), markSinceValue);
        // Reset by each value, so an interruption in the middle of a column is used up there and
        // does not pass to the next column.
        markSinceValue = false;
    }
    // Columns without a value are skipped: they have no entry in `breaks`, and at() would throw
    // for them.
    for (const TChartColumn& column : decimated)
        if (column.hasValue)
            QCOMPARE(column.breakBefore, breaks.at(column.column));
}

// The test class with Q_OBJECT is defined in this .cpp, so the code that moc generates for it must
// be included below, after the class.
QTEST_MAIN(TestChart)
#include "test_chart.moc"
