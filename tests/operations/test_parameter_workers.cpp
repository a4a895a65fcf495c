// The parameter workers (operations 3, 4 and 5) driven directly, against a fake sensor
// that answers each request on the window's thread through the reply decoder.

#include "app/SharedState.h"
#include "operations/LinkAccess.h"
#include "operations/RegisterMap.h"
#include "operations/TThread3Unit.h"
#include "operations/TThread9Unit.h"
#include "operations/TTrdDeviceUnit.h"
#include "platform/NumberText.h"
#include "platform/TThread.h"
#include "protocol/DeviceUnit.h"
#include "protocol/ReplyDecoder.h"
#include "protocol/WireProtocol.h"
#include "tests/support/FakeWindow.h"

#include <QCoreApplication>
#include <QTest>

#include <map>
#include <mutex>

namespace {

constexpr int kWaitLimitMs = 10000;  // a guard only; every wait here ends within milliseconds

// The fake window, with ComboBox1's text and its copy for the workers kept as one, and
// every text Label2 was given.
class TPageWindow final : public TWindowAccess {
public:
    TPageWindow() { SetWindow(this); }
    ~TPageWindow() override { SetWindow(nullptr); }

    TFakeWindow page;
    QStringList label2;

    void SetText(const char* c, const QString& t) override
    {
        if (QByteArrayView(c) == "ComboBox1")
            page.SetSelected(t);
        if (QByteArrayView(c) == "Label2")
            label2 << t;
        page.SetText(c, t);
    }
    QString Text(const char* c) const override
    {
        return QByteArrayView(c) == "ComboBox1" ? page.SelectedSensorText() : page.Text(c);
    }
    int ItemIndex(const char* c) const override { return page.ItemIndex(c); }
    void SetItemIndex(const char* c, int i) override { page.SetItemIndex(c, i); }
    QStringList Items(const char* c) const override { return page.Items(c); }
    void AddItem(const char* c, const QString& i) override { page.AddItem(c, i); }
    void SetItems(const char* c, const QStringList& i) override { page.SetItems(c, i); }
    void AppendLine(const char* c, const QString& l) override { page.AppendLine(c, l); }
    void ClearLines(const char* c) override { page.ClearLines(c); }
    void SetProgressMax(int m) override { page.SetProgressMax(m); }
    void SetProgressPosition(int p) override { page.SetProgressPosition(p); }
    void StepProgress() override { page.StepProgress(); }
    void ClearSeries() override { page.ClearSeries(); }
    void AddPoint(double x, double y) override { page.AddPoint(x, y); }
    void DeleteOldestPoint() override { page.DeleteOldestPoint(); }
    void SetLeftAxisAutomatic(bool a) override { page.SetLeftAxisAutomatic(a); }
    void SetLeftAxisMaximum(double m) override { page.SetLeftAxisMaximum(m); }
    void SetLeftAxisMinimum(double m) override { page.SetLeftAxisMinimum(m); }
    QString SelectedSensorText() const override { return page.SelectedSensorText(); }
};

// Sensors on a line: each request is recorded on the worker's thread and answered on the
// window's thread, as the serial link would deliver the reply.
class TFakeLine {
public:
    struct TSensor {
        int address;
        std::map<int, int> registers;
        std::map<int, int> defaults;
    };

    TFakeLine()
    {
        SetSendText([this](const QByteArray& text) { Send(text); });
    }
    ~TFakeLine() { SetSendText(nullptr); }

    void AddSensor(int address, std::map<int, int> defaults)
    {
        std::lock_guard lock(mutex_);
        TSensor sensor{address, defaults, defaults};
        sensor.registers[0x01] = address;
        sensors_.push_back(sensor);
    }
    void SetRegister(int address, int reg, int value)
    {
        std::lock_guard lock(mutex_);
        for (TSensor& sensor : sensors_)
            if (sensor.address == address)
                sensor.registers[reg] = value;
    }
    // Replies to the first `count` requests only; -1 answers all.
    void AnswerOnly(int count)
    {
        std::lock_guard lock(mutex_);
        answerOnly_ = count;
    }
    // Runs on the window's thread just before the reply to request `index` (from 0).
    void BeforeReply(int index, std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        hooks_[index] = std::move(hook);
    }
    QList<QByteArray> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int Register(int address, int reg) const
    {
        std::lock_guard lock(mutex_);
        for (const TSensor& sensor : sensors_)
            if (sensor.address == address)
                return sensor.registers.count(reg) ? sensor.registers.at(reg) : 0;
        return -1;
    }

private:
    void Send(const QByteArray& text)
    {
        int index = 0;
        {
            std::lock_guard lock(mutex_);
            index = int(requests_.size());
            requests_ << text;
            if (answerOnly_ >= 0 && index >= answerOnly_)
                return;
        }
        QMetaObject::invokeMethod(
            qApp, [this, text, index] { Answer(text, index); }, Qt::QueuedConnection);
    }

    void Answer(const QByteArray& text, int index)
    {
        std::function<void()> hook;
        QByteArray reply;
        {
            std::lock_guard lock(mutex_);
            if (auto found = hooks_.find(index); found != hooks_.end())
                hook = found->second;
            reply = ReplyTo(text);
        }
        if (hook)
            hook();
        if (reply.isEmpty())
            return;
        // As the receive routing does outside the search: the record the reply names
        // decodes it, and the decoder's last step opens the gate.
        if (const TDevicePtr device = FindDeviceByAddress(QByteArrayView(reply).sliced(1, 2)))
            DecodeReply(*device, reply);
        else
            OpenGate();
    }

    static QByteArray Hex(int value) { return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0'); }

    // "#", address, command, CR -> the sensor's reply; empty when nobody answers.
    QByteArray ReplyTo(const QByteArray& text)
    {
        const int address = text.mid(1, 2).toInt(nullptr, 16);
        const QByteArray command = text.mid(3, text.size() - 4);
        for (TSensor& sensor : sensors_) {
            if (sensor.address != address)
                continue;
            if (command == "DF") {
                sensor.registers = sensor.defaults;
                sensor.registers[0x01] = sensor.address;
                return "!" + Hex(address) + "DF\r";
            }
            const int reg = command.mid(1, 2).toInt(nullptr, 16);
            if (command.startsWith('R'))
                return "!" + Hex(address) + command + Hex(sensor.registers[reg]) + "\r";
            if (command.startsWith('W')) {
                const int value = command.mid(3).right(2).toInt(nullptr, 16);
                sensor.registers[reg] = value;
                if (reg == 0x01)
                    sensor.address = value;
                return "!" + Hex(sensor.address) + "W" + command.mid(1, 2) + Hex(value) + "\r";
            }
        }
        return {};
    }

    mutable std::mutex mutex_;
    std::vector<TSensor> sensors_;
    QList<QByteArray> requests_;
    int answerOnly_ = -1;
    std::map<int, std::function<void()>> hooks_;
};

// What the workers do to the link.
struct TLinkLog {
    std::mutex mutex;
    QStringList calls;
    void Add(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls << call;
    }
    QStringList Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

QList<QByteArray> ReadRequests(const char* address)
{
    QList<QByteArray> requests;
    for (const char* reg : {"01", "02", "03", "04", "05", "07", "06", "08", "0A", "09", "0B", "0C", "0D", "0E",
                            "0F", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1A", "1B", "1C", "1D"})
        requests << "#" + QByteArray(address) + "R" + reg + "\r";
    return requests;
}

QString Decimal(const char* text) { return QString(text).replace(',', platform::DecimalSeparator()); }

}  // namespace

class TestParameterWorkers : public QObject {
    Q_OBJECT

    std::unique_ptr<TPageWindow> window;
    std::unique_ptr<TFakeLine> line;
    std::shared_ptr<TLinkLog> links;

    // Starts the worker and runs the event loop until it has ended.
    bool Run(TWorker* worker)
    {
        auto ended = std::make_shared<bool>(false);
        worker->FreeOnTerminate = true;
        worker->OnTerminate = [ended](platform::TThread*) { *ended = true; };
        worker->Start();
        return QTest::qWaitFor([&] { return *ended; }, kWaitLimitMs);
    }

    // A page that writes without a failure, for a sensor at 05 found at 57600.
    void FillPage()
    {
        TFakeWindow& page = window->page;
        page.SetText("LabeledEdit1", "5");
        page.SetItemIndex("ComboBoxEx1", 1);
        page.SetItemIndex("ComboBoxEx2", 0);
        page.SetText("LabeledEdit2", Decimal("12,3"));
        page.SetText("LabeledEdit7", "2");
        page.SetText("LabeledEdit8", "300");
        page.SetItemIndex("ComboBoxEx6", 2);
        page.SetItemIndex("ComboBoxEx7", 1);
        page.SetText("LabeledEdit13", "-1");
        page.SetText("LabeledEdit3", "4660");
        page.SetText("LabeledEdit4", "65535");
        page.SetItemIndex("RadioGroup1", 1);
        page.SetItemIndex("RadioGroup2", 2);
        page.SetText("LabeledEdit5", "1");
        page.SetText("LabeledEdit6", "256");
        page.SetText("LabeledEdit9", "65536");
        page.SetText("LabeledEdit10", "-1");
        page.SetItemIndex("ComboBoxEx4", 3);
    }

    static QList<QByteArray> PageWrites(const char* address)
    {
        const char* const writes[] = {"0105", "0201",       "0300", "067B", "0700", "0802", "092C", "0A01", "0C04",
                                      "0E01", "0FFFFFFFFF", "1134", "1212", "13FF", "14FF", "1521", "1601", "1700",
                                      "1800", "1901",       "1A00", "1B00", "1CFF", "1DFF", "0504"};
        QList<QByteArray> requests;
        for (const char* write : writes)
            requests << "#" + QByteArray(address) + "W" + write + "\r";
        return requests;
    }

    TDevicePtr AddSensor(int address, std::int32_t baud, std::map<int, int> registers = {})
    {
        line->AddSensor(address, registers);
        const TDevicePtr device = AppendDevice(AddressText(address));
        device->Baud = baud;
        return device;
    }

    void Select(const QString& text)
    {
        window->SetText("ComboBox1", text);
        window->page.items["ComboBox1"] << text;
    }

private slots:
    void init()
    {
        ClearDevices();
        SearchMode = false;
        OpenGate();
        window = std::make_unique<TPageWindow>();
        line = std::make_unique<TFakeLine>();
        links = std::make_shared<TLinkLog>();
        SetLinkAccess({[l = links](std::int32_t baud) { l->Add(QString("speed %1").arg(baud)); },
                       [l = links] { l->Add("open"); }, [l = links] { l->Add("close"); }});
    }
    void cleanup()
    {
        // A worker left waiting by a test must be gone before its fakes.
        QVERIFY(QTest::qWaitFor([] { return platform::TThread::LiveThreads() == 0; }, kWaitLimitMs));
        SetLinkAccess({});
        line.reset();
        window.reset();
        ClearDevices();
    }

    void readAsksInOrderAndShowsTheRecord()
    {
        AddSensor(5, 115200,
                  {{0x06, 0x39},
                   {0x07, 0x30},
                   {0x08, 0x02},
                   {0x0A, 0x01},
                   {0x09, 0x2C},
                   {0x15, 0x12},
                   {0x1C, 0x06},
                   {0x1D, 0x01},
                   {0x05, 0x04}});
        Select("5");
        QVERIFY(Run(new TTrdDevice));

        QCOMPARE(line->Requests(), ReadRequests("05"));
        const TFakeWindow& page = window->page;
        QCOMPARE(page.Text("LabeledEdit1"), QString("5"));
        QCOMPARE(page.Text("LabeledEdit2"), Decimal("1235,0"));
        QCOMPARE(page.Text("LabeledEdit7"), QString("02"));
        QCOMPARE(page.Text("Label18"), Decimal("2469,0"));
        QCOMPARE(page.Text("LabeledEdit8"), QString("300"));
        QCOMPARE(page.Text("LabeledEdit10"), QString("262"));
        QCOMPARE(page.ItemIndex("ComboBoxEx4"), 3);
        QCOMPARE(page.ItemIndex("RadioGroup1"), 1);
        QCOMPARE(page.ItemIndex("RadioGroup2"), 2);
        QCOMPARE(window->label2, QStringList({"Чтение...", "Чтение параметров завершено"}));
    }

    void defaultsSendDfFirstThenRead()
    {
        const TDevicePtr device = AddSensor(5, 115200, {{0x08, 0x07}, {0x0F, 0x20}});
        Select("5");
        // Other values until "DF" restores the defaults.
        line->SetRegister(5, 0x08, 0x63);
        line->SetRegister(5, 0x0F, 0x63);
        device->SetRegister(0x08, 0x63);
        QVERIFY(Run(new TThread9));

        QList<QByteArray> expected{"#05DF\r"};
        expected << ReadRequests("05");
        QCOMPARE(line->Requests(), expected);
        QCOMPARE(window->page.Text("LabeledEdit7"), QString("07"));
        QCOMPARE(window->page.Text("LabeledEdit13"), QString("32"));
        QVERIFY(window->label2.contains("Чтение..."));
        QVERIFY(window->label2.contains("Параметры по умолчанию установлены"));
        QCOMPARE(window->label2.last(), QString("Чтение параметров завершено"));
    }

    void readFollowsAnotherPickedSensor()
    {
        AddSensor(5, 115200, {{0x0F, 0x05}});
        AddSensor(7, 115200, {{0x0F, 0x07}, {0x1D, 0x01}});
        Select("5");
        line->BeforeReply(10, [this] { window->SetText("ComboBox1", "7"); });
        QVERIFY(Run(new TTrdDevice));

        QList<QByteArray> expected = ReadRequests("05").mid(0, 11);
        expected << ReadRequests("07").mid(11);
        QCOMPARE(line->Requests(), expected);
        QCOMPARE(window->page.Text("LabeledEdit13"), QString("07"));
        QCOMPARE(window->page.Text("LabeledEdit10"), QString("256"));
        QCOMPARE(window->page.Text("LabeledEdit1"), QString("0"));  // 7's register 01 was never read
    }

    void writeSendsThePageInOrder()
    {
        AddSensor(5, 57600);
        Select("5");
        FillPage();
        QVERIFY(Run(new TThread3));

        QCOMPARE(line->Requests(), PageWrites("05"));
        QCOMPARE(line->Register(5, 0x15), 0x21);
        QCOMPARE(window->label2, QStringList({"Запись...", "Параметры записаны"}));
        QCOMPARE(links->Calls(), QStringList());
    }

    void writeFollowsTheNewAddress()
    {
        const TDevicePtr device = AddSensor(5, 57600);
        Select("12");
        Select("5");
        window->page.items["ComboBox1"] << "7";
        FillPage();
        window->page.SetText("LabeledEdit1", "10");
        QVERIFY(Run(new TThread3));

        const QList<QByteArray> requests = line->Requests();
        QCOMPARE(requests.size(), 25);
        QCOMPARE(requests[0], QByteArray("#05W010A\r"));
        for (int i = 1; i < requests.size(); ++i)
            QVERIFY2(requests[i].startsWith("#0AW"), requests[i].constData());
        QCOMPARE(device->Address, QByteArray("0A"));
        QCOMPARE(window->page.Items("ComboBox1"), QStringList({"10", "12", "7"}));
        QCOMPARE(window->Text("ComboBox1"), QString("10"));
        QCOMPARE(window->label2.last(), QString("Параметры записаны"));
    }

    // A control whose text does not parse ends the write at its register.
    void badTextEndsTheWrite_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sent");
        QTest::newRow("empty address sends nothing") << QByteArray("LabeledEdit1") << "" << 0;
        const QString otherSeparator = platform::DecimalSeparator() == ',' ? "12.3" : "12,3";
        QTest::newRow("period with the other separator") << QByteArray("LabeledEdit2") << otherSeparator << 3;
        QTest::newRow("factor not a number") << QByteArray("LabeledEdit7") << "abc" << 5;
        QTest::newRow("no-result time empty") << QByteArray("LabeledEdit8") << "" << 6;
        QTest::newRow("brightness with a tenth") << QByteArray("LabeledEdit13") << Decimal("1,5") << 10;
        QTest::newRow("last edge") << QByteArray("LabeledEdit10") << "x" << 22;
    }
    void badTextEndsTheWrite()
    {
        QFETCH(QByteArray, control);
        QFETCH(QString, text);
        QFETCH(int, sent);
        const TDevicePtr device = AddSensor(5, 57600);
        Select("5");
        FillPage();
        window->page.SetItemIndex("ComboBoxEx4", 4);  // a speed switch, had the write gone through
        window->page.SetText(control.constData(), text);
        QVERIFY(Run(new TThread3));

        QCOMPARE(line->Requests(), PageWrites("05").mid(0, sent));
        QCOMPARE(window->label2, QStringList({"Запись..."}));
        QCOMPARE(links->Calls(), QStringList());
        QCOMPARE(device->Baud, 57600);
    }

    void speedSwitch_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("57600 at 57600 stays") << 3 << 57600 << QByteArray("04") << QStringList();
        QTest::newRow("115200 at 57600 switches")
            << 4 << 57600 << QByteArray("05") << QStringList({"close", "speed 115200", "open"});
        QTest::newRow("none selected at 57600 goes to 19200")
            << -1 << 57600 << QByteArray("02") << QStringList({"close", "speed 19200", "open"});
        QTest::newRow("none selected at 19200 stays") << -1 << 19200 << QByteArray("02") << QStringList();
        QTest::newRow("9600 at 115200 switches")
            << 0 << 115200 << QByteArray("01") << QStringList({"close", "speed 9600", "open"});
    }
    void speedSwitch()
    {
        QFETCH(int, item);
        QFETCH(int, baud);
        QFETCH(QByteArray, code);
        QFETCH(QStringList, calls);
        const TDevicePtr device = AddSensor(5, baud);
        Select("5");
        FillPage();
        window->page.SetItemIndex("ComboBoxEx4", item);
        QVERIFY(Run(new TThread3));

        QCOMPARE(line->Requests().last(), "#05W05" + code + "\r");
        QCOMPARE(links->Calls(), calls);
        QCOMPARE(device->Baud, regmap::UartSpeedRate(item));
        QCOMPARE(window->label2.last(), QString("Параметры записаны"));
    }

    // The sensor stops answering after `answered` requests; the worker, told to stop
    // while it waits, ends at once and sends nothing more.
    void stoppedWorkerSendsNothingMore_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("answered");
        QTest::newRow("read, waiting for 04") << 3 << 3;
        QTest::newRow("read, waiting for 1D") << 3 << 27;
        QTest::newRow("defaults, waiting for DF") << 5 << 0;
        QTest::newRow("write, waiting for 01") << 4 << 0;
        QTest::newRow("write, waiting for 08") << 4 << 5;
        QTest::newRow("write, waiting for 05") << 4 << 24;
    }
    void stoppedWorkerSendsNothingMore()
    {
        QFETCH(int, operation);
        QFETCH(int, answered);
        const TDevicePtr device = AddSensor(5, 57600);
        Select("5");
        FillPage();
        window->page.SetItemIndex("ComboBoxEx4", 4);
        line->AnswerOnly(answered);
        TWorker* worker = operation == 3   ? static_cast<TWorker*>(new TTrdDevice)
                          : operation == 5 ? static_cast<TWorker*>(new TThread9)
                                           : static_cast<TWorker*>(new TThread3);
        auto ended = std::make_shared<bool>(false);
        worker->FreeOnTerminate = true;
        worker->OnTerminate = [ended](platform::TThread*) { *ended = true; };
        const std::uint64_t id = worker->Id();
        worker->Start();

        QVERIFY(QTest::qWaitFor([&] { return line->Requests().size() == answered + 1; }, kWaitLimitMs));
        QTest::qWait(20);  // lets it settle into its wait
        QVERIFY(!*ended);
        QVERIFY(platform::TThread::TerminateThread(id));
        QVERIFY(QTest::qWaitFor([&] { return *ended; }, kWaitLimitMs));

        QCOMPARE(line->Requests().size(), answered + 1);
        QCOMPARE(links->Calls(), QStringList());
        QVERIFY(!window->label2.contains("Чтение параметров завершено"));
        QVERIFY(!window->label2.contains("Параметры записаны"));
        QCOMPARE(window->page.Text("Label18"), QString());  // nothing shown on the page
        QCOMPARE(device->Baud, 57600);
    }
};

QTEST_GUILESS_MAIN(TestParameterWorkers)
#include "test_parameter_workers.moc"
