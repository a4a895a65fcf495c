// The main window as designed: every control with its kind, place, caption, items and
// initial value; the pages; the tab order; and the two small widgets of the form.

#include "link/BaudRates.h"
#include "link/PortNames.h"
#include "operations/RegisterMap.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/RadioGroup.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace ui;

namespace {

// The window under test.
// The live window, on a port table whose only port cannot be opened: ComboBox2 stays empty.
std::unique_ptr<QWidget> CreateWindow()
{
    // The order matters: the variable is set, the port table is read again from it, and only then
    // is the window built and its box filled. The result is the same on a machine with real ports.
    qputenv("SENSOR_PORTS", "/nonexistent/port");
    ds_link::ReloadPortTable();
    return std::make_unique<TMainWindow>();
}

// Pixels, not points, so that the widths checked below do not change with the screen's resolution
// setting.
constexpr int kFormFontPixels = 9;
// Kept apart from -1, which is a real expected value here: a box or radio group with nothing
// selected.
constexpr int kNoIndex = -100;  // the control has no item index or position

// One control of the window. kind is the designed kind; a label's geometry gives
// only its left and top (the size is the text's).
struct Control {
    // The object name. It is also the tag of the control's test row, by which the tests find the
    // widget again.
    const char* name;
    // One of the keys in ClassOf; it also decides which extra checks controls() makes.
    const char* kind;
    // The object name of the direct parent, from whose corner the geometry is measured.
    const char* container;
    QRect geometry;
    QString caption;    // button, label or group caption; a labeled edit's own label
    QString text = {};  // edit, memo or box text
    QStringList items = {};
    // Left at kNoIndex for kinds without an index, which is also what IndexOf returns for them.
    int index = kNoIndex;  // selected item, or the progress bar's position
    // The width of the separate label beside the edit, in pixels; 0 for the other kinds.
    int captionWidth = 0;  // labeled edits
};

// The zero size makes the rectangle empty, and that is how controls() knows to compare the
// position alone and to check that the text fits.
QRect At(int left, int top) { return QRect(left, top, 0, 0); }

// Used for two boxes in the table below.
const QStringList kOnOff = {"выкл", "вкл"};
// The texts are compared character by character, so the uneven spacing is part of what is
// expected. The radio group tests further down also use this list and count on its three items.
const QStringList kOutputModes = {"дискр выход выкл", "дискр выход вкл - нач знач  - 0",
                                  "дискр выход вкл - нач знач - 1"};

// The one table behind the checks of controls, captions and fonts, and of widgets that do not
// belong. A control added to the form needs a row here or a place in the list of added ones, or
// everyControlIsDesigned fails. The list is built on the first call and lives to the end of the
// program, so references to its rows stay valid.
const QList<Control>& Controls()
{
    // What a row leaves out is checked too: a button's row gives no text, items or index, and the
    // widget must then report an empty text, no items and kNoIndex.
    static const QList<Control> controls = {
        {"Label24", "label", "Form1", At(61, 20), "Порт"},
        // No port: only the entry that asks for a network port, and no choice.
        {"ComboBox2", "editable box", "Form1", {93, 16, 113, 21}, "", "", {"Сетевой порт…"}, -1},
        {"Label3", "label", "Form1", At(253, 20), "Адрес активного датчика"},
        {"ComboBox1", "editable box", "Form1", {405, 16, 89, 21}, "", "", {}, -1},
        {"PageControl1", "pages", "Form1", {5, 56, 869, 425}, "", "", {}, 0},

        {"Button3", "button", "TabSheet1", {8, 24, 75, 25}, "вкл"},
        {"Button2", "button", "TabSheet1", {8, 56, 75, 25}, "выкл"},
        {"Label1", "label", "TabSheet1", At(112, 32), "Вкл/Выкл"},
        {"Label20", "label", "TabSheet1", At(248, 32), "Выберите действие"},
        {"Button5", "button", "TabSheet1", {248, 64, 129, 25}, "Искать Датчики"},
        {"ProgressBar1", "progress bar", "TabSheet1", {392, 72, 121, 16}, "", "", {}, 0},
        {"Memo1", "read-only memo", "TabSheet1", {248, 104, 265, 225}, "", ""},
        {"Label12", "label", "TabSheet1", At(0, 248), "Задержка при поиске, мс"},
        {"Edit1", "edit", "TabSheet1", {168, 244, 73, 21}, "", "1"},
        {"Label14", "label", "TabSheet1", At(0, 288), "Верхняя граница поиска (2-255)"},
        {"Edit2", "edit", "TabSheet1", {168, 284, 73, 21}, "", "2"},

        {"Button1", "button", "TabSheet5", {24, 8, 121, 25}, "Читать параметры"},
        {"Button4", "button", "TabSheet5", {160, 8, 129, 25}, "Записать параметры"},
        {"Button8", "button", "TabSheet5", {304, 8, 145, 25}, "Параметры По умолчанию"},
        {"Button15", "button", "TabSheet5", {472, 8, 113, 25}, "Записать в FLASH"},
        {"Label2", "transparent label", "TabSheet5", {24, 48, 521, 21}, "Выберите действие"},
        {"LabeledEdit1", "labeled edit", "TabSheet5", {248, 80, 73, 21}, "Сетевой адрес", "", {}, kNoIndex, 75},
        {"Label10", "label", "TabSheet5", At(40, 120), "Датчик вкл/выкл при подаче питания"},
        {"ComboBoxEx1", "drop-down box", "TabSheet5", {248, 112, 73, 22}, "", "", kOnOff, -1},
        {"Label11", "label", "TabSheet5", At(24, 160), "Аналоговый выход включить, выключить"},
        {"ComboBoxEx2", "drop-down box", "TabSheet5", {248, 152, 73, 22}, "", "", kOnOff, -1},
        {"Label13", "label", "TabSheet5", At(152, 192), "Скорость UART"},
        {"ComboBoxEx4",
         "drop-down box",
         "TabSheet5",
         {248, 184, 89, 22},
         "",
         "",
         {"9600 бод", "19200 бод", "38400 бод", "57600 бод", "115200 бод"},
         -1},
        {"LabeledEdit2",
         "labeled edit",
         "TabSheet5",
         {248, 224, 73, 21},
         "Период измерения датчика,t",
         "",
         {},
         kNoIndex,
         146},
        {"Label21", "label", "TabSheet5", At(328, 232), "мс"},
        {"LabeledEdit7",
         "labeled edit",
         "TabSheet5",
         {248, 264, 73, 21},
         "Константа, задающая период выдачи данных,n",
         "",
         {},
         kNoIndex,
         240},
        {"Label17", "label", "TabSheet5", At(96, 304), "Период выдачи данных,T=n*t:"},
        {"Label18", "label", "TabSheet5", At(248, 304), ""},
        {"Label22", "label", "TabSheet5", At(328, 304), "мс"},
        {"LabeledEdit8",
         "labeled edit",
         "TabSheet5",
         {248, 328, 73, 21},
         "Допустимое время  отсутствия результата",
         "",
         {},
         kNoIndex,
         220},
        {"Label23", "label", "TabSheet5", At(328, 336), "мс"},
        {"Label15", "label", "TabSheet5", At(80, 376), "Количество точек усреднения"},
        {"ComboBoxEx6", "drop-down box", "TabSheet5", {248, 368, 73, 22}, "", "", {"1", "2", "4", "8", "16", "32"}, -1},
        {"Label16", "label", "TabSheet5", At(456, 88), "Подавление фона"},
        {"ComboBoxEx7", "drop-down box", "TabSheet5", {552, 80, 89, 22}, "", "", {"выключено", "включено"}, -1},
        {"LabeledEdit13", "labeled edit", "TabSheet5", {552, 118, 84, 21}, "Яркость лазера", "", {}, kNoIndex, 82},
        {"LabeledEdit3",
         "labeled edit",
         "TabSheet5",
         {552, 152, 81, 21},
         "Ниж гр-ца аналог вы-да ",
         "",
         {},
         kNoIndex,
         124},
        {"LabeledEdit4",
         "labeled edit",
         "TabSheet5",
         {552, 184, 81, 21},
         "Верх гр-ца аналог вы-да",
         "",
         {},
         kNoIndex,
         123},
        {"LabeledEdit5",
         "labeled edit",
         "TabSheet5",
         {552, 216, 81, 21},
         "Первый перепад первого дискр выхода ",
         "",
         {},
         kNoIndex,
         205},
        {"LabeledEdit6",
         "labeled edit",
         "TabSheet5",
         {552, 248, 81, 21},
         "Второй перепад первого дискр выхода ",
         "",
         {},
         kNoIndex,
         201},
        {"LabeledEdit9",
         "labeled edit",
         "TabSheet5",
         {552, 280, 81, 21},
         "Первый перепад второго дискр выхода ",
         "",
         {},
         kNoIndex,
         204},
        {"LabeledEdit10",
         "labeled edit",
         "TabSheet5",
         {552, 320, 81, 21},
         "Второй перепад второго дискр выхода ",
         "",
         {},
         kNoIndex,
         200},
        {"Label19", "label", "TabSheet5", At(664, 80), "Настройка Дискретных выходов"},
        {"RadioGroup1", "radio group", "TabSheet5", {664, 112, 185, 129}, "Первый выход", "", kOutputModes, -1},
        {"RadioGroup2", "radio group", "TabSheet5", {664, 256, 193, 105}, "Второй выход", "", kOutputModes, -1},

        {"Button6", "button", "TabSheet2", {16, 34, 97, 25}, "Запустить поток"},
        {"Button7", "button", "TabSheet2", {136, 34, 105, 25}, "Остановить поток"},
        {"Label9", "label", "TabSheet2", At(320, 8), "Выберите действие"},
        {"Label25", "label", "TabSheet2", At(320, 28), ""},  // frames that did not decode
        {"Label4", "label", "TabSheet2", At(224, 72), "Текущий результат"},
        {"Label5", "label", "TabSheet2", At(360, 64), "0"},
        {"Chart1", "chart", "TabSheet2", {24, 88, 553, 297}, ""},
        {"RadioGroup3",
         "radio group",
         "TabSheet2",
         {608, 48, 185, 105},
         "Вывод результатов",
         "",
         {"От начала диапазона", "От датчика"},
         0},

        {"Label6", "label", "TabSheet3", At(72, 40), "Выбрать действие"},
        {"Button9", "button", "TabSheet3", {64, 72, 129, 25}, "Защелкнуть результат"},
        {"Button10", "button", "TabSheet3", {64, 112, 129, 25}, "Считать Из Защелки"},
        {"Button11", "button", "TabSheet3", {64, 152, 177, 25}, "Считать последний результат"},
        {"Label7", "label", "TabSheet3", At(264, 120), "0"},
        {"Label8", "label", "TabSheet3", At(280, 160), "0"},
        {"Memo3", "memo", "TabSheet3", {336, 32, 225, 177}, "", ""},
    };
    return controls;
}

// The Qt class of each designed kind.
const char* ClassOf(const QByteArray& kind)
{
    // The names carry their namespace because inherits() compares them with the class names in
    // Qt's meta-objects, where the form's own widgets are registered with it.
    static const QHash<QByteArray, const char*> classes = {
        {"button", "QPushButton"},
        {"label", "QLabel"},
        {"transparent label", "QLabel"},
        {"edit", "QLineEdit"},
        {"labeled edit", "ui::TLabeledEdit"},
        {"editable box", "QComboBox"},
        {"drop-down box", "QComboBox"},
        {"radio group", "ui::TRadioGroup"},
        {"memo", "QPlainTextEdit"},
        {"read-only memo", "QPlainTextEdit"},
        {"progress bar", "QProgressBar"},
        {"pages", "QTabWidget"},
        {"chart", "ui::TChart"},
    };
    // A misspelt kind gets a name that no widget class has, so its row fails instead of passing
    // unchecked.
    return classes.value(kind, "unknown kind");
}

// The caption as the user sees it, wherever the kind keeps it. A widget without one gives a null
// string, which compares equal to the empty caption in its row.
QString CaptionOf(QWidget* w)
{
    // A labeled edit's caption is drawn by a label of its own, so it is asked of the edit and not
    // read as its text.
    if (auto* edit = qobject_cast<TLabeledEdit*>(w))
        return edit->Caption();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    // Radio groups come through here: their caption is the title of the group box.
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    return {};
}

// The contents the user can read or edit, as opposed to the caption. Buttons, labels and groups
// have none and give an empty string.
QString TextOf(QWidget* w)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    // For a box with no choice this is empty, as the rows with index -1 expect.
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    return {};
}

// The choices offered, in order; an empty list for a widget that offers none.
QStringList ItemsOf(QWidget* w)
{
    if (auto* group = qobject_cast<TRadioGroup*>(w))
        return group->Items();
    QStringList items;
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
    }
    return items;
}

// One number for four kinds of state: the selected item of a group or box, the position of a
// progress bar, the current page. Boxes and groups give -1 when nothing is selected.
int IndexOf(QWidget* w)
{
    if (auto* group = qobject_cast<TRadioGroup*>(w))
        return group->ItemIndex();
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentIndex();
    if (auto* bar = qobject_cast<QProgressBar*>(w))
        return bar->value();
    if (auto* pages = qobject_cast<QTabWidget*>(w))
        return pages->currentIndex();
    // Matches the default in Control, so rows that name no index pass for widgets that have none.
    return kNoIndex;
}

// The width of text in the control's font.
int TextWidth(QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text); }

}  // namespace

// The tests of the designed form share one window, built once and left on its first page; one that
// changes the page must change it back. The tests of the two small widgets build their own, so
// they can move, clear and delete them freely.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowProperties();
    void everyControlIsDesigned();
    void addedToolsLieInFreeSpace();
    void controls_data();
    void controls();
    void pages_data();
    void pages();
    void tabOrder_data();
    void tabOrder();
    void fonts();
    void speedBoxIsTheSpeedTable();

    void labeledEditCaption_data();
    void labeledEditCaption();
    void labeledEditLabelFollowsEdit();
    void labeledEditLabelGoesWithEdit();

    void radioGroupStartsWithNoneSelected();
    void radioGroupSetItemIndex_data();
    void radioGroupSetItemIndex();
    void radioGroupUserPick();
    void radioGroupButtonsStackEvenly();
    void radioGroupSetItemsKeepsValidSelection();

private:
    // Null if there is no such widget; callers check it where a missing name should give a
    // readable failure.
    QWidget* Find(const QString& name) const;

    // Owned here from initTestCase to cleanupTestCase.
    std::unique_ptr<QWidget> window_;
};

void TestWindow::initTestCase()
{
    window_ = CreateWindow();
    window_->show();
    // Visibility and final sizes can be relied on only once the window is on the screen. If this
    // fails, QtTest runs none of the tests.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Destroys the window at the end of the run, while the application object still exists.
void TestWindow::cleanupTestCase() { window_.reset(); }

QWidget* TestWindow::Find(const QString& name) const
{
    // findChild looks only below the window, yet "Form1" is a container in the table, so the
    // window's own name is compared first.
    if (window_->objectName() == name)
        return window_.get();
    return window_->findChild<QWidget*>(name);
}

void TestWindow::windowProperties()
{
    QCOMPARE(window_->objectName(), QString("Form1"));
    QCOMPARE(window_->windowTitle(), QString("Датчик расстояния"));
    // Size, minimum and maximum are equal, which is what makes the window's size fixed.
    QCOMPARE(window_->size(), QSize(879, 486));
    QCOMPARE(window_->minimumSize(), QSize(879, 486));
    QCOMPARE(window_->maximumSize(), QSize(879, 486));
}

// Nothing on the form or its pages beyond the designed controls (and the labels of
// the labeled edits), but the controls and tools added beside them, each in free space.
void TestWindow::everyControlIsDesigned()
{
    // Widgets that stand beside the designed controls and have no row in the table. Each is
    // checked below for overlapping a neighbour.
    const QStringList added = {"SaveParametersButton", "LoadParametersButton", "CompareParametersButton",
                               "LanguageLabel",        "LanguageBox",          "LineStatus",
                               "SearchNote",           "OpenRecordingButton"};
    // Names that need no further check in the loop over the containers.
    QSet<QString> designed;
    for (const Control& c : Controls())
        designed << c.name;
    QWidget* status = Find("LineStatus");
    QVERIFY(status && status->parentWidget() == window_.get());
    // The status stands right of ComboBox1 and above the pages. By the table, that box covers x
    // 405 to 493 and the pages begin at y 56, so the status must start at 494 or later and end at
    // 55 or higher.
    QVERIFY(status->geometry().left() > Find("ComboBox1")->geometry().right());
    QVERIFY(status->geometry().bottom() < Find("PageControl1")->geometry().top());
    // Passed over here because addedToolsLieInFreeSpace checks the panel's place with its page on
    // view.
    designed << "StreamPanel";
    const QStringList containers = {"Form1", "TabSheet1", "TabSheet5", "TabSheet2", "TabSheet3"};
    for (const QString& container : containers) {
        QWidget* parent = Find(container);
        QVERIFY2(parent, qPrintable(container));
        // Only direct children: the parts inside a control, such as the line edit of an editable
        // box, belong to that control and are not looked at.
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->objectName() == "PageControl1" || designed.contains(child->objectName()))
                continue;
            const QString name = child->objectName();
            if (added.contains(name)) {
                // Every sibling is compared, the other added ones too, so two added tools may not
                // cover each other either.
                for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    QVERIFY2(other == child || !other->geometry().intersects(child->geometry()),
                             qPrintable(name + " covers " + other->objectName()));
                continue;
            }
            // What is left must be the label of a labeled edit. A widget without a name fails here
            // as well, since an empty name does not end in "Label".
            QVERIFY2(name.endsWith("Label"), qPrintable(container + ": " + name));
            // Cutting the five letters of "Label" from "LabeledEdit1Label" gives "LabeledEdit1",
            // the edit it should belong to. The pointer is then compared, so a stray label that
            // merely has a fitting name is still reported.
            const auto* owner = window_->findChild<TLabeledEdit*>(name.chopped(5));
            QVERIFY2(owner && owner->EditLabel() == child, qPrintable(container + ": " + name));
        }
    }
}

// The chart tools stand in the stream page's free space: on the page, over no control.
void TestWindow::addedToolsLieInFreeSpace()
{
    // Taken from the shared window, so the page shown is changed for a while and given back.
    QWidget* page = Find("TabSheet2");
    QWidget* tools = page->findChild<QWidget*>("StreamPanel", Qt::FindDirectChildrenOnly);
    QVERIFY(tools);
    auto* pages = window_->findChild<QTabWidget*>("PageControl1");
    pages->setCurrentWidget(page);  // laid out as shown
    // Runs on every way out, also when a check below fails and returns early. Without it a failure
    // here would leave the wrong page current and make pages() fail too.
    const auto shownBack = qScopeGuard([pages] { pages->setCurrentIndex(0); });
    // The whole panel must lie within the page, not just its corner.
    QVERIFY2(page->rect().contains(tools->geometry()),
             qPrintable(QString("page %1x%2").arg(page->width()).arg(page->height())));
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != tools)
            QVERIFY2(!control->geometry().intersects(tools->geometry()), qPrintable(control->objectName()));
}

void TestWindow::controls_data()
{
    // Each column's name and type must match a QFETCH in controls(), and the order here must be
    // that of the values streamed into the rows.
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("captionWidth");
    for (const Control& c : Controls())
        QTest::newRow(c.name) << QByteArray(c.kind) << QString(c.container) << c.geometry << c.caption << c.text
                              << c.items << c.index << c.captionWidth;
}

void TestWindow::controls()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, container);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(int, index);
    QFETCH(int, captionWidth);

    // The row's tag is the object name, so each row finds its own widget.
    QWidget* w = Find(QTest::currentDataTag());
    QVERIFY(w);
    // A subclass passes as well. This check comes before the static casts further down, which rely
    // on it.
    QVERIFY2(w->inherits(ClassOf(kind)), w->metaObject()->className());
    // The direct parent is compared, so a control that has slipped onto another page or into a
    // nested panel fails even if its coordinates are right.
    QCOMPARE(w->parentWidget()->objectName(), container);
    QCOMPARE(CaptionOf(w), caption);
    QCOMPARE(TextOf(w), text);
    QCOMPARE(ItemsOf(w), items);
    QCOMPARE(IndexOf(w), index);
    // No control starts disabled.
    QVERIFY(w->isEnabled());

    if (geometry.isEmpty()) {  // an auto-sized label: its text must fit
        // The size of such a label follows from its text and font, so only the corner can be
        // compared exactly.
        QCOMPARE(w->pos(), geometry.topLeft());
        // A label with an empty caption, such as Label18, needs a width of 0 and passes.
        QVERIFY2(TextWidth(w, caption) <= w->width(), qPrintable(QString::number(TextWidth(w, caption))));
        QVERIFY(w->fontMetrics().height() <= w->height());
    } else {
        QCOMPARE(w->geometry(), geometry);
    }

    if (kind == "button") {
        // Leaves at least 3 pixels on each side of a button's text.
        QVERIFY2(TextWidth(w, caption) + 6 <= w->width(), qPrintable(QString::number(TextWidth(w, caption))));
    } else if (kind == "transparent label") {
        QVERIFY(!w->autoFillBackground());
    } else if (kind == "labeled edit") {
        auto* edit = static_cast<TLabeledEdit*>(w);
        QCOMPARE(edit->CaptionWidth(), captionWidth);
        // The label takes the designed width and not that of its text, so the text is checked
        // against it separately.
        QCOMPARE(edit->EditLabel()->width(), captionWidth);
        QVERIFY2(TextWidth(edit->EditLabel(), caption) <= captionWidth,
                 qPrintable(QString::number(TextWidth(edit->EditLabel(), caption))));
        // isVisible would be false for an edit on a page not on view. isVisibleTo asks whether the
        // label would show once its page does.
        QVERIFY(edit->EditLabel()->isVisibleTo(w->parentWidget()));
    } else if (kind == "editable box" || kind == "drop-down box") {
        auto* box = static_cast<QComboBox*>(w);
        // The two kinds of box share a class and differ in this flag.
        QCOMPARE(box->isEditable(), kind == "editable box");
        // An editable box must not add to its list what the user types and confirms; the others
        // open at most eight items at a time.
        if (box->isEditable())
            QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
        else
            QCOMPARE(box->maxVisibleItems(), 8);
    } else if (kind == "memo" || kind == "read-only memo") {
        auto* memo = static_cast<QPlainTextEdit*>(w);
        QCOMPARE(memo->isReadOnly(), kind == "read-only memo");
        // The scroll bar is there even while the memo is empty, so the width for text does not
        // change as lines arrive.
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    } else if (kind == "progress bar") {
        auto* bar = static_cast<QProgressBar*>(w);
        // With a range of 0 to 100, the starting index 0 in the table means an empty bar.
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(!bar->isTextVisible());
    } else if (kind == "radio group") {
        auto* group = static_cast<TRadioGroup*>(w);
        for (int i = 0; i < items.size(); ++i) {
            QRadioButton* button = group->Button(i);
            // With an expected index of -1 no button number matches, so all of them must be
            // unchecked; with 0 only the first may be checked.
            QCOMPARE(button->isChecked(), i == index);
            // The size hint includes the round indicator, which the width of the text alone would
            // miss.
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
            QVERIFY(group->rect().contains(button->geometry()));
        }
    }
}

void TestWindow::pages_data()
{
    // The tag is the page's object name and the index its place among the tabs. The names are not
    // in numerical order: TabSheet5 stands second.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::newRow("TabSheet1") << 0 << "Найти датчик";
    QTest::newRow("TabSheet5") << 1 << "Параметры датчика";
    QTest::newRow("TabSheet2") << 2 << "Поток результатов";
    QTest::newRow("TabSheet3") << 3 << "Защелкивание результата";
    QTest::newRow("TrafficSheet") << 4 << "Журнал обмена";  // the line tools, after the four
    QTest::newRow("BusSheet") << 5 << "Обзор шины";
}

void TestWindow::pages()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    auto* pages = window_->findChild<QTabWidget*>("PageControl1");
    QVERIFY(pages);
    // A page added or removed fails here in every row, so it cannot go in without a row of its
    // own.
    QCOMPARE(pages->count(), 6);
    QCOMPARE(pages->widget(index)->objectName(), QString(QTest::currentDataTag()));
    QCOMPARE(pages->tabText(index), caption);
    // The first page is the one shown at start.
    QCOMPARE(pages->currentIndex(), 0);
    // Holds only while the first page is current, which is why tests that switch pages must switch
    // back.
    QCOMPARE(pages->widget(index)->isVisible(), index == 0);
}

void TestWindow::tabOrder_data()
{
    // Each row lists a group of controls in the order the Tab key should reach them, which is not
    // always their order on the screen: on the first page Button2 comes before Button3, though it
    // stands below it.
    QTest::addColumn<QStringList>("order");
    QTest::newRow("above the pages") << QStringList{"PageControl1", "ComboBox1", "ComboBox2"};
    QTest::newRow("TabSheet1") << QStringList{"Button2",      "Button3", "Button5", "Memo1",
                                              "ProgressBar1", "Edit1",   "Edit2"};
    QTest::newRow("TabSheet5") << QStringList{
        "Button1",       "Button4",      "Button8",      "LabeledEdit1", "ComboBoxEx1",  "ComboBoxEx2",
        "ComboBoxEx4",   "LabeledEdit7", "LabeledEdit2", "LabeledEdit8", "ComboBoxEx6",  "ComboBoxEx7",
        "LabeledEdit3",  "LabeledEdit4", "LabeledEdit5", "LabeledEdit6", "LabeledEdit9", "LabeledEdit10",
        "LabeledEdit13", "RadioGroup1",  "RadioGroup2",  "Button15"};
    QTest::newRow("TabSheet2") << QStringList{"Button6", "Button7", "Chart1", "RadioGroup3"};
    QTest::newRow("TabSheet3") << QStringList{"Button9", "Button10", "Button11", "Memo3"};
}

// The window's focus chain, read from the window round to itself, keeps the listed
// controls in the listed order; a radio group's buttons follow their group.
void TestWindow::tabOrder()
{
    QFETCH(QStringList, order);
    QStringList chain;
    QHash<QString, QWidget*> byName;
    for (const QString& name : order) {
        // The widgets are looked up once, so a missing one is reported by name and not as a gap in
        // the chain.
        byName[name] = Find(name);
        QVERIFY2(byName[name], qPrintable(name));
    }
    // Qt links the widgets of a window in a ring, so the walk ends when it comes back to the
    // window.
    for (QWidget* w = window_->nextInFocusChain(); w != window_.get(); w = w->nextInFocusChain()) {
        // The pointer is compared as well as the name, so another widget with the same name does
        // not count. Widgets not listed may stand in between; only the order of the listed ones is
        // fixed.
        if (byName.contains(w->objectName()) && byName[w->objectName()] == w)
            chain << w->objectName();
    }
    QCOMPARE(chain, order);

    for (const QString& name : order) {
        auto* group = qobject_cast<TRadioGroup*>(byName[name]);
        if (!group)
            continue;
        // Here nothing may stand in between: the first button must come directly after the group,
        // and each further one directly after the button before it.
        QWidget* w = group;
        for (int i = 0; i < group->Items().size(); ++i) {
            w = w->nextInFocusChain();
            QCOMPARE(w, static_cast<QWidget*>(group->Button(i)));
        }
    }
}

// The form's font, and Label5's large red one. The texts fitting their controls at
// this size is checked with each control.
void TestWindow::fonts()
{
    for (const Control& c : Controls()) {
        if (QByteArray(c.name) == "Label5")
            continue;
        QWidget* w = Find(c.name);
        // A font set in points reports a pixel size of -1 and fails here.
        QVERIFY2(w->font().pixelSize() == kFormFontPixels, c.name);
    }
    auto* currentResult = window_->findChild<QLabel*>("Label5");
    QCOMPARE(currentResult->font().pixelSize(), 20);
    // The colour is read through the label's foreground role, the one it draws its text with, so a
    // change to some other palette entry would not pass.
    QCOMPARE(currentResult->palette().color(currentResult->foregroundRole()), QColor(Qt::red));
    QVERIFY(currentResult->fontMetrics().height() <= currentResult->height());
    // The label starts as "0", which the check of controls measures. This longer text needs more
    // room at 20 pixels and must fit in the same label.
    QVERIFY(currentResult->fontMetrics().horizontalAdvance("Вне диапазона") <= currentResult->width());
}

// The speed box's items are designed in the form; the item the user picks is the register
// map's item of the same number: both must be the sensor's speeds, in code order.
void TestWindow::speedBoxIsTheSpeedTable()
{
    auto* box = qobject_cast<QComboBox*>(Find("ComboBoxEx4"));
    QVERIFY(box);
    // Three lists have to agree by position: the box in the form, the link's speed table and the
    // register map. A speed added to just one of them, or put in another place, would make the
    // user's choice stand for a different speed.
    const auto speeds = ds_link::UartSpeeds();
    QCOMPARE(box->count(), int(speeds.size()));
    for (int item = 0; item < box->count(); ++item) {
        QCOMPARE(box->itemText(item), QString("%1 бод").arg(speeds[item].rate));
        QCOMPARE(operations::regmap::UartSpeedRate(item), speeds[item].rate);
        // The code is two hexadecimal digits in lower case, filled with a zero on the left: a
        // sensor code of 10 becomes "a" and then "0a".
        QCOMPARE(operations::regmap::UartSpeedCode(item),
                 QByteArray::number(speeds[item].sensorCode, 16).rightJustified(2, '0'));
    }
}

void TestWindow::labeledEditCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("captionWidth");
    // The rows come from the same table, so a labeled edit added there is checked here without
    // further work.
    for (const Control& c : Controls()) {
        if (QByteArray(c.kind) == "labeled edit")
            QTest::newRow(c.name) << c.caption << c.captionWidth;
    }
}

// The caption stands left of the edit: same parent, right-aligned, its right edge
// kCaptionGap pixels before the edit, 13 pixels high and centred on it.
void TestWindow::labeledEditCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, captionWidth);
    auto* edit = window_->findChild<TLabeledEdit*>(QTest::currentDataTag());
    QVERIFY(edit);
    QLabel* label = edit->EditLabel();
    QVERIFY(label);
    QCOMPARE(label->objectName(), QString(QTest::currentDataTag()) + "Label");
    QCOMPARE(label->text(), caption);
    // The caption must also be readable as a property, the way the form's generated code sets it.
    QCOMPARE(edit->property("caption").toString(), caption);
    // As a sibling of the edit and not its child, the label can stand outside the edit's rectangle
    // without being cut off.
    QCOMPARE(label->parentWidget(), edit->parentWidget());
    // The mask leaves out the vertical part of the alignment, which is not fixed here.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // For LabeledEdit1 at (248, 80), 73 by 21 with a caption width of 75, the label belongs at x =
    // 248 - 3 - 75 = 170 and y = 80 + (21 - 13) / 2 = 84.
    const QRect expected(edit->x() - TLabeledEdit::kCaptionGap - captionWidth,
                         edit->y() + (edit->height() - TLabeledEdit::kCaptionHeight) / 2, captionWidth,
                         TLabeledEdit::kCaptionHeight);
    QCOMPARE(label->geometry(), expected);
    QCOMPARE(TLabeledEdit::kCaptionHeight, 13);
    // A wide caption must not run off the page's left edge. LabeledEdit7 comes close: 248 - 3 -
    // 240 leaves 5.
    QVERIFY(label->x() >= 0);
    QVERIFY(edit->text().isEmpty());
}

// Built the way uic builds it (parent, geometry, then the properties), then moved,
// resized, hidden, disabled and given a new parent.
void TestWindow::labeledEditLabelFollowsEdit()
{
    QWidget page;
    page.resize(400, 200);
    auto* edit = new TLabeledEdit(&page);
    edit->setGeometry(248, 80, 73, 21);
    // The caption and its width arrive after the geometry, so the label has to be placed again
    // when they are set and not only when the edit moves.
    edit->setProperty("caption", "Сетевой адрес");
    edit->setProperty("captionWidth", 75);
    QLabel* label = edit->EditLabel();
    QCOMPARE(label->geometry(), QRect(170, 84, 75, 13));
    QCOMPARE(label->text(), QString("Сетевой адрес"));

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(label->isVisible());

    // The label keeps its distance: 300 - 3 - 75 = 222 across and 20 + 4 = 24 down.
    edit->move(300, 20);
    QCOMPARE(label->geometry(), QRect(222, 24, 75, 13));
    // The taller edit moves the label down to stay centred, 20 + (41 - 13) / 2 = 34. The edit's
    // width has no effect, as the label stands on its left.
    edit->resize(60, 41);
    QCOMPARE(label->geometry(), QRect(222, 34, 75, 13));
    // A wider caption grows to the left, 300 - 3 - 100 = 197, and its right edge stays where it
    // was.
    edit->SetCaptionWidth(100);
    QCOMPARE(label->geometry(), QRect(197, 34, 100, 13));

    // Qt passes hiding and disabling from parent to child, but these two are siblings, so the edit
    // itself must hand both on to its label.
    edit->hide();
    QVERIFY(!label->isVisible());
    edit->show();
    QVERIFY(label->isVisible());
    edit->setEnabled(false);
    QVERIFY(!label->isEnabled());
    edit->setEnabled(true);
    QVERIFY(label->isEnabled());

    QWidget other(&page);
    other.setGeometry(0, 100, 400, 100);
    other.show();
    // Qt hides a widget that gets a new parent, so the edit is shown again. The label has to move
    // to the new parent as well, or it would stay behind on the old one.
    edit->setParent(&other);
    edit->show();
    QCOMPARE(label->parentWidget(), &other);
    QVERIFY(label->isVisible());
    // The same numbers as before the move, now counted from the corner of the new parent.
    QCOMPARE(label->geometry(), QRect(197, 34, 100, 13));
}

// The label lives and dies with its edit, whichever of the two the parent frees first.
void TestWindow::labeledEditLabelGoesWithEdit()
{
    QWidget page;
    auto* edit = new TLabeledEdit(&page);
    // A QPointer turns null when its object is destroyed, so it can be asked afterwards whether
    // the label is gone.
    QPointer<QLabel> label = edit->EditLabel();
    // The label is a child of the page, so deleting the edit does not take it along by Qt's own
    // rules; the edit has to see to it.
    delete edit;
    QVERIFY(label.isNull());

    auto parent = std::make_unique<QWidget>();
    QPointer<TLabeledEdit> second = new TLabeledEdit(parent.get());
    QPointer<QLabel> secondLabel = second->EditLabel();
    // Here the parent frees both. Whichever goes first, the other must not be freed a second time.
    parent.reset();
    QVERIFY(second.isNull());
    QVERIFY(secondLabel.isNull());

    // A shown label without a parent would open as a small window of its own.
    TLabeledEdit alone;  // no parent: the label has none either and is never shown on its own
    alone.show();
    QVERIFY(!alone.EditLabel()->isVisible());
}

void TestWindow::radioGroupStartsWithNoneSelected()
{
    QWidget page;
    auto* group = new TRadioGroup(&page);
    // The name is given before the items, because the buttons take theirs from it:
    // "RadioGroup9Item0" and so on.
    group->setObjectName("RadioGroup9");
    group->setGeometry(0, 0, 185, 129);
    group->SetItems(kOutputModes);
    QCOMPARE(group->ItemIndex(), -1);
    QCOMPARE(group->Items(), kOutputModes);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(group->Button(i)->objectName(), QString("RadioGroup9Item%1").arg(i));
        QVERIFY(!group->Button(i)->isChecked());
    }
    // A number outside the items gives null, at either end, and not the nearest button.
    QCOMPARE(group->Button(3), nullptr);
    QCOMPARE(group->Button(-1), nullptr);

    // Items set after later widgets exist still put the buttons right behind the box.
    auto* later = new QPushButton(&page);
    // New widgets join the focus chain at its end, so buttons made now would come after the one
    // created above. The group has to move them, or Tab would leave the group before reaching its
    // items.
    group->SetItems({"От начала диапазона", "От датчика"});
    QCOMPARE(group->nextInFocusChain(), group->Button(0));
    QCOMPARE(group->Button(0)->nextInFocusChain(), group->Button(1));
    QCOMPARE(group->Button(1)->nextInFocusChain(), later);
    // Focus given to the group itself goes on to its first button.
    QCOMPARE(group->focusProxy(), group->Button(0));
}

void TestWindow::radioGroupSetItemIndex_data()
{
    // The selection to start from, the value passed to SetItemIndex and the selection expected
    // afterwards. With three items only 0 to 2 select; every other value in the rows ends as -1.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("after");
    QTest::newRow("none to first") << -1 << 0 << 0;
    QTest::newRow("none to last") << -1 << 2 << 2;
    QTest::newRow("one to another") << 0 << 2 << 2;
    QTest::newRow("same again") << 1 << 1 << 1;
    QTest::newRow("-1 clears") << 1 << -1 << -1;
    QTest::newRow("-1 when none") << -1 << -1 << -1;
    // 3 is the first number past the three items. It clears the selection instead of keeping the
    // old one or stopping at the last item.
    QTest::newRow("one past the last clears") << 2 << 3 << -1;
    QTest::newRow("below -1 clears") << 0 << -2 << -1;
}

void TestWindow::radioGroupSetItemIndex()
{
    QFETCH(int, before);
    QFETCH(int, set);
    QFETCH(int, after);
    TRadioGroup group;
    group.SetItems(kOutputModes);
    group.SetItemIndex(before);
    // Makes sure the starting point was reached, so that the check after the second call means
    // something.
    QCOMPARE(group.ItemIndex(), before);
    QSignalSpy picked(&group, &TRadioGroup::ItemPicked);

    group.SetItemIndex(set);
    QCOMPARE(group.ItemIndex(), after);
    // The property has to agree with the method, since the form sets the index by its property
    // name.
    QCOMPARE(group.property("itemIndex").toInt(), after);
    // The buttons themselves are checked too: a group that only remembered the number would pass
    // the checks above.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(group.Button(i)->isChecked(), i == after);
    QCOMPARE(picked.count(), 0);  // only the user's picks are signalled

    // A group cleared by SetItemIndex still lets the user pick one item.
    group.Button(1)->click();
    // Buttons that exclude each other do not normally let the last checked one be cleared, so
    // clearing needs special handling. This shows that picking works afterwards and that still
    // only one button is checked.
    QCOMPARE(group.ItemIndex(), 1);
    QCOMPARE(group.Button(0)->isChecked() || group.Button(2)->isChecked(), false);
}

void TestWindow::radioGroupUserPick()
{
    QWidget page;
    auto* group = new TRadioGroup(&page);
    group->setGeometry(10, 10, 185, 105);
    group->SetItems({"От начала диапазона", "От датчика"});
    // An item is selected first, so that the click has one to clear.
    group->SetItemIndex(0);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy picked(group, &TRadioGroup::ItemPicked);

    QRadioButton* second = group->Button(1);
    // The click lands 8 pixels from the button's left edge at half its height, and goes through
    // the same mouse events as a user's.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, second->height() / 2));
    QCOMPARE(group->ItemIndex(), 1);
    QVERIFY(!group->Button(0)->isChecked());
    // One pick changes two buttons, one on and one off, but must be signalled once, with the
    // number of the new item.
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toInt(), 1);
}

// Like the original radio groups: one column under the title, equal pitch, 8 pixels in.
void TestWindow::radioGroupButtonsStackEvenly()
{
    QWidget page;
    auto* group = new TRadioGroup(&page);
    group->setGeometry(0, 0, 185, 129);
    group->setTitle("Первый выход");
    group->SetItems(kOutputModes);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The distance between the first two buttons; the loop then holds the third to the same one.
    const int pitch = group->Button(1)->y() - group->Button(0)->y();
    // A smaller pitch would make the buttons overlap.
    QVERIFY(pitch >= group->Button(0)->sizeHint().height());
    for (int i = 0; i < 3; ++i) {
        QRadioButton* button = group->Button(i);
        QCOMPARE(button->x(), TRadioGroup::kButtonLeft);
        QCOMPARE(button->y(), group->Button(0)->y() + i * pitch);
        // Each button is as high as the pitch, so they meet without gaps and a click between two
        // texts still reaches one of them.
        QCOMPARE(button->height(), pitch);
        QVERIFY(button->isVisible());
        QVERIFY(group->rect().contains(button->geometry()));
    }
    // The first button starts below the line that holds the title.
    QVERIFY(group->Button(0)->y() >= group->fontMetrics().height());

    // Only the height changes, from 129 to 200, so a larger pitch can come only from placing the
    // buttons again on resize.
    group->resize(185, 200);  // the buttons spread over the new height
    QVERIFY(group->Button(1)->y() - group->Button(0)->y() > pitch);
}

// The selection is kept by number, not by text: item 1 of the three becomes "b" in the shorter
// list. With one item left, number 1 no longer exists and the group ends with nothing selected; it
// does not fall back to "a".
void TestWindow::radioGroupSetItemsKeepsValidSelection()
{
    TRadioGroup group;
    group.SetItems(kOutputModes);
    group.SetItemIndex(1);
    group.SetItems({"a", "b"});
    QCOMPARE(group.ItemIndex(), 1);
    QVERIFY(group.Button(1)->isChecked());
    group.SetItems({"a"});
    QCOMPARE(group.ItemIndex(), -1);
    QVERIFY(!group.Button(0)->isChecked());
}

// Supplies main(), which creates the widget application and then runs the private slots in the
// order they are declared.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
