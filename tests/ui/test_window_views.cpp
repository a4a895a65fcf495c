// The window as the view of the operations: what each report shows, and where.

#include "link/PortNames.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "tests/support/WindowControls.h"
#include "ui/Chart.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/RadioGroup.h"
#include "ui/ResultLabel.h"
#include "ui/Wording.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace operations;
using namespace protocol;
using namespace ui;

namespace {

// Expected texts in these tests are written with a decimal comma; this puts the platform's
// separator in its place, so "12,3" is compared as "12.3" where the separator is a point. A text
// without a comma comes back as it was.
QString Decimal(QString text) { return text.replace(',', platform::DecimalSeparator()); }

// Gives a sensor at 115200 with a range of 300. The serial number and the garbled mark keep their
// defaults, and a test that needs them sets them on the copy it gets.
TSensorInfo Sensor(int address, bool identified)
{
    TSensorInfo sensor;
    sensor.address = address;
    sensor.baud = 115200;
    // The trailing blanks matter: selectorTipsTellTheSensor expects "LDS-300," without them, so
    // the window has to drop the padding before it shows the model.
    sensor.model = "LDS-300   ";
    sensor.range = 300;
    sensor.identified = identified;
    return sensor;
}

// Replaces an edit's text the way the user does.
void Type(QLineEdit* edit, const QString& text)
{
    // Ctrl+A selects the old text for Backspace to remove, and the new text then goes in key by
    // key. Real key events make the edit report a change by the user, which setText would not do.
    // An empty text sends no further keys and leaves the edit empty.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Counts the message boxes on the screen. Hidden ones are left out, so a box that was closed but
// not yet deleted does not spoil the count.
int VisibleBoxes()
{
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            ++boxes;
    return boxes;
}

}  // namespace

// Each test drives the window through its report methods, as a running operation would, and then
// reads the controls by object name. A slot ending in _data supplies the rows for the slot of the
// same name, which runs once per row.
class TestFormViews : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainWindow> form;

    // A control of the window by its object name.
    template <typename T>
    T* Find(const char* name) const
    {
        return FindControl<T>(*form, name);
    }

private slots:
    // Runs before every test and every data row, so no test sees the labels, samples or boxes of
    // another. The variable is set before the port table is reloaded, and the window is built
    // after both; keep that order when adding a step.
    void init()
    {
        qputenv("SENSOR_PORTS", "/nonexistent/port");
        ds_link::ReloadPortTable();
        form = std::make_unique<TMainWindow>();
        form->show();
        // Later checks on focus, geometry and visible boxes need a window that is really on the
        // screen. If it is not exposed in time, the check fails here and the test itself is not
        // run.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Qt Test calls this even when a check ended the test early, so the window goes away before
    // init builds the next one.
    void cleanup() { form.reset(); }

    // The enum values travel as int, a type that QFETCH knows without any registration, and the
    // test casts them back.
    void parameterStatusesShowInTheStatusLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("caption");
        QTest::newRow("reading") << int(TParametersStatus::Reading) << "Чтение...";
        QTest::newRow("read") << int(TParametersStatus::ReadDone) << "Чтение параметров завершено";
        QTest::newRow("defaults") << int(TParametersStatus::DefaultsRestored) << "Параметры по умолчанию установлены";
        QTest::newRow("writing") << int(TParametersStatus::Writing) << "Запись...";
        QTest::newRow("written") << int(TParametersStatus::Written) << "Параметры записаны";
        QTest::newRow("flash") << int(TParametersStatus::SavedToFlash) << "Параметры записанны в FLASH";
    }
    void parameterStatusesShowInTheStatusLine()
    {
        QFETCH(int, status);
        QFETCH(QString, caption);
        form->Views().parameters.ShowParametersStatus(TParametersStatus(status));
        QCOMPARE(Find<QLabel>("Label2")->text(), caption);
        QCOMPARE(Find<QLabel>("Label2")->size(), QSize(521, 21));  // the status line keeps its size
    }

    // "setting up" and "starting" differ in their captions by the three dots alone, so the exact
    // comparison is what tells the two statuses apart.
    void streamStatusesShowInTheirLabel_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("caption");
        QTest::newRow("setting up") << int(TStreamStatus::SettingUp) << "Запускаем поток...";
        QTest::newRow("starting") << int(TStreamStatus::Starting) << "Запускаем поток";
        QTest::newRow("started") << int(TStreamStatus::Started) << "Поток запущен";
        QTest::newRow("stopping") << int(TStreamStatus::Stopping) << "Останавливаем поток";
        QTest::newRow("stopped") << int(TStreamStatus::Stopped) << "Поток остановлен";
    }
    void streamStatusesShowInTheirLabel()
    {
        QFETCH(int, status);
        QFETCH(QString, caption);
        form->Views().stream.ShowStreamStatus(TStreamStatus(status));
        QCOMPARE(Find<QLabel>("Label9")->text(), caption);
    }

    // The operation decides the label: power on and search report on Label20, reading and saving
    // parameters on Label2, the two result reads on Label6. The row holds the label's name,
    // because the wording is the same for all of them.
    void refusalShowsOnThePageOfTheButton_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("label");
        QTest::newRow("power on") << int(TOperation::PowerOn) << "Label20";
        QTest::newRow("read") << int(TOperation::ReadParameters) << "Label2";
        QTest::newRow("flash") << int(TOperation::SaveToFlash) << "Label2";
        QTest::newRow("latch") << int(TOperation::LatchResult) << "Label6";
        QTest::newRow("last result") << int(TOperation::ReadLast) << "Label6";
        QTest::newRow("search") << int(TOperation::ScanPass) << "Label20";
    }
    // A refusal is told in the label of the page and must not interrupt the user, hence the check
    // that no box is open after it.
    void refusalShowsOnThePageOfTheButton()
    {
        QFETCH(int, operation);
        QFETCH(QString, label);
        form->OperationRefused(TOperation(operation), TRefusal::StreamRunning);
        QCOMPARE(form->findChild<QLabel*>(label)->text(), QString("Идёт поток результатов: сначала остановите поток"));
        QCOMPARE(VisibleBoxes(), 0);
    }

    // A page shown is what the page gives back; a list shown as -1 keeps its item, the
    // radio groups show none.
    void pageShownIsTakenBack()
    {
        // The fields hold different values where they can, so that two edits swapped by mistake
        // would show up. The output period agrees with the fields it is made of: 2 * 12,3 = 24,6.
        // The factor "02" has to come back with its leading zero.
        TParameterPage page;
        page.NetworkAddress = "5";
        page.PowerUpState = 1;
        page.AnalogOutputEnabled = 1;
        page.UartSpeedCode = 4;
        page.MeasurePeriod = Decimal("12,3");
        page.OutputPeriodFactor = "02";
        page.OutputPeriod = Decimal("24,6");
        page.MaxNoResultTime = "300";
        page.AveragingCount = 5;
        page.BackgroundSuppression = 1;
        page.LaserBrightness = "50";
        page.AnalogLowLimit = "0";
        page.AnalogHighLimit = "50000";
        page.DiscreteOutputMode = {2, 1};
        page.Output1FirstEdge = "1";
        page.Output1SecondEdge = "2";
        page.Output2FirstEdge = "3";
        page.Output2SecondEdge = "4";
        page.Registers[0x01] = 5;
        page.Registers[0x1D] = 0x12;
        form->Views().parameters.ShowParameterPage(page);
        QCOMPARE(form->Views().parameters.ParameterPage(), page);
        QCOMPARE(Find<TLabeledEdit>("LabeledEdit10")->text(), QString("4"));
        // The page carries the speed as the code 4, while the list shows the rate that belongs to
        // it.
        QCOMPARE(Find<QComboBox>("ComboBoxEx4")->currentText(), QString("115200 бод"));

        // Shown over the first page on purpose: the index 1 expected below is left from
        // AnalogOutputEnabled = 1 in that page, so the check has a meaning only if the two pages
        // are shown in this order.
        TParameterPage keep = page;
        keep.AnalogOutputEnabled = -1;
        keep.DiscreteOutputMode = {};
        form->Views().parameters.ShowParameterPage(keep);
        QCOMPARE(Find<QComboBox>("ComboBoxEx2")->currentIndex(), 1);
        QCOMPARE(Find<TRadioGroup>("RadioGroup1")->ItemIndex(), -1);
        QCOMPARE(Find<TRadioGroup>("RadioGroup2")->ItemIndex(), -1);
    }

    // Takes a page made from registers and spoils one field, so that the error found by
    // CheckParameterPage concerns the period. That error goes to the window unchanged, and the
    // window turns it into the field's caption and its range.
    void rejectedFieldIsNamedWithItsRange()
    {
        regmap::TRegisters registers{};
        registers[0x01] = 1;  // address 01
        TParameterPage page = regmap::PageFromRegisters(registers, platform::DecimalSeparator());
        page.MeasurePeriod = "99999999";
        const auto error = regmap::CheckParameterPage(page, platform::DecimalSeparator());
        QVERIFY(error);
        form->Views().parameters.ParameterRejected(*error);
        // The box is waited for, since it need not be open by the time ParameterRejected returns.
        QTRY_COMPARE(VisibleBoxes(), 1);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // The period is held in tenths of a millisecond in two registers, so its greatest value is
        // 65535 tenths or 6553,5 ms, which the message names as 6554.
        QCOMPARE(box->text(), QString("Период измерения датчика,t: допустимы значения от 0 до 6554 мс"));
        // Closes the box from code, as a click on OK would. A box left open would stay modal and
        // be counted by VisibleBoxes.
        box->done(QMessageBox::Ok);
    }

    // The chart keeps the newest 500 samples; the large label shows the last one.
    void chartKeepsTheNewest500Samples()
    {
        // The time of a sample is its own number, so XValue tells directly which sample sits at an
        // index. The distance fits the code: with a range of 300 for 50000 steps, 25000 is 150 mm.
        std::vector<TSample> samples;
        for (int n = 1; n <= 501; ++n)
            samples.push_back({n, 25000, 150});
        // 65535 is the out-of-range code. The distance beside it is what plain scaling would give,
        // 65535 * 300 / 50000 = 393.21, and the label must not show it.
        samples.back() = {501, 65535, 393.21};
        // A batch is a view into the vector together with the sensor's range, so the vector has to
        // stay unchanged while a batch is in use. The first 500 samples fill the chart without
        // pushing any out.
        form->Views().stream.AddSamples({std::span(samples).first(500), 300});
        QCOMPARE(Find<TChart>("Chart1")->Series().Count(), 500);
        QCOMPARE(Find<TChart>("Chart1")->Series().XValue(0), 1.0);
        QCOMPARE(Find<QLabel>("Label5")->text(), Decimal("150,00 мм"));
        // One sample more pushes out the oldest: the count stays 500, index 0 moves on from sample
        // 1 to sample 2, and the new one stands at index 499.
        form->Views().stream.AddSamples({std::span(samples).last(1), 300});
        QCOMPARE(Find<TChart>("Chart1")->Series().Count(), 500);
        QCOMPARE(Find<TChart>("Chart1")->Series().XValue(0), 2.0);
        QCOMPARE(Find<TChart>("Chart1")->Series().XValue(499), 501.0);
        QTRY_COMPARE(Find<QLabel>("Label5")->text(), QString("Вне диапазона"));  // once per screen frame
        form->Views().stream.ClearSamples();
        QCOMPARE(Find<TChart>("Chart1")->Series().Count(), 0);
    }

    // A sensor whose range is shorter than its near limit, shown from the sensor and then
    // from the range start: the new maximum lies below the old minimum.
    void axisTakesLowerLimitsAfterHigherOnes()
    {
        // A reference, not a copy, so the checks below see the axis as each call leaves it.
        const TChartAxis& axis = Find<TChart>("Chart1")->LeftAxis();
        // The axis has to leave automatic scaling first; otherwise the limits would follow the
        // data and not the values given.
        form->Views().stream.FixAxis();
        QVERIFY(!axis.Automatic());
        form->Views().stream.SetAxisLimits(30, 50);
        QCOMPARE(axis.Minimum(), 30.0);
        QCOMPARE(axis.Maximum(), 50.0);
        // Going from 30–50 to 0–20, a maximum set first would leave 30 to 20 for a moment, and
        // such a pair is refused, as the last check shows. The change has to be made so that no
        // inverted pair arises on the way.
        form->Views().stream.SetAxisLimits(0, 20);
        QCOMPARE(axis.Minimum(), 0.0);
        QCOMPARE(axis.Maximum(), 20.0);
        // A minimum above the maximum is an error of the caller and is thrown, not swapped or
        // ignored.
        QVERIFY_THROWS_EXCEPTION(EChartError, form->Views().stream.SetAxisLimits(10, 5));
    }

    // One box for the first bad frame of a stream; the count shows under the status.
    void badFramesAreCountedWithOneBox()
    {
        // The failure carries no text of its own, so the wording of the box has to come from its
        // kind.
        const TFailure badFrame{TFailureKind::BadFrame, {}};
        form->Views().stream.StreamFrameFailed(badFrame, 1);
        QCOMPARE(VisibleBoxes(), 1);
        QCOMPARE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text(), QString("Ошибка обработки"));
        // The second argument is the running total and not a step: after 1, 2 and 3 the label says
        // 3, not 6.
        form->Views().stream.StreamFrameFailed(badFrame, 2);
        form->Views().stream.StreamFrameFailed(badFrame, 3);
        QCOMPARE(VisibleBoxes(), 1);
        QCOMPARE(Find<QLabel>("Label25")->text(), QString("Ошибочных кадров: 3"));
        qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->done(QMessageBox::Ok);
        form->Views().stream.StreamFrameFailed(badFrame, 4);  // a box would show at once
        QCOMPARE(VisibleBoxes(), 0);
        // Clearing the samples also takes the count of bad frames off the window.
        form->Views().stream.ClearSamples();
        QCOMPARE(Find<QLabel>("Label25")->text(), QString());
    }

    // A failure that comes while a box is open is shown once it is closed, in turn; one
    // already open or waiting is not shown twice.
    void errorsWhileABoxIsOpenFollowIt()
    {
        // Closes the open box and gives its text, read before the box is closed. Without a box it
        // gives an empty string, so the comparison fails with a message and no null pointer is
        // used.
        const auto close = [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return QString();
            const QString text = box->text();
            box->done(QMessageBox::Ok);
            return text;
        };
        // Five failures make three boxes. The first opens at once and the second waits; the third
        // repeats the open one and is dropped; the fourth waits; the fifth repeats a waiting one
        // and is dropped.
        form->OperationFailed({TFailureKind::Other, "Первая ошибка"});
        form->OperationFailed({TFailureKind::Other, "Вторая ошибка"});
        form->OperationFailed({TFailureKind::Other, "Первая ошибка"});
        form->OperationFailed({TFailureKind::Other, "Третья ошибка"});
        form->OperationFailed({TFailureKind::Other, "Вторая ошибка"});
        QCOMPARE(VisibleBoxes(), 1);
        QCOMPARE(close(), QString("Первая ошибка"));
        // The next box need not open inside the call that closed the last one, so the test lets
        // events run until it appears.
        QTRY_COMPARE(VisibleBoxes(), 1);
        QCOMPARE(close(), QString("Вторая ошибка"));
        QTRY_COMPARE(VisibleBoxes(), 1);
        QCOMPARE(close(), QString("Третья ошибка"));
        QTRY_COMPARE(VisibleBoxes(), 0);
    }

    // The fifteen-digit values and the exponent make the longest texts the label has to cope with.
    // Raw code 1 does not scale to these distances: for an in-range code the label shows the
    // value, and the raw code serves to tell 65535 apart.
    void resultLabelsNeverCoverTheMemo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");  // empty: the value as ResultText writes it
        QTest::newRow("latched, short") << int(TResultKind::Latched) << 50000 << 300.0 << "";
        QTest::newRow("latched, fifteen digits") << int(TResultKind::Latched) << 1 << 131.068689300001 << "";
        QTest::newRow("last, fifteen digits") << int(TResultKind::Last) << 1 << 131.068689300001 << "";
        QTest::newRow("last, exponent") << int(TResultKind::Last) << 1 << 1.23456789012345e-7 << "";
        // The out-of-range code is no distance, whatever millimetres it would scale to.
        QTest::newRow("latched, out of range") << int(TResultKind::Latched) << 65535 << 393.21 << "Вне диапазона";
        QTest::newRow("last, out of range") << int(TResultKind::Last) << 65535 << 393.21 << "Вне диапазона";
    }
    void resultLabelsNeverCoverTheMemo()
    {
        QFETCH(int, kind);
        QFETCH(int, raw);
        QFETCH(double, value);
        QFETCH(QString, shown);
        const TResult result{raw, value};
        form->Views().results.ResultRead(TResultKind(kind), result);
        TResultLabel* label =
            kind == int(TResultKind::Latched) ? Find<TResultLabel>("Label7") : Find<TResultLabel>("Label8");
        // text() has to hold the whole value even where the label is too narrow to draw it, so
        // nothing is lost by the shortening on the screen.
        QCOMPARE(label->text(),
                 shown.isEmpty() ? ResultText(result, platform::DecimalSeparator()) : shown);  // the whole value
        if (!shown.isEmpty())
            QVERIFY(!label->Elided());  // narrowed, it shows whole
        // right() is the last pixel column inside the label, so strictly less than the memo's left
        // edge means that the two do not overlap. On failure the edge reached is printed.
        QVERIFY2(label->geometry().right() < Find<QPlainTextEdit>("Memo3")->geometry().left(),
                 qPrintable(QString::number(label->geometry().right())));
        // The memo gets its line at the end, and that line tells which of the two results was
        // read.
        QCOMPARE(Find<QPlainTextEdit>("Memo3")->toPlainText().split('\n').last(),
                 kind == int(TResultKind::Latched) ? QString("Результат прочитан из защелки")
                                                   : QString("Последний Результат прочитан"));
    }

    void tabInTheLatchMemoMovesTheFocus()
    {
        // A control on a hidden tab page cannot take the focus, so its page is brought to the
        // front first. The focus may arrive with a later event, hence the wait.
        Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet3"));
        Find<QPlainTextEdit>("Memo3")->setFocus();
        QTRY_VERIFY(Find<QPlainTextEdit>("Memo3")->hasFocus());
        QTest::keyClick(Find<QPlainTextEdit>("Memo3"), Qt::Key_Tab);
        QVERIFY(!Find<QPlainTextEdit>("Memo3")->hasFocus());
        // By default a plain text edit takes Tab as a character. The empty text proves that the
        // key moved the focus and wrote nothing.
        QCOMPARE(Find<QPlainTextEdit>("Memo3")->toPlainText(), QString());
    }

    // The selector sorts the addresses as texts, selects the first and follows a new address.
    void selectorOffersTheSensorsFound()
    {
        // As texts "10" comes before "2", because '1' is less than '2'; as numbers they would
        // stand the other way round.
        form->Views().sensors.SensorsFound({"2", "10"});
        QCOMPARE(Find<QComboBox>("ComboBox1")->itemText(0), QString("10"));
        QCOMPARE(Find<QComboBox>("ComboBox1")->itemText(1), QString("2"));
        QCOMPARE(form->SelectedSensor(), QString("10"));
        // The entry "10" becomes "5" and is sorted again, so it moves from the first place to the
        // second. The selection has to follow the sensor, not the index.
        form->Views().sensors.SensorReaddressed("10", "5");
        QCOMPARE(Find<QComboBox>("ComboBox1")->count(), 2);
        QCOMPARE(Find<QComboBox>("ComboBox1")->itemText(0), QString("2"));
        QCOMPARE(Find<QComboBox>("ComboBox1")->itemText(1), QString("5"));
        QCOMPARE(form->SelectedSensor(), QString("5"));
    }

    // Each entry of the selector tells its sensor in a tooltip, also after a new address.
    void selectorTipsTellTheSensor()
    {
        // Sensor 1 is identified and gets its model, serial number and rate in the tip; sensor 10
        // is not, so the rate is all that can be told about it.
        TSensorInfo identified = Sensor(1, true);
        identified.serialNumber = 1234567;
        form->Views().sensors.SensorsFound({"1", "10"});
        form->Views().sensors.SearchFinished(TSearchOutcome::IdentificationTimedOut, {identified, Sensor(10, false)});
        QComboBox* box = Find<QComboBox>("ComboBox1");
        // findText looks for the whole text by default, so "1" does not find the entry "10".
        QCOMPARE(box->itemData(box->findText("1"), Qt::ToolTipRole).toString(),
                 QString("LDS-300, серийный номер 1234567, 115200 бод"));
        QCOMPARE(box->itemData(box->findText("10"), Qt::ToolTipRole).toString(), QString("115200 бод"));
        // The details belong to the sensor and not to its address, so the entry now called "5"
        // must still tell what was known under "1".
        form->Views().sensors.SensorReaddressed("1", "5");
        QCOMPARE(box->itemData(box->findText("5"), Qt::ToolTipRole).toString(),
                 QString("LDS-300, серийный номер 1234567, 115200 бод"));
    }

    // T = n * t follows the edits as they are typed; a period left as read counts with its
    // tenth (1234,5 ms is shown as "1235,0").
    void outputPeriodFollowsTheEdits_data()
    {
        // An empty period means that the edit is left as the page filled it; an empty result means
        // a blank label. In the first row 3 * 12345 tenths gives 3703,5, while the rounded
        // "1235,0" on the screen would give 3705,0. The factor 256 is one more than a one-byte
        // register can hold.
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("shown");
        QTest::newRow("period as read, new factor") << QString() << "3" << Decimal("3703,5");
        QTest::newRow("typed period") << Decimal("12,3") << "3" << Decimal("36,9");
        QTest::newRow("period not a number") << "abc"
                                             << "3"
                                             << "";
        QTest::newRow("factor beyond its register") << Decimal("12,3") << "256"
                                                    << "";
        QTest::newRow("factor empty") << Decimal("12,3") << ""
                                      << "";
    }
    void outputPeriodFollowsTheEdits()
    {
        QFETCH(QString, period);
        QFETCH(QString, factor);
        QFETCH(QString, shown);
        regmap::TRegisters registers{};
        // The low byte comes first: 0x39 and 0x30 make 0x3039, which is 12345. With the factor 2
        // that is 24690 tenths, the "2469,0" checked before anything is typed.
        registers[0x06] = 0x39;
        registers[0x07] = 0x30;  // the period is 12345 tenths
        registers[0x08] = 0x02;
        form->Views().parameters.ShowParameterPage(regmap::PageFromRegisters(registers, platform::DecimalSeparator()));
        QCOMPARE(Find<QLabel>("Label18")->text(), Decimal("2469,0"));
        if (!period.isEmpty())
            Type(Find<TLabeledEdit>("LabeledEdit2"), period);
        // The factor is typed in every row, an empty one included, which clears the edit.
        Type(Find<TLabeledEdit>("LabeledEdit7"), factor);
        QCOMPARE(Find<QLabel>("Label18")->text(), shown);
    }

    // After a time-out of the identification, the sensors that did answer are listed.
    void searchOutcomesInTheListing()
    {
        // The listing opens with one line for the error, and the other six lines describe the two
        // sensors. A time-out thus does not throw away what was already found.
        form->Views().sensors.SearchFinished(TSearchOutcome::IdentificationTimedOut,
                                             {Sensor(1, true), Sensor(2, false)});
        const QStringList lines = Find<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString("ошибка поиска"));
        QCOMPARE(lines[1], QString("Адрес: 1"));
        QCOMPARE(Find<QLabel>("Label20")->text(), QString("Поиск Завершен"));

        // Nothing found: the status line says where the search looked.
        QLabel* status = Find<QLabel>("SearchNote");
        // The arguments are the first and last address, the rates to try and whether the port is
        // raw TCP. A new search empties the listing and the note of the one before.
        form->Views().sensors.SearchStarted({1, 2, {115200, 9600, 19200, 38400, 57600}, false});
        QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText(), QString());
        QCOMPARE(Find<QLabel>("Label20")->text(), QString("Поиск..."));
        QCOMPARE(status->text(), QString());
        form->Views().sensors.SearchFinished(TSearchOutcome::NothingFound, {});
        QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText(), QString("не найден"));
        // The note repeats the rates in the order they were given. The advice to raise the upper
        // limit fits a search that ended at 2.
        QCOMPARE(status->text(), QString("Не найдено на адресах 1–2 при 115200, 9600, 19200, 38400, 57600 бод; датчик "
                                         "с адресом выше 2 найдётся с большей верхней границей поиска"));

        // Through a raw TCP port: one rate, and why.
        form->Views().sensors.SearchStarted({1, 255, {115200}, true});
        QVERIFY2(status->text().startsWith("Поиск только при 115200 бод: порт tcp:// не меняет скорость линии"),
                 qPrintable(status->text()));
        form->Views().sensors.SearchFinished(TSearchOutcome::NothingFound, {});
        // The note about the port gives way to the outcome. No advice on a higher limit follows
        // here, as the search already went up to 255.
        QCOMPARE(status->text(), QString("Не найдено на адресах 1–255 при 115200 бод"));
        // One rate alone does not bring the note back; without the TCP mark the line is blank when
        // the search starts.
        form->Views().sensors.SearchStarted({1, 2, {115200}, false});
        QCOMPARE(status->text(), QString());

        // A garbled identification answer is listed as one, not as a sensor.
        TSensorInfo garbled = Sensor(3, false);
        garbled.garbled = true;
        form->Views().sensors.SearchFinished(TSearchOutcome::Identified, {garbled});
        // The whole listing is compared, so neither a model nor a rate may appear beside the two
        // lines. The outcome is a success, so there is no error line before them.
        QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText().split('\n'),
                 (QStringList{"Адрес: 3", "Ответ на запрос идентификации искажён: это не датчик"}));
    }
};

// The macro supplies main with an application object. The class with Q_OBJECT stands in a .cpp, so
// the moc output has to be included after it, or its meta-object code would be missing at link
// time.
QTEST_MAIN(TestFormViews)
#include "test_window_views.moc"
