// The sensor record, the registry lookup and the request gate.

#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "protocol/RunState.h"
#include "protocol/WireProtocol.h"
#include "tests/support/FakeLine.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace protocol;
using namespace ds_link;

// Drives the registry lookup, the request gate and the device's requests against a fake line that
// keeps what was sent. A request that finds the gate open goes out and closes it, so a test that
// needs a second request must open the gate again. Qt Test runs the slots on one object, so
// registry, line and gate carry over from slot to slot and row to row until init() resets them.
class TestDevice : public QObject {
    Q_OBJECT

    TFakeLine line;
    TRunState state;
    // Both references point into state. Members are initialised in the order of their declaration,
    // so state must stay above them.
    TRegistry& registry = state.registry;
    TRequestGate& gate = state.gate;

private slots:
    // Qt Test calls this before each test function and each data row. Without gate.Open() the
    // second row of fixedRequests would be refused, because the first row's request closed the
    // gate.
    void init()
    {
        registry.Clear();
        line.Forget();
        gate.Open();
    }

    void changeDevice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");  // index in the registry, -1 none
        // The text is a decimal number, turned into hex and compared with the addresses: 10
        // becomes "0A", which stands at index 1.
        QTest::newRow("10 is 0A") << "10" << 1;
        QTest::newRow("leading blank") << " 7" << 0;
        QTest::newRow("plus sign") << "+7" << 0;
        QTest::newRow("hex prefix") << "$1F" << 2;
        // 256 becomes the three digits "100" and is not cut to "00", so no two-digit address can
        // match.
        QTest::newRow("256 is 100") << "256" << -1;
        QTest::newRow("-1 is eight F") << "-1" << -1;
        QTest::newRow("lower-case record never found") << "171" << -1;  // AB vs "ab"
        // 31 is "1F", held at index 2 and again at index 4. The first match wins.
        QTest::newRow("duplicate gives the earlier") << "31" << 2;
    }
    void changeDevice()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        // The indexes in the table count along this list, so reordering it changes the expected
        // results.
        const QList<QByteArray> addresses = {"07", "0A", "1F", "ab", "1F"};
        for (const QByteArray& address : addresses)
            registry.Append(address);
        // Pointers are compared, not addresses. Only this tells the "1F" at index 2 from its
        // duplicate at index 4.
        QCOMPARE(registry.NamedBy(text), found < 0 ? nullptr : registry.At(found));
    }

    void changeDeviceRejectsNonNumbers_data()
    {
        QTest::addColumn<QString>("text");
        // Hex needs the "$" prefix, so "0A" is no number although a record could have that
        // address. A blank is refused behind the number but accepted before it.
        QTest::newRow("hex without prefix") << "0A";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing blank") << "7 ";
    }
    void changeDeviceRejectsNonNumbers()
    {
        QFETCH(QString, text);
        registry.Append("07");
        try {
            registry.NamedBy(text);
            // QFAIL leaves the function, so a lookup that throws nothing cannot pass by skipping
            // the checks in the handler.
            QFAIL("no failure");
        } catch (const platform::EConvertError& failure) {
            QCOMPARE(failure.Number(), platform::EConvertError::TNumber::Integer);
            QCOMPARE(failure.Text(), text);
        }
    }

    void emptyRegistryFindsNothing() { QCOMPARE(registry.NamedBy("1"), nullptr); }

    void hexPairsAndRegisterTexts()
    {
        QCOMPARE(HexPairValue("1F"), 31);
        QCOMPARE(HexPairValue("1f"), 31);
        // A carriage return behind the two digits does not disturb the value, so the tail of a
        // reply can be passed as it is.
        QCOMPARE(HexPairValue("0A\r"), 10);
        QCOMPARE(HexPairValue("FF"), 255);
        QCOMPARE(RegisterText(0x00), QByteArray("00"));
        QCOMPARE(RegisterText(0x0A), QByteArray("0A"));
        QCOMPARE(RegisterText(0x1D), QByteArray("1D"));
        QCOMPARE(RegisterText(0xFF), QByteArray("FF"));
    }

    void requestsAndTheGate()
    {
        TDevice device("0A");
        QVERIFY(device.ReadRegister(gate, line, 0x0A));
        QCOMPARE(line.Sent(), QList<QByteArray>{"#0AR0A\r"});
        QVERIFY(!gate.IsOpen());
        QVERIFY(!device.PowerOn(gate, line));  // the gate is closed: nothing sent, text kept
        // The refused request still replaced the device's request text, though it never reached
        // the line.
        QCOMPARE(device.request, QByteArray("#0AON\r"));
        QCOMPARE(line.Sent().size(), 1);

        device.streaming = true;
        QVERIFY(device.StopStream(line));  // past the gate, which stays closed
        QCOMPARE(line.Sent().last(), QByteArray("#0ASB\r"));
        QVERIFY(!gate.IsOpen());
        QVERIFY(!device.streaming);

        device.sampleCount = 7;
        device.frameErrors = 3;
        QVERIFY(!device.StartStream(gate, line));  // refused, yet streaming with both counts zeroed
        QVERIFY(device.streaming);
        QCOMPARE(device.sampleCount.load(), 0);
        QCOMPARE(device.frameErrors.load(), 0);
        // Two texts went out so far, the register read and the stop. The refused PowerOn and
        // StartStream added none.
        QCOMPARE(line.Sent().size(), 2);

        gate.Open();
        // The value's three characters go into the request unchanged: "01" and "12C" follow the W
        // directly.
        QVERIFY(device.WriteRegister(gate, line, "01", "12C"));
        QCOMPARE(line.Sent().last(), QByteArray("#0AW0112C\r"));
        QVERIFY(line.Calls().isEmpty());  // requests only send: no open, speed or port change
    }

    // The gate is one atomic exchange: of requests racing for an open gate exactly one goes out.
    void openGateLetsExactlyOneRacingRequestThrough()
    {
        constexpr int kSenders = 8;
        for (int round = 0; round < 200; ++round) {
            line.Forget();
            // The winner of the round before closed the gate, so it must be opened again before
            // the threads start.
            gate.Open();
            std::atomic<int> taken{0};
            std::vector<std::thread> senders;
            // The threads take i by value because the loop changes it while they run. They share
            // taken by reference, which is why it is atomic.
            for (int i = 0; i < kSenders; ++i)
                senders.emplace_back([&, i] {
                    if (gate.Send(line, ScanRequest(i + 1)))
                        ++taken;
                });
            for (std::thread& sender : senders)
                sender.join();
            QCOMPARE(taken.load(), 1);
            QCOMPARE(line.Sent().size(), 1);
            QVERIFY(!gate.IsOpen());
        }
    }

    void anyDeviceStreamingSeesOnlyRecordsInTheRegistry()
    {
        QVERIFY(!registry.AnyStreaming());
        registry.Append("01");
        TDevicePtr second = registry.Append("02");
        QVERIFY(!registry.AnyStreaming());
        // StartStream closes the gate that init() opened. StopStream goes out all the same, so no
        // reopening is needed in between.
        QVERIFY(second->StartStream(gate, line));
        QVERIFY(registry.AnyStreaming());
        QVERIFY(second->StopStream(line));
        QVERIFY(!registry.AnyStreaming());
        second->streaming = true;
        registry.Clear();  // a record outside the registry does not count
        QVERIFY(!registry.AnyStreaming());
    }

    void fixedRequests_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("request");
        // The number is the index into the operations table of fixedRequests(), so rows and table
        // must keep the same order.
        QTest::newRow("ON") << 0 << QByteArray("#05ON\r");
        QTest::newRow("OF") << 1 << QByteArray("#05OF\r");
        QTest::newRow("ID") << 2 << QByteArray("#05ID\r");
        QTest::newRow("FR") << 3 << QByteArray("#05FR\r");
        QTest::newRow("LR") << 4 << QByteArray("#05LR\r");
        QTest::newRow("FX") << 5 << QByteArray("#05FX\r");
        QTest::newRow("DF") << 6 << QByteArray("#05DF\r");
        QTest::newRow("FL") << 7 << QByteArray("#05FL\r");
        QTest::newRow("ST") << 8 << QByteArray("#05ST\r");
        QTest::newRow("R1D") << 9 << QByteArray("#05R1D\r");
    }
    void fixedRequests()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, request);
        TDevice device("05");
        bool (TDevice::*const operations[])(TRequestGate&, TPort&) = {
            &TDevice::PowerOn,     &TDevice::PowerOff,    &TDevice::RequestID,
            &TDevice::ReadLatched, &TDevice::ReadLast,    &TDevice::LatchResult,
            &TDevice::SetDefaults, &TDevice::SaveToFlash, &TDevice::StartStream};
        // ReadRegister takes a register number and does not fit the table's signature, so row 9
        // calls it directly.
        const bool took = which < 9 ? (device.*operations[which])(gate, line) : device.ReadRegister(gate, line, 0x1D);
        QVERIFY(took);
        QCOMPARE(line.Sent(), QList<QByteArray>{request});
        QCOMPARE(device.request, request);
        QVERIFY(!gate.IsOpen());
    }

    void scanRequest()
    {
        QCOMPARE(ScanRequest(1), QByteArray("#01R01\r"));
        QCOMPARE(ScanRequest(10), QByteArray("#0AR01\r"));
        QCOMPARE(ScanRequest(255), QByteArray("#FFR01\r"));
        QCOMPARE(ScanRequest(256), QByteArray("#100R01\r"));
        // ScanRequest only builds the text. Sending it and closing the gate is left to the caller,
        // as in the race test above.
        QVERIFY(gate.IsOpen());
        QVERIFY(line.Sent().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "test_device.moc"
