// Power and result-latch commands and the launcher's guards, end to end.

#include "protocol/RequestGate.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/Chart.h"

#include <QTest>

using namespace protocol;
using namespace ui;

using namespace std::chrono_literals;

namespace {

// Clicks the window's buttons against a simulated sensor and compares the captions with the exact
// requests the simulator logged and the messages shown. Most tests start with a sensor already
// found at address 05, so their request lists hold just the commands under test. The last one
// starts without a search, to see the buttons refuse. Run is used where an operation should
// finish, Click where the test must look in while it is still going on or refused.
struct TFound : TE2eFound {
    TFound() : TE2eFound(FixedSensor()) {}
};

}  // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void powerOnAndOff()
    {
        TFound e2e;
        QVERIFY(e2e.Run("Button2"));
        QCOMPARE(e2e.Text("Label1"), QString("Выкл"));
        QVERIFY(!e2e.simulator.Powered(0));
        QVERIFY(e2e.Run("Button3"));
        QCOMPARE(e2e.Text("Label1"), QString("Вкл"));
        QVERIFY(e2e.Run("Button3"));  // on again: "ON" again
        // The repeated ON goes out as a request of its own; it is not skipped because the sensor
        // is already on.
        QCOMPARE(e2e.Requests(), (QStringList{"#05OF\\r", "#05ON\\r", "#05ON\\r"}));
        QVERIFY(e2e.messages.isEmpty());
    }

    void latchAndReadResults()
    {
        TFound e2e;
        QVERIFY(e2e.Run("Button9"));
        QCOMPARE(e2e.Text("Label6"), QString("Результат защелкнут"));
        QVERIFY(e2e.Run("Button10"));
        QCOMPARE(e2e.Text("Label7"), QString("150 мм"));
        QCOMPARE(e2e.Text("Label6"), QString("Результат прочитан из защелки"));
        e2e.Find<TRadioGroup>("RadioGroup3")->SetItemIndex(1);  // the stream page's origin does not matter here
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(e2e.Text("Label8"), QString("150 мм"));
        QCOMPARE(e2e.Text("Label6"), QString("Последний Результат прочитан"));
        // Label6 shows just the latest status, while the memo keeps all three in order.
        QCOMPARE(e2e.Lines("Memo3"),
                 (QStringList{"Результат защелкнут", "Результат прочитан из защелки", "Последний Результат прочитан"}));
        QCOMPARE(e2e.Requests(), (QStringList{"#05FX\\r", "#05FR\\r", "#05LR\\r"}));
    }

    // The sensor's out-of-range code is no distance, latched or last.
    void outOfRangeResultsAreNoDistance()
    {
        sim::SensorConfig sensor = FixedSensor();
        // Both the latched read and the last-result read return this raw value, so the two
        // captions can be checked with one sensor.
        sensor.fixedRaw = 65535;
        TE2eFound e2e(sensor);
        QVERIFY(e2e.Run("Button9"));
        QVERIFY(e2e.Run("Button10"));
        QCOMPARE(e2e.Text("Label7"), QString("Вне диапазона"));
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(e2e.Text("Label8"), QString("Вне диапазона"));
        QCOMPARE(e2e.Text("Label6"), QString("Последний Результат прочитан"));
        QVERIFY(e2e.messages.isEmpty());
    }

    void silentSensorTimesOutAndResetsTheCaptions()
    {
        TFound e2e;
        // Leaves "Вкл" in Label1, so the return to the neutral caption after the timeout is a
        // visible change.
        QVERIFY(e2e.Run("Button3"));
        QCOMPARE(e2e.Text("Label1"), QString("Вкл"));
        e2e.Silence(true);
        e2e.Click("Button2");
        // Gives the OF request time to go out, so the clicks below meet an operation waiting for
        // its reply.
        TE2e::Idle(100ms);
        // Button2 is missing from the list because its own operation is the one in progress.
        for (const char* button : {"Button1", "Button3", "Button4", "Button5", "Button6", "Button7", "Button8",
                                   "Button9", "Button10", "Button11", "Button15"})
            e2e.Click(button);  // busy: each starts nothing
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        // Eleven clicks while busy added nothing: the log holds the first ON and the unanswered
        // OF.
        QCOMPARE(e2e.Requests(), (QStringList{"#05ON\\r", "#05OF\\r"}));
        QCOMPARE(e2e.Text("Label1"), QString("Вкл/Выкл"));
        QCOMPARE(e2e.Text("Label20"), QString("Выбрать действие"));
        QCOMPARE(e2e.Text("Label2"), QString("Выбрать действие"));
        QCOMPARE(e2e.Text("Label9"), QString("Выберите действие"));
        QCOMPARE(e2e.Text("Label6"), QString("Выбрать действие"));
        // The timeout must also reopen the request gate, or the Button2 run below could not send.
        QVERIFY(e2e.State().gate.IsOpen());

        e2e.Silence(false);  // a new operation can start
        QVERIFY(e2e.Run("Button2"));
        QCOMPARE(e2e.Text("Label1"), QString("Выкл"));
    }

    void unknownSelectionEndsAtOnceWithoutMessage()
    {
        TFound e2e;
        // 77 is a proper number that no found sensor has, and "abc" is no number at all; both must
        // end without a request.
        e2e.Find<QComboBox>("ComboBox1")->setEditText("77");
        QVERIFY(e2e.Run("Button3"));
        e2e.Find<QComboBox>("ComboBox1")->setEditText("abc");
        QVERIFY(e2e.Run("Button11"));
        QVERIFY(e2e.simulator.Log().empty());
        QVERIFY(e2e.messages.isEmpty());
    }

    // Before a search nothing starts, and each button says why in its page's status line.
    void emptySelectorButtonsStartNothingAndSayWhy()
    {
        // The plain fixture runs no search, so the selector stays empty.
        TE2e e2e({FixedSensor()});
        const QString none = QStringLiteral("Датчик не выбран: найдите датчики на странице «Найти датчик»");
        const std::pair<const char*, const char*> buttons[] = {
            {"Button1", "Label2"},  {"Button2", "Label20"}, {"Button3", "Label20"}, {"Button4", "Label2"},
            {"Button6", "Label9"},  {"Button7", "Label9"},  {"Button8", "Label2"},  {"Button9", "Label6"},
            {"Button10", "Label6"}, {"Button11", "Label6"},
        };
        // The busy flag is read straight after the click, with no wait between, so the refusal has
        // to happen within the click itself.
        for (const auto& [button, status] : buttons) {
            e2e.Click(button);
            QVERIFY2(!e2e.State().operationBusy, button);
            QCOMPARE(e2e.Text(status), none);
        }
        QVERIFY(e2e.Find<TChart>("Chart1")->LeftAxis().Automatic());  // the stream's axis was not set up
        e2e.Click("Button15");                                        // runs, and ends at once without a message
        QVERIFY(e2e.WaitIdle(1000ms));
        // A message or request that came late would still show up in this pause, before the two
        // checks below.
        TE2e::Idle(100ms);
        QVERIFY(e2e.messages.isEmpty());
        QVERIFY(e2e.simulator.Log().empty());
    }
};

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
