// The parameter file in the window: save the page, load a file into it, compare the
// sensor with a file, end to end, the file dialog answered by the test.

#include "operations/ParameterFile.h"
#include "protocol/Device.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/ComparisonDialog.h"
#include "ui/ParameterFilePanel.h"

#include <QTemporaryDir>
#include <QTest>

using namespace operations;
using namespace protocol;
using namespace ui;

namespace {

sim::SensorConfig Sensor()
{
    sim::SensorConfig sensor;
    sensor.address = 0x05;
    sensor.baud = 115200;
    // 1234,5 ms, which the page shows as 1235,0.
    sensor.registers = {{0x06, 0x39}, {0x07, 0x30}, {0x08, 0x02}, {0x0F, 0x63}, {0x15, 0x21}};
    return sensor;
}

}  // namespace

class TestParameterFileWindow : public QObject {
    Q_OBJECT

private slots:
    void saveLoadAndCompare()
    {
        TE2eFound e2e(Sensor());
        auto* panel = e2e.form().findChild<TParameterFilePanel*>();
        QVERIFY(panel);
        QTemporaryDir dir;
        QString chosen = dir.filePath("sensor.json");
        panel->ChooseFile = [&](TParameterFilePanel::TChoice) { return chosen; };

        // Saved after a read: the file holds the sensor's bytes, the period's tenth too.
        QVERIFY(e2e.Run("Button1"));
        e2e.Click(panel->SaveButton);
        const paramfile::TParameterFile saved = paramfile::Load(chosen);
        for (const std::uint8_t number : operations::regmap::kRegisterNumbers) {
            QCOMPARE(int(saved.registers[number]), e2e.simulator.Register(0, number));
            QCOMPARE(saved.parameters[number], saved.registers[number]);
        }
        QCOMPARE(saved.sensor.address, 5);
        QCOMPARE(saved.sensor.serialNumber, 1234567);

        // Loaded into an edited page: the page shows the file, and nothing is sent.
        e2e.SetText("LabeledEdit13", "7");
        e2e.SetItemIndex("RadioGroup2", 0);
        e2e.simulator.ClearLog();
        e2e.Click(panel->LoadButton);
        QCOMPARE(e2e.Text("LabeledEdit13"), QString("99"));
        QCOMPARE(e2e.ItemIndex("RadioGroup2"), 2);
        QVERIFY(e2e.Requests().isEmpty());
        // ... until "Записать параметры", which writes the file's exact period.
        e2e.simulator.SetRegister(0, 0x06, 0x00);
        QVERIFY(e2e.Run("Button4"));
        QCOMPARE(e2e.simulator.Register(0, 0x06), 0x39);
        QCOMPARE(e2e.simulator.Register(0, 0x07), 0x30);

        // Compared: the sensor is read and the table marks what differs, file beside sensor
        // (test_compare tells the rest).
        e2e.simulator.SetRegister(0, 0x0F, 0x20);
        e2e.simulator.ClearLog();
        e2e.Click(panel->CompareButton);
        TComparisonDialog* dialog = nullptr;
        QVERIFY(TE2e::WaitUntil([&] { return (dialog = e2e.form().window()->findChild<TComparisonDialog*>()); }));
        QVERIFY(TE2e::WaitUntil([&] { return dialog->isVisible(); }));
        QCOMPARE(e2e.Requests().size(), int(operations::regmap::kReadOrder.size()));
        QCOMPARE(dialog->Comparison()->Differences(),
                 (std::vector<const regmap::TParameter*>{regmap::ParameterNamed("LaserBrightness")}));
        QCOMPARE(e2e.Text("LabeledEdit13"), QString("32"));  // the page shows the sensor now
        dialog->close();

        // A bad file: one message naming the key, and the page as it was.
        QFile bad(dir.filePath("bad.json"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(paramfile::WriteText(saved).replace("\"LaserBrightness\": 99", "\"LaserBrightness\": 300"));
        bad.close();
        chosen = bad.fileName();
        e2e.SetText("LabeledEdit13", "8");
        e2e.messages.clear();
        e2e.Click(panel->LoadButton);
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        TE2e::Idle(std::chrono::milliseconds(100));
        QCOMPARE(e2e.messages.size(), 1);
        QVERIFY2(e2e.messages[0].contains("«parameters.LaserBrightness» — допустимо от 0 до 255"),
                 qPrintable(e2e.messages[0]));
        QCOMPARE(e2e.Text("LabeledEdit13"), QString("8"));
    }
};

QTEST_MAIN(TestParameterFileWindow)
#include "test_parameter_file.moc"
