// The parameter workers (ReadParameters, WriteParameters, RestoreDefaults) and the
// identification pass (Identify) driven directly, and the write's launch, against fake
// sensors on a fake line: each reply is delivered on the window's thread and goes through
// the operations' receive handling.

#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "operations/RegisterMap.h"
#include "operations/workers/IdentifyWorker.h"
#include "operations/workers/ReadParametersWorker.h"
#include "operations/workers/RestoreDefaultsWorker.h"
#include "operations/workers/WriteParametersWorker.h"
#include "platform/NumberText.h"
#include "platform/Thread.h"
#include "protocol/Device.h"
#include "protocol/RequestGate.h"
#include "protocol/RunState.h"
#include "protocol/WireProtocol.h"
#include "tests/support/OperationsOnFakeLine.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <map>
#include <mutex>

using namespace operations;
using namespace protocol;

namespace {

constexpr int kWaitLimitMs = 10000;  // a guard only; every wait here ends within milliseconds

// Sensors on the line: each request is answered from the sending thread through the
// line's delivery, so the reply reaches the receiver on the window's thread.
class TFakeSensors {
public:
    // The lambda stored in the line holds this object's address, so the object must stay in place
    // for as long as it is attached to the line.
    explicit TFakeSensors(TFakeLine& line) : line_(line)
    {
        line_.answer = [this](const QByteArray& text) { Answer(text); };
    }
    // Detaches from the line, which outlives this object. A later send would otherwise call into a
    // destroyed one.
    ~TFakeSensors() { line_.answer = nullptr; }

    // The given values become both the current registers and the defaults that "DF" brings back.
    // Register 01 is set only in the current copy, because the "DF" branch fills it in again from
    // the sensor's address.
    void AddSensor(int address, std::map<int, int> defaults)
    {
        std::lock_guard lock(mutex_);
        TSensor sensor{address, defaults, defaults};
        sensor.registers[0x01] = address;
        sensors_.push_back(sensor);
    }
    // Changes the current value only and leaves the defaults alone, so a later "DF" undoes it. An
    // address with no sensor is ignored.
    void SetRegister(int address, int reg, int value)
    {
        std::lock_guard lock(mutex_);
        for (TSensor& sensor : sensors_)
            if (sensor.address == address)
                sensor.registers[reg] = value;
    }
    // Gives -1 when no sensor has the address and 0 for a register that was not set, the same zero
    // a read request would get. It looks the register up without operator[], which would insert an
    // entry and cannot be used on a const map.
    int Register(int address, int reg) const
    {
        std::lock_guard lock(mutex_);
        for (const TSensor& sensor : sensors_)
            if (sensor.address == address)
                return sensor.registers.count(reg) ? sensor.registers.at(reg) : 0;
        return -1;
    }
    // Replies to the first `count` requests only; -1 answers all.
    void AnswerOnly(int count)
    {
        std::lock_guard lock(mutex_);
        // Requests past the limit are still counted and recorded, and 0 silences the sensors from
        // the start.
        answerOnly_ = count;
    }
    // Runs on the window's thread just before the reply to request `index` (from 0).
    void BeforeReply(int index, std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        // The index counts every request since this object was made, the unanswered ones included.
        // The hook is queued to the event loop, so it runs only while the test is waiting there.
        hooks_[index] = std::move(hook);
    }
    // The line's calls and the texts sent, in the order they happened.
    QStringList LineTrace() const
    {
        std::lock_guard lock(mutex_);
        const QStringList calls = line_.Calls();
        const QList<QByteArray> sent = line_.Sent();
        QStringList trace;
        qsizetype call = 0;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            // Merges two lists by the call count noted at each request. With calls A, B, C and
            // counts 1, 2 the trace is A, first text, B, second text, and C is added after the
            // loop. A text whose count is not recorded yet gets all the remaining calls ahead of
            // it.
            for (; call < callsBefore_.value(i, calls.size()); ++call)
                trace << calls[call];
            trace << QString::fromLatin1(sent[i]);
        }
        trace << calls.mid(call);
        return trace;
    }

private:
    // The address is held twice, here and in register 01. A write to 01 and a "DF" both keep the
    // two equal, and requests are matched against this field.
    struct TSensor {
        int address;
        std::map<int, int> registers;
        std::map<int, int> defaults;
    };

    // Runs on the thread that sends. The lock covers the counting and the building of the reply,
    // and is released before the hook is queued and the reply delivered.
    void Answer(const QByteArray& text)
    {
        std::function<void()> hook;
        QByteArray reply;
        {
            std::lock_guard lock(mutex_);
            // Taken before the append, so the first request has index 0 and the list's size always
            // equals the number of requests seen.
            const int index = int(callsBefore_.size());
            callsBefore_ << line_.Calls().size();
            // Returns before the reply is built, so an ignored write also leaves the sensor's
            // registers unchanged. The request has already been counted by then.
            if (answerOnly_ >= 0 && index >= answerOnly_)
                return;
            if (auto found = hooks_.find(index); found != hooks_.end())
                hook = found->second;
            reply = ReplyTo(text);
        }
        // Queued ahead of the delivery so that the hook's effect is in place when the reply is
        // handled; in the other order the reply could come first.
        if (hook)
            QMetaObject::invokeMethod(QCoreApplication::instance(), hook, Qt::QueuedConnection);
        // An empty reply means that no sensor matched or the command is unknown. The line then
        // stays silent, as with an absent sensor.
        if (!reply.isEmpty())
            line_.Deliver(reply);
    }

    // Two upper-case hex digits of the low byte: 5 gives "05", 10 gives "0A" and 300 (0x12C) gives
    // "2C".
    static QByteArray Hex(int value) { return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0'); }

    // "#", address, command, CR -> the sensor's reply; empty when nobody answers.
    QByteArray ReplyTo(const QByteArray& text)
    {
        const int address = text.mid(1, 2).toInt(nullptr, 16);
        // Drops "#", the two address digits and the closing CR. "#05W0104\r" has 9 characters, so
        // 5 are taken from position 3, giving "W0104".
        const QByteArray command = text.mid(3, text.size() - 4);
        for (TSensor& sensor : sensors_) {
            if (sensor.address != address)
                continue;
            if (command == "DF") {
                sensor.registers = sensor.defaults;
                // The defaults do not carry the address, so it is put back here. Without this a
                // read after "DF" would report register 01 as 0 and the page would show the wrong
                // address.
                sensor.registers[0x01] = sensor.address;
                return "!" + Hex(address) + "DF\r";
            }
            // Only the address differs between sensors. The 300.0 in this fixed text is the range
            // the identification test looks for in each record.
            if (command == "ID")
                return "%" + Hex(address) + "RF603      " + "  30.0" + " " + "  300.0" + "   " + "0001234\r";
            const int reg = command.mid(1, 2).toInt(nullptr, 16);
            // Echoes the command and appends the value, so "#05R08\r" with 2 in the register gives
            // "!05R0802\r". A register that was not set is created here as 0 and reads "00".
            if (command.startsWith('R'))
                return "!" + Hex(address) + command + Hex(sensor.registers[reg]) + "\r";
            if (command.startsWith('W')) {
                const int value = command.mid(3).right(2).toInt(nullptr, 16);
                sensor.registers[reg] = value;
                // The sensor moves before the reply is built, so the answer already carries the
                // new address: "#05W010A\r" gets "!0AW010A\r". From then on requests to 05 find
                // nobody, which is how a worker that kept the old address would show up.
                if (reg == 0x01)
                    sensor.address = value;
                return "!" + Hex(sensor.address) + "W" + command.mid(1, 2) + Hex(value) + "\r";
            }
        }
        return {};
    }

    TFakeLine& line_;
    // Requests come in on the sending thread while the tests set up and query the sensors from
    // their own, so the members below are reached only under this lock. It is mutable for the
    // const queries.
    mutable std::mutex mutex_;
    std::vector<TSensor> sensors_;
    QList<qsizetype> callsBefore_;  // per request: how many line calls came before it
    int answerOnly_ = -1;
    std::map<int, std::function<void()>> hooks_;
};

// The whole read sequence for an address given as two hex digits, 28 requests in the order the
// worker must send them. The order is part of the check: 07 comes before 06 and 0A before 09, the
// high byte first in both pairs.
QList<QByteArray> ReadRequests(const char* address)
{
    QList<QByteArray> requests;
    for (const char* reg : {"01", "02", "03", "04", "05", "07", "06", "08", "0A", "09", "0B", "0C", "0D", "0E",
                            "0F", "11", "12", "13", "14", "15", "16", "17", "18", "19", "1A", "1B", "1C", "1D"})
        requests << "#" + QByteArray(address) + "R" + reg + "\r";
    return requests;
}

// Test texts are written with a comma, which is replaced by the platform's separator so that the
// expectations hold under any regional setting.
QString Decimal(const char* text) { return QString(text).replace(',', platform::DecimalSeparator()); }

bool Shown(const std::vector<TParametersStatus>& statuses, TParametersStatus status)
{
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

}  // namespace

// Qt Test calls init and cleanup around every test and every data row, so each starts with a new
// bench, line and set of sensors. The raw pointers lead into the bench and are valid only between
// those two calls.
class TestParameterWorkers : public QObject {
    Q_OBJECT

    std::unique_ptr<TOperationsOnFakeLine<>> bench;
    TFakeLine* line = nullptr;  // the bench's parts
    THeadlessViews* views = nullptr;
    TOperations* operations = nullptr;
    TOperationContext* context = nullptr;
    std::unique_ptr<TFakeSensors> sensors;

    // Starts the worker and runs the event loop until it has ended.
    static bool Run(TWorker* worker)
    {
        // The flag is shared with the callback because the worker can outlive this call when the
        // wait times out; a plain local would then be written after its end.
        auto ended = std::make_shared<bool>(false);
        // The worker deletes itself when it ends, so the pointer must not be used once it has been
        // started.
        worker->freeOnTerminate = true;
        worker->onTerminate = [ended](platform::TThread*) { *ended = true; };
        worker->Start();
        // The wait has to run the event loop, since the replies are handled on this thread; a
        // blocking wait would hold up the worker it waits for. False means the limit passed.
        return QTest::qWaitFor([&] { return *ended; }, kWaitLimitMs);
    }

    // A page that fits the registers, for a sensor at 05 found at 57600.
    void FillPage()
    {
        TParameterPage& page = views->page;
        page.NetworkAddress = "5";
        page.PowerUpState = 1;
        page.AnalogOutputEnabled = 0;
        // The period goes out in tenths: 12.3 becomes 123, or 0x007B, which is 7B in register 06
        // and 00 in 07.
        page.MeasurePeriod = Decimal("12,3");
        page.OutputPeriodFactor = "2";
        page.MaxNoResultTime = "300";
        page.AveragingCount = 2;
        page.BackgroundSuppression = 1;
        page.LaserBrightness = "255";
        // 4660 is 0x1234, so its two registers get different bytes, 34 in 11 and 12 in 12, and a
        // swap of the pair would be noticed. The edges 1 and 256 below do the same for theirs.
        page.AnalogLowLimit = "4660";
        page.AnalogHighLimit = "65535";
        page.DiscreteOutputMode = {1, 2};
        page.Output1FirstEdge = "1";
        page.Output1SecondEdge = "256";
        page.Output2FirstEdge = "0";
        page.Output2SecondEdge = "65535";
        // Item 3 stands for 57600, the rate the sensor is already at, so writing this page does
        // not switch the line's speed.
        page.UartSpeedCode = 3;
    }

    static QList<QByteArray> PageWrites(const char* address)
    {
        // Register and value for what FillPage enters, in sending order. The speed register 05
        // comes last, so every other write is done before the sensor's rate can change.
        const char* const writes[] = {"0105", "0201", "0300", "067B", "0700", "0802", "092C", "0A01", "0C04",
                                      "0E01", "0FFF", "1134", "1212", "13FF", "14FF", "1521", "1601", "1700",
                                      "1800", "1901", "1A00", "1B00", "1CFF", "1DFF", "0504"};
        QList<QByteArray> requests;
        for (const char* write : writes)
            requests << "#" + QByteArray(address) + "W" + write + "\r";
        return requests;
    }

    // Puts the sensor on the fake line and its record in the registry. The baud belongs to the
    // record alone: the fake sensors have no rate and answer at any, so a wrong speed shows only
    // in the line's calls.
    TDevicePtr AddSensor(int address, std::int32_t baud, std::map<int, int> registers = {})
    {
        sensors->AddSensor(address, registers);
        const TDevicePtr device = bench->state.registry.Append(AddressText(address));
        device->baud = baud;
        return device;
    }

    // The selector's text, and the sensor of the workers made next.
    void Select(const QString& text)
    {
        views->selectorItems << text;
        views->Select(text);
        // Workers made directly take their sensor from the context, so it is set here beside the
        // selector. Calling the views' own Select leaves it unchanged, and the launched-sensor
        // test relies on that.
        context->sensor = text;
    }

private slots:
    void init()
    {
        bench = std::make_unique<TOperationsOnFakeLine<>>();
        line = &bench->line;
        views = &bench->views;
        operations = &bench->operations;
        context = &bench->context;
        // Made after the bench because it attaches itself to the bench's line.
        sensors = std::make_unique<TFakeSensors>(*line);
    }
    void cleanup()
    {
        // A worker left waiting by a test must be gone before its fakes.
        QVERIFY(bench->Settled(kWaitLimitMs));
        // Must go before the bench, since its destructor still writes to the line.
        sensors.reset();
        bench.reset();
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
        QVERIFY(Run(new TReadParametersWorker(*context)));

        QCOMPARE(line->Sent(), ReadRequests("05"));
        const TParameterPage& page = views->page;
        QCOMPARE(page.NetworkAddress, QString("5"));
        // Registers 07 and 06 give 0x3039 = 12345 tenths, or 1234.5, which is shown rounded as
        // 1235. The output period below is 1234.5 times the factor 2, or 2469; a product of the
        // rounded text would give 2470.
        QCOMPARE(page.MeasurePeriod, Decimal("1235,0"));
        QCOMPARE(page.OutputPeriodFactor, QString("02"));
        QCOMPARE(page.OutputPeriod, Decimal("2469,0"));
        // Registers 0A and 09 hold 01 and 2C, and 0x012C is 300. The last edge is joined likewise
        // from 1D and 1C: 0x0106 is 262.
        QCOMPARE(page.MaxNoResultTime, QString("300"));
        QCOMPARE(page.Output2SecondEdge, QString("262"));
        // The register holds 04, one more than the index of the selected item.
        QCOMPARE(page.UartSpeedCode, 3);
        // Register 15 = 12: the low digit is the first output, the high digit the second.
        QCOMPARE(page.DiscreteOutputMode, (TDiscreteItems{2, 1}));
        QCOMPARE(views->parametersStatuses,
                 (std::vector<TParametersStatus>{TParametersStatus::Reading, TParametersStatus::ReadDone}));
    }

    void defaultsSendDfFirstThenRead()
    {
        const TDevicePtr device = AddSensor(5, 115200, {{0x08, 0x07}, {0x0F, 0x20}});
        Select("5");
        // Other values until "DF" restores the defaults.
        sensors->SetRegister(5, 0x08, 0x63);
        sensors->SetRegister(5, 0x0F, 0x63);
        // The record's own copy is made stale too. A page filled from it instead of from the new
        // replies would show 99 (0x63) where 07 is expected.
        device->registers[0x08] = 0x63;
        QVERIFY(Run(new TRestoreDefaultsWorker(*context)));

        QList<QByteArray> expected{"#05DF\r"};
        expected << ReadRequests("05");
        QCOMPARE(line->Sent(), expected);
        QCOMPARE(views->page.OutputPeriodFactor, QString("07"));
        QCOMPARE(views->page.LaserBrightness, QString("32"));
        const std::vector<TParametersStatus>& statuses = views->parametersStatuses;
        QVERIFY(Shown(statuses, TParametersStatus::Reading));
        QVERIFY(Shown(statuses, TParametersStatus::DefaultsRestored));
        QCOMPARE(statuses.back(), TParametersStatus::ReadDone);
    }

    // Another sensor picked while the read runs: the read stays with the sensor it was
    // launched for.
    void readStaysWithTheLaunchedSensor()
    {
        AddSensor(5, 115200, {{0x0F, 0x05}});
        AddSensor(7, 115200, {{0x0F, 0x07}, {0x1D, 0x01}});
        Select("5");
        // Index 10 is the eleventh request, the one for register 0B. The selection therefore
        // changes with the brightness register 0F still unread, and its value, 05 or 07, tells
        // which sensor was asked.
        sensors->BeforeReply(10, [this] { views->Select("7"); });
        QVERIFY(Run(new TReadParametersWorker(*context)));

        QCOMPARE(line->Sent(), ReadRequests("05"));
        QCOMPARE(views->SelectedSensor(), QString("7"));
        QCOMPARE(views->page.LaserBrightness, QString("05"));
        QCOMPARE(views->page.NetworkAddress, QString("5"));
    }

    void writeSendsThePageInOrder()
    {
        AddSensor(5, 57600);
        Select("5");
        FillPage();
        QVERIFY(Run(new TWriteParametersWorker(*context)));

        QCOMPARE(line->Sent(), PageWrites("05"));
        // The outputs' items 1 and 2 share one register, the first in the low digit and the second
        // in the high one, hence 0x21.
        QCOMPARE(sensors->Register(5, 0x15), 0x21);
        QCOMPARE(views->parametersStatuses,
                 (std::vector<TParametersStatus>{TParametersStatus::Writing, TParametersStatus::Written}));
        QCOMPARE(line->Calls(), QStringList());
    }

    // A write of named registers (the differences from a file) sends those alone, the high
    // byte of the period without its low one, and follows no speed it did not send.
    void writeOfNamedRegistersSendsThemAlone()
    {
        const TDevicePtr device = AddSensor(5, 57600);
        Select("5");
        FillPage();
        views->page.UartSpeedCode = 4;  // a speed switch, had it been sent
        // The list names 0F before 07, yet 07 is expected first: the sending order comes from the
        // worker and not from the list.
        context->write = {true, true, std::vector<std::uint8_t>{0x0F, 0x07}};
        QVERIFY(Run(new TWriteParametersWorker(*context)));

        QCOMPARE(line->Sent(), (QList<QByteArray>{"#05W0700\r", "#05W0FFF\r"}));
        QCOMPARE(views->parametersStatuses.back(), TParametersStatus::Written);
        QCOMPARE(line->Calls(), QStringList());
        QCOMPARE(device->baud, 57600);
    }

    void writeFollowsTheNewAddress()
    {
        const TDevicePtr device = AddSensor(5, 57600);
        Select("12");
        Select("5");
        // Added without being selected, so the write still concerns sensor 5 while the selector
        // holds entries on both sides of it.
        views->selectorItems << "7";
        FillPage();
        views->page.NetworkAddress = "10";
        QVERIFY(Run(new TWriteParametersWorker(*context)));

        const QList<QByteArray> requests = line->Sent();
        QCOMPARE(requests.size(), int(regmap::kWriteOrder.size()));
        // Only the address write itself goes to 05. The sensor answers at 0A from that moment, so
        // every later request has to use the new address.
        QCOMPARE(requests[0], QByteArray("#05W010A\r"));
        for (int i = 1; i < requests.size(); ++i)
            QVERIFY2(requests[i].startsWith("#0AW"), requests[i].constData());
        // The record keeps the address as two hex digits, while the selector below shows the same
        // address in decimal, as 10.
        QCOMPARE(device->address, QByteArray("0A"));
        QCOMPARE(views->selectorItems, QStringList({"10", "12", "7"}));
        QCOMPARE(views->SelectedSensor(), QString("10"));
        QCOMPARE(views->parametersStatuses.back(), TParametersStatus::Written);
    }

    // A field whose text does not parse ends the write at its register (the launch's
    // check keeps such pages from the worker; the worker takes the page anew each time).
    void badTextEndsTheWrite_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("text");
        // How many writes go out before the bad field's register is reached. The period belongs to
        // 06, the fourth write, so 3 are sent; the last edge starts at 1C, the 23rd, so 22 are.
        QTest::addColumn<int>("sent");
        QTest::newRow("empty address sends nothing") << QByteArray("NetworkAddress") << "" << 0;
        // Picks whichever separator the platform does not use, so the text fails to parse under
        // either setting.
        const QString otherSeparator = platform::DecimalSeparator() == ',' ? "12.3" : "12,3";
        QTest::newRow("period with the other separator") << QByteArray("MeasurePeriod") << otherSeparator << 3;
        QTest::newRow("factor not a number") << QByteArray("OutputPeriodFactor") << "abc" << 5;
        QTest::newRow("no-result time empty") << QByteArray("MaxNoResultTime") << "" << 6;
        QTest::newRow("brightness with a tenth") << QByteArray("LaserBrightness") << Decimal("1,5") << 10;
        QTest::newRow("last edge") << QByteArray("Output2SecondEdge") << "x" << 22;
    }
    void badTextEndsTheWrite()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, text);
        QFETCH(int, sent);
        const TDevicePtr device = AddSensor(5, 57600);
        Select("5");
        FillPage();
        views->page.UartSpeedCode = 4;  // a speed switch, had the write gone through
        // The row's text is a pointer to a member of the page, and -> binds tighter than .*, so
        // this assigns the page field that the named row describes.
        views->page.*regmap::ParameterNamed(row.toStdString())->text = text;
        QVERIFY(Run(new TWriteParametersWorker(*context)));

        QCOMPARE(line->Sent(), PageWrites("05").mid(0, sent));
        // The status stays at Writing, because the write ended early and Written must not be
        // shown.
        QCOMPARE(views->parametersStatuses, std::vector<TParametersStatus>{TParametersStatus::Writing});
        QCOMPARE(line->Calls(), QStringList());
        QCOMPARE(device->baud, 57600);
    }

    // The launch checks the page first: a field that does not fit its register is named,
    // and nothing is sent or shown as written.
    void launchRefusesAPageThatDoesNotFit_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty address") << QByteArray("NetworkAddress") << "";
        QTest::newRow("address 0") << QByteArray("NetworkAddress") << "0";
        QTest::newRow("period too long") << QByteArray("MeasurePeriod") << "99999999";
        QTest::newRow("negative factor") << QByteArray("OutputPeriodFactor") << "-5";
        QTest::newRow("brightness above a byte") << QByteArray("LaserBrightness") << "999999";
        QTest::newRow("negative brightness") << QByteArray("LaserBrightness") << "-1";
        QTest::newRow("limit in exponent form") << QByteArray("AnalogLowLimit") << "1e5";
        // One above 0xFFFF, the largest value that two registers can hold; FillPage uses 65535
        // itself, so both sides of the limit are covered.
        QTest::newRow("edge above a pair") << QByteArray("Output2FirstEdge") << "65536";
        QTest::newRow("negative edge") << QByteArray("Output2SecondEdge") << "-1";
    }
    void launchRefusesAPageThatDoesNotFit()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, text);
        AddSensor(5, 57600);
        Select("5");
        FillPage();
        views->page.*regmap::ParameterNamed(row.toStdString())->text = text;
        // The results are checked straight after this call without running the event loop, so the
        // refusal has to happen inside Launch itself.
        operations->Launch(TOperation::WriteParameters);

        QVERIFY(views->rejected.has_value());
        QCOMPARE(QByteArray(views->rejected->row->name), row);
        QCOMPARE(views->rejected->text, text);
        // A refused launch must leave no operation marked as running, or the next one could not
        // start.
        QVERIFY(operations->CanStart());
        QCOMPARE(line->Sent(), QList<QByteArray>());
        QVERIFY(views->parametersStatuses.empty());
    }

    // The same page with the limits of every row in it goes through the check and is
    // written in full.
    void launchWritesAPageThatFits()
    {
        AddSensor(5, 57600);
        Select("5");
        FillPage();
        operations->Launch(TOperation::WriteParameters);
        // The launch must already have made CanStart false by the time it returns; otherwise this
        // wait would end at once, before anything was written.
        QVERIFY(QTest::qWaitFor([this] { return operations->CanStart(); }, kWaitLimitMs));

        QVERIFY(!views->rejected.has_value());
        QCOMPARE(line->Sent(), PageWrites("05"));
        QCOMPARE(views->parametersStatuses,
                 (std::vector<TParametersStatus>{TParametersStatus::Writing, TParametersStatus::Written}));
        QCOMPARE(views->timeOuts, 0);
    }

    // The code sent is the item's index plus one, and with nothing selected (-1) it is 02, for
    // 19200. The line is closed, set and reopened only when the new rate differs from the one in
    // the sensor's record.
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
        views->page.UartSpeedCode = item;
        QVERIFY(Run(new TWriteParametersWorker(*context)));

        // The speed write is the last request, so nothing more is sent to the sensor once the line
        // has been switched.
        QCOMPARE(line->Sent().last(), "#05W05" + code + "\r");
        QCOMPARE(line->Calls(), calls);
        QCOMPARE(device->baud, regmap::UartSpeedRate(item));
        QCOMPARE(views->parametersStatuses.back(), TParametersStatus::Written);
    }

    // The sensor stops answering after `answered` requests; the worker, told to stop
    // while it waits, ends at once and sends nothing more.
    void stoppedWorkerSendsNothingMore_data()
    {
        // 3 is the read, 5 the restoring of defaults and 4 the write. The count of answered
        // requests is also the index of the one left waiting: 27 answers leave the read at its
        // 28th and last, 1D.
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
        views->page.UartSpeedCode = 4;
        const TParameterPage filled = views->page;
        // Set before the worker starts, so the request at this index is sent but gets no reply and
        // the worker has to wait on it.
        sensors->AnswerOnly(answered);
        TWorker* worker = operation == 3   ? static_cast<TWorker*>(new TReadParametersWorker(*context))
                          : operation == 5 ? static_cast<TWorker*>(new TRestoreDefaultsWorker(*context))
                                           : static_cast<TWorker*>(new TWriteParametersWorker(*context));
        // The Run helper is not used because it returns only when the worker has ended, and this
        // test has to step in while it is still waiting.
        auto ended = std::make_shared<bool>(false);
        worker->freeOnTerminate = true;
        worker->onTerminate = [ended](platform::TThread*) { *ended = true; };
        // Read before the start, while the worker surely exists; it frees itself on ending, so
        // afterwards it is addressed by this id and not through the pointer.
        const std::uint64_t id = worker->Id();
        worker->Start();

        // The answered requests plus the one left without a reply. The same count is checked again
        // after the stop, to show that nothing followed.
        QVERIFY(QTest::qWaitFor([&] { return line->Sent().size() == answered + 1; }, kWaitLimitMs));
        QTest::qWait(20);  // lets it settle into its wait
        QVERIFY(!*ended);
        QVERIFY(platform::TThread::TerminateThread(id));
        QVERIFY(QTest::qWaitFor([&] { return *ended; }, kWaitLimitMs));

        QCOMPARE(line->Sent().size(), answered + 1);
        QCOMPARE(line->Calls(), QStringList());
        QVERIFY(!Shown(views->parametersStatuses, TParametersStatus::ReadDone));
        QVERIFY(!Shown(views->parametersStatuses, TParametersStatus::Written));
        QVERIFY(views->page == filled);  // nothing shown on the page
        // The page asked for 115200, so an unchanged rate here shows that the stopped write did
        // not apply the speed either.
        QCOMPARE(device->baud, 57600);
    }

    // Each record is asked at the rate it answered the scan at; the speed changes only
    // where it differs, and the line ends at the first record's rate.
    void identificationAsksEachAtItsRate_data()
    {
        QTest::addColumn<int>("firstBaud");
        QTest::addColumn<int>("secondBaud");
        QTest::addColumn<QStringList>("trace");
        // With two different rates there are three speed changes, the last of them back to the
        // first record's rate. The row below expects none, since the line starts at 57600.
        QTest::newRow("two rates") << 115200 << 9600
                                   << QStringList{"speed 115200", "#05ID\r", "speed 9600", "#07ID\r", "speed 115200"};
        QTest::newRow("both at the line's rate") << 57600 << 57600 << QStringList{"#05ID\r", "#07ID\r"};
        QTest::newRow("second at the line's rate")
            << 9600 << 57600 << QStringList{"speed 9600", "#05ID\r", "speed 57600", "#07ID\r", "speed 9600"};
    }
    void identificationAsksEachAtItsRate()
    {
        QFETCH(int, firstBaud);
        QFETCH(int, secondBaud);
        QFETCH(QStringList, trace);
        const TDevicePtr first = AddSensor(5, firstBaud);
        const TDevicePtr second = AddSensor(7, secondBaud);
        Select("5");
        QVERIFY(Run(new TIdentifyWorker(*context)));

        // Compares calls and texts merged into one sequence. Two separate lists would not show
        // whether each speed was set before its request.
        QCOMPARE(sensors->LineTrace(), trace);
        QCOMPARE(line->Speed(), firstBaud);
        // Each reply reached its own record.
        QCOMPARE(first->range, 300.0);
        QCOMPARE(second->range, 300.0);
    }
};

// Provides a main without a GUI but with a QCoreApplication, which the event loop and the queued
// hooks need. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestParameterWorkers)
#include "test_parameter_workers.moc"
