// The chart's view as a value: a paused view stays on the data, at least the smallest span
// wide and no wider than the data, whatever moves it; the changes that may do nothing say so.

#include "ui/ChartView.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace ui;

Q_DECLARE_METATYPE(ui::TChartSpan)

namespace {

constexpr double kSmallest = 4;
constexpr TChartSpan kData{1, 500};

TChartView PausedOver(TChartSpan time, TChartSpan data = kData)
{
    TChartView view(kSmallest);
    view.ShowTime(time, data);
    return view;
}

}  // namespace

class TestChartView : public QObject {
    Q_OBJECT

private slots:
    // Each way of moving a paused view, at the data's edges and at the smallest span.
    void pausedViewStaysOnTheData_data()
    {
        QTest::addColumn<TChartSpan>("start");
        QTest::addColumn<TChartSpan>("data");
        QTest::addColumn<QString>("move");
        QTest::addColumn<double>("by");
        QTest::addColumn<TChartSpan>("shown");
        QTest::newRow("scrolled past the end")
            << TChartSpan{400, 480} << kData << "scroll" << 100.0 << TChartSpan{420, 500};
        QTest::newRow("scrolled before the start")
            << TChartSpan{20, 100} << kData << "scroll" << -50.0 << TChartSpan{1, 81};
        QTest::newRow("scrolled inside") << TChartSpan{20, 100} << kData << "scroll" << 10.0 << TChartSpan{30, 110};
        QTest::newRow("zoomed in below the smallest span")
            << TChartSpan{100, 200} << kData << "zoom" << 0.01 << TChartSpan{148, 152};
        QTest::newRow("zoomed out past the data")
            << TChartSpan{100, 200} << kData << "zoom" << 10.0 << TChartSpan{1, 500};
        QTest::newRow("zoomed out at the end")
            << TChartSpan{450, 500} << kData << "zoom" << 2.0 << TChartSpan{400, 500};
        QTest::newRow("shown exactly") << TChartSpan{20, 30} << kData << "show" << 0.0 << TChartSpan{20, 30};
        QTest::newRow("shown with the limits reversed")
            << TChartSpan{30, 20} << kData << "show" << 0.0 << TChartSpan{20, 30};
        QTest::newRow("shown past both ends") << TChartSpan{-100, 900} << kData << "show" << 0.0 << TChartSpan{1, 500};
        // Fewer samples than the smallest span: the view starts at the first.
        QTest::newRow("data narrower than the smallest span")
            << TChartSpan{10, 11} << TChartSpan{10, 11} << "show" << 0.0 << TChartSpan{10, 14};
        QTest::newRow("panned past the end") << TChartSpan{400, 480} << kData << "pan" << 70.0 << TChartSpan{420, 500};
    }
    void pausedViewStaysOnTheData()
    {
        QFETCH(TChartSpan, start);
        QFETCH(TChartSpan, data);
        QFETCH(QString, move);
        QFETCH(double, by);
        QFETCH(TChartSpan, shown);
        TChartView view(kSmallest);
        if (move == "show") {
            view.ShowTime(start, data);
        } else {
            view = PausedOver(start, data);
            QCOMPARE(view.Time(), start);
            if (move == "scroll")
                QVERIFY(view.ScrollTime(by, data));
            else if (move == "zoom")
                QVERIFY(view.ZoomTime(by, (start.low + start.high) / 2, data));
            else
                view.Pan(start, {0, 10}, by, 0, data);
        }
        QVERIFY(view.Paused());
        QCOMPARE(view.Time(), shown);
        QCOMPARE(view.ShownTime({0, 1}), shown);
    }

    // While following, time moves nothing; the values zoom. Refused changes leave it as it was.
    void refusedChangesLeaveTheView()
    {
        TChartView live(kSmallest);
        const TChartView before = live;
        QVERIFY(!live.ZoomTime(0.5, 10, kData));
        QVERIFY(!live.ScrollTime(10, kData));
        QVERIFY(!live.Resume());
        QCOMPARE(live, before);
        QCOMPARE(live.ShownTime({300, 500}), (TChartSpan{300, 500}));

        TChartView paused = PausedOver({100, 200});
        const TChartView kept = paused;
        QVERIFY(!paused.ZoomTime(0, 150, kData));
        QVERIFY(!paused.ZoomTime(std::numeric_limits<double>::quiet_NaN(), 150, kData));
        QVERIFY(!paused.ZoomValues(-1, 5, {0, 10}));
        QVERIFY(!paused.ZoomValues(1e-9, 5, {0, 10}));  // too narrow to draw
        QVERIFY(!paused.ShowValues({2, 2}));
        QVERIFY(!paused.ShowValues({0, std::numeric_limits<double>::infinity()}));
        QVERIFY(!paused.Pause({0, 500}, kData));  // a second pause keeps the first picture
        QCOMPARE(paused, kept);
    }

    // Pausing freezes what was shown, resuming keeps the value zoom, a reset drops it.
    void pauseResumeAndReset()
    {
        TChartView view(kSmallest);
        QVERIFY(view.ShowValues({50, 10}));
        QCOMPARE(view.ValueZoom(), (TChartSpan{10, 50}));
        view.Pan({0, 1}, {10, 50}, 5, -2, kData);  // following: the values move, the time stays
        QVERIFY(!view.Paused());
        QCOMPARE(view.ValueZoom(), (TChartSpan{8, 48}));
        QVERIFY(view.Pause({450, 520}, kData));
        QCOMPARE(view.Time(), (TChartSpan{430, 500}));  // on the samples there are
        QVERIFY(view.Resume());
        QVERIFY(!view.Paused());
        QCOMPARE(view.ValueZoom(), (TChartSpan{8, 48}));
        view.Reset();
        QVERIFY(!view.ValueZoom());
        QVERIFY(!view.Paused());
    }

    // The smallest span follows what the bottom axis counts: seconds may be narrower.
    void smallestSpanFollowsTheAxis()
    {
        TChartView view(0.1);
        view.ShowTime({2.0, 2.05}, {0, 10});
        QCOMPARE(view.Time().high - view.Time().low, 0.1);
        view.SetSmallestTimeSpan(kSmallest);
        QVERIFY(view.ZoomTime(1, 2, {0, 10}));
        QCOMPARE(view.Time().high - view.Time().low, kSmallest);
    }
};

QTEST_APPLESS_MAIN(TestChartView)
#include "test_chart_view.moc"
