// The page "Обзор шины" against the simulator, driven by its buttons: the sensors of the
// last search or of a bus plan, their figures in the table and their lines on the chart,
// the chart tools, and the other operations refused while the bus is polled.

#include "link/PortDriver.h"
#include "link/TrafficLog.h"
#include "operations/BusPlan.h"
#include "operations/Operations.h"
#include "platform/NumberText.h"
#include "protocol/LineHealth.h"
#include "tests/e2e/E2eFixture.h"
#include "ui/BusPage.h"
#include "ui/ChartTools.h"
#include "ui/LineTools.h"
#include "ui/TrafficPage.h"

#include <QFile>
#include <QImage>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ui;

using namespace std::chrono_literals;

namespace {

// The table's columns.
constexpr int kAddress = 0;
constexpr int kLabel = 1;
constexpr int kLatest = 2;
constexpr int kMean = 5;
constexpr int kPolls = 6;

sim::SensorConfig FarSensor(int address)
{
    sim::SensorConfig sensor = FixedSensor(address);
    sensor.fixedRaw = 65535;
    return sensor;
}

QString Cell(TE2e& e2e, int row, int column)
{
    const QTableWidgetItem* item = e2e.Find<QTableWidget>("BusTable")->item(row, column);
    return item ? item->text() : QString();
}

TBusPage& Page(TE2e& e2e) { return *e2e.Find<TBusPage>("BusSheet"); }

}  // namespace

class TestBusOverview : public QObject {
    Q_OBJECT

private slots:
    void startedAndStoppedFromItsButtonsOthersRefusedMeanwhile()
    {
        TE2e e2e({FixedSensor(0x05), FarSensor(0x06)});
        QVERIFY(e2e.Search(6));
        QCOMPARE(Cell(e2e, 0, kAddress), QStringLiteral("5 (0x05)"));
        QCOMPARE(Cell(e2e, 1, kAddress), QStringLiteral("6 (0x06)"));
        e2e.simulator.ClearLog();

        e2e.Find<QTabWidget>("PageControl1")->setCurrentWidget(&Page(e2e));
        e2e.Click("StartBusButton");
        QCOMPARE(e2e.Text("BusStatus"), QStringLiteral("Идёт обзор шины"));
        QVERIFY(e2e.WaitUntil([&] {
            return Cell(e2e, 0, kLatest) == "150.00" && Cell(e2e, 1, kLatest) == "Вне диапазона" &&
                   !Cell(e2e, 0, kPolls).isEmpty();
        }));
        QCOMPARE(Cell(e2e, 0, kMean), QStringLiteral("150.00"));
        QCOMPARE(Cell(e2e, 1, kMean), QString());

        // One line a sensor on the chart, named in its legend, points against seconds.
        const TChart& chart = *e2e.Find<TChart>("BusChart");
        QCOMPARE(int(chart.Lines().size()), 3);  // the chart's own series, then the two sensors
        QCOMPARE(chart.Lines()[1]->Name(), QStringLiteral("5 (0x05)"));
        QVERIFY(e2e.WaitUntil([&] { return chart.Lines()[1]->Count() > 10 && chart.Lines()[2]->Count() > 10; }));
        QCOMPARE(chart.Lines()[1]->YValue(0), 150.0);
        QVERIFY(chart.Lines()[2]->OutOfRange(0));
        QCOMPARE(chart.BottomAxis().Title(), QStringLiteral("Время, с"));
        QVERIFY(chart.Lines()[1]->XValue(chart.Lines()[1]->Count() - 1) < 60);

        // The answers reach the poller on the link's thread; the traffic log and the line's
        // health still take in every exchange.
        QVERIFY(e2e.link().DeliversOnIoThread());
        QVERIFY(e2e.WaitUntil([&] {
            const protocol::THealthReport health = e2e.program->Health().Report();
            return !health.addresses.empty() && health.addresses.front().replies > 10;
        }));
        QByteArray received;
        for (const ds_link::TTrafficEntry& entry : e2e.program->Traffic().Since(0))
            if (entry.direction == ds_link::TTrafficDirection::Received)
                received += entry.bytes;
        QVERIFY(received.contains("!05LR"));

        // The other operations are refused, and nothing of theirs goes out.
        e2e.Click("Button1");
        QCOMPARE(e2e.Text("Label2"), QStringLiteral("Идёт обзор шины: сначала остановите обзор"));
        e2e.Click("Button5");
        QCOMPARE(e2e.Text("Label20"), QStringLiteral("Идёт обзор шины: сначала остановите обзор"));
        e2e.Click("Button6");
        QCOMPARE(e2e.Text("Label9"), QStringLiteral("Идёт обзор шины: сначала остановите обзор"));
        ui::TTrafficPage& traffic = e2e.form().LineTools().Page();
        FindControl<QLineEdit>(traffic, "RequestEdit")->setText("R06");
        e2e.Click(FindControl<QPushButton>(traffic, "SendButton"));
        QCOMPARE(FindControl<QLabel>(traffic, "ReplyLabel")->text(),
                 QStringLiteral("Идёт обзор шины: сначала остановите обзор"));
        e2e.Click("StartBusButton");  // already running: nothing more

        e2e.Click("StopBusButton");
        QVERIFY(e2e.WaitUntil([&] { return e2e.Text("BusStatus") == QStringLiteral("Обзор остановлен"); }));
        // The table, refreshed only now and then while polling, ends with the last figures.
        const std::vector<operations::TBusFigures> figures = e2e.program->Operations().BusFigures();
        QCOMPARE(int(figures.size()), 2);
        QCOMPARE(Cell(e2e, 0, kPolls),
                 platform::FloatToStrFixed(figures[0].pollsPerSecond, 10, 1, platform::DecimalSeparator()));
        QVERIFY(e2e.simulator.WaitForIdle(5s));
        for (const QString& request : e2e.Requests())
            QVERIFY2(request.endsWith("LR\\r"), qPrintable(request));
        const int polls = int(e2e.Requests().size());
        QVERIFY(polls > 20);

        // Once stopped, the line is the operations' again, delivering on the window's thread.
        QVERIFY(!e2e.link().DeliversOnIoThread());
        QVERIFY(e2e.Run("Button1"));
        QCOMPARE(e2e.Text("Label2"), QStringLiteral("Чтение параметров завершено"));
        QVERIFY(e2e.messages.isEmpty());
    }

    // A plan's positions by label, each asked for its identification first; the stream
    // page's tools on the chart: pause, and the picture.
    void aBusPlanByLabelWithTheChartTools()
    {
        QTemporaryDir dir;
        operations::busplan::TBusPlan plan;
        plan.positions = {{5, QStringLiteral("Вход"), {}, {}}, {7, QStringLiteral("Выход"), {}, {}}};
        const QString path = dir.filePath("line.json");
        operations::busplan::Save(path, plan);
        TE2e e2e({FixedSensor(0x05), FixedSensor(0x07)});
        TBusPage& page = Page(e2e);
        page.ChoosePlanFile = [&] { return path; };
        e2e.Click("BusPlanButton");
        QCOMPARE(Cell(e2e, 1, kLabel), QStringLiteral("Выход"));
        QCOMPARE(e2e.Text("BusStatus"), QStringLiteral("План шины line.json: позиций 2"));

        e2e.Click("StartBusButton");
        QVERIFY(e2e.WaitUntil([&] { return Cell(e2e, 0, kLatest) == "150.00" && Cell(e2e, 1, kLatest) == "150.00"; }));
        const QStringList requests = e2e.Requests();
        QCOMPARE(requests.mid(0, 2), (QStringList{"#05ID\\r", "#07ID\\r"}));
        TChart& chart = *e2e.Find<TChart>("BusChart");
        QCOMPARE(chart.Lines()[2]->Name(), QStringLiteral("7 (0x07) Выход"));

        e2e.Click("BusPauseButton");
        QVERIFY(chart.Paused());
        QCOMPARE(e2e.Find<QPushButton>("BusPauseButton")->text(), QStringLiteral("Продолжить"));
        const QString image = dir.filePath("bus.png");
        page.ChartTools().ChooseImageFile = [&] { return image; };
        QVERIFY(!page.ChartTools().SaveImage(image, 2));  // no failure
        QCOMPARE(QImage(image).size(), chart.size() * 2);
        e2e.Click("BusPauseButton");
        QVERIFY(!chart.Paused());

        e2e.Click("StopBusButton");
        QVERIFY(e2e.WaitUntil([&] { return !page.Polling(); }));
    }
};

QTEST_MAIN(TestBusOverview)
#include "test_bus_overview.moc"
