// The window in English: the designed controls' English texts and no Russian left on any
// control of any page (tests/ui/test_layout.cpp: every text whole, in either language).
// Qt's own dialogs and menus speak the window's language, Russian or English.

#include "cli/CliOutput.h"
#include "ui/MainWindow.h"
#include "ui/WindowSettings.h"
#include "ui/Wording.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace ui;

// Registers TFailure as a meta type, so that a data table can hold it in a column and QFETCH can
// take it out again.
Q_DECLARE_METATYPE(operations::TFailure)

namespace {

// One character from U+0400 to U+04FF anywhere is enough: "Speed: бод" counts as Russian, "Speed:
// baud" does not.
bool IsRussian(const QString& text)
{
    // Static, so the pattern is compiled once and not for every text of every widget.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// The language choice names both languages in their own words.
bool IsLanguageChoice(const QWidget* widget)
{
    // Matched by exact object name: a renamed language control would be reported by noRussianLeft.
    return widget->objectName() == QLatin1String("LanguageLabel") ||
           widget->objectName() == QLatin1String("LanguageBox");
}

// Every text a control shows: caption, title, items, tab titles.
QStringList TextsOf(const QWidget* widget)
{
    // The casts are tried independently, and one that does not fit gives null and adds nothing. A
    // widget of none of these kinds still yields its tooltip.
    QStringList texts;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        texts << group->title();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget))
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    // Added even when empty, so the list always has at least one entry.
    texts << widget->toolTip();
    return texts;
}

}  // namespace

// Checks the wording of one main window that is built in English and shared by the cases. The
// installed language is state of the whole process, so a case that switches to Russian has to end
// in English again, or the cases after it would compare against the wrong texts. Qt Test runs the
// slots in the order they are declared, with initTestCase first and cleanupTestCase last, and a
// slot ending in _data fills the table for the slot of the same name.
class TestEnglishWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainWindow> form;

private slots:
    void initTestCase()
    {
        // Set before the window exists, so anything that reads the variable while the window is
        // being built already finds this path.
        qputenv("SENSOR_PORTS", "/nonexistent/port");
        // The language comes before the window, so its controls are created with English texts. A
        // failure here keeps the test cases from running.
        QVERIFY(InstallLanguage(kEnglish));
        form = std::make_unique<TMainWindow>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanupTestCase()
    {
        // The window is destroyed before the language changes back, so the switch has no live
        // window to reach.
        form.reset();
        QVERIFY(InstallLanguage(kRussian));
    }

    void designedTexts_data()
    {
        // Each row pairs a control's object name with one text it must show.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("Button5") << "Button5"
                                 << "Search sensors";
        QTest::newRow("Button1") << "Button1"
                                 << "Read parameters";
        QTest::newRow("Button4") << "Button4"
                                 << "Write parameters";
        QTest::newRow("Button8") << "Button8"
                                 << "Default parameters";
        QTest::newRow("Button15") << "Button15"
                                  << "Save to FLASH";
        QTest::newRow("Button6") << "Button6"
                                 << "Start stream";
        QTest::newRow("Button7") << "Button7"
                                 << "Stop stream";
        QTest::newRow("Button9") << "Button9"
                                 << "Latch result";
        QTest::newRow("Button10") << "Button10"
                                  << "Read latched";
        QTest::newRow("Button11") << "Button11"
                                  << "Read last result";
        QTest::newRow("Label20") << "Label20"
                                 << "Choose an action";
        QTest::newRow("RadioGroup1") << "RadioGroup1"
                                     << "Output 1";
    }

    void designedTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // The search goes through all descendants, so controls on tab pages that are not in front
        // are found too.
        const QWidget* widget = form->findChild<QWidget*>(name);
        // Ends the case on a missing control, before TextsOf would use the null pointer.
        QVERIFY2(widget, qPrintable(name));
        // The list is searched for a whole equal entry: a caption "Search" would not satisfy
        // "Search sensors". On failure the message shows the texts that were found.
        QVERIFY2(TextsOf(widget).contains(text), qPrintable(TextsOf(widget).join(" | ")));
    }

    void tabTitles()
    {
        const QStringList expected{"Find sensor", "Sensor parameters", "Result stream", "Result latch"};
        const QTabWidget* tabs = form->findChild<QTabWidget*>();
        QVERIFY(tabs);
        // tabText gives an empty string for an index without a tab, so a missing page fails the
        // comparison as well.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(tabs->tabText(i), expected[i]);
        QCOMPARE(form->windowTitle(), QString("Distance sensor"));
    }

    void noRussianLeft()
    {
        // Gathers every offending text before failing, so one run names all the controls still to
        // be translated. The window itself is not among its own children; its title is compared in
        // tabTitles.
        QStringList russian;
        for (const QWidget* widget : form->findChildren<QWidget*>())
            if (!IsLanguageChoice(widget))
                for (const QString& text : TextsOf(widget))
                    if (IsRussian(text))
                        russian << widget->objectName() + ": " + text;
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join('\n')));
    }

    // The facts the logic reports, worded by the window in either language; the command
    // line words them as the English window does.
    void factsInBothLanguages_data()
    {
        using operations::TFailure;
        using K = operations::TFailureKind;
        QTest::addColumn<TFailure>("failure");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("sensor not found") << TFailure{K::SensorNotFound, {}} << "Датчик не найден"
                                          << "Sensor not found";
        QTest::newRow("bad frame") << TFailure{K::BadFrame, {}} << "Ошибка обработки"
                                   << "Processing error";
        QTest::newRow("unknown") << TFailure{K::Unknown, {}} << "Неизвестная ошибка"
                                 << "Unknown error";
        // The offending input is quoted as typed, and this wording is the same in both languages.
        QTest::newRow("no integer") << TFailure{K::NotAnInteger, "1x"} << "'1x' is not a valid integer value"
                                    << "'1x' is not a valid integer value";
        QTest::newRow("no real") << TFailure{K::NotANumber, "2,5,"} << "'2,5,' is not a valid floating point value"
                                 << "'2,5,' is not a valid floating point value";
        // For this kind the detail is the whole message, passed through untranslated.
        QTest::newRow("other, as it says") << TFailure{K::Other, "connection lost"} << "connection lost"
                                           << "connection lost";
    }
    void factsInBothLanguages()
    {
        QFETCH(operations::TFailure, failure);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        // A failed QCOMPARE returns from the slot at once. The guard puts English back on that
        // path too, so a failure in one row does not spoil the following rows.
        const auto restore = qScopeGuard([] { InstallLanguage(kEnglish); });
        QVERIFY(InstallLanguage(kRussian));
        QCOMPARE(FailureText(failure), russian);
        QVERIFY(InstallLanguage(kEnglish));
        QCOMPARE(FailureText(failure), english);
        QCOMPARE(cli::FailureText(failure), english);
    }

    void readingsListingAndTrafficInBothLanguages()
    {
        const auto restore = qScopeGuard([] { InstallLanguage(kEnglish); });
        operations::TSensorInfo sensor;
        sensor.address = 7;
        sensor.baud = 9600;
        sensor.model = "LDS-300";
        sensor.nearLimit = 30;
        sensor.range = 300;
        sensor.serialNumber = 1234567;
        // The status decides the text: the value 0 must not show up as a distance.
        const protocol::TResult outOfRange{protocol::kOutOfRange, 0};
        QVERIFY(InstallLanguage(kRussian));
        QCOMPARE(SampleText(300, 25000, 150, '.'), QString("150.00 мм"));
        QCOMPARE(ResultText(outOfRange, '.'), QString("Вне диапазона"));
        // The decimal separator is the caller's argument: 30 reads "30,000" with a comma here and
        // "30.000" with a point below.
        QCOMPARE(ListingLines(sensor, ','),
                 (QStringList{"Адрес: 7", "Скорость: 9600  бод", "Модель: LDS-300", "Ближняя граница: 30,000",
                              "Диапазон измерений: 300,000", "Серийный номер: 1234567"}));
        QCOMPARE(TrafficWords().echoKept, QString("Эхо, не подавлено"));
        QVERIFY(InstallLanguage(kEnglish));
        QCOMPARE(SampleText(300, 25000, 150, '.'), QString("150.00 mm"));
        QCOMPARE(ResultText(outOfRange, '.'), QString("Out of range"));
        QCOMPARE(ListingLines(sensor, '.'),
                 (QStringList{"Address: 7", "Speed: 9600  baud", "Model: LDS-300", "Near limit: 30.000",
                              "Measuring range: 300.000", "Serial number: 1234567"}));
        // Taken while English is installed, since the window's words follow the current language.
        const ds_link::TTrafficWords window = TrafficWords();
        const ds_link::TTrafficWords command = cli::TraceWords();
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{command.header, command.sent, command.received, command.echo, command.echoKept}),
                 (QStringList{window.header, window.sent, window.received, window.echo, window.echoKept}));
    }

    void qtDialogsSpeakTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("buttons");  // of a file dialog, without their "&"
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("undo");  // the first item of an edit's context menu
        QTest::newRow("Russian") << kRussian << QStringList{"Открыть", "Отмена"} << "Перейти к:"
                                 << "Отменить действие";
        QTest::newRow("English") << kEnglish << QStringList{"Open", "Cancel"} << "Look in:"
                                 << "Undo";
    }
    void qtDialogsSpeakTheWindowsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, buttons);
        QFETCH(QString, lookIn);
        QFETCH(QString, undo);
        // Only Russian needs the translation file, as Qt's own source texts are English. The row
        // is skipped before the language is switched, so English stays installed.
        if (language == kRussian &&
            !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
            QSKIP("Qt's Russian translations are not installed (Debian package qt6-translations-l10n)");
        // Installed before the dialog and the menu are made, because they take their texts as they
        // are built.
        QVERIFY(InstallLanguage(language));
        QFileDialog dialog(form.get(), QString(), QDir::tempPath());
        // A native dialog would have no Qt buttons or labels for the searches below to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QStringList shown;
        // The "&" that marks a shortcut key is removed, so "&Open" compares as "Open". The order
        // of the buttons counts.
        for (const QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
            shown << button->text().remove(u'&');
        QCOMPARE(shown, buttons);
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        QVERIFY2(labels.contains(lookIn), qPrintable(labels.join(" | ")));

        QLineEdit edit;
        // The caller owns this menu. Being declared after the edit, it is deleted first, while its
        // parent still exists.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // An item's text may carry its shortcut after a tab: "&Undo\tCtrl+Z" is cut down to
        // "Undo".
        QCOMPARE(menu->actions().value(0)->text().remove(u'&').section(u'\t', 0, 0), undo);
        QVERIFY(InstallLanguage(kEnglish));
    }
};

// Creates the application object that widgets need before the test object runs.
QTEST_MAIN(TestEnglishWindow)
#include "test_english_window.moc"
