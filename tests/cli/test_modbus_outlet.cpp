// The Modbus TCP outlet in the test's process, read by libmodbus's own client and by raw
// sockets: the register map of a sensor's state, every exception, a read taken from one
// reading while readings pour in, 16 clients at once and the next refused, malformed, half
// and silent clients dropped while the others are served, a fuzz of malformed frames, and
// README's table of the map.

#include "cli/CliError.h"
#include "cli/ModbusOutlet.h"
#include "cli/ModbusRegisters.h"
#include "tests/cli/ModbusTestClient.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

using namespace std::chrono_literals;
using cli::TModbusOutlet;
using cli::TModbusSettings;
using cli::TOutletSensor;
using cli::modbusmap::TRegisters;
using cli::modbusmap::TSensorState;
using cli::modbusmap::TSteady;
using operations::TBusFigures;
using operations::TBusReading;
using operations::TBusSensorState;

namespace {

constexpr std::chrono::milliseconds kWaitLimit{30000};  // a guard only
constexpr int kMapLength = int(cli::modbusmap::kRegisterCount);

// Line 0: sensors 1 (identified) and 2; line 1: sensor 5.
std::vector<TOutletSensor> Sensors()
{
    // The position in the returned list is the index the outlet's Reading() and Status() take: 0
    // is address 1 and 1 is address 2. Sensor 2 has no serial number or range yet, so its identity
    // registers start as zeros.
    TOutletSensor first;
    first.address = 1;
    first.serialNumber = 7654321;
    first.range = 300;
    first.nearLimit = 30;
    TOutletSensor second;
    second.address = 2;
    TOutletSensor other;
    other.line = 1;
    other.lineCount = 2;
    other.address = 5;
    for (TOutletSensor* sensor : {&first, &second})
        sensor->lineCount = 2;
    return {first, second, other};
}

// Scales raw as 50000 steps over the range: 25000 of 300 mm gives 150 mm. The raw value 65535
// means out of range, so mm stays empty.
TBusReading Reading(int raw, double range = 300)
{
    TBusReading reading;
    reading.raw = raw;
    reading.range = range;
    if (raw != 65535)
        reading.mm = raw * range / 50000;
    reading.time = std::chrono::system_clock::now();
    return reading;
}

// An outlet serving Sensors() on free ports.
std::unique_ptr<TModbusOutlet> Started(TModbusSettings settings = {})
{
    // Port 0 replaces whatever the caller set, so no test depends on a fixed port; the real ones
    // come from Ports(), one for each line of Sensors().
    settings.port = 0;
    auto outlet = std::make_unique<TModbusOutlet>(settings);
    outlet->Start(Sensors());
    return outlet;
}

// The exception a raw request gets, or -1 for a normal answer, -2 for none.
int ExceptionOf(TRawConnection& connection, const QByteArray& request)
{
    // The counter lives on between calls, so a request carries another number than the one before
    // it and a stale answer is recognised.
    static std::uint16_t transaction = 0x4100;
    const QByteArray frame = ModbusFrame(++transaction, std::uint8_t(request[0]), request.mid(1));
    if (!connection.Send(frame))
        return -2;
    // Nine bytes are the shortest whole answer: seven of header, the function code and then either
    // the exception code or the byte count. The answer must echo the transaction number and the
    // unit.
    const QByteArray header = connection.Receive(9, kWaitLimit);
    if (header.size() < 9 || std::uint8_t(header[0]) != transaction >> 8 ||
        std::uint8_t(header[1]) != (transaction & 0xFF) || header[6] != frame[6])
        return -2;
    // An exception sets the top bit of the function code, so function 4 comes back as 0x84.
    if ((std::uint8_t(header[7]) & 0x80) == 0) {
        // The byte count says how much follows, 4 bytes for two registers. They must be read off,
        // or the next answer on this connection would start in the middle of them.
        connection.Receive(std::uint8_t(header[8]), kWaitLimit);  // the registers
        return -1;
    }
    return std::uint8_t(header[8]);
}

std::optional<std::vector<std::uint16_t>> Values(std::uint16_t status, std::uint16_t raw)
{
    return std::vector<std::uint16_t>{status, raw};
}

QByteArray Request(std::uint8_t unit, const QByteArray& pdu) { return QByteArray(1, char(unit)) + pdu; }

}  // namespace

class TestModbusOutlet : public QObject {
    Q_OBJECT

private slots:
    void registersOfASensorsState()
    {
        // One fixed moment for both the states and Registers() makes the age exact: 2345 ms gives
        // 23 tenths of a second, the rest cut off.
        const TSteady::time_point now = TSteady::now();
        TSensorState reading;
        reading.state = TBusSensorState::Online;
        reading.answered = true;
        reading.raw = 25000;
        reading.mm = 150.0004;  // rounded to whole micrometres
        reading.readingTime = now - 2345ms;
        reading.readings = 70000;  // past 16 bits: 1, 4464
        reading.errors = 3;
        reading.serialNumber = 7654321;
        // 300 mm is 300000 micrometres, 4 * 65536 + 37856; the near limit of 30 mm fits the low
        // word as 30000.
        reading.range = 300;
        reading.nearLimit = 30;
        // Without millimetres the status is 1 and registers 2 and 3 are zero, while the raw value
        // and the counts stay.
        TSensorState outOfRange = reading;
        outOfRange.raw = 65535;
        outOfRange.mm.reset();
        TSensorState silent = reading;
        silent.state = TBusSensorState::Silent;
        // With answered left unset, the status is 3 rather than 2 and the age 65535, but the
        // errors still count.
        TSensorState silentFromTheStart;
        silentFromTheStart.state = TBusSensorState::Silent;
        silentFromTheStart.errors = 4;
        // Values too large for their registers stop at the highest number instead of wrapping
        // round: 7000 s would be 70000 tenths, past 65535, and both counts are past their widths
        // too.
        TSensorState saturated = reading;
        saturated.mm = 5e6;  // 5e9 micrometres: past 32 bits
        saturated.readingTime = now - 7000s;
        saturated.readings = 5'000'000'000;
        saturated.errors = 70000;
        struct TCase {
            const char* name;
            TSensorState state;
            TRegisters registers;
        };
        // The columns are status, raw value, micrometres (2 and 3), age in tenths of a second,
        // readings (5 and 6), errors, serial number (8 and 9), range (10 and 11) and near limit
        // (12 and 13).
        const TCase cases[] = {
            {"never answered", TSensorState{}, {3, 0, 0, 0, 65535, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
            {"a reading in range", reading, {0, 25000, 2, 18928, 23, 1, 4464, 3, 116, 52145, 4, 37856, 0, 30000}},
            {"out of range", outOfRange, {1, 65535, 0, 0, 23, 1, 4464, 3, 116, 52145, 4, 37856, 0, 30000}},
            {"silent after readings", silent, {2, 25000, 2, 18928, 23, 1, 4464, 3, 116, 52145, 4, 37856, 0, 30000}},
            {"silent, never answered", silentFromTheStart, {3, 0, 0, 0, 65535, 0, 0, 4, 0, 0, 0, 0, 0, 0}},
            {"saturated",
             saturated,
             {0, 25000, 65535, 65535, 65535, 65535, 65535, 65535, 116, 52145, 4, 37856, 0, 30000}},
        };
        for (const TCase& c : cases) {
            const TRegisters got = cli::modbusmap::Registers(c.state, now);
            QVERIFY2(got == c.registers, c.name);
        }
    }

    // README's table of the map says what --help says, field by field.
    void readmeTableIsTheMap()
    {
        QFile readme(QStringLiteral(DS_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        for (const cli::modbusmap::TField& f : cli::modbusmap::kFields) {
            const QString registers =
                f.width == 2 ? QStringLiteral("%1-%2").arg(f.first).arg(f.first + 1) : QString::number(f.first);
            // A two-register field is shown as "2-3" with u32, a single one as "0" with u16. The
            // search is for the exact row, so a change of wording or spacing in the README fails
            // the test.
            const QString row = QStringLiteral("| %1 | %2 | %3 | %4 |")
                                    .arg(registers, f.width == 2 ? QStringLiteral("u32") : QStringLiteral("u16"),
                                         QString::fromLatin1(f.name), QString::fromLatin1(f.meaning));
            QVERIFY2(text.contains(row), qPrintable(row));
        }
    }

    void exceptionsAsAGatewayGivesThem()
    {
        const auto outlet = Started();
        const std::vector<int> ports = outlet->Ports();
        QCOMPARE(ports.size(), std::size_t(2));
        QVERIFY(ports[0] > 0 && ports[1] > 0 && ports[0] != ports[1]);
        TRawConnection line1(ports[0]);
        TRawConnection line2(ports[1]);
        QVERIFY(line1.Connected() && line2.Connected());
        struct TCase {
            const char* name;
            TRawConnection& connection;
            QByteArray request;
            int exception;  // -1: answered
        };
        // The order of the checks shows in the mixed cases. A unit without a sensor gets 0x0B even
        // for a write, and 126 registers get 0x03 although they also run past the map. Register
        // 65535 with a count of 1 ends at 65536, which must not wrap round to 0 in 16 bits.
        const TCase cases[] = {
            {"the whole map, input registers", line1, Request(1, ModbusPdu(4, 0, kMapLength)), -1},
            {"the whole map, holding registers", line1, Request(2, ModbusPdu(3, 0, kMapLength)), -1},
            {"the last register", line1, Request(1, ModbusPdu(4, kMapLength - 1, 1)), -1},
            {"the other line's sensor on its port", line2, Request(5, ModbusPdu(4, 0, 2)), -1},
            {"write a register", line1, Request(1, ModbusPdu(6, 0, 7)), 0x01},
            {"write registers", line1, Request(1, ModbusPdu(16, 0, 1) + QByteArray("\x02\x00\x07", 3)), 0x01},
            {"read coils", line1, Request(1, ModbusPdu(1, 0, 1)), 0x01},
            {"an unknown function", line1, Request(1, QByteArray("\x2B\x0E\x01\x00", 4)), 0x01},
            {"past the map", line1, Request(1, ModbusPdu(3, kMapLength, 1)), 0x02},
            {"running past the map", line1, Request(1, ModbusPdu(4, kMapLength - 1, 2)), 0x02},
            {"far past the map", line1, Request(1, ModbusPdu(4, 65535, 1)), 0x02},
            {"no register", line1, Request(1, ModbusPdu(4, 0, 0)), 0x03},
            {"more than 125", line1, Request(1, ModbusPdu(4, 0, 126)), 0x03},
            {"a unit no sensor has", line1, Request(9, ModbusPdu(4, 0, 1)), 0x0B},
            {"the other line's sensor", line1, Request(5, ModbusPdu(4, 0, 1)), 0x0B},
            {"a write to no sensor", line1, Request(9, ModbusPdu(6, 0, 1)), 0x0B},
        };
        for (const TCase& c : cases)
            QVERIFY2(ExceptionOf(c.connection, c.request) == c.exception, c.name);

        // And libmodbus's own client sees the same.
        TLibmodbusClient client(ports[0], 1);
        QVERIFY(client.Connected());
        QVERIFY(client.Read(0, kMapLength));
        QVERIFY(modbus_write_register(client.Context(), 0, 1) == -1 && errno == EMBXILFUN);
        QVERIFY(!client.Read(kMapLength - 1, 2, true) && errno == EMBXILADD);
        modbus_set_slave(client.Context(), 9);
        QVERIFY(!client.Read(0, 1) && errno == EMBXGTAR);
        const TModbusOutlet::TCounts counts = outlet->Counts();
        // Twelve come from the table and three from libmodbus's client. An exception is an answer,
        // so it does not count as a drop.
        QCOMPARE(counts.exceptions, 15);
        QCOMPARE(counts.dropped, 0);
    }

    void valuesOfTheLatestReadingAndStatus()
    {
        const auto outlet = Started();
        TLibmodbusClient client(outlet->Ports()[0], 1);
        QVERIFY(client.Connected());
        QCOMPARE(client.Read(0, 2), std::optional(std::vector<std::uint16_t>{3, 0}));  // never answered
        outlet->Reading(0, Reading(25000));
        QCOMPARE(client.Read(0, 4), std::optional(std::vector<std::uint16_t>{0, 25000, 2, 18928}));
        // The new raw value replaces the old one, and the millimetres of the earlier reading must
        // not linger in registers 2 and 3.
        outlet->Reading(0, Reading(65535));
        QCOMPARE(client.Read(0, 4), std::optional(std::vector<std::uint16_t>{1, 65535, 0, 0}));
        // Timeouts and malformed answers add up in the error register: 6 + 1 = 7. The count of
        // readings is taken from the figures, while the raw value stays that of the last reading.
        TBusFigures figures;
        figures.state = TBusSensorState::Silent;
        figures.readings = 2;
        figures.timeOuts = 6;
        figures.malformed = 1;
        outlet->Status(0, figures);
        // Register 4, the age, left out: it depends on the machine's pace.
        QCOMPARE(client.Read(0, 4), std::optional(std::vector<std::uint16_t>{2, 65535, 0, 0}));
        QCOMPARE(client.Read(5, 3), std::optional(std::vector<std::uint16_t>{0, 2, 7}));
        // Answering again: its errors as the reading brings them.
        TBusReading again = Reading(25000);
        // The reading's own count of errors replaces the 7, it is not added to it, and the count
        // of readings goes from 2 to 3.
        again.errors = 9;
        outlet->Reading(0, again);
        QCOMPARE(client.Read(0, 4), std::optional(std::vector<std::uint16_t>{0, 25000, 2, 18928}));
        QCOMPARE(client.Read(5, 3), std::optional(std::vector<std::uint16_t>{0, 3, 9}));
        QVERIFY(client.Read(4, 1).value().at(0) < 65535);

        // Sensor 2, not identified at start: its identification comes with its figures.
        TLibmodbusClient second(outlet->Ports()[0], 2);
        QCOMPARE(second.Read(8, 6), std::optional(std::vector<std::uint16_t>(6, 0)));
        figures = {};
        figures.state = TBusSensorState::Online;
        // The serial number 1234567 becomes 18 * 65536 + 54919.
        figures.identity = operations::TBusIdentity{"LDS-300", 1234567, 300, 30};
        outlet->Status(1, figures);
        QCOMPARE(second.Read(8, 6), std::optional(std::vector<std::uint16_t>{18, 54919, 4, 37856, 0, 30000}));
    }

    // Readings pour in while clients read the whole map: each read holds one reading's
    // raw value, millimetres and count together.
    void aReadTakesOneReading()
    {
        const auto outlet = Started();
        std::atomic<bool> done{false};
        // The feeder is the only source of readings, so reading number k has the raw value k %
        // 50000. That ties the three values together: reading 50001 must show raw 1 and 6
        // micrometres.
        std::thread feeder([&] {
            for (int k = 1; !done.load(); ++k)
                outlet->Reading(0, Reading(k % 50000));  // 300 mm over 50000: 6 micrometres a step
        });
        // Counted in atomics and checked after the joins, as a failing QVERIFY would return from
        // the thread's lambda alone.
        std::atomic<int> torn{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r)
            readers.emplace_back([&] {
                TLibmodbusClient client(outlet->Ports()[0], 1);
                for (int i = 0; i < 2000; ++i) {
                    const auto registers = client.Read(0, kMapLength);
                    if (!registers) {
                        ++failed;
                        continue;
                    }
                    const std::vector<std::uint16_t>& v = *registers;
                    const std::uint32_t micrometres = std::uint32_t(v[2]) << 16 | v[3];
                    const std::uint32_t readings = std::uint32_t(v[5]) << 16 | v[6];
                    // Raw 7 with 36 micrometres, or raw 7 at a count of 8, would be two readings
                    // mixed.
                    if (readings > 0 && (micrometres != v[1] * 6u || v[1] != readings % 50000))
                        ++torn;
                }
            });
        for (std::thread& reader : readers)
            reader.join();
        // Set after the readers have finished, so that readings keep coming for as long as they
        // read, and before the join, as the feeder runs until it sees it.
        done = true;
        feeder.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(torn.load(), 0);
    }

    void sixteenClientsAtOnceAndTheNextRefused()
    {
        TModbusSettings settings;
        settings.maxClients = 16;
        const auto outlet = Started(settings);
        const int port = outlet->Ports()[0];
        std::vector<std::unique_ptr<TLibmodbusClient>> clients;
        for (int i = 0; i < 16; ++i) {
            // Units alternate: clients with an even i read sensor 1 and the odd ones sensor 2, so
            // an answer meant for the other sensor shows up as the wrong raw value.
            clients.push_back(std::make_unique<TLibmodbusClient>(port, 1 + i % 2));
            QVERIFY(clients.back()->Connected());
        }
        outlet->Reading(0, Reading(25000));
        outlet->Reading(1, Reading(65535));
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&, i] {
                for (int k = 0; k < 300; ++k) {
                    const auto registers = clients[std::size_t(i)]->Read(0, 2);
                    if (!registers || (*registers)[1] != (i % 2 == 0 ? 25000 : 65535))
                        ++wrong;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);

        TLibmodbusClient seventeenth(port, 1);
        QVERIFY(!seventeenth.Read(0, 1));  // connected by the system, closed by the server
        QVERIFY(QTest::qWaitFor([&] { return outlet->Counts().refused >= 1; }, int(kWaitLimit.count())));
        // A place freed is taken again.
        clients.pop_back();
        // The server needs a moment to notice the closed connection, so new clients try until one
        // is answered; those turned away meanwhile are not drops.
        QVERIFY(QTest::qWaitFor(
            [&] {
                TLibmodbusClient again(port, 1);
                return bool(again.Read(0, 1));
            },
            int(kWaitLimit.count())));
        QCOMPARE(outlet->Counts().dropped, 0);
    }

    // Each bad client is dropped on its own; a client that keeps asking is served throughout.
    void malformedHalfAndSilentClientsDropped()
    {
        TModbusSettings settings;
        // Unfinished frames and idle connections are cut off by time, so both limits are shortened
        // to keep the wait below small.
        settings.frameLimit = 1000ms;
        settings.idleLimit = 2000ms;
        const auto outlet = Started(settings);
        const int port = outlet->Ports()[0];
        outlet->Reading(0, Reading(25000));
        TLibmodbusClient good(port, 1);
        QVERIFY(good.Connected());
        const QByteArray read = ModbusFrame(1, 1, ModbusPdu(4, 0, 1));
        struct TCase {
            const char* name;
            QByteArray bytes;
        };
        const TCase cases[] = {
            {"silent", {}},
            {"half a header", read.first(5)},
            {"half a request", read.first(10)},
            {"not Modbus (protocol 1)", QByteArray(read).replace(3, 1, "\x01")},
            {"length 0", QByteArray(read).replace(4, 2, QByteArray(2, '\0'))},
            {"length past the longest", QByteArray(read).replace(4, 2, "\x01\x00")},
            {"a read too short", ModbusFrame(2, 1, ModbusPdu(4, 0, 1).first(3))},
            {"a read too long", ModbusFrame(3, 1, ModbusPdu(4, 0, 1) + "\x00")},
            {"garbage", QByteArray(300, '\xFF')},
        };
        // The connections stay open at this end for the whole test, so that the close comes from
        // the server.
        std::vector<std::unique_ptr<TRawConnection>> bad;
        for (const TCase& c : cases) {
            bad.push_back(std::make_unique<TRawConnection>(port));
            QVERIFY2(bad.back()->Connected() && bad.back()->Send(c.bytes), c.name);
        }
        std::vector<bool> closed(bad.size(), false);
        int goodReads = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The good client asks once a round. Waiting up to 10 ms on each of the nine
                // others keeps a round near 90 ms, well inside its idle limit of 2 s.
                goodReads += good.Read(0, 2) == Values(0, 25000);
                bool all = true;
                // A connection once seen closed is not asked again. The earlier result in all
                // comes last in the expression, so one still open does not keep the others from
                // being looked at.
                for (std::size_t i = 0; i < bad.size(); ++i)
                    all = (closed[i] = closed[i] || bad[i]->ClosedByPeer(10ms)) && all;
                return all;
            },
            int(kWaitLimit.count())));
        QVERIFY(goodReads > 0);
        QVERIFY(good.Read(0, 2) == Values(0, 25000));
        QCOMPARE(outlet->Counts().dropped, qint64(std::size(cases)));
    }

    // Random bytes, and requests with random fields, cut at random places: the server
    // drops or answers each and serves on.
    void fuzzOfMalformedFrames()
    {
        TModbusSettings settings;
        // Eight connections a round and the good client need nine places; the rest is room for
        // those of earlier rounds that the server has not finished closing.
        settings.maxClients = 64;
        const auto outlet = Started(settings);
        const int port = outlet->Ports()[0];
        outlet->Reading(0, Reading(25000));
        TLibmodbusClient good(port, 1);
        // A fixed seed makes the same bytes on each run, so a failure can be repeated.
        std::mt19937 random(20250105);
        const auto byte = [&] { return char(random() & 0xFF); };
        for (int round = 0; round < 300; ++round) {
            std::vector<std::unique_ptr<TRawConnection>> connections;
            for (int c = 0; c < 8; ++c) {
                QByteArray bytes;
                // Four pieces follow each other on one connection, so a whole request can stand
                // behind broken bytes and be read from the wrong place.
                for (int f = 0; f < 4; ++f) {
                    switch (random() % 4) {
                    case 0:  // noise
                        for (int n = int(random() % 40); n > 0; --n)
                            bytes += byte();
                        break;
                    case 1: {  // a request with any unit, function, address and count
                        QByteArray pdu(1, byte());
                        for (int n = int(random() % 8); n > 0; --n)
                            pdu += byte();
                        bytes += ModbusFrame(std::uint16_t(random()), std::uint8_t(random() % 4), pdu);
                        break;
                    }
                    case 2: {  // a read with a header's field changed
                        QByteArray frame = ModbusFrame(std::uint16_t(random()), 1, ModbusPdu(4, 0, 2));
                        // The position ranges over the whole frame, so the changed byte may also
                        // lie in the request behind the header, or happen to get its old value.
                        frame[int(random() % std::uint32_t(frame.size()))] = byte();
                        bytes += frame;
                        break;
                    }
                    default:  // a read cut short
                        // At most 11 of the 12 bytes are kept, so the server waits for the rest or
                        // takes it from the next piece. The fields reach past the map's 14
                        // registers and the limit of 125.
                        bytes += ModbusFrame(std::uint16_t(random()), 1,
                                             ModbusPdu(3, std::uint16_t(random() % 20), std::uint16_t(random() % 130)))
                                     .first(int(random() % 12));
                    }
                }
                auto connection = std::make_unique<TRawConnection>(port);
                // In pieces, as a network may cut them.
                for (qsizetype at = 0; at < bytes.size();) {
                    const qsizetype piece = 1 + qsizetype(random() % 16);
                    // The result is ignored: the server may already have dropped the connection
                    // over an earlier piece.
                    connection->Send(bytes.mid(at, piece));
                    at += piece;
                }
                connections.push_back(std::move(connection));
            }
            QVERIFY2(good.Read(0, 2) == Values(0, 25000), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QVERIFY(good.Read(0, kMapLength));
        TLibmodbusClient fresh(port, 1);
        QVERIFY(fresh.Read(0, 2) == Values(0, 25000));
        // How many are dropped depends on how the bytes fall, so a single one is enough here.
        QVERIFY(outlet->Counts().dropped > 0);
    }

    void addressesAndOptions()
    {
        struct TCase {
            const char* given;
            const char* host;  // nullptr: refused
            int port;
        };
        const TCase cases[] = {
            {"1502", "127.0.0.1", 1502},
            {"0", "127.0.0.1", 0},
            {"0.0.0.0:502", "0.0.0.0", 502},
            {"plc-net.local:1502", "plc-net.local", 1502},
            {"[::1]:1502", "::1", 1502},
            {"modbus-tcp://", "127.0.0.1", 502},
            {"modbus-tcp://10.0.0.5", "10.0.0.5", 502},
            {"modbus-tcp://10.0.0.5:1502", "10.0.0.5", 1502},
            {"modbus-tcp://:1502", "127.0.0.1", 1502},
            {"", nullptr, 0},
            {"host", nullptr, 0},
            {"65536", nullptr, 0},
            {"host:x", nullptr, 0},
            {"mqtt://host:1502", nullptr, 0},
            {"modbus-tcp://user@host:1502", nullptr, 0},
            {"modbus-tcp://host:1502/path", nullptr, 0},
        };
        for (const TCase& c : cases) {
            try {
                const TModbusSettings settings = cli::ParseModbusAddress(QString::fromUtf8(c.given));
                // Getting here when a refusal was expected is a failure, and testing c.host first
                // keeps the null pointer out of the comparison.
                QVERIFY2(c.host && settings.host == QString::fromUtf8(c.host) && settings.port == c.port, c.given);
            } catch (const cli::ECliError& error) {
                QVERIFY2(!c.host && error.ExitCode() == cli::kBadUsage, c.given);
            }
        }
        const cli::TOutletKind kind = cli::ModbusOutletKind();
        // Zero, one past the highest number and a text are refused, while 1000 itself is accepted.
        for (const char* clients : {"0", "1001", "x"})
            QVERIFY_THROWS_EXCEPTION(cli::ECliError, kind.make("1502", {{"modbus-max-clients", clients}}));
        QVERIFY(kind.make("1502", {{"modbus-max-clients", "1000"}}));
    }

    void aPortInUseIsRefusedAtStart()
    {
        const auto first = Started();
        TModbusSettings settings;
        settings.port = first->Ports()[0];
        TModbusOutlet second(settings);
        // The first outlet still holds the port, so it is Start() that must throw, not the
        // constructor.
        QVERIFY_THROWS_EXCEPTION(cli::ECliError, second.Start(Sensors()));
    }
};

QTEST_GUILESS_MAIN(TestModbusOutlet)
#include "test_modbus_outlet.moc"
