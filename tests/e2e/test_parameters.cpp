// Reading, restoring and writing the parameters, end to end.

#include "link/TCommPortDriver.h"
#include "platform/NumberText.h"
#include "tests/e2e/E2eFixture.h"

#include <QTest>

#include <stdexcept>

namespace {

// The texts and selections of the page's parameter controls.
const char* const kTexts[] = {"LabeledEdit1", "LabeledEdit2",  "LabeledEdit7", "Label18",
                              "LabeledEdit8", "LabeledEdit13", "LabeledEdit3", "LabeledEdit4",
                              "LabeledEdit5", "LabeledEdit6",  "LabeledEdit9", "LabeledEdit10"};
const char* const kSelections[] = {"ComboBoxEx1", "ComboBoxEx2", "ComboBoxEx4", "ComboBoxEx6",
                                   "ComboBoxEx7", "RadioGroup1", "RadioGroup2"};

const char* const kReadOrder[] = {"01", "02", "03", "04", "05", "07", "06", "08", "0A", "09", "0B", "0C", "0D", "0E",
                                  "0F", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1A", "1B", "1C", "1D"};

QStringList ReadRequests(const QString& address)
{
    QStringList requests;
    for (const char* reg : kReadOrder)
        requests << "#" + address + "R" + reg + "\\r";
    return requests;
}

QString Decimal(const char* text) { return QString(text).replace(',', platform::DecimalSeparator()); }

sim::SensorConfig Sensor(int baud = 115200, std::map<int, int> registers = {})
{
    sim::SensorConfig sensor;
    sensor.address = 0x05;
    sensor.baud = baud;
    sensor.registers = std::move(registers);
    return sensor;
}

struct TFound : TE2eFound {
    explicit TFound(const sim::SensorConfig& sensor = Sensor()) : TE2eFound(sensor) {}
    bool Read() { return Run(ui().Button1); }
    bool Write() { return Run(ui().Button4); }

    QHash<QByteArray, QString> Page() const
    {
        QHash<QByteArray, QString> page;
        for (const char* control : kTexts)
            page[control] = form->Text(control);
        for (const char* control : kSelections)
            page[control] = QString::number(form->ItemIndex(control));
        return page;
    }
    void ClearPage()
    {
        for (const char* control : kTexts)
            form->SetText(control, QString());
        for (const char* control : kSelections)
            form->SetItemIndex(control, -1);
    }
};

}  // namespace

class TestParameters : public QObject {
    Q_OBJECT

private slots:
    void readShowsTheSensorsRegisters()
    {
        TFound e2e(Sensor(115200, {{0x03, 0x00},
                                   {0x06, 0x39},
                                   {0x07, 0x30},
                                   {0x08, 0x02},
                                   {0x0C, 0x10},
                                   {0x15, 0x12},
                                   {0x1C, 0x06},
                                   {0x1D, 0x01}}));
        QVERIFY(e2e.Read());

        QCOMPARE(e2e.Requests(), ReadRequests("05"));
        const QHash<QByteArray, QString> expected = {
            {"LabeledEdit1", "5"},     {"LabeledEdit2", Decimal("1235,0")},
            {"LabeledEdit7", "02"},    {"Label18", Decimal("2469,0")},
            {"LabeledEdit8", "1000"},  {"LabeledEdit13", "50"},
            {"LabeledEdit3", "0"},     {"LabeledEdit4", "50000"},
            {"LabeledEdit5", "10000"}, {"LabeledEdit6", "20000"},
            {"LabeledEdit9", "30000"}, {"LabeledEdit10", "262"},
            {"ComboBoxEx1", "1"},      {"ComboBoxEx2", "0"},
            {"ComboBoxEx4", "4"},      {"ComboBoxEx6", "4"},
            {"ComboBoxEx7", "0"},      {"RadioGroup1", "1"},
            {"RadioGroup2", "2"},
        };
        QCOMPARE(e2e.Page(), expected);
        QCOMPARE(e2e.Label("Label2"), QString("Чтение параметров завершено"));
        QVERIFY(e2e.messages.isEmpty());
    }

    void defaultsAreRestoredAndShown()
    {
        TFound e2e;
        e2e.simulator.SetRegister(0, 0x0F, 0x07);
        e2e.simulator.SetRegister(0, 0x08, 0x09);
        QVERIFY(e2e.Run(e2e.ui().Button8));

        QCOMPARE(e2e.Requests(), QStringList{"#05DF\\r"} + ReadRequests("05"));
        QCOMPARE(e2e.simulator.Register(0, 0x0F), 0x32);
        QCOMPARE(e2e.form->Text("LabeledEdit13"), QString("50"));
        QCOMPARE(e2e.form->Text("LabeledEdit7"), QString("01"));
        QCOMPARE(e2e.Label("Label2"), QString("Чтение параметров завершено"));
        QVERIFY(e2e.messages.isEmpty());
    }

    void writeThenReadGivesBackThePage()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        TForm1& form = *e2e.form;
        form.SetItemIndex("ComboBoxEx1", 0);
        form.SetItemIndex("ComboBoxEx2", 0);
        form.SetText("LabeledEdit2", Decimal("12,3"));
        form.SetText("LabeledEdit7", "03");
        form.SetText("LabeledEdit8", "300");
        form.SetItemIndex("ComboBoxEx6", 2);
        form.SetItemIndex("ComboBoxEx7", 1);
        form.SetText("LabeledEdit13", "99");
        form.SetText("LabeledEdit3", "4660");
        form.SetText("LabeledEdit4", "65535");
        form.SetItemIndex("RadioGroup1", 2);
        form.SetItemIndex("RadioGroup2", 2);
        form.SetText("LabeledEdit5", "1");
        form.SetText("LabeledEdit6", "256");
        form.SetText("LabeledEdit9", "43981");
        form.SetText("LabeledEdit10", "0");
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        const QStringList writes = {"0105", "0200", "0300", "067B", "0700", "0803", "092C", "0A01", "0C04",
                                    "0E01", "0F63", "1134", "1212", "13FF", "14FF", "1522", "1601", "1700",
                                    "1800", "1901", "1ACD", "1BAB", "1C00", "1D00", "0505"};
        QStringList expected;
        for (const QString& write : writes)
            expected << "#05W" + write + "\\r";
        QCOMPARE(e2e.Requests(), expected);
        QCOMPARE(e2e.Label("Label2"), QString("Параметры записаны"));
        QCOMPARE(e2e.simulator.Register(0, 0x15), 0x22);

        form.SetText("Label18", Decimal("36,9"));  // what the read works out from 12,3 and 3
        const QHash<QByteArray, QString> written = e2e.Page();
        e2e.ClearPage();
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.Page(), written);
        QVERIFY(e2e.messages.isEmpty());
    }

    void addressFollowsTheWrite()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        e2e.form->SetText("LabeledEdit1", "10");
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        const QStringList requests = e2e.Requests();
        QCOMPARE(requests.size(), 25);
        QCOMPARE(requests.first(), QString("#05W010A\\r"));
        for (const QString& request : requests.mid(1))
            QVERIFY2(request.startsWith("#0AW"), qPrintable(request));
        QCOMPARE(e2e.simulator.Address(0), 0x0A);
        QCOMPARE(e2e.ui().ComboBox1->currentText(), QString("10"));
        QCOMPARE(e2e.form->Items("ComboBox1"), QStringList{"10"});

        e2e.simulator.ClearLog();
        e2e.form->SetText("LabeledEdit1", QString());
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.Requests(), ReadRequests("0A"));
        QCOMPARE(e2e.form->Text("LabeledEdit1"), QString("10"));
    }

    void speedFollowsTheWrite_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("baud");
        QTest::newRow("57600 stays") << 3 << 57600;
        QTest::newRow("115200 switches the link") << 4 << 115200;
    }
    void speedFollowsTheWrite()
    {
        QFETCH(int, item);
        QFETCH(int, baud);
        TFound e2e(Sensor(57600));
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.form->ItemIndex("ComboBoxEx4"), 3);
        e2e.form->SetItemIndex("ComboBoxEx4", item);
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        QCOMPARE(e2e.Requests().last(), QString("#05W050%1\\r").arg(item + 1));
        QCOMPARE(e2e.Label("Label2"), QString("Параметры записаны"));
        QCOMPARE(e2e.simulator.Baud(0), baud);
        QCOMPARE(e2e.form->CommPortDriver1->ComPortSpeed(), baud == 115200 ? br115200 : br57600);
        QVERIFY(e2e.form->CommPortDriver1->Connected());

        // The next operation talks at the new speed.
        e2e.simulator.ClearLog();
        e2e.form->SetItemIndex("ComboBoxEx4", -1);
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.form->ItemIndex("ComboBoxEx4"), item);
        const auto log = e2e.simulator.Log();
        QCOMPARE(int(log.size()), 28);
        for (const sim::LogEntry& entry : log)
            QCOMPARE(entry.lineBaud, baud);
        QVERIFY(e2e.messages.isEmpty());
    }

    void emptyAddressSendsNothing()
    {
        TFound e2e;
        QVERIFY(e2e.Write());
        TE2e::Idle(std::chrono::milliseconds(50));
        QVERIFY(e2e.Requests().isEmpty());
        QCOMPARE(e2e.Label("Label2"), QString("Запись..."));
        QVERIFY(e2e.messages.isEmpty());
    }

    void badFactorStopsAfterRegister07()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        e2e.form->SetItemIndex("ComboBoxEx4", 3);  // would switch the link, had the write gone through
        e2e.form->SetText("LabeledEdit7", "abc");
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        QCOMPARE(e2e.Requests(),
                 (QStringList{"#05W0105\\r", "#05W0201\\r", "#05W0301\\r", "#05W0664\\r", "#05W0700\\r"}));
        QCOMPARE(e2e.Label("Label2"), QString("Запись..."));
        QCOMPARE(e2e.simulator.Baud(0), 115200);
        QCOMPARE(e2e.form->CommPortDriver1->ComPortSpeed(), br115200);
        QVERIFY(e2e.messages.isEmpty());
    }

    void timeOutInTheMiddleLeavesThePage()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        const QHash<QByteArray, QString> before = e2e.Page();
        e2e.simulator.SetRegister(0, 0x0F, 0x07);  // a read that ended would show it
        e2e.simulator.SetRegister(0, 0x1D, 0x00);
        e2e.simulator.ClearLog();
        e2e.simulator.SetLogListener([&](const sim::LogEntry& entry) {
            if (entry.bytes == "#05R0B\r") {
                sim::Faults silent;
                silent.silent = true;
                e2e.simulator.SetFaults(0, silent);
            }
        });
        QVERIFY(e2e.Read());
        e2e.simulator.SetLogListener(nullptr);

        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(e2e.Page(), before);
        QCOMPARE(e2e.Label("Label2"), QString("Выбрать действие"));
        const QStringList requests = e2e.Requests();
        QVERIFY(requests.size() >= 11 && requests.size() < 28);
        QCOMPARE(requests, ReadRequests("05").mid(0, requests.size()));
    }
};

QTEST_MAIN(TestParameters)
#include "test_parameters.moc"
