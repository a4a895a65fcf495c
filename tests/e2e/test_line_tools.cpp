// The line tools in the window against the simulator: the traffic page with its request
// field, an echoing adapter, the line's health with faults, and a port that vanishes and
// comes back.

#include "app/WindowProgram.h"
#include "link/TrafficText.h"
#include "link/WatchedPort.h"
#include "protocol/LineHealth.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/LineTools.h"
#include "ui/PortBox.h"
#include "ui/TrafficModel.h"
#include "ui/TrafficPage.h"
#include "ui/Wording.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace protocol;
using namespace ds_link;
using namespace ui;

using namespace std::chrono_literals;
using ds_link::TTrafficDirection;

namespace {

// A frame every 5 ms.
sim::SensorConfig Sensor(int address)
{
    sim::SensorConfig sensor = FixedSensor(address);
    sensor.streamPeriod = 5ms;
    return sensor;
}

TTrafficPage& Page(TE2e& e2e) { return e2e.form().LineTools().Page(); }

// The rows of the page as "direction text", after the page took in the log.
QStringList Rows(TE2e& e2e)
{
    Page(e2e).Refresh();
    QStringList rows;
    for (const ds_link::TTrafficEntry& entry : Page(e2e).Model().Rows())
        rows << ds_link::DirectionText(entry, ui::TrafficWords()) + " " + ds_link::VisibleText(entry.bytes);
    return rows;
}

const TAddressHealth* Health(const THealthReport& report, const QByteArray& address)
{
    for (const TAddressHealth& health : report.addresses)
        if (health.address == address)
            return &health;
    return nullptr;
}

}  // namespace

class TestLineTools : public QObject {
    Q_OBJECT

private slots:
    void trafficPageShowsWhatWentOutAndCameBack()
    {
        TE2eFound e2e(Sensor(0x01));
        TTrafficPage& page = Page(e2e);
        FindControl<QPushButton>(page, "ClearButton")->click();
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(Rows(e2e), (QStringList{"Передано #01LR\\r", "Принято !01LR25000\\r"}));
        FindControl<QCheckBox>(page, "HexBox")->setChecked(true);
        QCOMPARE(page.Model().index(0, TTrafficModel::Data).data().toString(), QString("23 30 31 4C 52 0D"));

        // Paused, the log takes nothing; the filter shows one address only.
        FindControl<QPushButton>(page, "PauseButton")->click();
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(Rows(e2e).size(), 2);
        FindControl<QPushButton>(page, "PauseButton")->click();
        QLineEdit* filter = FindControl<QLineEdit>(page, "AddressFilter");
        filter->setText("2");
        QVERIFY(Rows(e2e).isEmpty());
        filter->setText("1");
        QCOMPARE(Rows(e2e).size(), 2);
        // The address as the window lists it, or in hexadecimal after 0x; a bare
        // hexadecimal text is refused with both ways to write it, and the filter stays.
        filter->setText("0x02");
        QVERIFY(Rows(e2e).isEmpty());
        filter->setText("0x01");
        QCOMPARE(Rows(e2e).size(), 2);
        filter->setText("0A");
        QCOMPARE(Rows(e2e).size(), 2);
        QCOMPARE(filter->toolTip(), QString("«0A» — шестнадцатеричное число без 0x: пишите 10 или 0x0A"));
        filter->setText("01");
        QVERIFY(!filter->toolTip().contains("«"));

        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        QVERIFY(page.SaveTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[2].contains("Принято  115200  !01LR25000\\r"), qPrintable(lines[2]));
    }

    // A request typed on the page goes to the selected sensor through the gate, as any
    // operation's: its answer beside the field and in the log. A text that is no request,
    // no sensor, a stream running or a sensor that does not answer is said there; only a
    // request sent reaches the line.
    void typedRequestIsAnsweredBesideTheField()
    {
        TE2eFound e2e(Sensor(0x05));
        TTrafficPage& page = Page(e2e);
        QLineEdit* request = FindControl<QLineEdit>(page, "RequestEdit");
        QPushButton* send = FindControl<QPushButton>(page, "SendButton");
        QLabel* outcome = FindControl<QLabel>(page, "ReplyLabel");
        FindControl<QPushButton>(page, "ClearButton")->click();

        request->setText(" R06 ");
        e2e.Click(send);
        QVERIFY(e2e.WaitIdle());
        QVERIFY(TE2e::WaitUntil([&] { return outcome->text().startsWith("Ответ: "); }));
        const QString reply = outcome->text().mid(7);
        QVERIFY2(reply.startsWith("!05R06") && reply.endsWith("\\r"), qPrintable(reply));
        QCOMPARE(Rows(e2e), (QStringList{"Передано #05R06\\r", "Принято " + reply}));
        request->setText("LR");
        QTest::keyClick(request, Qt::Key_Return);  // Enter sends as the button does
        QVERIFY(TE2e::WaitUntil([&] { return outcome->text() == "Ответ: !05LR25000\\r"; }));
        QCOMPARE(e2e.Text("Label8"), QString("150 мм"));  // the reply is taken as the button's would be

        const std::pair<const char*, const char*> refused[] = {
            {"", "Введите запрос, например LR"},
            {"#05LR", "Запрос пишется без «#» и адреса: например LR"},
            {"W06 64", "В запросе допустимы латинские буквы, цифры и знаки, без пробелов"},
            {"ST", "Поток запускается кнопкой «Запустить поток» на странице «Поток результатов»"},
        };
        e2e.simulator.ClearLog();
        for (const auto& [text, why] : refused) {
            request->setText(QString::fromUtf8(text));
            e2e.Click(send);
            QCOMPARE(outcome->text(), QString::fromUtf8(why));
        }
        e2e.Click("Button6");
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.Text("Label9"), QString("Поток запущен"));
        request->setText("LR");
        e2e.Click(send);
        QCOMPARE(outcome->text(), QString("Идёт поток результатов: сначала остановите поток"));
        e2e.Click("Button7");
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.Requests(), (QStringList{"#05ON\\r", "#05ST\\r", "#05SB\\r"}));

        e2e.Silence(true);
        e2e.Click("Button11");  // waits for its time-out meanwhile
        e2e.Click(send);
        QCOMPARE(outcome->text(), QString("Идёт другая операция: дождитесь её конца"));
        QVERIFY(e2e.WaitIdle());
        // Unanswered, a typed request ends with its reply window (1 s), far within the
        // supervision, which blames no wiring; the line's health counts no time-out for it.
        e2e.messages.clear();
        const auto timeOuts = [&] {
            const THealthReport report = e2e.program->Health().Report();
            const TAddressHealth* health = Health(report, "05");
            return health ? health->timeOuts : 0;
        };
        const int timedOutBefore = timeOuts();  // Button11's
        e2e.State().replyTimeout = 120000;
        QElapsedTimer waited;
        waited.start();
        e2e.Click(send);
        QVERIFY(e2e.WaitIdle());
        QVERIFY2(waited.elapsed() < 60000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(e2e.messages, QStringList{});
        QCOMPARE(outcome->text(), QString("Нет ответа на «LR» за 1 с"));
        e2e.Silence(false);
        request->setText("lr");
        e2e.Click(send);
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(outcome->text(),
                 QString("Нет ответа на «lr» за 1 с: команды датчика пишутся заглавными буквами, например LR"));
        QCOMPARE(e2e.messages, QStringList{});
        QCOMPARE(timeOuts(), timedOutBefore);
        e2e.State().replyTimeout = static_cast<std::int32_t>(TE2e::kReplyTimeout.count());

        e2e.Find<QComboBox>("ComboBox1")->setEditText("77");  // typed: no sensor found there
        e2e.Click(send);
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(outcome->text(), QString("Запрос не отправлен: среди найденных нет датчика «77»"));
        e2e.Find<QComboBox>("ComboBox1")->clear();
        e2e.Click(send);
        QCOMPARE(outcome->text(), QString("Датчик не выбран: найдите датчики на странице «Найти датчик»"));
    }

    // An adapter that echoes every request: search, parameters and stream work as on any
    // other; the log shows the echoes, marked. With suppression off the hint says why the
    // replies go wrong.
    void echoingAdapterChangesNothing()
    {
        sim::LineOptions echoing;
        echoing.echo = true;
        TE2e e2e({Sensor(0x01)}, echoing);
        QVERIFY(e2e.Search(2));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"1"});
        QVERIFY(e2e.Lines("Memo1").contains("Серийный номер: 1234567"));
        QVERIFY(e2e.Run("Button1"));
        QCOMPARE(e2e.Text("Label2"), QString("Чтение параметров завершено"));
        QCOMPARE(int(e2e.simulator.Log().size()), 5 * 2 + 1 + 28);  // nothing sent twice
        e2e.Click("Button6");
        QVERIFY(e2e.WaitIdle() && e2e.Text("Label9") == QStringLiteral("Поток запущен"));
        QVERIFY(TE2e::WaitUntil([&] { return e2e.Find<TChart>("Chart1")->Series().Count() >= 20; }));
        e2e.Click("Button7");
        QVERIFY(e2e.WaitIdle() && e2e.Text("Label9") == QStringLiteral("Поток остановлен"));
        QVERIFY(e2e.messages.isEmpty());
        QVERIFY(Rows(e2e).contains("Эхо #01ID\\r"));
        QVERIFY(!e2e.program->Health().Report().hints.size());

        FindControl<QComboBox>(Page(e2e), "EchoBox")->setCurrentIndex(2);  // "Не подавлять"
        QCOMPARE(e2e.program->MonitoredLink().EchoMode(), ds_link::TEchoMode::Off);
        e2e.Find<TResultLabel>("Label8")->clear();
        QVERIFY(e2e.Run("Button11"));  // the echo takes the reply's place
        QVERIFY(Rows(e2e).contains("Эхо, не подавлено #01LR\\r"));
        QVERIFY(FindControl<QLabel>(Page(e2e), "HintsLabel")
                    ->text()
                    .contains(TTrafficPage::HintText(THealthHint::EchoNotSuppressed, 0)));
    }

    // A search of a bus with a gap: sensor 01 answers, 02 is not there, 03 answers with a
    // garbled byte first. The empty address is no time-out: the table counts only what an
    // operation awaited and did not get.
    void healthAfterASearchOfABusWithGaps()
    {
        sim::SensorConfig garbled = Sensor(0x03);
        garbled.faults.noiseBefore.assign(1, char(0xC9));  // not a literal: GCC 12 warns wrongly of an overlap
        TE2e e2e({Sensor(0x01), garbled});
        QVERIFY(e2e.Search(3));
        QVERIFY(e2e.WaitIdle());
        const THealthReport report = e2e.program->Health().Report();
        const TAddressHealth* first = Health(report, "01");
        const TAddressHealth* noisy = Health(report, "03");
        QVERIFY(first && noisy);
        QVERIFY(!Health(report, "02"));
        QCOMPARE(first->requests, 1 + 1);  // the scan request it answered, and the identification
        QCOMPARE(first->replies, 2);
        QCOMPARE(first->timeOuts, 0);  // the passes at the other rates awaited nothing
        QVERIFY(first->medianMs && *first->medianMs > 0);
        // Its identification garbled on both asks: listed so, and counted so.
        QCOMPARE(noisy->requests, 2);
        QCOMPARE(noisy->replies, 0);
        QCOMPARE(noisy->malformed, 2);
        QCOMPARE(noisy->timeOuts, 0);
        QVERIFY(report.noise >= 1);
        QVERIFY(e2e.Lines("Memo1").contains("Ответ на запрос идентификации искажён: это не датчик"));

        Page(e2e).Refresh();
        QTableWidget* table = FindControl<QTableWidget>(Page(e2e), "HealthTable");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QString("1 (0x01)"));
        QCOMPARE(table->item(1, 0)->text(), QString("3 (0x03)"));
        QCOMPARE(table->item(0, 3)->text(), QString("0"));
    }

    // Each hint where its condition holds: silence, a speed that only garbles, an adapter
    // whose latency timer holds every reply 16 ms.
    void hintsWhereTheirConditionHolds_data()
    {
        QTest::addColumn<int>("hint");
        QTest::addColumn<int>("baud");
        QTest::newRow("silence") << int(THealthHint::NothingReceived) << 0;
        QTest::newRow("wrong speed") << int(THealthHint::BaudProbablyWrong) << 115200;
        QTest::newRow("adapter latency") << int(THealthHint::UsbLatency16ms) << 0;
    }
    void hintsWhereTheirConditionHolds()
    {
        QFETCH(int, hint);
        QFETCH(int, baud);
        std::vector<sim::SensorConfig> sensors;
        for (int address = 1; address <= 3; ++address) {
            sim::SensorConfig sensor = Sensor(address);
            sensor.faults.silent = hint == int(THealthHint::NothingReceived);
            sensor.faults.garbled = hint == int(THealthHint::BaudProbablyWrong);
            sensors.push_back(sensor);
        }
        sim::LineOptions options;
        if (hint == int(THealthHint::UsbLatency16ms))
            options.turnaround = 16ms;
        TE2e e2e(sensors, options);
        if (hint == int(THealthHint::UsbLatency16ms)) {
            // Answers held 16 ms come after a search of 1..3 has stopped listening: the pass
            // runs on to 20, so that they come while it asks.
            QVERIFY(e2e.Search(20));
            QVERIFY(e2e.Run("Button1"));  // replies enough to tell
        } else {
            QVERIFY(e2e.SearchFindingNone(3));
        }
        Page(e2e).Refresh();
        const THealthReport report = e2e.program->Health().Report();
        QCOMPARE(int(report.hints.size()), 1);
        QCOMPARE(int(report.hints[0].first), hint);
        QCOMPARE(report.hints[0].second, baud);
        QCOMPARE(FindControl<QLabel>(Page(e2e), "HintsLabel")->text(), TTrafficPage::HintText(THealthHint(hint), baud));
    }

    // The simulator stops and a new one comes up behind the same path: the status line
    // says so once, the port box follows, and the next operation opens the port again.
    void portThatVanishedOpensAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ttySensor");
        TE2e e2e({Sensor(0x01)}, {}, [&](const QString& port) {
            QFile::link(port, path);
            return path.toLocal8Bit();
        });
        QList<TPort::TLineEvent> events;
        TLineTools& tools = e2e.form().LineTools();
        e2e.program->MonitoredLink().SetLineListener([&](TPort::TLineEvent event, const QString& device) {
            events << event;
            tools.ShowLineEvent(event, device);
        });
        QVERIFY(e2e.Search(1));
        e2e.simulator.Vanish();
        QFile::remove(path);
        QVERIFY(TE2e::WaitUntil([&] { return !events.isEmpty(); }));
        const QString port = QString("COM1 (%1)").arg(path);
        QCOMPARE(tools.StatusLine().text(), "Связь с портом потеряна: " + port);
        tools.PortBox().Follow();
        QCOMPARE(e2e.Items("ComboBox2"), QStringList{"Сетевой порт…"});

        QVERIFY(e2e.Run("Button11"));  // nothing there yet: the time-out, nothing else
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(events, QList{TPort::TLineEvent::Lost});

        sim::Simulator back;
        back.AddSensor(Sensor(0x01));
        QVERIFY(back.Start());
        QVERIFY(QFile::link(QString::fromStdString(back.SlavePath()), path));
        tools.PortBox().Follow();
        QCOMPARE(e2e.Items("ComboBox2"), (QStringList{"COM1", "Сетевой порт…"}));
        QCOMPARE(e2e.Find<QComboBox>("ComboBox2")->currentText(), QString("COM1"));
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QVERIFY2(e2e.Text("Label8").startsWith("150"), qPrintable(e2e.Text("Label8")));
        QCOMPARE(events, (QList{TPort::TLineEvent::Lost, TPort::TLineEvent::Reopened}));
        QCOMPARE(tools.StatusLine().text(), "Порт снова открыт: " + port);
        e2e.program->MonitoredLink().SetLineListener(nullptr);
    }
};

QTEST_MAIN(TestLineTools)
#include "test_line_tools.moc"
