// The simulator seen from the line: a client on the pty slave sends requests
// and reads what the simulated sensors answer.

#include "SimClient.h"
#include "sim/Simulator.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

using namespace std::chrono_literals;

// Drives a line of simulated sensors through a pseudo terminal and compares the bytes, the timing
// and the simulator's own state with what is expected. Apart from the configuration checks, each
// test builds its own Line, connects, sends requests that start with # and end with a carriage
// return, and reads the answers. Silence is proved by Line::Quiet, which relies on the count of
// requests that Line::Send keeps. Elapsed times are checked as lower bounds, so a slow machine
// does not fail them.
Q_DECLARE_METATYPE(sim::SensorConfig)

namespace {

constexpr std::chrono::milliseconds kReplyTimeout{20000};  // reached only when a test fails
// Quiet listens this long after the simulator has gone idle, so every silence check that passes
// costs this much time.
constexpr std::chrono::milliseconds kQuietWindow{30};

// QCOMPARE needs the same type on both sides. The conversion goes by length, so zero bytes inside
// the text survive.
QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// Fractional milliseconds, because some bounds are below one; the result is negative if `end`
// comes before `start`.
double MsSince(SimClient::Clock::time_point start, SimClient::Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::string Repeat(const std::string& frame, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += frame;
    return text;
}

// Empty text passes as zero frames, which lets a stream stop without a further frame. `frame` must
// not be empty, since its size is the divisor.
bool IsWholeFrames(const std::string& text, const std::string& frame)
{
    if (text.size() % frame.size() != 0)
        return false;
    return text == Repeat(frame, static_cast<int>(text.size() / frame.size()));
}

// The fixed raw value makes every measurement predictable. Fields not set here keep the defaults
// of SensorConfig.
sim::SensorConfig FixedSensor(int address, int baud, const std::string& model, double nearLimit, double range,
                              unsigned serial, int raw)
{
    sim::SensorConfig c;
    c.address = address;
    c.baud = baud;
    c.model = model;
    c.nearLimit = nearLimit;
    c.range = range;
    c.serial = serial;
    c.fixedRaw = raw;
    return c;
}

// The line's sensors: 01 and 02 at 115200, 03 at 9600, each reading a fixed value.
const sim::SensorConfig kSensorA = FixedSensor(0x01, 115200, "LDS-300", 30, 300, 1234567, 12345);
const sim::SensorConfig kSensorB = FixedSensor(0x02, 115200, "LDS-1000", 50, 1000, 7654321, 40000);
// The value 100 has fewer than five digits, so this sensor also shows the zero padding: its frame
// is "!00100\r".
const sim::SensorConfig kSensorC = FixedSensor(0x03, 9600, "LDS-50", 5, 50, 42, 100);

// A stream frame is "!", five digits and a carriage return: 7 bytes. The digits are the fixed
// value of kSensorA, so the two must change together.
const std::string kFrameA = "!12345\r";

// A started simulator with a client on its slave.
struct Line {
    explicit Line(const std::vector<sim::SensorConfig>& sensors = {kSensorA, kSensorB, kSensorC},
                  sim::LineOptions options = {})
        : simulator(options)
    {
        // The order of this list gives the index used in simulator calls: with the default
        // sensors, index 0 is address 01, index 1 is 02 and index 2 is 03.
        for (const auto& s : sensors)
            simulator.AddSensor(s);
        // A failed start is only remembered here; it shows up when Connect returns false.
        started = simulator.Start();
    }

    // Can be called again after the client has closed, to open the same slave a second time. The
    // path is only asked for once the start has succeeded.
    bool Connect(int baud = 115200) { return started && client.Open(simulator.SlavePath(), baud); }

    // Sends one request and reads `lines` texts ending with a carriage return.
    std::string Ask(const std::string& request, std::size_t lines = 1)
    {
        // Counts as one request, so `request` may carry noise but must hold exactly one request
        // that the simulator logs. Use Send when no answer is expected, as the read below would
        // wait for a line that never comes.
        Send(request);
        return client.ReadLines(lines, kReplyTimeout);
    }

    void Send(const std::string& request, std::size_t requests = 1)
    {
        // `requests` must match what the simulator will log, which includes requests no sensor
        // answers. Too high a count makes Quiet wait until its timeout; too low a count lets it
        // look before the last request is handled.
        sent += requests;
        client.Send(request);
    }

    // Nothing more arrives once every request sent so far has been handled.
    bool Quiet()
    {
        // The order matters. The simulator may be idle simply because it has not read the request
        // yet, so the count comes first, then the end of all replies, and only then is the
        // client's side read. False means either a timeout or extra bytes, and those bytes are
        // consumed.
        return simulator.WaitForRequests(sent, kReplyTimeout) && simulator.WaitForIdle(kReplyTimeout) &&
               client.ReadFor(kQuietWindow).empty();
    }

    // Members are destroyed in reverse order, so the client goes before the simulator whose slave
    // it has open.
    sim::Simulator simulator;
    SimClient client;
    bool started = false;
    std::size_t sent = 0;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. A failed QVERIFY or QCOMPARE returns from the
// function it stands in, so the lines after a check may rely on it.
class TestSimSimulator : public QObject {
    Q_OBJECT

private slots:
    void answersEachCommandInItsLayout_data();
    void answersEachCommandInItsLayout();
    void ignoresRequestsItCannotAnswer_data();
    void ignoresRequestsItCannotAnswer();
    void discardsGarbageAroundRequests_data();
    void discardsGarbageAroundRequests();
    void answersOnlyAtItsOwnSpeed_data();
    void answersOnlyAtItsOwnSpeed();
    void everySensorAtTheScannedAddressAnswers();

    void writeKeepsTheLowByteOfTheValue_data();
    void writeKeepsTheLowByteOfTheValue();
    void addressWriteMovesTheSensor();
    void speedWriteSwitchesAfterTheEcho_data();
    void speedWriteSwitchesAfterTheEcho();
    void defaultsRestoreAllButAddressAndSpeed();
    void powerCycleReloadsTheFlashCopy_data();
    void powerCycleReloadsTheFlashCopy();
    void latchHoldsTheResultOfFX();
    void powerOffReadsOutOfRange();

    void streamRunsAtTheOutputPeriodUntilStopped();
    void streamAtLineRateIsBackToBack_data();
    void streamAtLineRateIsBackToBack();
    void answersBetweenFramesWhileStreaming();
    void replayPlaysTheRecordingAtItsTimes();

    void silentSensorHearsNothing();
    void replyFaults_data();
    void replyFaults();
    void badFrameEveryNthFrame();
    void vanishClosesThePortForGood();
    void bytesSentWhileThePortIsClosedAreLost_data();
    void bytesSentWhileThePortIsClosedAreLost();

    void logRecordsEveryRequestWithItsSpeed();
    void pacingTakesTheLineTime_data();
    void pacingTakesTheLineTime();
    void rejectsConfigurationsItCannotPlay_data();
    void rejectsConfigurationsItCannotPlay();
};

void TestSimSimulator::answersEachCommandInItsLayout_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("power on") << QByteArray("#01ON\r") << QByteArray("!01ON\r");
    QTest::newRow("power off") << QByteArray("#01OF\r") << QByteArray("!01OF\r");
    QTest::newRow("defaults") << QByteArray("#01DF\r") << QByteArray("!01DF\r");
    QTest::newRow("latch") << QByteArray("#01FX\r") << QByteArray("!01FX\r");
    QTest::newRow("flash") << QByteArray("#01FL\r") << QByteArray("!01FL\r");
    QTest::newRow("stop stream") << QByteArray("#01SB\r") << QByteArray("!01SB\r");
    // The layout has fixed columns: "%" and the address, 11 characters for the model and its
    // padding, 6 for the near limit, a space, 7 for the range, three spaces, 7 for the serial
    // number and the carriage return. That makes 39 bytes, the length the pacing test counts on.
    QTest::newRow("identification") << QByteArray("#01ID\r") << QByteArray("%01LDS-300    030.00 0300.00   1234567\r");
    QTest::newRow("identification of 02")
        << QByteArray("#02ID\r") << QByteArray("%02LDS-1000   050.00 1000.00   7654321\r");
    QTest::newRow("last result") << QByteArray("#01LR\r") << QByteArray("!01LR12345\r");
    QTest::newRow("last result of 02") << QByteArray("#02LR\r") << QByteArray("!02LR40000\r");
    // The latch starts at zero and stays there until an FX.
    QTest::newRow("latched result before any latch") << QByteArray("#01FR\r") << QByteArray("!01FR00000\r");
    // The reply repeats address and register before the value. Register 01 holds the address
    // itself, hence 01 three times.
    QTest::newRow("scan: register 01") << QByteArray("#01R01\r") << QByteArray("!01R0101\r");
    QTest::newRow("register 05, speed code") << QByteArray("#01R05\r") << QByteArray("!01R0505\r");
    // 0x64 is 100 tenths of a millisecond, the unit the streaming test uses: 10.0 ms while the
    // high byte in register 07 is zero.
    QTest::newRow("register 06, period low byte") << QByteArray("#01R06\r") << QByteArray("!01R0664\r");
    QTest::newRow("register 0A") << QByteArray("#01R0A\r") << QByteArray("!01R0A03\r");
    QTest::newRow("register 11, after the gap") << QByteArray("#01R11\r") << QByteArray("!01R1100\r");
    QTest::newRow("register 1D, the last") << QByteArray("#01R1D\r") << QByteArray("!01R1D9C\r");
    QTest::newRow("write, two digits") << QByteArray("#01W0805\r") << QByteArray("!01W0805\r");
    // 0x12C is 300. The echo shows the byte that was kept, 0x2C, not the digits that were sent.
    QTest::newRow("write, three digits") << QByteArray("#01W0F12C\r") << QByteArray("!01W0F2C\r");
    QTest::newRow("write, negative as eight digits") << QByteArray("#01W0FFFFFFFFF\r") << QByteArray("!01W0FFF\r");
    // However many digits come in, the echo has two.
    QTest::newRow("write, one digit") << QByteArray("#01W0F7\r") << QByteArray("!01W0F07\r");
}

void TestSimSimulator::answersEachCommandInItsLayout()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Line line;
    QVERIFY(line.Connect());
    // Each row gets a fresh Line, so a row that powers the sensor off or writes a register cannot
    // affect the next one.
    QCOMPARE(Bytes(line.Ask(request.toStdString())), reply);
    QVERIFY2(line.Quiet(), "only the addressed sensor answers, once");
}

void TestSimSimulator::ignoresRequestsItCannotAnswer_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("no sensor at the address") << QByteArray("#04ON\r");
    QTest::newRow("lower-case address") << QByteArray("#0aON\r");
    QTest::newRow("unknown command") << QByteArray("#01XX\r");
    QTest::newRow("command with extra text") << QByteArray("#01ONX\r");
    QTest::newRow("no register 10") << QByteArray("#01R10\r");
    QTest::newRow("no register 1E") << QByteArray("#01R1E\r");
    QTest::newRow("register number not hex") << QByteArray("#01RG1\r");
    QTest::newRow("write to register 10") << QByteArray("#01W1005\r");
    QTest::newRow("write without value") << QByteArray("#01W08\r");
    QTest::newRow("write of a non-hex value") << QByteArray("#01W08ZZ\r");
    QTest::newRow("no command") << QByteArray("#01\r");
}

void TestSimSimulator::ignoresRequestsItCannotAnswer()
{
    QFETCH(QByteArray, request);
    Line line;
    QVERIFY(line.Connect());
    line.Send(request.toStdString());
    // Quiet also proves that the request was logged, so the entry read below exists.
    QVERIFY(line.Quiet());
    // Silence alone would not show that a malformed write had no effect. Register 08 is the target
    // of two of the rows and must still hold its default.
    QCOMPARE(line.simulator.Register(0, 0x08), 0x01);
    // The log takes any complete request, understood or not.
    QCOMPARE(Bytes(line.simulator.Log().at(0).bytes), request);
}

void TestSimSimulator::discardsGarbageAroundRequests_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("logged");
    QTest::addColumn<QByteArray>("reply");
    // A request starts at "#". The first "01ON" has none, so it is dropped together with the stray
    // carriage return before it.
    QTest::newRow("noise before") << QByteArray("xx!%\r01ON#01ON\r") << QByteArray("#01ON\r") << QByteArray("!01ON\r");
    // A second "#" before the carriage return starts the request over; "#01O" leaves no trace in
    // the log.
    QTest::newRow("cut request, then a whole one")
        << QByteArray("#01O#01ID\r") << QByteArray("#01ID\r") << QByteArray("%01LDS-300    030.00 0300.00   1234567\r");
    // The "#" and 70 letters contain no carriage return, and none of them may show up in the
    // logged request.
    QTest::newRow("overlong request dropped")
        << QByteArray("#" + QByteArray(70, 'A') + "#01OF\r") << QByteArray("#01OF\r") << QByteArray("!01OF\r");
}

void TestSimSimulator::discardsGarbageAroundRequests()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, logged);
    QFETCH(QByteArray, reply);
    Line line;
    QVERIFY(line.Connect());
    QCOMPARE(Bytes(line.Ask(sent.toStdString())), reply);
    QVERIFY(line.Quiet());
    const auto log = line.simulator.Log();
    // Checked before the entry is read, as an empty log would make the index below invalid.
    QCOMPARE(log.size(), std::size_t{1});
    QCOMPARE(Bytes(log[0].bytes), logged);
}

void TestSimSimulator::answersOnlyAtItsOwnSpeed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<bool>("answered");
    // A tool looking for a sensor may try the wrong speed. 4800 is included although no sensor can
    // be configured for it.
    for (int baud : {9600, 19200, 38400, 57600, 4800})
        QTest::addRow("115200 sensor, line at %d", baud) << QByteArray("#01R01\r") << baud << false;
    QTest::newRow("115200 sensor, line at 115200") << QByteArray("#01R01\r") << 115200 << true;
    QTest::newRow("9600 sensor, line at 9600") << QByteArray("#03R01\r") << 9600 << true;
    QTest::newRow("9600 sensor, line at 115200") << QByteArray("#03R01\r") << 115200 << false;
    QTest::newRow("9600 sensor, line at 19200") << QByteArray("#03R01\r") << 19200 << false;
}

void TestSimSimulator::answersOnlyAtItsOwnSpeed()
{
    QFETCH(QByteArray, request);
    QFETCH(int, lineBaud);
    QFETCH(bool, answered);
    Line line;
    QVERIFY(line.Connect(lineBaud));
    if (answered) {
        const std::string reply = line.Ask(request.toStdString());
        // Takes the two address digits after "#": "#03R01\r" gives "03", and the expected reply
        // becomes "!03R0103\r".
        const QByteArray address = request.mid(1, 2);
        QCOMPARE(Bytes(reply), "!" + address + "R01" + address + "\r");
    } else {
        line.Send(request.toStdString());
    }
    QVERIFY(line.Quiet());
    const auto log = line.simulator.Log();
    // A speed mismatch stops the answer but not the log entry, which keeps the undamaged bytes and
    // the speed of the line.
    QCOMPARE(log.size(), std::size_t{1});
    QCOMPARE(log[0].lineBaud, lineBaud);
    QCOMPARE(Bytes(log[0].bytes), request);
}

void TestSimSimulator::everySensorAtTheScannedAddressAnswers()
{
    sim::SensorConfig twin = kSensorB;
    // Only the address is changed, so sensors 0 and 2 now share address 01 while sensor 1 stays
    // alone at 02.
    twin.address = 0x01;
    Line line({kSensorA, kSensorB, twin});
    QVERIFY(line.Connect());
    // One request, two replies: they must arrive one after the other, not mixed, and Quiet then
    // rules out a third.
    QCOMPARE(Bytes(line.Ask("#01R01\r", 2)), QByteArray("!01R0101\r!01R0101\r"));
    QVERIFY(line.Quiet());
    QCOMPARE(Bytes(line.Ask("#02R01\r")), QByteArray("!02R0102\r"));
    QVERIFY(line.Quiet());
}

void TestSimSimulator::writeKeepsTheLowByteOfTheValue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("two digits") << QByteArray("05") << 0x05;
    QTest::newRow("upper limit") << QByteArray("FF") << 0xFF;
    // 0x12C is 300, and 300 - 256 = 44 = 0x2C.
    QTest::newRow("300 as three digits") << QByteArray("12C") << 0x2C;
    // Minus one in 32-bit two's complement; its low byte is FF.
    QTest::newRow("-1 as eight digits") << QByteArray("FFFFFFFF") << 0xFF;
    QTest::newRow("256 wraps to 0") << QByteArray("100") << 0x00;
    QTest::newRow("lower-case digits") << QByteArray("ab") << 0xAB;
}

void TestSimSimulator::writeKeepsTheLowByteOfTheValue()
{
    QFETCH(QByteArray, value);
    QFETCH(int, stored);
    Line line;
    QVERIFY(line.Connect());
    // Builds the two upper-case digits a reply uses: 0xAB gives "AB" even for a value sent as
    // "ab", and 0 gives "00".
    const QByteArray hex = QByteArray::number(stored, 16).toUpper().rightJustified(2, '0');
    QCOMPARE(Bytes(line.Ask("#01W0C" + value.toStdString() + "\r")), "!01W0C" + hex + "\r");
    QCOMPARE(line.simulator.Register(0, 0x0C), stored);
    QCOMPARE(Bytes(line.Ask("#01R0C\r")), "!01R0C" + hex + "\r");
    // A write changes the working register of the addressed sensor only. The flash copy waits for
    // FL, and the next sensor keeps its own registers.
    QCOMPARE(line.simulator.FlashRegister(0, 0x0C), 0x01);
    QCOMPARE(line.simulator.Register(1, 0x0C), 0x01);
}

void TestSimSimulator::addressWriteMovesTheSensor()
{
    Line line;
    QVERIFY(line.Connect());
    // The echo already carries the new address, so the write takes effect before the reply is put
    // together.
    QCOMPARE(Bytes(line.Ask("#01W010A\r")), QByteArray("!0AW010A\r"));
    QCOMPARE(line.simulator.Address(0), 0x0A);
    line.Send("#01ID\r");
    QVERIFY2(line.Quiet(), "the old address is gone");
    QCOMPARE(Bytes(line.Ask("#0AID\r")), QByteArray("%0ALDS-300    030.00 0300.00   1234567\r"));
    QCOMPARE(Bytes(line.Ask("#0AR01\r")), QByteArray("!0AR010A\r"));
}

void TestSimSimulator::speedWriteSwitchesAfterTheEcho_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("newBaud");
    QTest::newRow("01 is 9600") << 1 << 9600;
    QTest::newRow("02 is 19200") << 2 << 19200;
    QTest::newRow("03 is 38400") << 3 << 38400;
    QTest::newRow("04 is 57600") << 4 << 57600;
    // A code without a speed is still stored and echoed, but the sensor goes on at the speed it
    // had.
    QTest::newRow("07 is no speed: stays") << 7 << 115200;
    QTest::newRow("00 is no speed: stays") << 0 << 115200;
}

void TestSimSimulator::speedWriteSwitchesAfterTheEcho()
{
    QFETCH(int, code);
    QFETCH(int, newBaud);
    Line line;
    QVERIFY(line.Connect(115200));
    // Works for codes of one digit only, which covers every row.
    const std::string codeText = "0" + std::to_string(code);
    // The client is still at 115200 here, so receiving the echo shows that the sensor answered at
    // the old speed.
    QCOMPARE(Bytes(line.Ask("#01W05" + codeText + "\r")), Bytes("!01W05" + codeText + "\r"));
    // The switch follows the echo, so the simulator must have finished before its speed is read
    // below.
    QVERIFY(line.Quiet());
    QCOMPARE(line.simulator.Baud(0), newBaud);
    QCOMPARE(line.simulator.Register(0, 0x05), code);
    // The rows that keep their speed skip this part, because there the sensor would answer the ID
    // request.
    if (newBaud != 115200) {
        line.Send("#01ID\r");
        QVERIFY2(line.Quiet(), "no answer at the old speed");
        QVERIFY(line.client.SetBaud(newBaud));
    }
    QCOMPARE(Bytes(line.Ask("#01R05\r")), Bytes("!01R05" + codeText + "\r"));
}

void TestSimSimulator::defaultsRestoreAllButAddressAndSpeed()
{
    Line line;
    QVERIFY(line.Connect());
    QCOMPARE(Bytes(line.Ask("#01W0C08\r")), QByteArray("!01W0C08\r"));
    QCOMPARE(Bytes(line.Ask("#01W1655\r")), QByteArray("!01W1655\r"));
    // The address moves before the reset, so DF and the reads after it must go to 05. If the reset
    // touched the address, they would get no answer.
    QCOMPARE(Bytes(line.Ask("#01W0105\r")), QByteArray("!05W0105\r"));
    QCOMPARE(Bytes(line.Ask("#05DF\r")), QByteArray("!05DF\r"));
    // Registers 0C and 16 are back at 01 and 10, while register 01 below still holds the written
    // address.
    QCOMPARE(Bytes(line.Ask("#05R0C\r")), QByteArray("!05R0C01\r"));
    QCOMPARE(Bytes(line.Ask("#05R16\r")), QByteArray("!05R1610\r"));
    QCOMPARE(Bytes(line.Ask("#05R01\r")), QByteArray("!05R0105\r"));
    QCOMPARE(Bytes(line.Ask("#05R05\r")), QByteArray("!05R0505\r"));
}

void TestSimSimulator::powerCycleReloadsTheFlashCopy_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("addressAfter");
    QTest::addColumn<int>("register0CAfter");
    QTest::newRow("saved in FLASH") << true << 0x07 << 0x08;
    QTest::newRow("not saved") << false << 0x01 << 0x01;
}

void TestSimSimulator::powerCycleReloadsTheFlashCopy()
{
    QFETCH(bool, saved);
    QFETCH(int, addressAfter);
    QFETCH(int, register0CAfter);
    Line line;
    QVERIFY(line.Connect());
    // Register 0C is written while the sensor still listens at 01; after the next write it only
    // hears 07.
    line.Ask("#01W0C08\r");
    line.Ask("#01W0107\r");
    if (saved) {
        QCOMPARE(Bytes(line.Ask("#07FL\r")), QByteArray("!07FL\r"));
        QCOMPARE(line.simulator.FlashRegister(0, 0x0C), 0x08);
    }
    // This later write makes the working copy differ from flash in both rows. After the power
    // cycle, 0x20 must be gone: the saved row returns to 0x08, the other to the default 0x01.
    line.Ask("#07W0C20\r");
    QCOMPARE(line.simulator.Register(0, 0x0C), 0x20);
    line.simulator.PowerCycle(0);
    QCOMPARE(line.simulator.Address(0), addressAfter);
    QCOMPARE(line.simulator.Register(0, 0x0C), register0CAfter);
    QCOMPARE(line.simulator.Baud(0), 115200);
    QVERIFY(line.simulator.Powered(0));
}

void TestSimSimulator::latchHoldsTheResultOfFX()
{
    Line line;
    QVERIFY(line.Connect());
    QCOMPARE(Bytes(line.Ask("#01FX\r")), QByteArray("!01FX\r"));
    // The measured value changes after the latch, so FR and LR must now differ: 12345 is held
    // while 00222 is live.
    line.simulator.SetFixedRaw(0, 222);
    QCOMPARE(Bytes(line.Ask("#01FR\r")), QByteArray("!01FR12345\r"));
    QCOMPARE(Bytes(line.Ask("#01LR\r")), QByteArray("!01LR00222\r"));
    QCOMPARE(line.simulator.LatchedRaw(0), 12345);
}

void TestSimSimulator::powerOffReadsOutOfRange()
{
    Line line;
    QVERIFY(line.Connect());
    // The echo is read although it is not compared. Left unread, it would be taken for the reply
    // to the next request.
    line.Ask("#01OF\r");
    QVERIFY(!line.simulator.Powered(0));
    // A sensor that is off still answers, but with 65535 in place of its measurement.
    QCOMPARE(Bytes(line.Ask("#01LR\r")), QByteArray("!01LR65535\r"));
    // A latch taken while off holds 65535 as well.
    line.Ask("#01FX\r");
    QCOMPARE(Bytes(line.Ask("#01FR\r")), QByteArray("!01FR65535\r"));
    line.Ask("#01ON\r");
    QVERIFY(line.simulator.Powered(0));
    QCOMPARE(Bytes(line.Ask("#01LR\r")), QByteArray("!01LR12345\r"));
}

void TestSimSimulator::streamRunsAtTheOutputPeriodUntilStopped()
{
    sim::SensorConfig a = kSensorA;
    a.registers = {{0x06, 0x32}, {0x07, 0x00}, {0x08, 0x04}};  // 5.0 ms x 4 = 20 ms
    Line line({a, kSensorB});
    QVERIFY(line.Connect());
    const auto start = SimClient::Clock::now();
    line.Send("#01ST\r");
    const std::string frames = line.client.ReadBytes(6 * kFrameA.size(), kReplyTimeout);
    QCOMPARE(Bytes(frames), Bytes(Repeat(kFrameA, 6)));
    // The first frame may leave at once, so only five gaps are certain: 5 x 20 = 100 ms, less a
    // tenth as tolerance.
    QVERIFY2(MsSince(start, line.client.LastArrival()) >= 5 * 20 * 0.9, "six frames take five periods");
    QVERIFY(line.simulator.Streaming(0));

    line.Send("#01SB\r");
    // Frames may still go out before the stop is handled, so everything up to the reply is kept
    // and checked.
    std::string rest = line.client.ReadUntil("!01SB\r", kReplyTimeout);
    // The reply "!01SB\r" has 6 bytes. Without this check the unsigned subtraction below could
    // wrap around.
    QVERIFY(rest.size() >= 6);
    QCOMPARE(Bytes(rest.substr(rest.size() - 6)), QByteArray("!01SB\r"));
    rest.resize(rest.size() - 6);
    QVERIFY2(IsWholeFrames(rest, kFrameA), rest.c_str());
    QVERIFY2(line.Quiet(), "no frame after the reply to SB");
    QVERIFY(!line.simulator.Streaming(0));
    // The counter can be compared exactly only now that the stream has stopped: the six frames
    // read first plus those found before the reply.
    QCOMPARE(line.simulator.FramesSent(0), 6 + rest.size() / kFrameA.size());
    QCOMPARE(line.simulator.FramesSent(1), std::uint64_t{0});
}

// Rows that share a delivery go out back to back, the others at their recorded offsets,
// and after the last row the recording starts again.
void TestSimSimulator::replayPlaysTheRecordingAtItsTimes()
{
    sim::SensorConfig a = kSensorA;
    // The copied sensor has a fixed value; it is cleared so that the recording supplies the
    // measurements.
    a.fixedRaw.reset();
    a.replay = sim::ReplayFromCsvText("time,seconds,raw,mm\n"
                                      "t,10,100,\n"
                                      "t,10,65535,\n"
                                      "t,10.1,200,\n"
                                      "t,10.3,300,\n");
    Line line({a});
    QVERIFY(line.Connect());
    const auto start = SimClient::Clock::now();
    line.Send("#01ST\r");
    // Offsets count from the first row: 10 s is 0 ms, 10.1 s is 100 ms and 10.3 s is 300 ms. The
    // second pass is expected to start 100 ms after the last row, at 400 ms.
    const std::vector<std::pair<std::string, double>> expected = {
        {"!00100\r", 0}, {"!65535\r", 0}, {"!00200\r", 100}, {"!00300\r", 300}, {"!00100\r", 400}, {"!65535\r", 400}};
    std::vector<SimClient::Clock::time_point> arrivals;
    std::string pending;  // a read may bring more than one frame
    for (const auto& [frame, ms] : expected) {
        // Asks only for the bytes still missing, so a frame that came along with the previous one
        // needs no further read.
        if (pending.size() < frame.size())
            pending += line.client.ReadBytes(frame.size() - pending.size(), kReplyTimeout);
        QCOMPARE(Bytes(pending.substr(0, frame.size())), Bytes(frame));
        pending.erase(0, frame.size());
        // A frame that was already pending gets the time of the latest read. That can only make it
        // look later, which the lower bound below tolerates.
        arrivals.push_back(line.client.LastArrival());
    }
    // Measured from the request, since a frame can arrive late but never early: a reader
    // that falls behind would make two frames seem closer than they went out.
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(MsSince(start, arrivals[i]) >= expected[i].second - 1,
                 qPrintable(QString("frame %1 after %2 ms").arg(i).arg(MsSince(start, arrivals[i]))));
    line.Send("#01SB\r");
    line.client.ReadUntil("!01SB\r", kReplyTimeout);
}

void TestSimSimulator::streamAtLineRateIsBackToBack_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("lineOption");  // period 0 for the whole line, else for the sensor
    QTest::addColumn<int>("frames");
    QTest::newRow("115200, line option") << 0 << 115200 << true << 200;
    QTest::newRow("115200, sensor option") << 0 << 115200 << false << 200;
    QTest::newRow("9600, sensor option") << 2 << 9600 << false << 15;
}

void TestSimSimulator::streamAtLineRateIsBackToBack()
{
    QFETCH(int, sensor);
    QFETCH(int, baud);
    QFETCH(bool, lineOption);
    QFETCH(int, frames);
    sim::LineOptions options;
    if (lineOption)
        options.streamPeriod = 0us;
    Line line({kSensorA, kSensorB, kSensorC}, options);
    if (!lineOption)
        line.simulator.SetSensorStreamPeriod(sensor, 0us);
    QVERIFY(line.Connect(baud));
    // The expected frame comes from the sensor's current value, padded to five digits: 100 becomes
    // "!00100\r".
    const std::string frame =
        "!" + QByteArray::number(line.simulator.LastRaw(sensor)).rightJustified(5, '0').toStdString() + "\r";
    const auto start = SimClient::Clock::now();
    // Relies on the default sensors having addresses one above their index: index 2 is asked as
    // "#03ST\r".
    line.Send("#0" + std::to_string(sensor + 1) + "ST\r");
    const std::string text = line.client.ReadBytes(frames * frame.size(), kReplyTimeout);
    // A frame is 7 characters of 10 bits each on the line. 200 frames at 115200 take about 121.5
    // ms, 15 frames at 9600 about 109.4 ms.
    const double lineMs = frames * 7 * 10 * 1000.0 / baud;
    QCOMPARE(Bytes(text.substr(0, frames * frame.size())), Bytes(Repeat(frame, frames)));
    QVERIFY2(MsSince(start, line.client.LastArrival()) >= 0.9 * lineMs, "frames at the pace of the line");
    QVERIFY(line.simulator.WaitForFrames(sensor, frames, kReplyTimeout));
}

void TestSimSimulator::answersBetweenFramesWhileStreaming()
{
    Line line;
    line.simulator.SetSensorStreamPeriod(0, 0us);
    QVERIFY(line.Connect());
    line.Send("#01ST\r");
    // Ten frames are read first, so the stream is certainly running when LR is sent, and `text`
    // starts on a frame boundary.
    std::string text = line.client.ReadBytes(10 * kFrameA.size(), kReplyTimeout);
    line.Send("#01LR\r");
    text += line.client.ReadUntil("!01LR12345\r", kReplyTimeout);
    const std::size_t at = text.find("!01LR12345\r");
    QVERIFY(at != std::string::npos);
    // The reply may come after any number of frames but must not split one, so what precedes it
    // has to be whole frames.
    QVERIFY2(IsWholeFrames(text.substr(0, at), kFrameA), "the reply sits between two frames");

    line.Send("#01SB\r");
    // 11 is the length of "!01LR12345\r". Frames that were read along with the reply are kept, so
    // the check runs without a gap up to the stop.
    text = text.substr(at + 11) + line.client.ReadUntil("!01SB\r", kReplyTimeout);
    QVERIFY(text.size() >= 6);
    QVERIFY(IsWholeFrames(text.substr(0, text.size() - 6), kFrameA));
    QVERIFY(line.Quiet());
}

void TestSimSimulator::silentSensorHearsNothing()
{
    Line line;
    QVERIFY(line.Connect());
    sim::Faults silent;
    silent.silent = true;
    line.simulator.SetFaults(0, silent);
    line.Send("#01ID\r");
    line.Send("#01ST\r");
    QVERIFY(line.Quiet());
    // A silent sensor not only withholds its answer, it does not act either: ST started nothing.
    QVERIFY(!line.simulator.Streaming(0));
    QCOMPARE(Bytes(line.Ask("#02ON\r")), QByteArray("!02ON\r"));

    // Default faults bring the sensor back to normal behaviour.
    line.simulator.SetFaults(0, {});
    QCOMPARE(Bytes(line.Ask("#01ON\r")), QByteArray("!01ON\r"));
    // ID, ST and the two ON requests: the log belongs to the line, so it also holds what the
    // silent sensor missed.
    QCOMPARE(line.simulator.Log().size(), std::size_t{4});
}

void TestSimSimulator::replyFaults_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("noiseBefore");
    QTest::addColumn<QByteArray>("noiseAfter");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<double>("minMs");
    QTest::newRow("slow reply") << 150 << 0 << 0 << QByteArray() << QByteArray() << QByteArray("!01ON\r") << 149.0;
    // 6 bytes in pieces of 2 make three pieces with two pauses between them: 80 ms, less 1 ms of
    // tolerance.
    QTest::newRow("in pieces with pauses")
        << 0 << 2 << 40 << QByteArray() << QByteArray() << QByteArray("!01ON\r") << 79.0;
    // The lengths are given because the noise contains a zero byte, where a plain C string would
    // end.
    QTest::newRow("noise before") << 0 << 0 << 0 << QByteArray("\xFF\x00?#", 4) << QByteArray()
                                  << QByteArray("\xFF\x00?#!01ON\r", 10) << 0.0;
    QTest::newRow("noise after") << 0 << 0 << 0 << QByteArray() << QByteArray("\r\n!x") << QByteArray("!01ON\r\r\n!x")
                                 << 0.0;
    // The noise is cut up with the reply: 10 bytes in pieces of 3 make four pieces and three
    // pauses, 30 ms less 1.
    QTest::newRow("noise on both sides, in pieces")
        << 0 << 3 << 10 << QByteArray("ab") << QByteArray("cd") << QByteArray("ab!01ON\rcd") << 29.0;
}

void TestSimSimulator::replyFaults()
{
    QFETCH(int, delayMs);
    QFETCH(int, pieceBytes);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, noiseBefore);
    QFETCH(QByteArray, noiseAfter);
    QFETCH(QByteArray, expected);
    QFETCH(double, minMs);
    Line line;
    QVERIFY(line.Connect());
    sim::Faults faults;
    faults.replyDelay = std::chrono::milliseconds(delayMs);
    faults.pieceBytes = static_cast<std::size_t>(pieceBytes);
    faults.piecePause = std::chrono::milliseconds(pauseMs);
    faults.noiseBefore = noiseBefore.toStdString();
    faults.noiseAfter = noiseAfter.toStdString();
    line.simulator.SetFaults(0, faults);

    const auto start = SimClient::Clock::now();
    line.Send("#01ON\r");
    // Reads by byte count, because noise can follow the carriage return that would end a line
    // read.
    QCOMPARE(Bytes(line.client.ReadBytes(expected.size(), kReplyTimeout)), expected);
    QVERIFY2(MsSince(start, line.client.LastArrival()) >= minMs, "the fault takes its time");
    QVERIFY(line.Quiet());
    QCOMPARE(Bytes(line.Ask("#02ON\r")), QByteArray("!02ON\r"));  // the other sensor is sound
}

void TestSimSimulator::badFrameEveryNthFrame()
{
    Line line;
    sim::Faults faults;
    faults.badFrameEvery = 3;
    // Set before the stream starts, so the count of three begins at the first frame.
    line.simulator.SetFaults(0, faults);
    line.simulator.SetSensorStreamPeriod(0, 0us);
    QVERIFY(line.Connect());
    line.Send("#01ST\r");
    const std::string text = line.client.ReadBytes(9 * kFrameA.size(), kReplyTimeout);
    // 63 is nine frames of 7 bytes. Every third one has a letter in place of its middle digit and
    // keeps its length, so the frames after it stay aligned.
    QCOMPARE(Bytes(text.substr(0, 63)), Bytes(Repeat(kFrameA + kFrameA + "!12Z45\r", 3)));
}

void TestSimSimulator::vanishClosesThePortForGood()
{
    Line line;
    QVERIFY(line.Connect());
    QCOMPARE(Bytes(line.Ask("#01ON\r")), QByteArray("!01ON\r"));
    const std::string path = line.simulator.SlavePath();
    // Streaming is switched on directly, so the port can disappear while frames are going out.
    line.simulator.SetStreaming(0, true);
    line.simulator.Vanish();
    QVERIFY(line.simulator.Vanished());
    // The count is far more than should arrive, so the read is meant to end with the hang-up and
    // not with enough bytes.
    line.client.ReadBytes(1 << 20, kReplyTimeout);  // frames sent before the close, then the hang-up
    QVERIFY2(line.client.HungUp(), "the tool's reads fail");
    QVERIFY(::access(path.c_str(), F_OK) != 0);
    SimClient again;
    QVERIFY(!again.Open(path, 115200));
    // Waiting and stopping must still work, and must return, once the port is gone.
    QVERIFY(line.simulator.WaitForIdle(kReplyTimeout));
    line.simulator.Stop();
}

void TestSimSimulator::bytesSentWhileThePortIsClosedAreLost_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("reply comes after the close") << 100;
    QTest::newRow("reply left unread at the close") << 0;
}

void TestSimSimulator::bytesSentWhileThePortIsClosedAreLost()
{
    QFETCH(int, delayMs);
    Line line;
    sim::Faults faults;
    faults.replyDelay = std::chrono::milliseconds(delayMs);
    line.simulator.SetFaults(0, faults);
    QVERIFY(line.Connect());
    line.Send("#01ID\r");
    // With a delay of 100 ms the request is logged while its reply is still to come, so the close
    // below gets in first.
    QVERIFY(line.simulator.WaitForRequests(1, kReplyTimeout));
    // Without a delay, waiting for idle makes sure the reply has gone out and lies unread when the
    // client closes.
    if (delayMs == 0)
        QVERIFY(line.simulator.WaitForIdle(kReplyTimeout));
    line.client.Close();
    // Both waits come before the port is opened again: the simulator must have noticed the close,
    // and a delayed reply must have run its course, or it could reach the new client.
    QVERIFY(line.simulator.WaitForPortClosed(kReplyTimeout));
    QVERIFY(line.simulator.WaitForIdle(kReplyTimeout));
    QVERIFY(line.Connect());
    // Nothing of the old ID reply may turn up in the new session.
    QVERIFY(line.client.ReadFor(kQuietWindow).empty());
    QCOMPARE(Bytes(line.Ask("#02ON\r")), QByteArray("!02ON\r"));
}

void TestSimSimulator::logRecordsEveryRequestWithItsSpeed()
{
    Line line;
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<std::string> listened;
    // Installed before the client connects, so it hears the first request too. The lock guards
    // `listened`, which the test reads below.
    line.simulator.SetLogListener([&](const sim::LogEntry& entry) {
        std::lock_guard lock(mutex);
        listened.push_back(entry.bytes);
        heard.notify_all();
    });
    QVERIFY(line.Connect(115200));
    const auto before = sim::Clock::now();
    line.Ask("#01ID\r");
    QVERIFY(line.client.SetBaud(9600));
    // No sensor has address 09, so this uses Send; the request must be logged all the same.
    line.Send("#09ON\r");
    // Both requests must be handled before the end time is taken, or the second entry could be
    // later than `after`.
    QVERIFY(line.Quiet());
    const auto after = sim::Clock::now();

    const auto log = line.simulator.Log();
    QCOMPARE(log.size(), std::size_t{2});
    QCOMPARE(Bytes(log[0].bytes), QByteArray("#01ID\r"));
    QCOMPARE(log[0].lineBaud, 115200);
    QCOMPARE(Bytes(log[1].bytes), QByteArray("#09ON\r"));
    QCOMPARE(log[1].lineBaud, 9600);
    QVERIFY(before <= log[0].time && log[0].time <= log[1].time && log[1].time <= after);
    {
        std::unique_lock lock(mutex);
        // The listener may lag behind the log, so the test waits. The predicate also covers calls
        // made before the wait began.
        QVERIFY(heard.wait_for(lock, kReplyTimeout, [&] { return listened.size() >= 2; }));
        QCOMPARE(listened, (std::vector<std::string>{"#01ID\r", "#09ON\r"}));
    }
    line.simulator.ClearLog();
    QVERIFY(line.simulator.Log().empty());
    // With no time to wait this only looks at the count, which clearing the log has reset. Quiet
    // would therefore time out after ClearLog, as Line still counts the earlier requests.
    QVERIFY(!line.simulator.WaitForRequests(1, 0ms));
}

void TestSimSimulator::pacingTakesTheLineTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("pacing");
    QTest::addColumn<int>("turnaroundMs");  // the sensor's own; -1: the line's 1 ms
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("replyBytes");
    QTest::addColumn<double>("heardMs");  // the request's last byte on the wire
    QTest::addColumn<double>("minMs");    // the reply's last byte
    // At 9600 a character takes 1.04 ms: 6 request bytes 6.25 ms, 39 reply bytes 40.6 ms.
    QTest::newRow("identification at 9600") << 9600 << true << -1 << QByteArray("#01ID\r") << 39 << 6.0 << 47.0;
    // Twice the speed halves the line times: 3.1 ms for the request, 1 ms of turnaround and 20.3
    // ms for the reply make 24.4 ms.
    QTest::newRow("identification at 19200") << 19200 << true << -1 << QByteArray("#01ID\r") << 39 << 3.0 << 23.0;
    QTest::newRow("identification at 57600") << 57600 << true << -1 << QByteArray("#01ID\r") << 39 << 1.0 << 7.0;
    // 7 request bytes take 7.3 ms and 9 reply bytes 9.4 ms; with 1 ms of turnaround that is 17.7
    // ms.
    QTest::newRow("register at 9600") << 9600 << true << -1 << QByteArray("#01R01\r") << 9 << 7.0 << 17.0;
    // At 115200 the bytes take only about 1.5 ms together, so the bound of 31 ms rests on the
    // sensor's own turnaround.
    QTest::newRow("sensor's own turnaround of 30 ms")
        << 115200 << true << 30 << QByteArray("#01LR\r") << 11 << 0.5 << 31.0;
    // Without pacing there is no time to demand, so both bounds are zero and the row checks the
    // reply length and the log.
    QTest::newRow("identification at 9600, no pacing")
        << 9600 << false << -1 << QByteArray("#01ID\r") << 39 << 0.0 << 0.0;
}

void TestSimSimulator::pacingTakesTheLineTime()
{
    QFETCH(int, baud);
    QFETCH(bool, pacing);
    QFETCH(int, turnaroundMs);
    QFETCH(QByteArray, request);
    QFETCH(int, replyBytes);
    QFETCH(double, heardMs);
    QFETCH(double, minMs);
    sim::LineOptions options;
    options.pacing = pacing;
    Line line({kSensorA}, options);
    // kSensorA is configured for 115200. It must be moved to the speed the client will use, or it
    // would not answer.
    line.simulator.SetBaud(0, baud);
    if (turnaroundMs >= 0)
        line.simulator.SetSensorTurnaround(0, std::chrono::milliseconds(turnaroundMs));
    QVERIFY(line.Connect(baud));
    // Taken before the request is written, so delays in the test itself can only lengthen the
    // measured times.
    const auto start = SimClient::Clock::now();
    const std::string reply = line.Ask(request.toStdString());
    // The expected minimum was worked out for this many bytes; a different length would make the
    // time check meaningless.
    QCOMPARE(static_cast<int>(reply.size()), replyBytes);
    QVERIFY2(MsSince(start, line.client.LastArrival()) >= minMs, "a reply takes its time on the line");
    const std::vector<sim::LogEntry> log = line.simulator.Log();
    QCOMPARE(log.size(), std::size_t(1));
    // The client hands over all bytes at once, yet the log time must be that of the last byte
    // after crossing the line.
    QVERIFY2(MsSince(start, log.front().time) >= heardMs, "a request written at once takes its time on the line");
}

void TestSimSimulator::rejectsConfigurationsItCannotPlay_data()
{
    // A SensorConfig can be a column because it is declared as a metatype at the top of the file.
    QTest::addColumn<sim::SensorConfig>("config");
    // Each row starts from the valid kSensorA and changes one field, so the rejection can only be
    // due to that field.
    auto with = [](auto change) {
        sim::SensorConfig c = kSensorA;
        change(c);
        return c;
    };
    QTest::newRow("address above FF") << with([](auto& c) { c.address = 0x100; });
    QTest::newRow("negative address") << with([](auto& c) { c.address = -1; });
    QTest::newRow("speed not a sensor speed") << with([](auto& c) { c.baud = 4800; });
    QTest::newRow("near limit too wide") << with([](auto& c) { c.nearLimit = 1000000; });
    QTest::newRow("negative near limit") << with([](auto& c) { c.nearLimit = -1; });
    QTest::newRow("range too wide") << with([](auto& c) { c.range = 1e8; });
    // The identification reply has 7 columns for the serial number, so 9999999 is the largest that
    // fits.
    QTest::newRow("serial of 8 digits") << with([](auto& c) { c.serial = 10000000; });
    // A carriage return ends a reply, so one inside the model would cut the identification short.
    QTest::newRow("carriage return in the model") << with([](auto& c) { c.model = "A\rB"; });
    // Registers 01 and 05 hold the address and the speed code, which the configuration already
    // gives in fields of their own.
    QTest::newRow("default for register 01") << with([](auto& c) { c.registers[0x01] = 2; });
    QTest::newRow("default for register 05") << with([](auto& c) { c.registers[0x05] = 2; });
    QTest::newRow("default for register 10") << with([](auto& c) { c.registers[0x10] = 2; });
    QTest::newRow("default above a byte") << with([](auto& c) { c.registers[0x08] = 256; });
    QTest::newRow("fixed raw above 65535") << with([](auto& c) { c.fixedRaw = 65536; });
}

void TestSimSimulator::rejectsConfigurationsItCannotPlay()
{
    QFETCH(sim::SensorConfig, config);
    // Never started, since the check happens when a sensor is added and needs no port.
    sim::Simulator simulator;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, simulator.AddSensor(config));
    // A rejected sensor must not be left behind in the list.
    QCOMPARE(simulator.SensorCount(), std::size_t{0});
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestSimSimulator)
#include "test_sim_simulator.moc"
