// The window's layout in both languages: on every page no caption, button, title, item or
// column header is cut short by its control, and the captions in the other language end
// just before what they name. ctest runs it again at scale 2 (QT_SCALE_FACTOR).

#include "link/TrafficLog.h"
#include "link/WatchedPort.h"
#include "protocol/LineHealth.h"
#include "protocol/RunState.h"
#include "tests/support/FakeLine.h"
#include "ui/LineTools.h"
#include "ui/MainWindow.h"
#include "ui/TrafficPage.h"
#include "ui/WindowSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace ui;

namespace {

// Widgets that Qt builds inside others, such as a table's header, may carry no object name, so the
// class name stands in for it in a failure message.
QString Name(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Both strings go in with one arg call, then the two numbers fill %3 and %4, the lowest markers
// left.
QString Problem(const QWidget* widget, const QString& text, int needs, int has)
{
    return QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(Name(widget), text).arg(needs).arg(has);
}

// What is cut short in the widgets of `container` shown now.
QStringList Clipped(const QWidget& container)
{
    // One entry per text that does not fit; an empty list is what the tests ask for. The search
    // goes down through all descendants but leaves out the container itself.
    QStringList clipped;
    for (const QWidget* widget : container.findChildren<QWidget*>()) {
        // Widgets on a page that is not selected are hidden, so a caller must select a page before
        // measuring it here.
        if (!widget->isVisible())
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        // The chain gives each widget to the first branch that takes it. A label without text
        // matches none of the later branches and is passed over.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty()) {
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                // A wrapping label can always break its lines to the width, so what can be cut is
                // its height: the lines needed at the present width against the room inside its
                // margins.
                const int height = label->heightForWidth(room.width());
                if (height > room.height())
                    clipped << Problem(label, label->text(), height, room.height()) + " (high)";
            } else if (!label->text().contains('\n')) {
                // horizontalAdvance measures the string as a single line, so labels with a line
                // break of their own are not measured.
                const int width = metrics.horizontalAdvance(label->text());
                if (width > room.width())
                    clipped << Problem(label, label->text(), width, room.width());
            }
        } else if (const auto* check = qobject_cast<const QAbstractButton*>(widget);
                   check && (qobject_cast<const QCheckBox*>(check) || qobject_cast<const QRadioButton*>(check))) {
            // The size hint counts the indicator and its spacing as well as the text. A push
            // button is also a QAbstractButton; the inner casts refuse it, so it goes on to the
            // next branch.
            if (check->sizeHint().width() > check->width())
                clipped << Problem(check, check->text(), check->sizeHint().width(), check->width());
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty()) {
            // The style's margin is taken for both sides. The ampersand marks the shortcut letter
            // and is not drawn, so "&Save" is measured as "Save".
            const int margin = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            const int width = metrics.horizontalAdvance(QString(button->text()).remove('&')) + margin;
            if (width > button->width())
                clipped << Problem(button, button->text(), width, button->width());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget); group && !group->title().isEmpty()) {
            // The 8 pixels are an allowance beyond the title's own width.
            const int width = metrics.horizontalAdvance(group->title()) + 8;
            if (width > group->width())
                clipped << Problem(group, group->title(), width, group->width());
        } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            // The arrow and the frame take about a line's height.
            const int room = box->width() - metrics.height() - 8;
            // Every item is measured, not just the one chosen, since the user may choose any of
            // them. An item with "://" is a network address, whose length the layout does not set,
            // so it may be longer than the room.
            for (int i = 0; i < box->count(); ++i)
                if (metrics.horizontalAdvance(box->itemText(i)) > room && !box->itemText(i).contains(u"://"))
                    clipped << Problem(box, box->itemText(i), metrics.horizontalAdvance(box->itemText(i)), room);
        } else if (const auto* table = qobject_cast<const QTableWidget*>(widget)) {
            // Item views inset a cell's text by the style's focus margin plus one pixel on each
            // side: a focus margin of 2 gives 2 * (2 + 1) = 6 pixels. A cell without an item
            // returns null and is skipped.
            const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column)
                    if (const QTableWidgetItem* item = table->item(row, column)) {
                        const int width = metrics.horizontalAdvance(item->text()) + margin;
                        if (width > table->columnWidth(column))
                            clipped << Problem(table, item->text(), width, table->columnWidth(column));
                    }
        }
        // A header is a child widget of its table, so the search reaches it by itself. This also
        // covers tables on a model of their own, whose cells are not measured above.
        if (const auto* header = qobject_cast<const QHeaderView*>(widget);
            header && header->orientation() == Qt::Horizontal) {
            const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // A header may have no model yet; the loop's condition then skips its sections.
            const QAbstractItemModel* model = header->model();
            for (int section = 0; model && section < header->count(); ++section) {
                const QString text = model->headerData(section, Qt::Horizontal).toString();
                const int width = header->fontMetrics().horizontalAdvance(text) + margin;
                if (width > header->sectionSize(section))
                    clipped << Problem(header->parentWidget(), text, width, header->sectionSize(section));
            }
            // Every column whole in its table, or the table scrolls sideways to it.
            const auto* table = qobject_cast<const QAbstractScrollArea*>(header->parentWidget());
            // length() adds up the columns, width() is the part on view. Columns of 700 pixels in
            // a header 600 wide pass if the table shows its horizontal scroll bar, and are
            // reported if it does not.
            if (header->count() > 0 && header->length() > header->width() && table &&
                !table->horizontalScrollBar()->isVisible())
                clipped << Problem(header->parentWidget(), QStringLiteral("its columns"), header->length(),
                                   header->width());
        }
    }
    return clipped;
}

}  // namespace

// Each test installs its language first and builds a window of its own afterwards, so no test
// depends on the page or contents another one left.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // The last test leaves English installed; this puts Russian back.
    void cleanupTestCase() { QVERIFY(InstallLanguage(kRussian)); }

    void everyPageHoldsItsTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Russian") << kRussian;
        QTest::newRow("English") << kEnglish;
    }
    void everyPageHoldsItsTexts()
    {
        QFETCH(QString, language);
        // A path that does not exist keeps the machine's own ports out of the list, so the same
        // items are measured everywhere. It is set before the window is built.
        qputenv("SENSOR_PORTS", "/nonexistent/port");
        QVERIFY(InstallLanguage(language));
        TMainWindow form;
        // Nothing would be measured in a hidden window, because Clipped skips what is not visible.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* pages = form.findChild<QTabWidget*>("PageControl1");
        QStringList clipped = Clipped(form);  // above the pages and on the first
        // Page 0 was on view during the first call, so the loop starts at page 1.
        for (int page = 1; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            // Changing the page posts layout work; it must run before the widths are read.
            QCoreApplication::processEvents();
            clipped << Clipped(*pages->currentWidget());
        }
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    // A long session's counts and times in the line's health: the columns widen to them,
    // and the table scrolls sideways rather than cut one short.
    void healthCountsAreNeverCut()
    {
        qputenv("SENSOR_PORTS", "/nonexistent/port");
        QVERIFY(InstallLanguage(kRussian));
        TMainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TTrafficPage& page = form.LineTools().Page();
        // The health table is measured only while its page is the current one.
        form.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(&page);
        TFakeLine line;
        ds_link::TWatchedPort link(line);
        ds_link::TTrafficLog log;
        protocol::TRunState state;
        protocol::TLineHealth health(state);
        std::uint64_t sequence = 0;
        // The times run from 0 in steps of 2000 µs up to 246912000, which makes 123456 requests,
        // each with one reply recorded straight after it.
        for (std::int64_t us = 0; us < std::int64_t(123456) * 2000; us += 2000) {
            health.Record({++sequence, us, us, 115200, ds_link::TTrafficDirection::Sent, false, "#FFLR\r", 1, false});
            // Every hundredth request, at 0, 200000, 400000 µs and so on, gets its reply after
            // 1234567 µs; the others get theirs after 1500 µs.
            const std::int64_t late = us % 200000 == 0 ? 1234567 : 1500;  // now and then 1.2 s late
            health.Record({++sequence, us + late, us + late, 115200, ds_link::TTrafficDirection::Received, false,
                           "!FFLR25000\r", 1, false});
        }
        page.Bind(link, log, health);
        page.Refresh();
        auto* table = page.findChild<QTableWidget*>("HealthTable");
        // Proves that the six-digit count has reached the table, so the check below cannot pass on
        // an empty one.
        QCOMPARE(table->item(0, 1)->text(), QString("123456"));
        // Lets pending layout work settle the columns and the scroll bar before they are measured.
        QCoreApplication::processEvents();
        const QStringList clipped = Clipped(page);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    // The captions the design placed for their Russian texts end a few pixels before what
    // they name in English, as the edits' captions do.
    void englishCaptionsEndBeforeWhatTheyName()
    {
        QVERIFY(InstallLanguage(kEnglish));
        TMainWindow form;
        // Pairs of object names: the caption, then what it names, which in the last two columns'
        // final rows may itself be a label.
        const std::pair<const char*, const char*> captions[] = {
            {"Label24", "ComboBox2"},   {"Label3", "ComboBox1"},    {"Label10", "ComboBoxEx1"},
            {"Label11", "ComboBoxEx2"}, {"Label13", "ComboBoxEx4"}, {"Label15", "ComboBoxEx6"},
            {"Label16", "ComboBoxEx7"}, {"Label17", "Label18"},     {"Label4", "Label5"},
        };
        for (const auto& [caption, named] : captions) {
            const QWidget* label = form.findChild<QLabel*>(caption);
            const QWidget* control = form.findChild<QWidget*>(named);
            QVERIFY2(label && control, caption);
            // Both x values count from the parent's left edge, so the two must share a parent. A
            // label at 40 and 200 wide ends at 240; before a box at 248 the gap is 8, the most
            // allowed. A negative gap means they overlap.
            const int gap = control->x() - (label->x() + label->width());
            QVERIFY2(gap >= 0 && gap <= 8,
                     qPrintable(QStringLiteral("%1 ends %2 px before %3").arg(caption).arg(gap).arg(named)));
        }
    }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
