// Reading, restoring and writing the parameters, end to end.

#include "link/PortDriver.h"
#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/RunState.h"
#include "tests/e2e/E2eFixture.h"

#include <QTest>

#include <stdexcept>

using namespace protocol;
using namespace ds_link;
using namespace ui;

namespace {

// The texts and selections of the page's parameter controls.
const char* const kTexts[] = {"LabeledEdit1", "LabeledEdit2",  "LabeledEdit7", "Label18",
                              "LabeledEdit8", "LabeledEdit13", "LabeledEdit3", "LabeledEdit4",
                              "LabeledEdit5", "LabeledEdit6",  "LabeledEdit9", "LabeledEdit10"};
const char* const kSelections[] = {"ComboBoxEx1", "ComboBoxEx2", "ComboBoxEx4", "ComboBoxEx6",
                                   "ComboBoxEx7", "RadioGroup1", "RadioGroup2"};

// Written out as text and apart from operations::regmap::kReadOrder, so a change of that table
// fails the tests here. The order matters: 07 comes before 06 and 0A before 09, and there is no
// 10, which leaves 28 registers.
const char* const kReadOrder[] = {"01", "02", "03", "04", "05", "07", "06", "08", "0A", "09", "0B", "0C", "0D", "0E",
                                  "0F", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1A", "1B", "1C", "1D"};

// The address is the two hexadecimal digits sent on the line, so sensor 10 is "0A". The requests
// end in a backslash and the letter r, not a carriage return, because Requests() is compared as
// escaped text: "05" gives "#05R01\r" first and "#05R1D\r" last.
QStringList ReadRequests(const QString& address)
{
    QStringList requests;
    for (const char* reg : kReadOrder)
        requests << "#" + address + "R" + reg + "\\r";
    return requests;
}

// Two upper-case digits, as the requests carry a byte: 10 gives "0A", 0x39 gives "39".
QString Hex(int value) { return QString::number(value, 16).toUpper().rightJustified(2, '0'); }

// Expected numbers are written with a comma and turned to the platform's separator, so the
// comparisons hold whichever separator the page uses.
QString Decimal(const char* text) { return QString(text).replace(',', platform::DecimalSeparator()); }

// Registers not named in the map stay as the simulator sets them, so a test lists just the bytes
// it depends on.
sim::SensorConfig Sensor(int baud = 115200, std::map<int, int> registers = {})
{
    sim::SensorConfig sensor;
    sensor.address = 0x05;
    sensor.baud = baud;
    sensor.registers = std::move(registers);
    return sensor;
}

// A true from Read() or Write() says that the operation ended, not that it succeeded: the tests
// with a silent sensor verify it too, then look at the messages and the status line.
struct TFound : TE2eFound {
    explicit TFound(const sim::SensorConfig& sensor = Sensor()) : TE2eFound(sensor) {}
    bool Read() { return Run("Button1"); }
    bool Write() { return Run("Button4"); }

    // Item indexes are kept as decimal text so that texts and selections fit one map and two pages
    // compare in a single step. A control with nothing selected gives "-1".
    QHash<QByteArray, QString> Page() const
    {
        QHash<QByteArray, QString> page;
        for (const char* control : kTexts)
            page[control] = Text(control);
        for (const char* control : kSelections)
            page[control] = QString::number(ItemIndex(control));
        return page;
    }
    // Blanks every control that Page() collects, so that a later match can come only from what the
    // read filled in and not from text left over.
    void ClearPage()
    {
        for (const char* control : kTexts)
            SetText(control, QString());
        for (const char* control : kSelections)
            SetItemIndex(control, -1);
    }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test, and every row, builds its own TFound, so no registers, page
// or log carry over.
class TestParameters : public QObject {
    Q_OBJECT

private slots:
    // Two-register values have the low byte in the lower number: 06 and 07 hold 0x3039 = 12345
    // tenths, 1234,5 ms, shown as 1235,0. 1C and 1D hold 0x0106 = 262. Register 15 packs two
    // selections: 0x12 is RadioGroup1 at 2 in the low digit and RadioGroup2 at 1 in the high one.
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
        // Label18 is worked out from the exact period, not the shown one: 1234,5 times the factor
        // 2 is 2469,0, where the rounded 1235,0 would give 2470,0.
        const QHash<QByteArray, QString> expected = {
            {"LabeledEdit1", "5"},     {"LabeledEdit2", Decimal("1235,0")},
            {"LabeledEdit7", "02"},    {"Label18", Decimal("2469,0")},
            {"LabeledEdit8", "1000"},  {"LabeledEdit13", "50"},
            {"LabeledEdit3", "0"},     {"LabeledEdit4", "50000"},
            {"LabeledEdit5", "10000"}, {"LabeledEdit6", "20000"},
            {"LabeledEdit9", "30000"}, {"LabeledEdit10", "262"},
            {"ComboBoxEx1", "1"},      {"ComboBoxEx2", "0"},
            {"ComboBoxEx4", "4"},      {"ComboBoxEx6", "4"},
            {"ComboBoxEx7", "0"},      {"RadioGroup1", "2"},
            {"RadioGroup2", "1"},
        };
        QCOMPARE(e2e.Page(), expected);
        QCOMPARE(e2e.Text("Label2"), QString("Чтение параметров завершено"));
        QVERIFY(e2e.messages.isEmpty());
    }

    // The two registers are changed behind the page first, so the restore has something to undo.
    // One DF request goes out and a full read follows it, which is how the page comes to show the
    // sensor's own values: 0x0F returns from 0x07 to 0x32, shown as 50.
    void defaultsAreRestoredAndShown()
    {
        TFound e2e;
        e2e.simulator.SetRegister(0, 0x0F, 0x07);
        e2e.simulator.SetRegister(0, 0x08, 0x09);
        QVERIFY(e2e.Run("Button8"));

        QCOMPARE(e2e.Requests(), QStringList{"#05DF\\r"} + ReadRequests("05"));
        QCOMPARE(e2e.simulator.Register(0, 0x0F), 0x32);
        QCOMPARE(e2e.Text("LabeledEdit13"), QString("50"));
        QCOMPARE(e2e.Text("LabeledEdit7"), QString("01"));
        QCOMPARE(e2e.Text("Label2"), QString("Чтение параметров завершено"));
        QVERIFY(e2e.messages.isEmpty());
    }

    // Every control the write uses is given a value whose bytes can be recognised in the requests.
    // The page is then blanked and read again, so both directions of the conversion have to agree.
    void writeThenReadGivesBackThePage()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        e2e.SetItemIndex("ComboBoxEx1", 0);
        e2e.SetItemIndex("ComboBoxEx2", 0);
        e2e.SetText("LabeledEdit2", Decimal("12,3"));
        e2e.SetText("LabeledEdit7", "03");
        e2e.SetText("LabeledEdit8", "300");
        e2e.SetItemIndex("ComboBoxEx6", 2);
        e2e.SetItemIndex("ComboBoxEx7", 1);
        e2e.SetText("LabeledEdit13", "99");
        e2e.SetText("LabeledEdit3", "4660");
        e2e.SetText("LabeledEdit4", "65535");
        e2e.SetItemIndex("RadioGroup1", 2);
        e2e.SetItemIndex("RadioGroup2", 2);
        e2e.SetText("LabeledEdit5", "1");
        e2e.SetText("LabeledEdit6", "256");
        e2e.SetText("LabeledEdit9", "43981");
        e2e.SetText("LabeledEdit10", "0");
        // Drops the requests of the first read, so that the log compared below holds the writes
        // alone.
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        // Each entry is a register and its byte: 12,3 ms is 123 tenths, "067B" and "0700"; 4660 is
        // 0x1234, "1134" and "1212"; item 2 of ComboBoxEx6 is the single bit 0x04 in 0C. Registers
        // 04, 0B and 0D are read but not written, leaving 25 writes. The speed, 05, goes last,
        // after everything that must still travel at the old one.
        const QStringList writes = {"0105", "0200", "0300", "067B", "0700", "0803", "092C", "0A01", "0C04",
                                    "0E01", "0F63", "1134", "1212", "13FF", "14FF", "1522", "1601", "1700",
                                    "1800", "1901", "1ACD", "1BAB", "1C00", "1D00", "0505"};
        QStringList expected;
        for (const QString& write : writes)
            expected << "#05W" + write + "\\r";
        QCOMPARE(e2e.Requests(), expected);
        QCOMPARE(e2e.Text("Label2"), QString("Параметры записаны"));
        QCOMPARE(e2e.simulator.Register(0, 0x15), 0x22);

        e2e.SetText("Label18", Decimal("36,9"));  // what the read works out from 12,3 and 3
        // Taken before ClearPage(), as it is the page the second read has to reproduce.
        const QHash<QByteArray, QString> written = e2e.Page();
        e2e.ClearPage();
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.Page(), written);
        QVERIFY(e2e.messages.isEmpty());
    }

    // The address is the first register written, so only that request goes to the old address:
    // "#05W010A" moves the sensor to 10, and each later request must start with "#0A" to reach it.
    // The selector then holds 10 in place of 5, and not beside it.
    void addressFollowsTheWrite()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        e2e.SetText("LabeledEdit1", "10");
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        const QStringList requests = e2e.Requests();
        QCOMPARE(requests.size(), int(operations::regmap::kWriteOrder.size()));
        QCOMPARE(requests.first(), QString("#05W010A\\r"));
        for (const QString& request : requests.mid(1))
            QVERIFY2(request.startsWith("#0AW"), qPrintable(request));
        QCOMPARE(e2e.simulator.Address(0), 0x0A);
        QCOMPARE(e2e.Find<QComboBox>("ComboBox1")->currentText(), QString("10"));
        QCOMPARE(e2e.Items("ComboBox1"), QStringList{"10"});

        e2e.simulator.ClearLog();
        // Emptied so that the "10" checked below must come from the sensor.
        e2e.SetText("LabeledEdit1", QString());
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.Requests(), ReadRequests("0A"));
        QCOMPARE(e2e.Text("LabeledEdit1"), QString("10"));
    }

    // Both rows start from a sensor at 57600, item 3: one writes the same speed again, the other
    // changes it.
    void speedFollowsTheWrite_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("baud");
        QTest::newRow("57600 stays") << 3 << 57600;
        QTest::newRow("115200 switches the link") << 4 << 115200;
    }
    // The byte written to 05 is the item plus one, so item 3 sends "0504" and item 4 "0505". After
    // the write the sensor and the link must stand at the same speed with the port still open, or
    // the next read would go unanswered.
    void speedFollowsTheWrite()
    {
        QFETCH(int, item);
        QFETCH(int, baud);
        TFound e2e(Sensor(57600));
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.ItemIndex("ComboBoxEx4"), 3);
        e2e.SetItemIndex("ComboBoxEx4", item);
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());

        QCOMPARE(e2e.Requests().last(), QString("#05W050%1\\r").arg(item + 1));
        QCOMPARE(e2e.Text("Label2"), QString("Параметры записаны"));
        QCOMPARE(e2e.simulator.Baud(0), baud);
        QCOMPARE(e2e.link().ComPortSpeed(), baud == 115200 ? br115200 : br57600);
        QVERIFY(e2e.link().Connected());

        // The next operation talks at the new speed.
        e2e.simulator.ClearLog();
        // With the selection cleared, the item found after the read is the one the sensor
        // reported.
        e2e.SetItemIndex("ComboBoxEx4", -1);
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.ItemIndex("ComboBoxEx4"), item);
        const auto log = e2e.simulator.Log();
        QCOMPARE(int(log.size()), int(operations::regmap::kReadOrder.size()));
        for (const sim::LogEntry& entry : log)
            QCOMPARE(entry.lineBaud, baud);
        QVERIFY(e2e.messages.isEmpty());
    }

    // Every field is checked before the first request: one that does not fit its
    // register gets one message naming it and its range, and nothing is sent.
    void pageThatDoesNotFitIsRefusedWithOneMessage_data()
    {
        // The upper limits follow from the registers: 255 for one byte, 65535 for two. The period
        // counts tenths in two bytes, so its largest value is 6553,5 ms, which the message rounds
        // to 6554.
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString address = "Сетевой адрес: допустимы значения от 1 до 255";
        QTest::newRow("empty address") << QByteArray("LabeledEdit1") << "" << address;
        QTest::newRow("negative address") << QByteArray("LabeledEdit1") << "-1" << address;
        QTest::newRow("address 256") << QByteArray("LabeledEdit1") << "256" << address;
        QTest::newRow("period beyond its count") << QByteArray("LabeledEdit2") << "99999999"
                                                 << "Период измерения датчика,t: допустимы значения от 0 до 6554 мс";
        QTest::newRow("negative factor")
            << QByteArray("LabeledEdit7") << "-5"
            << "Константа, задающая период выдачи данных,n: допустимы значения от 0 до 255";
        QTest::newRow("factor not a number")
            << QByteArray("LabeledEdit7") << "abc"
            << "Константа, задающая период выдачи данных,n: допустимы значения от 0 до 255";
        QTest::newRow("brightness") << QByteArray("LabeledEdit13") << "999999"
                                    << "Яркость лазера: допустимы значения от 0 до 255";
        QTest::newRow("limit in exponent notation") << QByteArray("LabeledEdit3") << "1e5"
                                                    << "Ниж гр-ца аналог вы-да: допустимы значения от 0 до 65535";
        QTest::newRow("last edge") << QByteArray("LabeledEdit10") << "65536"
                                   << "Второй перепад второго дискр выхода: допустимы значения от 0 до 65535";
    }
    // The page is read first, so the one field set from the row is what makes it unfit. The status
    // line must keep the read's text and the link its speed, which shows that the refusal came
    // before any part of the write.
    void pageThatDoesNotFitIsRefusedWithOneMessage()
    {
        QFETCH(QByteArray, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TFound e2e;
        QVERIFY(e2e.Read());
        e2e.SetItemIndex("ComboBoxEx4", 3);  // would switch the link, had the write gone through
        e2e.SetText(control.constData(), text);
        e2e.simulator.ClearLog();
        // Clicked without Run(), since a refused page leaves no operation to wait for; the message
        // is what the test waits for.
        e2e.Click("Button4");
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));
        QCOMPARE(e2e.messages, QStringList{message});
        QVERIFY(!e2e.State().operationBusy);
        QVERIFY(e2e.Requests().isEmpty());
        QCOMPARE(e2e.Text("Label2"), QString("Чтение параметров завершено"));
        QCOMPARE(e2e.link().ComPortSpeed(), br115200);
        // The selector still works: the sensor answers a read.
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.Requests(), ReadRequests("05"));
    }

    // What a read shows is written back as it was read: a period shown rounded (the
    // largest one as "6554,0") keeps its bytes, and the discrete outputs their places.
    void unchangedPageWritesBackTheBytesRead_data()
    {
        // Bytes worked out again from the shown text would differ: 1235,0 is 12350 tenths, 0x303E
        // instead of 0x3039, and 6554,0 is 65540, which two bytes cannot hold.
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<QString>("shown");
        QTest::newRow("largest period") << 0xFF << 0xFF << Decimal("6554,0");
        QTest::newRow("period with its tenth rounded away") << 0x39 << 0x30 << Decimal("1235,0");
    }
    void unchangedPageWritesBackTheBytesRead()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(QString, shown);
        TFound e2e(Sensor(115200, {{0x06, low}, {0x07, high}, {0x15, 0x12}}));
        QVERIFY(e2e.Read());
        QCOMPARE(e2e.Text("LabeledEdit2"), shown);
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Write());
        const QStringList requests = e2e.Requests();
        // Registers 01, 02 and 03 are written first, so the period's bytes are the fourth and
        // fifth requests. value() gives an empty string when the list is shorter, so a missing
        // request fails the comparison instead of reading past the end.
        QCOMPARE(requests.value(3), "#05W06" + Hex(low) + "\\r");
        QCOMPARE(requests.value(4), "#05W07" + Hex(high) + "\\r");
        QVERIFY(requests.contains("#05W1512\\r"));
        QCOMPARE(e2e.simulator.Register(0, 0x06), low);
        QCOMPARE(e2e.simulator.Register(0, 0x07), high);
        QCOMPARE(e2e.simulator.Register(0, 0x15), 0x12);
        QVERIFY(e2e.messages.isEmpty());
    }

    // A line that answers every read with the reply to register 01: register 01 reads, 02
    // gets another reply in its place twice, and the read ends there naming it. Nothing
    // unread is shown.
    void readAnsweredByAnotherRegistersReplyFailsNamingIt()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        const QHash<QByteArray, QString> before = e2e.Page();
        e2e.simulator.SetRegister(0, 0x0F, 0x07);  // a read that ended would show it
        sim::Faults stuck;
        stuck.readsAnsweredByRegister = 0x01;
        e2e.simulator.SetFaults(0, stuck);
        e2e.simulator.ClearLog();
        QVERIFY(e2e.Read());

        QCOMPARE(e2e.Requests(), (QStringList{"#05R01\\r", "#05R02\\r", "#05R02\\r"}));
        QVERIFY(TE2e::WaitUntil([&] { return !e2e.messages.isEmpty(); }));  // the box is not waited for
        QCOMPARE(e2e.messages, QStringList{"Нет ответа датчика 5 (0x05) на чтение регистра 02: дважды пришёл не тот "
                                           "ответ. Ничего не принято."});
        QCOMPARE(e2e.Page(), before);
        QCOMPARE(e2e.Text("Label2"), QString("Выбрать действие"));
    }

    // A write on the page ends in one message: the status line when it went out (a line
    // whose reads go wrong does not touch it), the window's box alone when the sensor is
    // silent.
    void writeEndsInOneMessage_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("reads answered by another register") << false << "Параметры записаны" << QStringList();
        QTest::newRow("silent sensor") << true << "Выбрать действие" << QStringList{TE2e::kTimeout};
    }
    // The fault on reads is set in both rows, and a write must not be disturbed by it. With silent
    // added nothing is answered: the status line falls back to its idle text and the timeout
    // message is the only report.
    void writeEndsInOneMessage()
    {
        QFETCH(bool, silent);
        QFETCH(QString, status);
        QFETCH(QStringList, messages);
        TFound e2e;
        QVERIFY(e2e.Read());
        sim::Faults faults;
        faults.readsAnsweredByRegister = 0x01;
        faults.silent = silent;
        e2e.simulator.SetFaults(0, faults);
        QVERIFY(e2e.Write());
        QCOMPARE(e2e.Text("Label2"), status);
        QCOMPARE(e2e.messages, messages);
    }

    // The sensor falls silent partway through a read, when some registers have already been
    // answered. None of those may reach the page, which must stay equal to the copy taken before.
    void timeOutInTheMiddleLeavesThePage()
    {
        TFound e2e;
        QVERIFY(e2e.Read());
        const QHash<QByteArray, QString> before = e2e.Page();
        e2e.simulator.SetRegister(0, 0x0F, 0x07);  // a read that ended would show it
        e2e.simulator.SetRegister(0, 0x1D, 0x00);
        e2e.simulator.ClearLog();
        e2e.simulator.SetLogListener([&](const sim::LogEntry& entry) {
            // The log entry holds the raw bytes, so this is a real carriage return, unlike the
            // escaped text in Requests(). 0B is the eleventh register of the read order.
            if (entry.bytes == "#05R0B\r") {
                sim::Faults silent;
                silent.silent = true;
                e2e.simulator.SetFaults(0, silent);
            }
        });
        QVERIFY(e2e.Read());
        // The listener refers to this test's locals, so it is taken off once the read is over.
        e2e.simulator.SetLogListener(nullptr);

        QCOMPARE(e2e.messages, QStringList{TE2e::kTimeout});
        QCOMPARE(e2e.Page(), before);
        QCOMPARE(e2e.Text("Label2"), QString("Выбрать действие"));
        const QStringList requests = e2e.Requests();
        // At least the eleven requests up to 0B must have gone out and fewer than the full 28. The
        // exact number is left open, but whatever was sent has to be the start of the read order,
        // with no request repeated.
        QVERIFY(requests.size() >= 11 && requests.size() < int(operations::regmap::kReadOrder.size()));
        QCOMPARE(requests, ReadRequests("05").mid(0, requests.size()));
    }
};

// The test class is declared in a .cpp file, so the moc output is included after it to supply the
// definitions Q_OBJECT needs.
QTEST_MAIN(TestParameters)
#include "test_parameters.moc"
