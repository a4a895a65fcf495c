// The simulator's parts without a line: reply texts, the target's motion,
// the stream period and the pacing schedule.

#include "sim/Sensor.h"
#include "sim/Transmitter.h"

#include <QtTest>

using namespace std::chrono_literals;
using sim::Clock;
using sim::detail::Sensor;
using sim::detail::Transmission;
using sim::detail::Transmitter;

// Lets QVariant hold the enum, which addColumn and QFETCH need in targetPosition. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(sim::MotionShape)

namespace {

// Goes through the length of the string, so zero bytes survive, and gives QCOMPARE a type that it
// prints readably.
QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// The fixed zero of time for these tests. Times are passed in as arguments, so the tests neither
// sleep nor depend on the speed of the machine.
const Clock::time_point kEpoch{};

// Takes a fractional count so that a test can stop just before a byte is complete, for example at
// 0.99.
Clock::duration ByteTimes(double count, int baud)
{
    return std::chrono::duration_cast<Clock::duration>(count * Transmitter::ByteTime(baud));
}

// Ten different characters, so the output shows both how many bytes were sent and in which order.
Transmission Bytes10(int baud, Clock::time_point notBefore = kEpoch, Clock::duration idle = {})
{
    Transmission t;
    t.bytes = "0123456789";
    t.baud = baud;
    t.notBefore = notBefore;
    t.idleBefore = idle;
    return t;
}

}  // namespace

// Covers the parts from the reply text of one sensor up to the schedule by which queued replies
// leave. Each test builds its own objects, so no state passes between them.
class TestSimModel : public QObject {
    Q_OBJECT

private slots:
    void identificationReply_data();
    void identificationReply();
    void identificationFieldsSitAtTheirPositions();
    void targetPosition_data();
    void targetPosition();
    void measurement_data();
    void measurement();
    void streamPeriod_data();
    void streamPeriod();
    void pacedBytesFallDueOneByOne_data();
    void pacedBytesFallDueOneByOne();
    void replyWaitsForAQuietLine();
    void wakesOncePerMillisecondOfLineTime();
};

void TestSimModel::identificationReply_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<double>("nearLimit");
    QTest::addColumn<double>("range");
    QTest::addColumn<uint>("serial");
    QTest::addColumn<QByteArray>("reply");
    // The near limit takes six characters and the range seven, both with two decimals and leading
    // zeros while they fit.
    QTest::newRow("usual values") << QByteArray("LDS-300") << 30.0 << 300.0 << 1234567u
                                  << QByteArray("%01LDS-300    030.00 0300.00   1234567\r");
    // The model field holds ten characters, so K and L are dropped. Serial 7 is filled with zeros
    // to seven digits.
    QTest::newRow("long model cut, serial zero-filled")
        << QByteArray("ABCDEFGHIJKL") << 0.5 << 12.25 << 7u << QByteArray("%01ABCDEFGHIJ 000.50 0012.25   0000007\r");
    // 1234.50 would need seven characters in a field of six, so one decimal goes. 12345.60 loses
    // one in the same way. The empty model leaves ten spaces, which keeps the later fields in
    // place.
    QTest::newRow("wide numbers lose decimals")
        << QByteArray("") << 1234.5 << 12345.6 << 9999999u << QByteArray("%01           1234.5 12345.6   9999999\r");
    // These numbers fill their fields with whole digits alone, leaving no room even for the point.
    QTest::newRow("widest numbers have none")
        << QByteArray("X") << 999999.0 << 9999999.0 << 0u << QByteArray("%01X          999999 9999999   0000000\r");
}

void TestSimModel::identificationReply()
{
    QFETCH(QByteArray, model);
    QFETCH(double, nearLimit);
    QFETCH(double, range);
    QFETCH(uint, serial);
    QFETCH(QByteArray, reply);
    QCOMPARE(Bytes(sim::detail::IdReply(0x01, model.toStdString(), nearLimit, range, serial)), reply);
}

void TestSimModel::identificationFieldsSitAtTheirPositions()
{
    // Positions as a reader takes them, 1-based: model 4..13, near limit 15..20,
    // range 22..28, serial 32..38.
    const QByteArray reply = Bytes(sim::detail::IdReply(0xAB, "M", 30, 300, 1234567));
    // The serial ends at position 38 and the carriage return makes 39.
    QCOMPARE(reply.size(), 39);
    // The address is written as two upper-case hexadecimal digits.
    QCOMPARE(reply.left(3), QByteArray("%AB"));
    // mid counts from 0, so position 4 is index 3. The short name is padded with spaces on the
    // right.
    QCOMPARE(reply.mid(3, 10), QByteArray("M         "));
    QCOMPARE(reply.mid(14, 6).toDouble(), 30.0);
    QCOMPARE(reply.mid(21, 7).toDouble(), 300.0);
    QCOMPARE(reply.mid(31, 7), QByteArray("1234567"));
    QCOMPARE(reply.back(), '\r');
}

void TestSimModel::targetPosition_data()
{
    QTest::addColumn<sim::MotionShape>("shape");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("cycleMs");
    QTest::addColumn<int>("phaseMs");
    QTest::addColumn<int>("atMs");
    QTest::addColumn<double>("position");
    const auto T = sim::MotionShape::Triangle;
    const auto S = sim::MotionShape::Sine;
    QTest::newRow("triangle starts low") << T << 0.0 << 50000.0 << 1000 << 0 << 0 << 0.0;
    // The climb takes half a cycle, 500 ms, so 250 ms is half of it and half of 50000.
    QTest::newRow("triangle a quarter up") << T << 0.0 << 50000.0 << 1000 << 0 << 250 << 25000.0;
    QTest::newRow("triangle high at half") << T << 0.0 << 50000.0 << 1000 << 0 << 500 << 50000.0;
    // At 750 ms the way down is half done, which gives the same position as at 250 ms.
    QTest::newRow("triangle on its way down") << T << 0.0 << 50000.0 << 1000 << 0 << 750 << 25000.0;
    QTest::newRow("triangle again after a cycle") << T << 0.0 << 50000.0 << 1000 << 0 << 3000 << 0.0;
    // 250 ms is half the climb from 1000 to 3000: 1000 + 0.5 * 2000 = 2000.
    QTest::newRow("triangle between other bounds") << T << 1000.0 << 3000.0 << 1000 << 0 << 250 << 2000.0;
    // A phase of 250 ms at time 0 gives the position that a target without phase reaches at 250
    // ms.
    QTest::newRow("phase shifts it") << T << 0.0 << 50000.0 << 1000 << 250 << 0 << 25000.0;
    QTest::newRow("sine starts low") << S << 0.0 << 50000.0 << 1000 << 0 << 0 << 0.0;
    // At the start, a quarter and a half the sine meets the triangle, so these rows pin its start
    // and direction and not the curve between them.
    QTest::newRow("sine half way at a quarter") << S << 0.0 << 50000.0 << 1000 << 0 << 250 << 25000.0;
    QTest::newRow("sine high at half") << S << 0.0 << 50000.0 << 1000 << 0 << 500 << 50000.0;
    QTest::newRow("still target") << T << 7.0 << 7.0 << 1000 << 0 << 123 << 7.0;
    // A cycle of 0 leaves no length to take a fraction of, so the target rests at its low end.
    QTest::newRow("no cycle stays low") << T << 5.0 << 50000.0 << 0 << 0 << 123 << 5.0;
}

void TestSimModel::targetPosition()
{
    QFETCH(sim::MotionShape, shape);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, cycleMs);
    QFETCH(int, phaseMs);
    QFETCH(int, atMs);
    QFETCH(double, position);
    sim::Motion motion{shape, low, high, std::chrono::milliseconds(cycleMs), std::chrono::milliseconds(phaseMs)};
    const double got = sim::detail::TargetPosition(motion, std::chrono::milliseconds(atMs));
    // Compares with a tolerance, as the computed positions may carry rounding errors, and prints
    // the value found when it fails.
    QVERIFY2(std::abs(got - position) < 1e-6, qPrintable(QString::number(got)));
}

void TestSimModel::measurement_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("powered");
    QTest::addColumn<int>("fixed");  // -1: none
    QTest::addColumn<int>("raw");
    // The target position is rounded to a whole raw value.
    QTest::newRow("inside the range") << 20000.4 << true << -1 << 20000;
    QTest::newRow("start of the range") << 0.0 << true << -1 << 0;
    // The upper bound belongs to the range.
    QTest::newRow("end of the range") << 50000.0 << true << -1 << 50000;
    // 50000.6 lies past the end and gives 65535, the raw value for no valid measurement.
    QTest::newRow("beyond the range") << 50000.6 << true << -1 << 65535;
    QTest::newRow("before the range") << -1.0 << true << -1 << 65535;
    QTest::newRow("fixed value wins") << 20000.0 << true << 777 << 777;
    QTest::newRow("fixed out-of-range value") << 20000.0 << true << 65535 << 65535;
    // A laser that is off comes before everything else, even a fixed value.
    QTest::newRow("laser off") << 20000.0 << false << 777 << 65535;
}

void TestSimModel::measurement()
{
    QFETCH(double, target);
    QFETCH(bool, powered);
    QFETCH(int, fixed);
    QFETCH(int, raw);
    sim::SensorConfig config;
    // With equal bounds the target stands still, so the 5 s passed to Measure do not change the
    // result.
    config.motion.lowRaw = config.motion.highRaw = target;
    // For -1 the optional stays empty and the motion decides.
    if (fixed >= 0)
        config.fixedRaw = fixed;
    Sensor sensor(config, kEpoch);
    sensor.powered = powered;
    QCOMPARE(sensor.Measure(kEpoch + 5s), raw);
    // The reply to a request must carry the same value as a direct call of Measure at the same
    // time.
    QCOMPARE(Bytes(sensor.Handle("LR", kEpoch + 5s).reply), Bytes("!01LR" + sim::detail::RawText(raw) + "\r"));
}

void TestSimModel::streamPeriod_data()
{
    QTest::addColumn<int>("reg06");
    QTest::addColumn<int>("reg07");
    QTest::addColumn<int>("reg08");
    QTest::addColumn<qint64>("lineUs");    // -1: none
    QTest::addColumn<qint64>("sensorUs");  // -1: none
    QTest::addColumn<qint64>("periodUs");
    // Registers 07 and 06 give the base in units of 0.1 ms, and 08 multiplies it: 0x64 is 100, so
    // 10.0 ms times 1 is 10000 us.
    QTest::newRow("defaults: 10.0 ms x 1") << 0x64 << 0x00 << 0x01 << -1LL << -1LL << 10000LL;
    QTest::newRow("5.0 ms x 4") << 0x32 << 0x00 << 0x04 << -1LL << -1LL << 20000LL;
    // 06 is the low byte: 0x3039 is 12345, or 1234.5 ms, and times 2 that makes 2469000 us. With
    // the bytes swapped the result would differ.
    QTest::newRow("low byte first") << 0x39 << 0x30 << 0x02 << -1LL << -1LL << 2469000LL;
    QTest::newRow("factor 0 is line rate") << 0x64 << 0x00 << 0x00 << -1LL << -1LL << 0LL;
    // 65535 * 100 us * 255 = 1671142500 us, nearly 28 minutes. Counted in nanoseconds this is far
    // beyond 32 bits.
    QTest::newRow("largest") << 0xFF << 0xFF << 0xFF << -1LL << -1LL << 1671142500LL;
    QTest::newRow("line option beats registers") << 0x64 << 0x00 << 0x01 << 3000LL << -1LL << 3000LL;
    // The sensor's 0 is a set value and wins over the 3000 us of the line. It must not be taken
    // for a missing option.
    QTest::newRow("sensor option beats line option") << 0x64 << 0x00 << 0x01 << 3000LL << 0LL << 0LL;
}

void TestSimModel::streamPeriod()
{
    QFETCH(int, reg06);
    QFETCH(int, reg07);
    QFETCH(int, reg08);
    QFETCH(qint64, lineUs);
    QFETCH(qint64, sensorUs);
    QFETCH(qint64, periodUs);
    Sensor sensor(sim::SensorConfig{}, kEpoch);
    sensor.SetRegister(0x06, reg06);
    sensor.SetRegister(0x07, reg07);
    sensor.SetRegister(0x08, reg08);
    // Only a value from 0 up is stored. With -1 the optional stays as constructed, so the line
    // option or the registers decide.
    if (sensorUs >= 0)
        sensor.streamPeriod = std::chrono::microseconds(sensorUs);
    std::optional<Clock::duration> line;
    if (lineUs >= 0)
        line = std::chrono::microseconds(lineUs);
    QCOMPARE(std::chrono::duration_cast<std::chrono::microseconds>(sensor.StreamPeriod(line)).count(), periodUs);
}

void TestSimModel::pacedBytesFallDueOneByOne_data()
{
    QTest::addColumn<bool>("pacing");
    QTest::addColumn<double>("atByteTimes");  // after the start
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("complete");
    QTest::newRow("nothing before the start") << true << -0.5 << QByteArray() << false;
    QTest::newRow("first byte not yet complete") << true << 0.99 << QByteArray() << false;
    QTest::newRow("first byte") << true << 1.0 << QByteArray("0") << false;
    QTest::newRow("half way") << true << 5.5 << QByteArray("01234") << false;
    QTest::newRow("all ten") << true << 10.0 << QByteArray("0123456789") << true;
    QTest::newRow("unpaced: all at the start") << false << 0.0 << QByteArray("0123456789") << true;
    QTest::newRow("unpaced: nothing before it") << false << -0.5 << QByteArray() << false;
}

void TestSimModel::pacedBytesFallDueOneByOne()
{
    QFETCH(bool, pacing);
    QFETCH(double, atByteTimes);
    QFETCH(QByteArray, written);
    QFETCH(bool, complete);
    // Starting 2 ms after the epoch leaves room for the row at -0.5 byte times, and shows that
    // notBefore is kept to.
    const auto start = kEpoch + 2ms;
    Transmitter transmitter;
    transmitter.SetPacing(pacing);
    transmitter.Enqueue(Bytes10(9600, start));
    std::string out;
    // A single late call hands over everything that has fallen due: at 5.5 byte times five bytes
    // are complete and the sixth is not.
    const auto done = transmitter.Pump(start + ByteTimes(atByteTimes, 9600),
                                       [&](const Transmission&, std::string_view bytes) { out += bytes; });
    QCOMPARE(Bytes(out), written);
    // Pump returns the transmissions completed by that call, so the result stays empty while bytes
    // are left.
    QCOMPARE(done.size(), complete ? std::size_t{1} : std::size_t{0});
}

void TestSimModel::replyWaitsForAQuietLine()
{
    Transmitter transmitter;
    transmitter.Enqueue(Bytes10(9600, kEpoch));
    transmitter.Enqueue(Bytes10(9600, kEpoch, 1ms));  // asked for at once, but needs 1 ms of quiet
    std::string out;
    auto sink = [&](const Transmission&, std::string_view bytes) { out += bytes; };
    const auto firstEnds = kEpoch + ByteTimes(10, 9600);
    // The second reply may start 1 ms after the first has ended. At 0.99 of a byte later its first
    // byte is still incomplete, so only the first reply is reported.
    QCOMPARE(transmitter.Pump(firstEnds + 1ms + ByteTimes(0.99, 9600), sink).size(), std::size_t{1});
    QCOMPARE(Bytes(out), QByteArray("0123456789"));
    transmitter.Pump(firstEnds + 1ms + ByteTimes(1, 9600), sink);
    // The trailing 0 is the first byte of the second reply.
    QCOMPARE(Bytes(out), QByteArray("01234567890"));
    // A reply that is partly sent still counts as waiting.
    QVERIFY(transmitter.HasReplies());
    QCOMPARE(transmitter.Pump(firstEnds + 1ms + ByteTimes(10, 9600), sink).size(), std::size_t{1});
    QVERIFY(!transmitter.HasReplies());
    // With an empty queue there is no time to wake at, so the optional is empty. Any test that
    // dereferences it needs something queued.
    QVERIFY(!transmitter.NextWake());
}

void TestSimModel::wakesOncePerMillisecondOfLineTime()
{
    Transmitter transmitter;
    // 30 bytes take about 2.6 ms at this speed, enough for two full wakes of 11 bytes and a
    // shorter one.
    Transmission t = Bytes10(115200);
    t.bytes = std::string(30, 'x');
    transmitter.Enqueue(t);
    // 11 bytes of 86.8 us fit in a millisecond.
    QCOMPARE(*transmitter.NextWake(), kEpoch + 11 * Transmitter::ByteTime(115200));
    // The bytes themselves do not matter here, so the sink drops them. The call only moves the
    // schedule forward.
    transmitter.Pump(kEpoch + 11 * Transmitter::ByteTime(115200), [](const Transmission&, std::string_view) {});
    QCOMPARE(*transmitter.NextWake(), kEpoch + 22 * Transmitter::ByteTime(115200));
    transmitter.Pump(kEpoch + 22 * Transmitter::ByteTime(115200), [](const Transmission&, std::string_view) {});
    // Another step of 11 would give 33, but only 30 bytes exist, so the wake falls at the end of
    // the last 8.
    QCOMPARE(*transmitter.NextWake(), kEpoch + 30 * Transmitter::ByteTime(115200));  // the last byte, not later
}

QTEST_GUILESS_MAIN(TestSimModel)
#include "test_sim_model.moc"
