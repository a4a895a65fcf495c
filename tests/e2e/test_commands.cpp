// Power and result-latch commands and the launcher's guards, end to end.

#include "protocol/RequestGate.h"
#include "protocol/SharedState.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/TChart.h"

#include <QTest>

using namespace protocol;

using namespace std::chrono_literals;

namespace {

sim::SensorConfig Sensor()
{
    sim::SensorConfig sensor;
    sensor.address = 0x05;
    sensor.baud = 115200;
    sensor.range = 300;
    sensor.fixedRaw = 25000;  // 150 mm
    return sensor;
}

struct TFound : TE2eFound {
    TFound() : TE2eFound(Sensor()) {}
    void Silence(bool silent) { TE2e::Silence(0, silent); }
};

}  // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void powerOnAndOff()
    {
        TFound e2e;
        QVERIFY(e2e.Run(e2e.ui().Button2));
        QCOMPARE(e2e.Label("Label1"), QString("Выкл"));
        QVERIFY(!e2e.simulator.Powered(0));
        QVERIFY(e2e.Run(e2e.ui().Button3));
        QCOMPARE(e2e.Label("Label1"), QString("Вкл"));
        QVERIFY(e2e.Run(e2e.ui().Button3));  // on again: "ON" again
        QCOMPARE(e2e.Requests(), (QStringList{"#05OF\\r", "#05ON\\r", "#05ON\\r"}));
        QVERIFY(e2e.messages.isEmpty());
    }

    void latchAndReadResults()
    {
        TFound e2e;
        QVERIFY(e2e.Run(e2e.ui().Button9));
        QCOMPARE(e2e.Label("Label6"), QString("Результат защелкнут"));
        QVERIFY(e2e.Run(e2e.ui().Button10));
        QCOMPARE(e2e.Label("Label7"), QString("150 мм"));
        QCOMPARE(e2e.Label("Label6"), QString("Результат прочитан из защелки"));
        e2e.ui().RadioGroup3->SetItemIndex(1);  // the stream page's origin does not matter here
        QVERIFY(e2e.Run(e2e.ui().Button11));
        QCOMPARE(e2e.Label("Label8"), QString("150 мм"));
        QCOMPARE(e2e.Label("Label6"), QString("Последний Результат прочитан"));
        QCOMPARE(e2e.MemoLines("Memo3"),
                 (QStringList{"Результат защелкнут", "Результат прочитан из защелки", "Последний Результат прочитан"}));
        QCOMPARE(e2e.Requests(), (QStringList{"#05FX\\r", "#05FR\\r", "#05LR\\r"}));
    }

    void silentSensorTimesOutAndResetsTheCaptions()
    {
        TFound e2e;
        QVERIFY(e2e.Run(e2e.ui().Button3));
        QCOMPARE(e2e.Label("Label1"), QString("Вкл"));
        e2e.Silence(true);
        e2e.Click(e2e.ui().Button2);
        TE2e::Idle(100ms);
        for (QPushButton* button : {e2e.ui().Button1, e2e.ui().Button3, e2e.ui().Button4, e2e.ui().Button5,
                                    e2e.ui().Button6, e2e.ui().Button7, e2e.ui().Button8, e2e.ui().Button9,
                                    e2e.ui().Button10, e2e.ui().Button11, e2e.ui().Button15})
            e2e.Click(button);  // busy: each starts nothing
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(e2e.Requests(), (QStringList{"#05ON\\r", "#05OF\\r"}));
        QCOMPARE(e2e.Label("Label1"), QString("Вкл/Выкл"));
        QCOMPARE(e2e.Label("Label20"), QString("Выбрать действие"));
        QCOMPARE(e2e.Label("Label2"), QString("Выбрать действие"));
        QCOMPARE(e2e.Label("Label9"), QString("Выберите действие"));
        QCOMPARE(e2e.Label("Label6"), QString("Выбрать действие"));
        QVERIFY(ReplyReady);

        e2e.Silence(false);  // a new operation can start
        QVERIFY(e2e.Run(e2e.ui().Button2));
        QCOMPARE(e2e.Label("Label1"), QString("Выкл"));
    }

    void unknownSelectionEndsAtOnceWithoutMessage()
    {
        TFound e2e;
        e2e.ui().ComboBox1->setEditText("77");
        QVERIFY(e2e.Run(e2e.ui().Button3));
        e2e.ui().ComboBox1->setEditText("abc");
        QVERIFY(e2e.Run(e2e.ui().Button11));
        QVERIFY(e2e.simulator.Log().empty());
        QVERIFY(e2e.messages.isEmpty());
    }

    // Before a search nothing starts, and each button says why in its page's status line.
    void emptySelectorButtonsStartNothingAndSayWhy()
    {
        TE2e e2e({Sensor()});
        const QString none = QStringLiteral("Датчик не выбран: найдите датчики на странице «Найти датчик»");
        const std::pair<QPushButton*, const char*> buttons[] = {
            {e2e.ui().Button1, "Label2"},  {e2e.ui().Button2, "Label20"}, {e2e.ui().Button3, "Label20"},
            {e2e.ui().Button4, "Label2"},  {e2e.ui().Button6, "Label9"},  {e2e.ui().Button7, "Label9"},
            {e2e.ui().Button8, "Label2"},  {e2e.ui().Button9, "Label6"},  {e2e.ui().Button10, "Label6"},
            {e2e.ui().Button11, "Label6"},
        };
        for (const auto& [button, status] : buttons) {
            e2e.Click(button);
            QVERIFY2(!OperationBusy, qPrintable(button->objectName()));
            QCOMPARE(e2e.Label(status), none);
        }
        QVERIFY(e2e.ui().Chart1->LeftAxis().Automatic());  // the stream's axis was not set up
        e2e.Click(e2e.ui().Button15);                      // runs, and ends at once without a message
        QVERIFY(e2e.WaitIdle(1000ms));
        TE2e::Idle(100ms);
        QVERIFY(e2e.messages.isEmpty());
        QVERIFY(e2e.simulator.Log().empty());
    }
};

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
