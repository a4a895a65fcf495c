// The commissioning dialog against the simulator: two factory-fresh sensors commissioned
// one after the other from the page's button, then the bus verified against the plan, as
// a technician clicks. The plan is chosen and the prompts answered through the dialog's
// replaceable prompts.

#include "tests/e2e/E2eFixture.h"

#include "operations/BusPlan.h"
#include "operations/ParameterFile.h"
#include "protocol/Device.h"
#include "ui/CommissioningDialog.h"
#include "ui/PlanEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace operations;
using namespace protocol;
using namespace ui;

namespace {

// Takes the commissioning dialog through a whole job: choose or make a plan, connect the sensors
// one at a time, write their settings, then verify the bus. The dialog's questions are answered by
// static callbacks, which each test sets and cleanup clears. The connect callback also silences
// the other simulated sensors, standing in for a technician who wires up one at a time. Results
// are checked in the dialog's table and log, in the simulator's registers and in the plan file
// read back from disk.
constexpr unsigned kFirstSerial = 2000001;
// The brightness register, written through the parameter file and then read back from the sensor,
// so it shows whether the file was applied.
constexpr int kBrightness = 0x0F;

// Hidden dialogs are passed over, so null also serves as the sign that the dialog has closed.
TCommissioningDialog* ShownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TCommissioningDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A cell without an item reads as an empty string, so a missing result fails the comparison
// instead of dereferencing null.
QString Cell(TCommissioningDialog* dialog, int row, int column)
{
    const QTableWidgetItem* item = dialog->findChild<QTableWidget*>()->item(row, column);
    return item ? item->text() : QString();
}

QString LastLogLine(TCommissioningDialog* dialog)
{
    return dialog->findChild<QPlainTextEdit*>()->toPlainText().split(u'\n').last();
}

}  // namespace

class TestCommissioningWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. Opening an existing plan is the default answer; the test that makes a
    // plan replaces it with Create.
    void init()
    {
        TCommissioningDialog::AnswerNoPlan = [](QWidget*) { return TCommissioningDialog::TPlanChoice::Open; };
    }
    // The callbacks are static and capture locals of the test by reference, so they must not
    // outlive it. Qt Test calls cleanup after a failed test too.
    void cleanup()
    {
        TCommissioningDialog::ChoosePlanFile = nullptr;
        TCommissioningDialog::AnswerConnect = nullptr;
        TCommissioningDialog::AnswerNoPlan = nullptr;
        TPlanEditor::ChooseSavePath = nullptr;
        TPlanEditor::ChooseParameterPath = nullptr;
    }

    // Two sensors at 01 and 9600 become 05 (with the parameter file) and 06 at 115200; the
    // window's listing then asks for a new search; the bus verifies, until the first
    // sensor's brightness changes.
    void commissionsTwoPositionsThenVerifies()
    {
        // Both sensors share address 1 and differ just by serial number, 2000001 and 2000002.
        std::vector<sim::SensorConfig> fresh(2);
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            fresh[i].address = 0x01;
            fresh[i].baud = 9600;
            fresh[i].serial = kFirstSerial + unsigned(i);
        }
        sim::LineOptions unpaced;
        unpaced.pacing = false;  // a simulator stalled by a loaded machine must not cut replies apart
        TE2e e2e(fresh, unpaced);
        // With both sensors at address 1, the two would answer the same request, so all but the
        // chosen one are silenced.
        auto connect = [&](std::size_t sensor) {
            for (std::size_t i = 0; i < fresh.size(); ++i)
                e2e.Silence(i, i != sensor);
        };

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file takes sensor 0's values with the brightness replaced by 0x42.
        e2e.SaveParameterFile(dir.filePath("machine.json"), 0, {{kBrightness, 0x42}});
        paramfile::Load(dir.filePath("machine.json"));
        busplan::TBusPlan plan;
        plan.baud = 115200;
        plan.positions.resize(2);
        plan.positions[0].address = 0x05;
        plan.positions[0].label = QStringLiteral("Конвейер 3 слева");
        // A bare file name is looked up beside the plan, which is why both are saved in the same
        // folder.
        plan.positions[0].parameterFile = QStringLiteral("machine.json");
        plan.positions[1].address = 0x06;
        plan.positions[1].label = QStringLiteral("Конвейер 3 справа");
        const QString planPath = dir.filePath("bus.json");
        busplan::Save(planPath, plan);

        // A sensor found before: the window lists it.
        connect(0);
        QVERIFY(e2e.Search(1));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"1"});

        TCommissioningDialog::ChoosePlanFile = [&](QWidget*) { return planPath; };
        QList<int> prompts;
        // The sensor is switched before the answer is returned, so the right one is on the line
        // when commissioning goes on. Plan positions and simulated sensors share the same index
        // here.
        TCommissioningDialog::AnswerConnect = [&](int index, const busplan::TPosition&) {
            prompts << index;
            connect(std::size_t(index));
            // A position offered again has failed: stopped there, the checks below tell.
            return prompts.size() > 2 ? TCommissionAnswer::Stop : TCommissionAnswer::Go;
        };
        e2e.Click(e2e.Find<QWidget>("TabSheet1")->findChild<QPushButton*>("CommissionButton"));
        TCommissioningDialog* dialog = ShownDialog();
        QVERIFY(dialog);
        QCOMPARE(Cell(dialog, 1, 2), QStringLiteral("Конвейер 3 справа"));
        e2e.Click(dialog->findChild<QPushButton*>("CommissionRunButton"));
        QVERIFY(e2e.WaitIdle());

        // Each position must be offered once and in plan order; a retry would add a third entry.
        // On failure the dialog's log is printed.
        QVERIFY2(prompts == (QList<int>{0, 1}), qPrintable(dialog->findChild<QPlainTextEdit*>()->toPlainText()));
        QCOMPARE(LastLogLine(dialog), QStringLiteral("Ввод в эксплуатацию завершён"));
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            QCOMPARE(e2e.simulator.Address(i), 5 + int(i));
            QCOMPARE(e2e.simulator.Baud(i), 115200);
            // Register 0x01 holds the network address. Reading it from flash shows that the new
            // address was stored, not just taken into use.
            QCOMPARE(e2e.simulator.FlashRegister(i, 0x01), 5 + int(i));
            QCOMPARE(Cell(dialog, int(i), 3), QString::number(kFirstSerial + i));
        }
        QCOMPARE(e2e.simulator.FlashRegister(0, kBrightness), 0x42);
        QVERIFY(e2e.simulator.FlashRegister(1, kBrightness) != 0x42);  // no file: its own
        // Commissioning writes the serial number back into the plan file, so the file is loaded
        // afresh.
        const busplan::TBusPlan saved = busplan::Load(planPath);
        QCOMPARE(saved.positions[1].commissioned->serialNumber, std::int32_t(kFirstSerial + 1));
        // The sensors found before are gone from the window.
        QVERIFY(e2e.Items("ComboBox1").isEmpty());
        QCOMPARE(e2e.Lines("Memo1"), QStringList{"Список датчиков устарел: выполните поиск заново"});

        dialog->close();
        // Without this wait ShownDialog could still return the old dialog after the next click.
        QVERIFY(TE2e::WaitUntil([] { return !ShownDialog(); }));
        for (std::size_t i = 0; i < fresh.size(); ++i)
            e2e.Silence(i, false);  // the whole bus at once
        // Verification starts with this button: no run button is clicked before the wait for it to
        // end.
        e2e.Click(e2e.Find<QWidget>("TabSheet1")->findChild<QPushButton*>("VerifyBusButton"));
        dialog = ShownDialog();
        QVERIFY(dialog);
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(LastLogLine(dialog), QStringLiteral("Шина совпадает с планом"));
        // arg replaces both %1 marks, giving "2000001 / 2000001".
        QCOMPARE(Cell(dialog, 0, 3), QStringLiteral("%1 / %1").arg(kFirstSerial));
        QCOMPARE(Cell(dialog, 0, 4), QStringLiteral("совпадают"));
        // The second position has no parameter file, so there is nothing to compare and the cell
        // holds a dash.
        QCOMPARE(Cell(dialog, 1, 4), QStringLiteral("—"));

        // The sensor now holds 0x55 where the file says 0x42, a difference in one parameter of one
        // position.
        QVERIFY(e2e.simulator.SetRegister(0, kBrightness, 0x55));
        e2e.Click(dialog->findChild<QPushButton*>("VerifyRunButton"));
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(LastLogLine(dialog), QStringLiteral("Шина не совпадает с планом"));
        // The position that falls short is named with how; the one that matches is not.
        const QStringList log = dialog->findChild<QPlainTextEdit*>()->toPlainText().split(u'\n');
        QCOMPARE(log.filter(QStringLiteral("Позиция ")),
                 QStringList{"Позиция 1 (Конвейер 3 слева, адрес 5 (0x05)): параметры отличаются: LaserBrightness"});
        QCOMPARE(Cell(dialog, 0, 4), QStringLiteral("отличаются: LaserBrightness"));
        QCOMPARE(Cell(dialog, 1, 4), QStringLiteral("—"));
        dialog->close();
    }

    // No plan: the dialog offers to make one; the editor makes it from the sensors the
    // last search found, takes an address, labels, the bus's speed and a parameter file,
    // refuses to save it while two positions share an address, and the plan saved is
    // commissioned.
    void planMadeFromTheSearchIsCommissioned()
    {
        // Here the addresses are 1 and 2, so one search can tell the sensors apart and list both.
        std::vector<sim::SensorConfig> bus(2);
        for (std::size_t i = 0; i < bus.size(); ++i) {
            bus[i].address = 0x01 + int(i);
            bus[i].baud = 9600;
            bus[i].serial = kFirstSerial + unsigned(i);
        }
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        TE2e e2e(bus, unpaced);
        QTemporaryDir dir;
        const QString planPath = dir.filePath("line-4.json");
        const QString parameters = dir.filePath("machine.json");
        e2e.SaveParameterFile(parameters, 0, {{kBrightness, 0x42}});

        QVERIFY(e2e.Search(2));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"1", "2"}));
        TCommissioningDialog::AnswerNoPlan = [](QWidget*) { return TCommissioningDialog::TPlanChoice::Create; };
        TPlanEditor::ChooseSavePath = [&](QWidget*) { return planPath; };
        TPlanEditor::ChooseParameterPath = [&](QWidget*) { return parameters; };
        e2e.Click(e2e.Find<QWidget>("TabSheet1")->findChild<QPushButton*>("CommissionButton"));
        TCommissioningDialog* dialog = ShownDialog();
        QVERIFY(dialog);
        // With no plan yet there is nothing to commission, so the run button must stay disabled.
        QVERIFY(!dialog->findChild<QPushButton*>("CommissionRunButton")->isEnabled());
        auto* editor = dialog->findChild<TPlanEditor*>();
        QVERIFY(editor && editor->isVisible());

        e2e.Click(editor->findChild<QPushButton*>("FromFoundButton"));
        QTableWidget* table = editor->Table;
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1 (0x01)"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("2 (0x02)"));
        table->item(0, 1)->setText(QStringLiteral("Конвейер 4 слева"));
        table->item(1, 1)->setText(QStringLiteral("Конвейер 4 справа"));
        // The number goes in under the user role, and the editor turns it into the cell's text: 1
        // is shown as "1 (0x01)" when checked below.
        table->item(1, 0)->setData(Qt::UserRole, 1);  // typed: the first one's address
        auto* speed = editor->findChild<QComboBox*>("PlanSpeedBox");
        // The speed is found by its value, so the test does not depend on the order of the list.
        speed->setCurrentIndex(speed->findData(115200));
        // The parameter file goes to the selected row, so row 0 is selected before the button is
        // clicked.
        table->selectRow(0);
        e2e.Click(editor->findChild<QPushButton*>("ParameterFileButton"));

        // Checked as commissioning checks it: not saved, the row shown.
        e2e.Click(editor->findChild<QPushButton*>("SavePlanButton"));
        QVERIFY(!QFile::exists(planPath));
        QVERIFY2(editor->findChild<QLabel*>("PlanStatus")->text().contains("у позиций 1 и 2 один адрес 1 (0x01)"),
                 qPrintable(editor->findChild<QLabel*>("PlanStatus")->text()));
        // Row 0 was selected before, so row 1 being selected now shows that the refused save moved
        // to the later of the two clashing positions.
        QCOMPARE(table->selectedRanges().first().topRow(), 1);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("1 (0x01)"));
        // 12 is free, which ends the clash, and differs from the sensor's present address 2, so
        // commissioning has to move it.
        table->item(1, 0)->setData(Qt::UserRole, 12);
        e2e.Click(editor->findChild<QPushButton*>("SavePlanButton"));
        QVERIFY(QFile::exists(planPath));
        const busplan::TBusPlan saved = busplan::Load(planPath);
        QCOMPARE(saved.baud, 115200);
        QCOMPARE(saved.positions.size(), std::size_t(2));
        QCOMPARE(saved.positions[0].address, 1);
        QCOMPARE(saved.positions[0].parameterFile, QStringLiteral("machine.json"));  // beside the plan
        QCOMPARE(saved.positions[1].address, 12);
        QCOMPARE(saved.positions[1].label, QStringLiteral("Конвейер 4 справа"));
        editor->close();
        // The dialog shows the saved plan once the editor closes, with no file chosen again; 12
        // appears as 0x0C.
        QCOMPARE(Cell(dialog, 1, 1), QStringLiteral("12 (0x0C)"));

        // Just the sensor of the position being offered answers; the other is silenced until its
        // turn.
        TCommissioningDialog::AnswerConnect = [&](int index, const busplan::TPosition&) {
            for (std::size_t i = 0; i < bus.size(); ++i)
                e2e.Silence(i, int(i) != index);
            return TCommissionAnswer::Go;
        };
        e2e.Click(dialog->findChild<QPushButton*>("CommissionRunButton"));
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(LastLogLine(dialog), QStringLiteral("Ввод в эксплуатацию завершён"));
        // The first sensor keeps address 1, while the second moves from 2 to 12.
        QCOMPARE(e2e.simulator.Address(0), 1);
        QCOMPARE(e2e.simulator.Address(1), 12);
        QCOMPARE(e2e.simulator.Baud(1), 115200);
        QCOMPARE(e2e.simulator.FlashRegister(0, kBrightness), 0x42);
        // The plan loaded earlier predates commissioning, so the serial number is read from the
        // file again.
        QCOMPARE(busplan::Load(planPath).positions[1].commissioned->serialNumber, std::int32_t(kFirstSerial + 1));
        dialog->close();
    }
};

QTEST_MAIN(TestCommissioningWindow)
#include "test_commissioning.moc"
