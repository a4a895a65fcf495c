// The sensor search, end to end.

#include "link/PortDriver.h"
#include "platform/NumberText.h"
#include "protocol/RequestGate.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/WindowSettings.h"

#include <QTest>

using namespace protocol;
using namespace ds_link;
using namespace ui;

namespace {

sim::SensorConfig Sensor(int address, int baud)
{
    sim::SensorConfig sensor;
    sensor.address = address;
    sensor.baud = baud;
    sensor.model = "LDS-300";
    sensor.nearLimit = 30;
    sensor.range = 300;
    sensor.serial = 1234567;
    return sensor;
}

QStringList ScanRequests(int last)
{
    QStringList requests;
    for (int i = 1; i <= last; ++i)
        requests << QString("#%1R01\\r").arg(QString::number(i, 16).toUpper().rightJustified(2, '0'));
    return requests;
}

// The sensor sends its limits with "."; the listing shows the regional separator.
QStringList Listing(int address, int baud)
{
    const QChar separator = platform::DecimalSeparator();
    return {QString("Адрес: %1").arg(address),
            QString("Скорость: %1  бод").arg(baud),
            "Модель: LDS-300   ",
            QString("Ближняя граница: 30") + separator + "000",
            QString("Диапазон измерений: 300") + separator + "000",
            "Серийный номер: 1234567"};
}

const QList<int> kRateCycle = {115200, 9600, 19200, 38400, 57600};

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void designValuesScanTwoAddressesAtEveryRate()
    {
        TE2e e2e({});
        QVERIFY(e2e.SearchFindingNone(2));
        const auto log = e2e.simulator.Log();
        QCOMPARE(int(log.size()), 10);
        for (int pass = 0; pass < 5; ++pass) {
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(QString::fromStdString(log[pass * 2 + i].bytes), QString("#0%1R01\r").arg(i + 1));
                QCOMPARE(log[pass * 2 + i].lineBaud, kRateCycle[pass]);
            }
        }
        QCOMPARE(e2e.Lines("Memo1"), QStringList{"не найден"});
        // Where it looked: a bus with sensors above 2 is no dead line. The limit is remembered.
        QCOMPARE(e2e.Find<QLabel>("SearchNote")->text(),
                 QString("Не найдено на адресах 1–2 при 115200, 9600, 19200, 38400, 57600 бод; датчик с адресом выше 2 "
                         "найдётся с большей верхней границей поиска. Порт поиска: COM1 (" +
                         QString::fromStdString(e2e.simulator.SlavePath()) + ")"));
        QCOMPARE(e2e.form().Settings().Current().scanLastAddress, 2);
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->count(), 0);
        QCOMPARE(e2e.Find<QProgressBar>("ProgressBar1")->value(), e2e.Find<QProgressBar>("ProgressBar1")->maximum());
        QVERIFY(!e2e.link().Connected());
        QVERIFY(e2e.State().gate.IsOpen());
    }

    // The last address asked answers after a slow turnaround, and at 9600 the requests
    // outrun the line: the pass waits until the line has carried them and the answer could
    // have come, so both are found.
    void lateAnswersWithinTheLinesWindowAreFound()
    {
        sim::SensorConfig slow = Sensor(0x03, 115200);
        slow.turnaround = std::chrono::milliseconds(5);  // within the 10 ms a sensor is allowed
        TE2e e2e({slow, Sensor(0x04, 9600)});
        QVERIFY(e2e.Search(4));
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->count(), 2);
        const QStringList lines = e2e.Lines("Memo1");
        QVERIFY(lines.contains("Адрес: 3") && lines.contains("Адрес: 4"));
    }

    void sensorAt0AAnsweringOnlyAt57600()
    {
        TE2e e2e({Sensor(0x0A, 57600)});
        QVERIFY(e2e.Search(10));
        QStringList expected;
        for (int pass = 0; pass < 5; ++pass)
            expected << ScanRequests(10);
        expected << "#0AID\\r";
        QCOMPARE(e2e.Requests(), expected);
        QCOMPARE(int(e2e.simulator.Log().back().lineBaud), 57600);
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->currentText(), QString("10"));
        QCOMPARE(e2e.link().ComPortSpeed(), br57600);
        QVERIFY(e2e.link().Connected());
        QCOMPARE(e2e.Lines("Memo1"), Listing(10, 57600));
        QVERIFY(e2e.messages.isEmpty());
    }

    // The settings of the last run: the window looks for the sensor remembered at its one
    // address and rate, on the port remembered; with that port gone it looks for nothing.
    void restoredSettingsLookForTheLastSensor()
    {
        TE2e e2e({Sensor(0x0A, 57600)});
        TWindowSettings settings;
        settings.port = QStringLiteral("COM7");
        settings.sensorAddress = 10;
        settings.sensorBaud = 57600;
        e2e.form().RestoreSettings(settings);
        QVERIFY(!e2e.State().operationBusy);
        settings.port = QStringLiteral("COM1");
        e2e.form().RestoreSettings(settings);
        QVERIFY(TE2e::WaitUntil(
            [&] { return e2e.Text("Label20") == QStringLiteral("Поиск Завершен") && !e2e.State().operationBusy; }));
        QCOMPARE(e2e.Requests(), (QStringList{"#0AR01\\r", "#0AID\\r"}));
        QCOMPARE(int(e2e.simulator.Log().front().lineBaud), 57600);
        QCOMPARE(e2e.Text("ComboBox1"), QString("10"));
        QCOMPARE(e2e.Lines("Memo1"), Listing(10, 57600));
    }

    // Restored as the program starts, before the window lists its ports: the box shows the
    // remembered port at once, and the sensor is looked for once that port is listed; a
    // port no longer there leaves the first port chosen and looks for nothing.
    void settingsRestoredBeforeThePortListWaitForIt()
    {
        for (const QString& port : {QStringLiteral("COM1"), QStringLiteral("COM7")}) {
            QString shown;
            bool started = true;
            TE2e e2e({Sensor(0x0A, 57600)}, {}, {}, [&](TE2e& early) {
                TWindowSettings settings;
                settings.port = port;
                settings.sensorAddress = 10;
                settings.sensorBaud = 57600;
                early.form().RestoreSettings(settings);
                shown = early.Text("ComboBox2");
                started = early.State().operationBusy || !early.Requests().isEmpty();
            });
            QCOMPARE(shown, port);
            QVERIFY(!started);
            QCOMPARE(e2e.Text("ComboBox2"), QString("COM1"));
            if (port == QStringLiteral("COM7")) {
                QVERIFY(!e2e.State().operationBusy);
                QVERIFY(e2e.Requests().isEmpty());
                continue;
            }
            QVERIFY(TE2e::WaitUntil(
                [&] { return e2e.Text("Label20") == QStringLiteral("Поиск Завершен") && !e2e.State().operationBusy; }));
            QCOMPARE(e2e.Requests(), (QStringList{"#0AR01\\r", "#0AID\\r"}));
            QCOMPARE(e2e.Text("ComboBox1"), QString("10"));
        }
    }

    void twoSensorsAtOneRateAreBothListedSortedAsTexts()
    {
        TE2e e2e({Sensor(0x02, 115200), Sensor(0x0A, 115200)});
        QVERIFY(e2e.Search(10));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"10", "2"}));
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->currentText(), QString("10"));
        QCOMPARE(e2e.link().ComPortSpeed(), br115200);
        QCOMPARE(e2e.Lines("Memo1"), Listing(2, 115200) + Listing(10, 115200));
    }

    // Each sensor is asked for its identification at the rate it answered the scan at;
    // the link ends at the first sensor's rate.
    void sensorsAtDifferentRatesAreListedWhole()
    {
        // Unpaced: at 9600 the identification reply fills the link's 40 ms cap, and a
        // simulator stalled by a loaded machine would cut it where no sensor does.
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        TE2e e2e({Sensor(0x01, 115200), Sensor(0x02, 9600)}, unpaced);
        QVERIFY(e2e.Search(2));
        QVERIFY(e2e.messages.isEmpty());
        QCOMPARE(e2e.Lines("Memo1"), Listing(1, 115200) + Listing(2, 9600));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"1", "2"}));
        QCOMPARE(e2e.link().ComPortSpeed(), br115200);
        QStringList identification;
        for (const sim::LogEntry& entry : e2e.simulator.Log())
            if (QByteArray::fromStdString(entry.bytes).endsWith("ID\r"))
                identification
                    << QString("%1 %2").arg(QString::fromStdString(entry.bytes).trimmed()).arg(entry.lineBaud);
        QCOMPARE(identification, (QStringList{"#01ID 115200", "#02ID 9600"}));
        // A new operation can start afterwards, at the first sensor's rate.
        e2e.Click("Button3");
        QVERIFY(TE2e::WaitUntil([&] { return e2e.Text("Label1") == "Вкл"; }));
    }

    // Two sensors on one address, overlapping on the scan and on the second ask: the
    // listing says so, asks them nothing more, and lists the sensor beside them as usual.
    void twoSensorsOnOneAddressAreReported()
    {
        sim::LineOptions overlapping;
        overlapping.overlapBytes = 3;
        TE2e e2e({Sensor(0x01, 115200), Sensor(0x01, 115200), Sensor(0x02, 115200)}, overlapping);
        QVERIFY(e2e.Search(2));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"1", "2"}));
        QCOMPARE(e2e.Lines("Memo1"),
                 QStringList({"Адрес: 1", "Вероятно, на этом адресе два датчика"}) + Listing(2, 115200));
        // Asked again at the end of the first pass, and at the other rates once each.
        QCOMPARE(e2e.Requests().mid(0, 3), ScanRequests(2) + QStringList{"#01R01\\r"});
        QCOMPARE(e2e.Requests().filter("#01R01").size(), 1 + kRateCycle.size());
        QCOMPARE(e2e.Requests().filter("ID"), QStringList{"#02ID\\r"});
    }

    // Noise after the answers makes no phantom sensor, and no identification request is
    // built from raw bytes.
    void noiseIsNoSensor()
    {
        sim::SensorConfig sensor = Sensor(0x01, 115200);
        sensor.faults.noiseAfter = "!\xC9\r!";
        TE2e e2e({sensor});
        QVERIFY(e2e.Search(2));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"1"});
        QCOMPARE(e2e.Requests().filter("ID"), QStringList{"#01ID\\r"});
        QCOMPARE(e2e.Lines("Memo1"), Listing(1, 115200));
    }

    // A sensor that answers the scan but not its identification request: the time-out,
    // "ошибка поиска", and the sensors that did answer are still listed.
    void silentSensorEndsInATimeOutAndTheOthersAreListed()
    {
        TE2e e2e({Sensor(0x01, 115200), Sensor(0x02, 115200)});
        e2e.simulator.SetLogListener([&simulator = e2e.simulator](const sim::LogEntry& entry) {
            if (entry.bytes == "#01ID\r") {
                sim::Faults silent;
                silent.silent = true;
                simulator.SetFaults(1, silent);
            }
        });
        QVERIFY(e2e.Search(2));
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(e2e.Lines("Memo1"), QStringList{"ошибка поиска"} + Listing(1, 115200));
        QCOMPARE(e2e.Items("ComboBox1"), (QStringList{"1", "2"}));
        QCOMPARE(e2e.link().ComPortSpeed(), br115200);
        e2e.simulator.SetLogListener({});
    }

    void badInputsShowTheErrorAndStartNothing_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("message");
        QTest::newRow("Edit1") << "x"
                               << "2"
                               << "'x' is not a valid integer value";
        QTest::newRow("Edit2") << "7"
                               << "2 "
                               << "'2 ' is not a valid integer value";
    }
    void badInputsShowTheErrorAndStartNothing()
    {
        QFETCH(QString, delay);
        QFETCH(QString, last);
        QFETCH(QString, message);
        TE2e e2e({Sensor(0x01, 115200)});
        e2e.State().scan.delay = 1;
        e2e.Find<QLineEdit>("Edit1")->setText(delay);
        e2e.Find<QLineEdit>("Edit2")->setText(last);
        e2e.Click("Button5");
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        QCOMPARE(e2e.messages, QStringList{message});
        TE2e::Idle(std::chrono::milliseconds(300));
        QVERIFY(e2e.simulator.Log().empty());
        QVERIFY(!e2e.State().operationBusy);
        QVERIFY(!e2e.State().searchMode);
        if (delay == "7")
            QCOMPARE(e2e.State().scan.delay, 7);  // Edit1 was taken before Edit2 failed
    }

    void negativeDelayPausesNothingAndAddressesGoPastFF()
    {
        // Back to back the requests outrun a line's pace: the line takes them in at once.
        sim::LineOptions unpaced;
        unpaced.pacing = false;
        TE2e e2e({Sensor(0x01, 115200)}, unpaced);
        e2e.Find<QLineEdit>("Edit1")->setText("-5");
        QVERIFY(e2e.Search(257));
        const auto log = e2e.simulator.Log();
        QCOMPARE(int(log.size()), 5 * 257 + 1);  // and the identification request
        QCOMPARE(QString::fromStdString(log[255].bytes), QString("#100R01\r"));
        QCOMPARE(QString::fromStdString(log[256].bytes), QString("#101R01\r"));
        QCOMPARE(e2e.Lines("Memo1"), Listing(1, 115200));
    }

    void noAddressesToScanSendNothing()
    {
        TE2e e2e({Sensor(0x01, 115200)});
        QVERIFY(e2e.SearchFindingNone(0));
        QVERIFY(e2e.simulator.Log().empty());
        QCOMPARE(e2e.Find<QProgressBar>("ProgressBar1")->value(), 0);  // an empty bar, not a busy indicator
        QVERIFY(e2e.Find<QProgressBar>("ProgressBar1")->maximum() > e2e.Find<QProgressBar>("ProgressBar1")->minimum());
        QCOMPARE(e2e.Lines("Memo1"), QStringList{"не найден"});
    }

    void passesOverTheirLimitEndQuietlyAndLeaveTheLinkClosed()
    {
        TE2e e2e({});
        e2e.State().scanPassLimit = std::chrono::milliseconds(300);
        e2e.Find<QLineEdit>("Edit1")->setText("30");
        QVERIFY(e2e.SearchFindingNone(40));  // 40 requests 30 ms apart: every pass overruns
        QVERIFY(e2e.messages.isEmpty());
        QCOMPARE(e2e.Lines("Memo1"), QStringList{"не найден"});
        QVERIFY(!e2e.link().Connected());
        // Each rate had its pass, cut short; a pass given up on sent nothing once the next began.
        int pass = 0;
        QList<int> requests(5, 0);
        for (const sim::LogEntry& entry : e2e.simulator.Log()) {
            while (pass < 5 && entry.lineBaud != kRateCycle[pass])
                ++pass;
            QVERIFY2(pass < 5, "a request at an earlier pass's rate");
            ++requests[pass];
        }
        for (int i = 0; i < 5; ++i)
            QVERIFY2(requests[i] > 0 && requests[i] < 40, qPrintable(QString::number(kRateCycle[i])));
    }

    void searchWhileAnOperationRunsDoesNothing()
    {
        TE2e e2e({Sensor(0x01, 115200)});
        QVERIFY(e2e.Search(1));
        sim::Faults silent;
        silent.silent = true;
        e2e.simulator.SetFaults(0, silent);
        e2e.Click("Button3");  // waits for a reply that does not come
        QVERIFY(e2e.State().operationBusy);
        e2e.Click("Button5");
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->count(), 1);  // nothing emptied under the running worker
        QVERIFY(!e2e.State().searchMode);
        QVERIFY(e2e.WaitIdle());
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
    }
};

QTEST_MAIN(TestSearch)
#include "test_search.moc"
