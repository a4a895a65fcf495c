// The line tools in the window against the simulator: the traffic page, an echoing
// adapter, the line's health with faults, and a port that vanishes and comes back.

#include "app/WindowProgram.h"
#include "link/MonitoredLink.h"
#include "link/TrafficText.h"
#include "protocol/LineHealth.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/LineTools.h"
#include "ui/PortBox.h"
#include "ui/TrafficModel.h"
#include "ui/TrafficPage.h"

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace protocol;
using namespace serial;
using namespace ui;

using namespace std::chrono_literals;
using serial::TTrafficDirection;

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
    for (const serial::TTrafficEntry& entry : Page(e2e).Model().Rows())
        rows << serial::DirectionText(entry) + " " + serial::VisibleText(entry.bytes);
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
        FindControl<QLineEdit>(page, "AddressFilter")->setText("2");
        QVERIFY(Rows(e2e).isEmpty());
        FindControl<QLineEdit>(page, "AddressFilter")->setText("1");
        QCOMPARE(Rows(e2e).size(), 2);

        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        QVERIFY(page.SaveTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[2].contains("Принято  115200  !01LR25000\\r"), qPrintable(lines[2]));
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
        QCOMPARE(e2e.program->MonitoredLink().EchoMode(), serial::TEchoMode::Off);
        e2e.Find<TResultLabel>("Label8")->clear();
        QVERIFY(e2e.Run("Button11"));  // the echo takes the reply's place
        QVERIFY(Rows(e2e).contains("Эхо, не подавлено #01LR\\r"));
        QVERIFY(FindControl<QLabel>(Page(e2e), "HintsLabel")
                    ->text()
                    .contains(TTrafficPage::HintText(THealthHint::EchoNotSuppressed, 0)));
    }

    // Sensor 01 answers, 02 is not there, 03 answers with a garbled byte first.
    void healthCountsTheFaults()
    {
        sim::SensorConfig garbled = Sensor(0x03);
        garbled.faults.noiseBefore.assign(1, char(0xC9));  // not a literal: GCC 12 warns wrongly of an overlap
        TE2e e2e({Sensor(0x01), garbled});
        QVERIFY(e2e.Search(3));
        QVERIFY(e2e.WaitIdle());
        const THealthReport report = e2e.program->Health().Report();
        const TAddressHealth* first = Health(report, "01");
        const TAddressHealth* absent = Health(report, "02");
        const TAddressHealth* noisy = Health(report, "03");
        QVERIFY(first && absent && noisy);
        QCOMPARE(first->requests, 5 + 1);  // a scan request a pass, and the identification
        QCOMPARE(first->replies, 2);
        QCOMPARE(first->timeOuts, 4);  // the passes at the other rates
        QVERIFY(first->medianMs && *first->medianMs > 0);
        QCOMPARE(absent->requests, 5);
        QCOMPARE(absent->replies, 0);
        QCOMPARE(absent->timeOuts, 5);
        QCOMPARE(noisy->replies, 0);
        QVERIFY(noisy->malformed >= 1);
        QVERIFY(report.noise >= 1);

        Page(e2e).Refresh();
        QTableWidget* table = FindControl<QTableWidget>(Page(e2e), "HealthTable");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(1, 0)->text(), QString("2"));
        QCOMPARE(table->item(1, 3)->text(), QString("5"));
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
        QList<TLinkPort::TLineEvent> events;
        TLineTools& tools = e2e.form().LineTools();
        e2e.program->MonitoredLink().SetLineListener([&](TLinkPort::TLineEvent event, const QString& device) {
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
        QCOMPARE(e2e.Find<QComboBox>("ComboBox2")->count(), 0);

        QVERIFY(e2e.Run("Button11"));  // nothing there yet: the time-out, nothing else
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(events, QList{TLinkPort::TLineEvent::Lost});

        sim::Simulator back;
        back.AddSensor(Sensor(0x01));
        QVERIFY(back.Start());
        QVERIFY(QFile::link(QString::fromStdString(back.SlavePath()), path));
        tools.PortBox().Follow();
        QCOMPARE(e2e.Items("ComboBox2"), QStringList{"COM1"});
        QVERIFY(e2e.Run("Button11"));
        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QVERIFY2(e2e.Text("Label8").startsWith("150"), qPrintable(e2e.Text("Label8")));
        QCOMPARE(events, (QList{TLinkPort::TLineEvent::Lost, TLinkPort::TLineEvent::Reopened}));
        QCOMPARE(tools.StatusLine().text(), "Порт снова открыт: " + port);
        e2e.program->MonitoredLink().SetLineListener(nullptr);
    }
};

QTEST_MAIN(TestLineTools)
#include "test_line_tools.moc"
