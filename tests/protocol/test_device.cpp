// The sensor record, the registry lookup and the request gate.

#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "protocol/RequestGate.h"
#include "protocol/SharedState.h"
#include "protocol/WireProtocol.h"
#include "tests/support/FakeLine.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace protocol;
using namespace ds_link;

class TestDevice : public QObject {
    Q_OBJECT

    TFakeLine line;

private slots:
    void init()
    {
        ClearDevices();
        line.Forget();
        ReplyReady = true;
    }

    void changeDevice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");  // index in the registry, -1 none
        QTest::newRow("10 is 0A") << "10" << 1;
        QTest::newRow("leading blank") << " 7" << 0;
        QTest::newRow("plus sign") << "+7" << 0;
        QTest::newRow("hex prefix") << "$1F" << 2;
        QTest::newRow("256 is 100") << "256" << -1;
        QTest::newRow("-1 is eight F") << "-1" << -1;
        QTest::newRow("lower-case record never found") << "171" << -1;  // AB vs "ab"
        QTest::newRow("duplicate gives the earlier") << "31" << 2;
    }
    void changeDevice()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        const QList<QByteArray> addresses = {"07", "0A", "1F", "ab", "1F"};
        for (const QByteArray& address : addresses)
            AppendDevice(address);
        QCOMPARE(DeviceNamedBy(text), found < 0 ? nullptr : DeviceAt(found));
    }

    void changeDeviceRejectsNonNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("hex without prefix") << "0A";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing blank") << "7 ";
    }
    void changeDeviceRejectsNonNumbers()
    {
        QFETCH(QString, text);
        AppendDevice("07");
        try {
            DeviceNamedBy(text);
            QFAIL("no failure");
        } catch (const platform::EConvertError& failure) {
            QCOMPARE(failure.Number(), platform::EConvertError::TNumber::Integer);
            QCOMPARE(failure.Text(), text);
        }
    }

    void emptyRegistryFindsNothing() { QCOMPARE(DeviceNamedBy("1"), nullptr); }

    void myHexAndRegisterDigit()
    {
        QCOMPARE(HexPairValue("1F"), 31);
        QCOMPARE(HexPairValue("1f"), 31);
        QCOMPARE(HexPairValue("0A\r"), 10);
        QCOMPARE(HexPairValue("FF"), 255);
        QCOMPARE(int(TDevice::HexByte("7f")), 127);
        QCOMPARE(TDevice::RegisterDigit(0), '0');
        QCOMPARE(TDevice::RegisterDigit(9), '9');
        QCOMPARE(TDevice::RegisterDigit(15), 'F');
        QCOMPARE(TDevice::RegisterDigit(16), '0');
        QCOMPARE(TDevice::RegisterDigit(255), '0');
    }

    void registerSlotsKeepTheirWidth()
    {
        TDevice device("01");
        for (std::uint8_t number : kRegisterNumbers)
            device.SetRegister(number, 0x1FF);
        QCOMPARE(int(device.Register(0x01)), 0x1FF);  // wide
        QCOMPARE(int(device.Register(0x0F)), 0x1FF);
        QCOMPARE(int(device.Register(0x06)), 0xFF);  // narrow
        QCOMPARE(int(device.Register(0x1D)), 0xFF);
        QVERIFY(!TDevice::IsRegister(0x10));
        QVERIFY(!TDevice::IsRegister(0x1E));
        device.SetRegister(0x10, 5);
        QCOMPARE(int(device.Register(0x10)), 0);
    }

    void requestsAndTheGate()
    {
        TDevice device("0A");
        QVERIFY(device.ReadRegister(line, 0x0A));
        QCOMPARE(line.Sent(), QList<QByteArray>{"#0AR0A\r"});
        QVERIFY(!ReplyReady);
        QVERIFY(!device.PowerOn(line));  // the gate is closed: nothing sent, text kept
        QCOMPARE(device.Request, QByteArray("#0AON\r"));
        QCOMPARE(line.Sent().size(), 1);

        device.Streaming = true;
        QVERIFY(device.StopStream(line));  // past the gate, which stays closed
        QCOMPARE(line.Sent().last(), QByteArray("#0ASB\r"));
        QVERIFY(!ReplyReady);
        QVERIFY(!device.Streaming);

        device.SampleCount = 7;
        device.FrameErrors = 3;
        QVERIFY(!device.StartStream(line));  // refused, yet streaming with both counts zeroed
        QVERIFY(device.Streaming);
        QCOMPARE(device.SampleCount.load(), 0);
        QCOMPARE(device.FrameErrors.load(), 0);
        QCOMPARE(line.Sent().size(), 2);

        OpenGate();
        QVERIFY(device.WriteRegister(line, "01", "12C"));
        QCOMPARE(line.Sent().last(), QByteArray("#0AW0112C\r"));
        QVERIFY(line.Calls().isEmpty());  // requests only send: no open, speed or port change
    }

    // The gate is one atomic exchange: of requests racing for an open gate exactly one goes out.
    void openGateLetsExactlyOneRacingRequestThrough()
    {
        constexpr int kSenders = 8;
        for (int round = 0; round < 200; ++round) {
            line.Forget();
            OpenGate();
            std::atomic<int> taken{0};
            std::vector<std::thread> senders;
            for (int i = 0; i < kSenders; ++i)
                senders.emplace_back([&, i] {
                    if (SendRequest(line, ScanRequest(i + 1)))
                        ++taken;
                });
            for (std::thread& sender : senders)
                sender.join();
            QCOMPARE(taken.load(), 1);
            QCOMPARE(line.Sent().size(), 1);
            QVERIFY(!ReplyReady);
        }
    }

    void anyDeviceStreamingSeesOnlyRecordsInTheRegistry()
    {
        QVERIFY(!AnyDeviceStreaming());
        AppendDevice("01");
        TDevicePtr second = AppendDevice("02");
        QVERIFY(!AnyDeviceStreaming());
        QVERIFY(second->StartStream(line));
        QVERIFY(AnyDeviceStreaming());
        QVERIFY(second->StopStream(line));
        QVERIFY(!AnyDeviceStreaming());
        second->Streaming = true;
        ClearDevices();  // a record outside the registry does not count
        QVERIFY(!AnyDeviceStreaming());
    }

    void fixedRequests_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("request");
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
        bool (TDevice::*const operations[])(TPort&) = {
            &TDevice::PowerOn,     &TDevice::PowerOff,    &TDevice::RequestID,
            &TDevice::ReadLatched, &TDevice::ReadLast,    &TDevice::LatchResult,
            &TDevice::SetDefaults, &TDevice::SaveToFlash, &TDevice::StartStream};
        const bool took = which < 9 ? (device.*operations[which])(line) : device.ReadRegister(line, 0x1D);
        QVERIFY(took);
        QCOMPARE(line.Sent(), QList<QByteArray>{request});
        QCOMPARE(device.Request, request);
        QVERIFY(!ReplyReady);
    }

    void scanRequest()
    {
        QCOMPARE(ScanRequest(1), QByteArray("#01R01\r"));
        QCOMPARE(ScanRequest(10), QByteArray("#0AR01\r"));
        QCOMPARE(ScanRequest(255), QByteArray("#FFR01\r"));
        QCOMPARE(ScanRequest(256), QByteArray("#100R01\r"));
        QVERIFY(ReplyReady);
        QVERIFY(line.Sent().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "test_device.moc"
