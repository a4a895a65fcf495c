// The window works on the port it shows, each sensor at its own speed and address: two
// lines on two pseudo-terminals, a network port through ser2net, a bus of mixed speeds.

#include "app/WindowProgram.h"
#include "link/PortDriver.h"
#include "link/TrafficLog.h"
#include "link/TrafficText.h"
#include "operations/Operations.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/e2e/Ser2net.h"
#include "ui/LineTools.h"
#include "ui/PortBox.h"
#include "ui/WindowSettings.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using namespace ds_link;
using namespace protocol;
using namespace ui;

namespace {

sim::SensorConfig Sensor(int address, int baud, unsigned serial)
{
    sim::SensorConfig sensor = FixedSensor(address, baud);
    sensor.serial = serial;
    return sensor;
}

// A second line beside the fixture's: its own simulator, unpaced.
struct TOtherLine {
    explicit TOtherLine(const sim::SensorConfig& sensor)
    {
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        simulator = std::make_unique<sim::Simulator>(unpaced);
        simulator->AddSensor(sensor);
        if (!simulator->Start())
            throw std::runtime_error("simulator: " + simulator->LastError());
    }
    QString Port() const { return QString::fromStdString(simulator->SlavePath()); }
    std::unique_ptr<sim::Simulator> simulator;
};

bool ChoosePort(TE2e& e2e, const QString& name)
{
    QComboBox* ports = e2e.Find<QComboBox>("ComboBox2");
    const int item = ports->findText(name);
    if (item < 0)
        return false;
    ports->setCurrentIndex(item);
    return true;
}

}  // namespace

class TestPortAndSpeed : public QObject {
    Q_OBJECT

private slots:
    // Another port chosen is the port the next search opens: it lists that line's
    // sensors and names the port; the line open on the first port is closed at the change.
    // While an operation runs the box cannot be changed.
    void anotherPortListsItsLine()
    {
        TOtherLine second(Sensor(0x03, 115200, 3333333));
        TE2e e2e({Sensor(0x01, 115200, 1111111)}, {},
                 [&](const QString& first) { return (first + ":" + second.Port()).toLocal8Bit(); });
        QVERIFY(e2e.Search(4));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"1"});
        QVERIFY(e2e.link().Connected());

        QVERIFY(ChoosePort(e2e, "COM2"));
        QVERIFY(!e2e.link().Connected());
        QVERIFY(e2e.Search(4));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"3"});
        QVERIFY(e2e.Lines("Memo1").contains("Серийный номер: 3333333"));
        QVERIFY2(e2e.Text("SearchNote").endsWith("Порт поиска: COM2 (" + second.Port() + ")"),
                 qPrintable(e2e.Text("SearchNote")));
        QCOMPARE(e2e.link().DevicePath(), second.Port());
        QVERIFY(e2e.messages.isEmpty());

        // During an operation the box is held.
        QComboBox* ports = e2e.Find<QComboBox>("ComboBox2");
        second.simulator->SetFaults(0, [] {
            sim::Faults faults;
            faults.replyDelay = std::chrono::milliseconds(300);
            return faults;
        }());
        e2e.Find<QTabWidget>("PageControl1")->setCurrentIndex(3);
        e2e.Click("Button11");
        QVERIFY(!ports->isEnabled());
        QVERIFY(e2e.WaitIdle());
        QVERIFY(ports->isEnabled());
        QVERIFY(e2e.messages.isEmpty());
    }

    // Operations started before the window has listed its ports (as the program starts)
    // open the port the box shows, the remembered one, and the box keeps it once listed.
    void operationsStartedBeforeThePortListUseTheRememberedPort()
    {
        TOtherLine second(Sensor(0x03, 115200, 3333333));
        TComPortNumber chosen = pnCOM1;
        TE2e e2e(
            {Sensor(0x01, 115200, 1111111)}, {},
            [&](const QString& first) { return (first + ":" + second.Port()).toLocal8Bit(); },
            [&](TE2e& early) {
                TWindowSettings settings;
                settings.port = QStringLiteral("COM2");
                early.form().RestoreSettings(settings);
                chosen = early.link().ComPort();  // what a parameter read would open
                early.Find<QLineEdit>("Edit2")->setText("4");
                early.Click("Button5");
            });
        QCOMPARE(chosen, pnCOM2);
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"3"});
        QCOMPARE(e2e.link().DevicePath(), second.Port());
        QCOMPARE(e2e.Text("ComboBox2"), QString("COM2"));
        QCOMPARE(e2e.Items("ComboBox2").mid(0, 2), (QStringList{"COM1", "COM2"}));
    }

    // A network port added in the box is the port searched: its line's sensors are listed.
    void networkPortAddedListsItsLine()
    {
        if (TSer2net::Program().isEmpty())
            QSKIP("ser2net is not installed (Debian package ser2net): network ports are not tested here");
        TOtherLine networked(Sensor(0x07, 115200, 7777777));
        TSer2net server;
        QVERIFY2(server.Start(networked.Port(), TSer2net::TMode::RawTcp), qPrintable(server.Output()));
        TE2e e2e({Sensor(0x01, 115200, 1111111)});
        QVERIFY(e2e.Search(8));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"1"});

        QVERIFY(e2e.form().LineTools().PortBox().AddNetworkPort(server.Address()));
        QCOMPARE(e2e.Text("ComboBox2"), server.Address());
        QVERIFY(e2e.Search(8));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"7"});
        QVERIFY(e2e.Lines("Memo1").contains("Серийный номер: 7777777"));
        QCOMPARE(e2e.link().DevicePath(), server.Address());
        e2e.form().LineTools().PortBox().ForgetNetworkPort(server.Address());
    }

    // On a bus of 115200 and 57600, each sensor is read at the speed its search found it
    // at: the line changes speed first, as the traffic log shows, and nothing times out.
    void sensorAt57600OnAMixedBusIsReadAtItsSpeed()
    {
        TE2e e2e({Sensor(0x02, 115200, 2222222), Sensor(0x0A, 57600, 1010101)});
        QVERIFY(e2e.Search(10));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"10", "2"}));
        e2e.Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
        for (const auto& [sensor, address, baud] : {std::tuple{"10", "0A", 57600}, {"2", "02", 115200}}) {
            e2e.Find<QComboBox>("ComboBox1")->setCurrentText(sensor);
            const std::uint64_t after =
                e2e.program->Traffic().Since(0).empty() ? 0 : e2e.program->Traffic().Since(0).back().sequence;
            QVERIFY(e2e.Run("Button1"));
            QCOMPARE(e2e.messages, QStringList{});
            QCOMPARE(e2e.Text("Label2"), QString("Чтение параметров завершено"));
            QCOMPARE(e2e.Text("LabeledEdit1"), QString(sensor));
            int requests = 0;
            for (const ds_link::TTrafficEntry& entry : e2e.program->Traffic().Since(after))
                if (entry.direction == ds_link::TTrafficDirection::Sent) {
                    QVERIFY2(entry.bytes.startsWith("#" + QByteArray(address)), entry.bytes.constData());
                    QCOMPARE(entry.baud, baud);
                    ++requests;
                }
            QCOMPARE(requests, 28);
        }
    }

    // The overview of a bus of mixed speeds with a sensor that answers after 30 ms: every
    // sensor polled at its own speed, none called silent for 30 s, the slow one shown with
    // its reply time.
    void overviewOfAMixedBusWithASlowSensorCallsNoneSilent()
    {
        sim::SensorConfig slow = Sensor(0x03, 57600, 3333333);
        slow.faults.replyDelay = std::chrono::milliseconds(30);
        TE2e e2e({Sensor(0x02, 115200, 2222222), slow, Sensor(0x05, 115200, 5555555)});
        // The search waits for a late answer only while it goes on asking: addresses up to
        // 20, 3 ms apart, give the slow sensor's answer its 30 ms.
        e2e.SetText("Edit1", "3");
        QVERIFY(e2e.Search(20));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"2", "3", "5"}));
        auto* page = e2e.Find<QWidget>("BusSheet");
        e2e.Find<QTabWidget>("PageControl1")->setCurrentWidget(page);
        e2e.Click("StartBusButton");
        QTableWidget* table = e2e.Find<QTableWidget>("BusTable");
        const auto cell = [&](int row, int column) {
            const QTableWidgetItem* item = table->item(row, column);
            return item ? item->text() : QString();
        };
        QString silent;
        const bool calledSilent = TE2e::WaitUntil(
            [&] {
                for (int row = 0; row < table->rowCount(); ++row)
                    if (cell(row, 2) == "не отвечает")
                        silent = cell(row, 0);
                return !silent.isEmpty();
            },
            std::chrono::seconds(30));
        QVERIFY2(!calledSilent, qPrintable(silent + " called silent"));
        const std::vector<operations::TBusFigures> figures = e2e.program->Operations().BusFigures();
        QCOMPARE(int(figures.size()), 3);
        for (const operations::TBusFigures& sensor : figures)
            QVERIFY(sensor.readings > 10);
        for (int row = 0; row < table->rowCount(); ++row)
            if (cell(row, 0) == "3 (0x03)")
                QVERIFY2(cell(row, 7).split(',').front().split('.').front().toInt() >= 30, qPrintable(cell(row, 7)));
        e2e.Click("StopBusButton");
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.program->Operations().BusPolled(); }));
        QVERIFY(e2e.messages.isEmpty());
    }

    // An address typed in hexadecimal is held as its number: the selector shows "12".
    void hexadecimalAddressLeavesTheNumber()
    {
        TE2eFound e2e(Sensor(0x05, 115200, 5555555));
        e2e.Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
        QVERIFY(e2e.Run("Button1"));
        e2e.SetText("LabeledEdit1", "0x0C");
        QVERIFY(e2e.Run("Button4"));
        QCOMPARE(e2e.messages, QStringList{});
        QCOMPARE(e2e.simulator.Address(0), 0x0C);
        QCOMPARE(e2e.Text("ComboBox1"), QString("12"));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"12"});
        const std::vector<operations::TSensorInfo> found = e2e.form().FoundSensors();
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found.front().address, 12);
        QVERIFY(e2e.Run("Button1"));  // reached at its new address
        QCOMPARE(e2e.Text("LabeledEdit1"), QString("12"));
    }

    // A new address another sensor of the last search holds is refused before anything
    // is sent, naming both.
    void addressCollisionRefusedWithNothingSent()
    {
        TE2e e2e({Sensor(0x01, 115200, 1111111), Sensor(0x05, 115200, 5555555)});
        QVERIFY(e2e.SearchFinding(5, 2));
        e2e.Find<QComboBox>("ComboBox1")->setCurrentText("5");
        e2e.Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
        QVERIFY(e2e.Run("Button1"));
        e2e.simulator.ClearLog();
        e2e.SetText("LabeledEdit1", "0x01");
        e2e.Click("Button4");
        QVERIFY(e2e.WaitIdle());
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        QCOMPARE(e2e.messages, QStringList{"Адрес 1 (0x01) занят: на нём последний поиск нашёл датчик 1 (0x01), "
                                           "серийный номер 1111111. Датчик 5 (0x05) не перенесён на этот адрес, "
                                           "ничего не отправлено."});
        QCOMPARE(e2e.Requests(), QStringList{});
        QCOMPARE(e2e.simulator.Address(1), 0x05);
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"1", "5"}));
    }
};

QTEST_MAIN(TestPortAndSpeed)
#include "test_port_and_speed.moc"
