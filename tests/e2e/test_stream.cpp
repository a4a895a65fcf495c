// The result stream on the chart, end to end: start, frames, stop, start again, time-out
// and the axis set-up's failures.

#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/Chart.h"
#include "ui/StreamPanel.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace operations;
using namespace protocol;
using namespace ui;

using namespace std::chrono_literals;

namespace {

// Near limit 30 mm, a frame every 5 ms.
sim::SensorConfig Sensor()
{
    // The tests' millimetre figures follow from these settings together with the fixed raw result
    // of FixedSensor(). With a frame every 5 ms, 100 points take about half a second.
    sim::SensorConfig sensor = FixedSensor();
    sensor.nearLimit = 30;
    sensor.streamPeriod = 5ms;
    return sensor;
}

// Builds the text a result label should show from a number written with a point. The argument is
// copied first because replace() changes the string it is called on.
QString Millimetres(const QString& number)
{
    return QString(number).replace('.', platform::DecimalSeparator()) + " мм";
}

// Adds the stream's controls to the fixture: its two buttons, the chart, the panel and the waits
// that go with them. Series() and LeftAxis() look the chart up on each call, so no pointer is kept
// here.
struct TStream : TE2eFound {
    explicit TStream(const sim::SensorConfig& sensor = Sensor()) : TE2eFound(sensor) {}
    TLineSeries& Series() { return Find<TChart>("Chart1")->Series(); }
    const TChartAxis& LeftAxis() { return Find<TChart>("Chart1")->LeftAxis(); }

    // Going idle does not prove success, because an operation that timed out goes idle too. The
    // status text tells the two apart: after a time-out Label9 reads "Выберите действие", and this
    // returns false.
    bool Start()
    {
        Click("Button6");
        return WaitIdle() && Text("Label9") == QStringLiteral("Поток запущен");
    }
    // Same pattern as Start(): wait for the operation to end, then let the status text decide
    // whether it succeeded.
    bool Stop()
    {
        Click("Button7");
        return WaitIdle() && Text("Label9") == QStringLiteral("Поток остановлен");
    }
    // Asks for at least `count` points, since several frames may arrive between two checks. The
    // series holds no more than TLineSeries::kCapacity points, so a larger count could never be
    // reached.
    bool WaitForPoints(int count)
    {
        return WaitUntil([&] { return Series().Count() >= count; });
    }
    // The points' x run 1, 2, 3, ... from the oldest on (fewer than 500 frames so far).
    bool CountedFromOne()
    {
        // Point 0 must stand at x = 1, point 1 at x = 2 and so on. An empty series passes, so wait
        // for points before relying on this.
        for (int i = 0; i < Series().Count(); ++i)
            if (Series().XValue(i) != i + 1)
                return false;
        return true;
    }
    TStreamPanel& Panel() { return *form().findChild<TStreamPanel*>("StreamPanel"); }
    QPushButton* PanelButton(const char* name) { return Panel().findChild<QPushButton*>(name); }
    // Returns 0 for an empty history, so Newest() is not asked for a sample that does not exist,
    // and NewestNumber() + 1 still names the next sample to come.
    int NewestNumber() { return Panel().History().IsEmpty() ? 0 : Panel().History().Newest().number; }
    // One step is 120 units of angle delta, the usual notch of a wheel; positive steps zoom in.
    // `at` is in the chart's own coordinates. sendEvent() delivers at once, so the shown spans can
    // be read straight after the call.
    void Wheel(QPoint at, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        TChart& chart = *Find<TChart>("Chart1");
        QWheelEvent wheel(at, chart.mapToGlobal(at), {}, {0, 120 * steps}, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&chart, &wheel);
    }
    // Waits until the stream has gone on for `seconds` since the sample numbered `from`.
    bool WaitStreamSeconds(int from, double seconds)
    {
        // Time is measured between the samples' own stamps, not by the test's clock. Callers pass
        // the number after the newest sample, so the sample may not be there yet; the check
        // against Size() keeps the wait going until it arrives. If sample 301 came at 1.5 s,
        // waiting for 2 seconds ends with the first sample at 3.5 s or later.
        const TSampleHistory& history = Panel().History();
        return WaitUntil([&] {
            const int at = history.LowerBound(from);
            return at < history.Size() && history.Newest().seconds - history.At(at).seconds >= seconds;
        });
    }
};

// The statistics, field by field.
bool Same(const TStreamStatistics& a, const TStreamStatistics& b)
{
    // The comparison is exact on purpose, with no tolerance: statistics worked out from a
    // recording must equal the live ones to the last bit. Values that are absent on both sides
    // count as equal.
    return a.count == b.count && a.outOfRange == b.outOfRange && a.missing == b.missing && a.rate == b.rate &&
           a.minimum == b.minimum && a.maximum == b.maximum && a.mean == b.mean && a.deviation == b.deviation;
}

QString Shown(const TStreamStatistics& s)
{
    // Text for a failed comparison. Seventeen significant digits are enough to tell any two
    // different doubles apart, so a difference in the last bit shows. A value that is absent
    // prints as -1.
    return QStringLiteral("%1 samples, %2 out of range, %3 missing, rate %4, %5..%6, mean %7, deviation %8")
        .arg(s.count)
        .arg(s.outOfRange)
        .arg(s.missing)
        .arg(s.rate.value_or(-1), 0, 'g', 17)
        .arg(s.minimum.value_or(-1), 0, 'g', 17)
        .arg(s.maximum.value_or(-1), 0, 'g', 17)
        .arg(s.mean.value_or(-1), 0, 'g', 17)
        .arg(s.deviation.value_or(-1), 0, 'g', 17);
}

// Returns the number of lines after the header, or -1 when the file cannot be opened or starts
// with another header. That keeps a wrong file distinct from a recording with no rows, which gives
// 0.
int RowsOf(const QString& path)
{
    QFile file(path);
    // Reading the header here also moves past it, so the loop below starts at the first sample.
    if (!file.open(QIODevice::ReadOnly) || file.readLine() != "time,seconds,raw,mm\n")
        return -1;
    int rows = 0;
    // readLine() gives an empty array at the end of the file. A blank line still holds its line
    // break, so it would be counted as a row.
    while (!file.readLine().isEmpty())
        ++rows;
    return rows;
}

}  // namespace

class TestStream : public QObject {
    Q_OBJECT

private slots:
    void startPlotsFramesAndStopKeepsThem()
    {
        TStream e2e;
        QVERIFY(e2e.Start());
        // Starting the stream fixes the axis to the measuring range, here 0 to 300 mm, instead of
        // letting it follow the data.
        QVERIFY(!e2e.LeftAxis().Automatic());
        QCOMPARE(e2e.LeftAxis().Minimum(), 0.0);
        QCOMPARE(e2e.LeftAxis().Maximum(), 300.0);
        QVERIFY(e2e.WaitForPoints(20));
        QVERIFY(e2e.CountedFromOne());
        QCOMPARE(e2e.Series().YValue(0), 150.0);
        QCOMPARE(e2e.Text("Label5"), Millimetres("150.00"));

        // A raw result is a share of 50000 across the 300 mm range: 40000 * 300 / 50000 = 240.
        e2e.simulator.SetFixedRaw(0, 40000);  // the target moves to 240 mm
        QVERIFY(TE2e::WaitUntil([&] { return e2e.Text("Label5") == Millimetres("240.00"); }));
        e2e.simulator.SetFixedRaw(0, sim::kOutOfRangeRaw);
        QVERIFY(TE2e::WaitUntil([&] { return e2e.Text("Label5") == QStringLiteral("Вне диапазона"); }));

        QVERIFY(e2e.Stop());
        QVERIFY(!e2e.simulator.Streaming(0));
        const int kept = e2e.Series().Count();
        // 100 ms would bring about 20 more frames at 5 ms each, so a stream that had not really
        // stopped would show as extra points.
        TE2e::Idle(100ms);
        QCOMPARE(e2e.Series().Count(), kept);
        QVERIFY(e2e.CountedFromOne());
        // An out-of-range sample is still plotted, at the height the usual scale gives its raw
        // value; the label is what shows words instead of a number.
        QCOMPARE(e2e.Series().YValue(kept - 1), sim::kOutOfRangeRaw * 300.0 / 50000);
        QCOMPARE(e2e.Text("Label5"), QStringLiteral("Вне диапазона"));
        // A start takes two requests, "ON" and then "ST"; a stop takes one, "SB".
        QCOMPARE(e2e.Requests(), (QStringList{"#05ON\\r", "#05ST\\r", "#05SB\\r"}));
        QVERIFY(e2e.messages.isEmpty());
    }

    // Paused, the picture holds still while the stream and the history go on; the wheel
    // zooms its time axis, the button goes back to live; a recording holds one row for each
    // sample between its start and its end, and the stream's stop closes it.
    void pauseZoomResumeAndRecord()
    {
        TStream e2e;
        TChart& chart = *e2e.Find<TChart>("Chart1");
        e2e.Find<QTabWidget>("PageControl1")->setCurrentWidget(e2e.Find<QWidget>("TabSheet2"));
        QVERIFY(e2e.Start());
        QVERIFY(e2e.WaitForPoints(100));

        QPushButton* pause = e2e.PanelButton("PauseButton");
        QCOMPARE(pause->text(), QStringLiteral("Пауза"));
        e2e.Click(pause);
        QVERIFY(chart.Paused());
        QCOMPARE(pause->text(), QStringLiteral("Продолжить"));
        // The span is taken while paused and compared again after 100 more samples have entered
        // the history, which shows that the pause holds the picture and not the stream.
        const TChartSpan frozen = chart.ShownTime();
        const int pausedAt = e2e.NewestNumber();
        QVERIFY(e2e.WaitUntil([&] { return e2e.NewestNumber() >= pausedAt + 100; }));
        QCOMPARE(chart.ShownTime(), frozen);

        const QPoint middle = chart.PlotArea().center();
        e2e.Wheel(middle, 2);
        const TChartSpan zoomed = chart.ShownTime();
        QVERIFY(zoomed.high - zoomed.low < (frozen.high - frozen.low) * 0.7);
        QVERIFY(zoomed.low > frozen.low && zoomed.high < frozen.high);  // around the cursor
        const TChartSpan values = chart.ShownValues();
        // With Ctrl held the wheel zooms the value axis and must leave the time axis as it was.
        e2e.Wheel(middle, 1, Qt::ControlModifier);
        QCOMPARE(chart.ShownTime(), zoomed);
        QVERIFY(chart.ShownValues().high - chart.ShownValues().low < values.high - values.low);

        e2e.Click(pause);
        QVERIFY(!chart.Paused());
        QCOMPARE(pause->text(), QStringLiteral("Пауза"));
        // Live again, the right edge follows the newest point. Points keep arriving, so the
        // comparison is repeated until both agree.
        QVERIFY(e2e.WaitUntil([&] { return chart.ShownTime().high == e2e.Series().XValue(e2e.Series().Count() - 1); }));

        QTemporaryDir dir;
        const QString path = dir.filePath("stream.csv");
        // Answers the panel's question for a file name, so the test needs no file dialog.
        e2e.Panel().ChooseFile = [&](TStreamPanel::TFileKind) { return path; };
        QPushButton* record = e2e.PanelButton("RecordButton");
        QCOMPARE(record->text(), QStringLiteral("Запись в файл…"));
        e2e.Click(record);
        QCOMPARE(record->text(), QStringLiteral("Остановить запись"));
        // Read right after the click, with no wait between, so the next sample to arrive is the
        // recording's first row. `last` below is read the same way. If the newest is 300 at the
        // start and 700 at the end, the rows are 301 to 700: 700 - 301 + 1 = 400.
        const int first = e2e.NewestNumber() + 1;
        QVERIFY(e2e.WaitStreamSeconds(first, 2));
        e2e.Click(record);
        const int last = e2e.NewestNumber();
        QCOMPARE(record->text(), QStringLiteral("Запись в файл…"));
        // Two seconds at 5 ms a frame would give about 400 samples; asking for more than 100
        // leaves room for a slow machine.
        QVERIFY2(last - first > 100, qPrintable(QString::number(last - first)));
        QCOMPARE(RowsOf(path), last - first + 1);

        const QString second = dir.filePath("until-stop.csv");
        e2e.Panel().ChooseFile = [&](TStreamPanel::TFileKind) { return second; };
        e2e.Click(record);
        const int from = e2e.NewestNumber() + 1;
        QVERIFY(e2e.WaitUntil([&] { return e2e.NewestNumber() >= from + 50; }));
        QVERIFY(e2e.Stop());
        QVERIFY(!e2e.Panel().Recording());
        QVERIFY(RowsOf(second) >= 50);
        // Samples may still arrive between the wait and the stop, so the exact count is not known
        // here; the file is compared with the recorder's own count.
        QCOMPARE(RowsOf(second), int(e2e.Panel().Recorder().Rows()));
    }

    // Seconds on the bottom axis: the chart's points stand at the stream's seconds. A
    // recording opened again shows its samples paused, with the statistics the live stream
    // showed for them, whichever the axis, and no current result (none is live); opening
    // one is refused while a stream runs, and a file that is no recording is named.
    void recordingOpenedAgainShowsWhatTheStreamShowed()
    {
        sim::SensorConfig sensor = Sensor();
        sensor.fixedRaw.reset();
        sensor.motion = {sim::MotionShape::Triangle, 5000, 45000, 1500ms, 0ms};
        TStream e2e(sensor);
        TChart& chart = *e2e.Find<TChart>("Chart1");
        TStreamPanel& panel = e2e.Panel();
        panel.SetTime(TChartTime::Seconds);
        QCOMPARE(chart.BottomAxis().Title(), QStringLiteral("Время, с"));
        QVERIFY(e2e.Start());
        QVERIFY(e2e.WaitForPoints(50));
        const TSampleHistory& history = panel.History();
        for (int i = 0, count = e2e.Series().Count(); i < count; ++i)
            QCOMPARE(e2e.Series().XValue(i), history.At(history.Size() - count + i).seconds);

        QTemporaryDir dir;
        const QString path = dir.filePath("recorded.csv");
        panel.ChooseFile = [&](TStreamPanel::TFileKind) { return path; };
        QCOMPARE(panel.OpenRecording(path), QStringLiteral("Идёт поток результатов: сначала остановите поток"));
        e2e.Click(e2e.PanelButton("RecordButton"));
        const int first = e2e.NewestNumber() + 1;
        QVERIFY(e2e.WaitStreamSeconds(first, 2));
        QVERIFY(e2e.Stop());  // the recording ends with it
        const int rows = int(panel.Recorder().Rows());
        const QLabel* status = panel.findChild<QLabel*>("RecordStatus");
        QCOMPARE(status->text(), QStringLiteral("Запись остановлена вместе с потоком, строк: %1").arg(rows));
        QVERIFY(status->heightForWidth(status->width()) <= status->height());  // whole, on two lines
        QCOMPARE(e2e.NewestNumber() - first + 1, rows);
        const int from = history.Size() - rows;
        chart.ShowTime({history.At(from).seconds, history.Newest().seconds});
        const TStreamStatistics live = panel.ShownStatistics();
        QCOMPARE(live.count, rows);
        QVERIFY(live.minimum < live.maximum);
        QVERIFY(!e2e.Text("Label5").isEmpty());

        QCOMPARE(panel.OpenRecording(path), QString());
        QVERIFY(chart.Paused());
        QCOMPARE(history.Size(), rows);
        QCOMPARE(e2e.Series().Count(), std::min(rows, TLineSeries::kCapacity));
        QVERIFY2(Same(panel.ShownStatistics(), live), qPrintable(Shown(panel.ShownStatistics()) + "\n" + Shown(live)));
        QCOMPARE(e2e.Text("Label5"), QString());
        panel.SetWholeStreamStatistics(true);
        QVERIFY(Same(panel.ShownStatistics(), live));
        panel.SetWholeStreamStatistics(false);
        panel.SetTime(TChartTime::SampleNumber);  // the same samples in view, numbered from 1
        QCOMPARE(chart.ShownTime(), (TChartSpan{1, double(rows)}));
        QVERIFY(Same(panel.ShownStatistics(), live));
        QCOMPARE(e2e.Series().XValue(e2e.Series().Count() - 1), double(rows));

        // A long name is shortened in the middle; the count of rows stays whole.
        const QString longName = dir.filePath("запись потока датчика 5 на линии 3, цех 2, 2025-05-01 10-20-30.csv");
        QVERIFY(QFile::copy(path, longName));
        QCOMPARE(panel.OpenRecording(longName), QString());
        QVERIFY2(status->text().startsWith(QStringLiteral("Открыта запись ")) && status->text().contains(u'…') &&
                     status->text().endsWith(QStringLiteral("30.csv, строк: %1").arg(rows)),
                 qPrintable(status->text()));
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->width());

        const QString other = dir.filePath("other.csv");
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("time,seconds,address,label,raw,mm\n") > 0);
        file.close();
        panel.ChooseRecording = [&] { return other; };
        e2e.Click(e2e.Find<QPushButton>("OpenRecordingButton"));
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        QVERIFY2(e2e.messages.first().contains(QStringLiteral("не является записью потока")),
                 qPrintable(e2e.messages.first()));
        QCOMPARE(history.Size(), rows);  // what was shown stays
    }

    void startAgainCountsFromOne()
    {
        TStream e2e;
        QVERIFY(e2e.Start());
        QVERIFY(e2e.WaitForPoints(30));
        QVERIFY(e2e.Stop());
        e2e.Find<TRadioGroup>("RadioGroup3")->SetItemIndex(1);  // from the sensor: near limit added

        QVERIFY(e2e.Start());
        // The near limit of 30 mm shifts everything: the axis from 0..300 to 30..330, and the
        // result from 150 to 180 mm.
        QCOMPARE(e2e.LeftAxis().Minimum(), 30.0);
        QCOMPARE(e2e.LeftAxis().Maximum(), 330.0);
        QVERIFY(e2e.WaitForPoints(5));
        QVERIFY(e2e.CountedFromOne());
        QCOMPARE(e2e.Series().YValue(0), 180.0);
        QCOMPARE(e2e.Text("Label5"), Millimetres("180.00"));
        QVERIFY(e2e.Stop());
        QVERIFY(e2e.messages.isEmpty());
    }

    // A silent sensor: no reply to "ON". The chart keeps the last stream's points.
    void silentSensorTimesOut()
    {
        TStream e2e;
        QVERIFY(e2e.Start());
        QVERIFY(e2e.WaitForPoints(10));
        QVERIFY(e2e.Stop());
        const int kept = e2e.Series().Count();
        e2e.simulator.ClearLog();
        e2e.Silence(true);

        e2e.Click("Button6");
        QVERIFY(TE2e::WaitUntil([&] { return e2e.Text("Label9") == QStringLiteral("Запускаем поток"); }));
        // A second click while the first runs sets the axis up again and starts nothing.
        e2e.Find<TRadioGroup>("RadioGroup3")->SetItemIndex(1);
        e2e.Click("Button6");
        QCOMPARE(e2e.Text("Label9"), QStringLiteral("Запускаем поток..."));
        QCOMPARE(e2e.LeftAxis().Minimum(), 30.0);
        QCOMPARE(e2e.LeftAxis().Maximum(), 330.0);

        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(e2e.Text("Label9"), QStringLiteral("Выберите действие"));
        QCOMPARE(e2e.Requests(), QStringList{"#05ON\\r"});
        QCOMPARE(e2e.Series().Count(), kept);
        QVERIFY(!e2e.State().registry.NamedBy("5")->streaming);
    }

    // "Запустить поток" while a stream runs at the line rate: the chart is cleared and
    // counted from 1 again in one step, with no point of the old stream and no error.
    void restartAtTheLineRateKeepsNoOldPoint()
    {
        TStream e2e;
        e2e.simulator.SetSensorStreamPeriod(0, 0us);
        QVERIFY(e2e.Start());
        QVERIFY(e2e.WaitForPoints(500));
        for (int restart = 0; restart < 5; ++restart) {
            QVERIFY(e2e.Start());
            // The answer to "ST" may come alone, the frames just after it.
            QVERIFY(e2e.WaitForPoints(1));
            const int count = e2e.Series().Count();
            for (int i = 1; i < count; ++i)
                QCOMPARE(e2e.Series().XValue(i), e2e.Series().XValue(i - 1) + 1);
            QVERIFY(e2e.Series().XValue(count - 1) <= e2e.State().registry.NamedBy("5")->sampleCount);
            if (count < 500)
                QCOMPARE(e2e.Series().XValue(0), 1.0);
        }
        QVERIFY(e2e.Stop());
        QVERIFY(e2e.messages.isEmpty());
        QCOMPARE(e2e.Text("Label25"), QString());
    }

    // A bad frame every few frames: one box for the first, a count for the others, and
    // the stream can still be stopped.
    void badFramesShowOneBoxAndStopStillWorks()
    {
        TStream e2e;
        sim::Faults faults;
        faults.badFrameEvery = 3;
        e2e.simulator.SetFaults(0, faults);
        QVERIFY(e2e.Start());
        // The number is the last word of the label: "Ошибочных кадров: 7" gives 7. Text that is no
        // number gives 0, so the wait goes on.
        QVERIFY(TE2e::WaitUntil([&] {
            const QString shown = e2e.Text("Label25");
            return shown.startsWith(QStringLiteral("Ошибочных кадров: ")) && shown.section(' ', -1).toInt() >= 5;
        }));
        QCOMPARE(e2e.messages, QStringList{"Ошибка обработки"});
        // The message box is modal, so it has to be gone before the stop button is used.
        QVERIFY(TE2e::WaitUntil([] { return !QApplication::activeModalWidget(); }));
        QVERIFY(e2e.Stop());
        QCOMPARE(e2e.messages, QStringList{"Ошибка обработки"});
    }

    // While a stream runs every reply would be taken as stream data: nothing but the
    // stream's own buttons starts, and the page says why.
    void otherOperationsAreRefusedWhileStreaming()
    {
        TStream e2e;
        QVERIFY(e2e.Start());
        e2e.simulator.ClearLog();
        const QString refused = QStringLiteral("Идёт поток результатов: сначала остановите поток");
        const std::pair<const char*, const char*> buttons[] = {
            {"Button1", "Label2"},  {"Button4", "Label2"},  {"Button8", "Label2"},  {"Button15", "Label2"},
            {"Button9", "Label6"},  {"Button10", "Label6"}, {"Button11", "Label6"}, {"Button3", "Label20"},
            {"Button2", "Label20"}, {"Button5", "Label20"},
        };
        for (const auto& [button, status] : buttons) {
            e2e.Click(button);
            QVERIFY(!e2e.State().operationBusy);
            QCOMPARE(e2e.Text(status), refused);
        }
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->count(), 1);  // the search emptied nothing
        QVERIFY(e2e.Requests().isEmpty());
        QVERIFY(e2e.messages.isEmpty());

        QVERIFY(e2e.Stop());
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(e2e.Text("Label6"), QStringLiteral("Последний Результат прочитан"));
    }

    void failedLookupIsReportedAndStartsNothing_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such sensor") << "77"
                                        << "Датчик не найден";
        QTest::newRow("not a number") << "abc"
                                      << "'abc' is not a valid integer value";
    }
    void failedLookupIsReportedAndStartsNothing()
    {
        QFETCH(QString, selected);
        QFETCH(QString, message);
        TStream e2e;
        e2e.Find<QComboBox>("ComboBox1")->setEditText(selected);
        e2e.Click("Button6");
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        TE2e::Idle(100ms);
        QCOMPARE(e2e.messages, QStringList{message});
        QVERIFY(!e2e.State().operationBusy);
        QVERIFY(e2e.simulator.Log().empty());
        QCOMPARE(e2e.Text("Label9"), QStringLiteral("Запускаем поток..."));
        QVERIFY(!e2e.LeftAxis().Automatic());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code is included below,
// after the class.
QTEST_MAIN(TestStream)
#include "test_stream.moc"
