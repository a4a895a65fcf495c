// The reply decoder, the frame cutting and the receive routing.

#include "app/SharedState.h"
#include "link/ReceiveRouting.h"
#include "platform/NumberText.h"
#include "platform/WakeUp.h"
#include "protocol/DeviceUnit.h"
#include "protocol/ReplyDecoder.h"
#include "tests/support/FakeWindow.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<int>)

class TestDecoder : public QObject {
    Q_OBJECT

    TFakeWindow* window = nullptr;

    static std::unique_ptr<TDevice> MakeDevice(const char* address, double range = 300, double nearLimit = 30)
    {
        auto device = std::make_unique<TDevice>(QByteArray(address));
        device->Range = range;
        device->NearLimit = nearLimit;
        return device;
    }

private slots:
    void init()
    {
        window = new TFakeWindow;
        window->SetItemIndex("RadioGroup3", 0);
        ClearDevices();
        SearchMode = false;
        ReplyReady = false;
    }
    void cleanup() { delete window; }

    void labelReplies_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("shown");  // empty: nothing shown
        QTest::newRow("power on") << QByteArray("01") << QByteArray("!01ON\r") << QByteArray("Label1") << "Вкл";
        QTest::newRow("power off") << QByteArray("01") << QByteArray("!01OF\r") << QByteArray("Label1") << "Выкл";
        QTest::newRow("defaults") << QByteArray("0A") << QByteArray("!0ADF\r") << QByteArray("Label2")
                                  << "Параметры по умолчанию установлены";
        QTest::newRow("latched") << QByteArray("0A") << QByteArray("!0AFX\r") << QByteArray("Label6")
                                 << "Результат защелкнут";
        QTest::newRow("other sensor's reply")
            << QByteArray("02") << QByteArray("!01ON\r") << QByteArray("Label1") << "";
        QTest::newRow("character after CR")
            << QByteArray("01") << QByteArray("!01ON\r\r") << QByteArray("Label1") << "";
        QTest::newRow("character before !") << QByteArray("01") << QByteArray(" !01ON\r") << QByteArray("Label1") << "";
        QTest::newRow("no CR") << QByteArray("01") << QByteArray("!01ON") << QByteArray("Label1") << "";
        QTest::newRow("lower-case address") << QByteArray("0A") << QByteArray("!0aON\r") << QByteArray("Label1") << "";
    }
    void labelReplies()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, control);
        QFETCH(QString, shown);
        auto made = MakeDevice(address);
        TDevice& device = *made;
        DecodeReply(device, text);
        QCOMPARE(window->texts.value(control), shown);
        QVERIFY(ReplyReady);
        if (control == "Label6" && !shown.isEmpty())
            QCOMPARE(window->lines.value("Memo3"), QStringList{shown});
    }

    void resultReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("latchRaw");
        QTest::addColumn<int>("lastRaw");
        QTest::addColumn<QString>("label7");
        QTest::addColumn<QString>("label8");
        QTest::newRow("full range latched") << QByteArray("!07FR50000\r") << 300.0 << 50000 << 0 << "300 мм"
                                            << "";
        QTest::newRow("last result") << QByteArray("!07LR12345\r") << 300.0 << 0 << 12345 << ""
                                     << "74.07 мм";
        QTest::newRow("-0001 is 65535") << QByteArray("!07FR-0001\r") << 50000.0 << 65535 << 0 << "65535 мм"
                                        << "";
        QTest::newRow("70000 keeps 16 bits") << QByteArray("!07FR70000\r") << 50000.0 << 4464 << 0 << "4464 мм"
                                             << "";
        QTest::newRow("tail after value ignored") << QByteArray("!07LR00010xyz") << 5.0 << 0 << 10 << ""
                                                  << "0.001 мм";
        QTest::newRow("range 0 shows 0") << QByteArray("!07LR50000\r") << 0.0 << 0 << 50000 << ""
                                         << "0 мм";
    }
    void resultReplies()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, range);
        QFETCH(int, latchRaw);
        QFETCH(int, lastRaw);
        QFETCH(QString, label7);
        QFETCH(QString, label8);
        auto made = MakeDevice("07", range);
        TDevice& device = *made;
        DecodeReply(device, text);
        QCOMPARE(int(device.LatchRaw), latchRaw);
        QCOMPARE(int(device.LastRaw), lastRaw);
        QCOMPARE(window->texts.value("Label7"), label7);
        QCOMPARE(window->texts.value("Label8"), label8);
        QCOMPARE(device.LatchValue, latchRaw * range / 50000);
        const QString status = label7.isEmpty() ? "Последний Результат прочитан" : "Результат прочитан из защелки";
        QCOMPARE(window->texts.value("Label6"), status);
        QCOMPARE(window->lines.value("Memo3"), QStringList{status});
        QVERIFY(ReplyReady);
    }

    void failuresKeepWhatCameBeforeAndLeaveTheGate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("letter in result") << QByteArray("!07FR12a45\r") << "'12a45' is not a valid integer value";
        QTest::newRow("bad near limit") << QByteArray("%07LDS-300   X 3x.00 0300.00 X 1234567\r")
                                        << "' 3x.00' is not a valid floating point value";
        QTest::newRow("bad serial") << QByteArray("%07LDS-300   X030.00 0300.00 X 12z4567\r")
                                    << "'12z4567' is not a valid integer value";
    }
    void failuresKeepWhatCameBeforeAndLeaveTheGate()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        auto made = MakeDevice("07", 111, 11);
        TDevice& device = *made;
        device.LatchRaw = 5;
        device.SerialNumber = 99;
        try {
            DecodeReply(device, text);
            QFAIL("no failure");
        } catch (const platform::EConvertError& failure) {
            QCOMPARE(failure.Message(), message);
        }
        QVERIFY(!ReplyReady);
        QCOMPARE(int(device.LatchRaw), 5);
        QCOMPARE(device.SerialNumber, 99);
        QVERIFY(window->texts.isEmpty());
        if (text.startsWith('%'))
            QCOMPARE(device.Model, QByteArray("LDS-300   "));
    }

    void identificationTakesEitherSeparator_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("point") << QByteArray("%07LDS-300 \xC4 X030.00 0300.50 X 1234567\r");
        QTest::newRow("comma") << QByteArray("%07LDS-300 \xC4 X030,00 0300,50 X 1234567\r");
    }
    void identificationTakesEitherSeparator()
    {
        QFETCH(QByteArray, text);
        auto made = MakeDevice("07", 0, 0);
        TDevice& device = *made;
        DecodeReply(device, text);
        QCOMPARE(device.Model, QByteArray("LDS-300 \xC4 "));
        QCOMPARE(device.NearLimit, 30.0);
        QCOMPARE(device.Range, 300.5);
        QCOMPARE(device.SerialNumber, 1234567);
    }

    void registerReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::newRow("0B FF") << QByteArray("!05R0BFF\r") << 0x0B << 255;
        QTest::newRow("1D narrow") << QByteArray("!05R1D7f\r") << 0x1D << 0x7F;
        QTest::newRow("echo of 01") << QByteArray("!05W0105\r") << 0x01 << 5;
        QTest::newRow("echo of 02 ignored") << QByteArray("!05W0201\r") << 0x02 << 0;
        QTest::newRow("register 10 does not exist") << QByteArray("!05R1044\r") << 0x10 << 0;
        QTest::newRow("short value") << QByteArray("!05R0F") << 0x0F << 0;
        QTest::newRow("other address") << QByteArray("!06R0BFF\r") << 0x0B << 0;
    }
    void registerReplies()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, reg);
        QFETCH(int, value);
        auto made = MakeDevice("05");
        TDevice& device = *made;
        DecodeReply(device, text);
        QCOMPARE(int(device.Register(reg)), value);
        QVERIFY(ReplyReady);
    }

    void countFrames_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("frames");
        QTest::newRow("two frames") << QByteArray("!00123\r!00124\r") << 2;
        QTest::newRow("partial last frame") << QByteArray("!00123\r!123") << 1;
        QTest::newRow("gap then short frame") << QByteArray("!12345\rxxxx!12") << 2;
        QTest::newRow("six characters") << QByteArray("!12345") << 0;
        QTest::newRow("noise without !") << QByteArray("abcdefghijklmnop") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void countFrames()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, frames);
        QCOMPARE(CountFrames(text), frames);
    }

    void streamData_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("counted");
        QTest::addColumn<bool>("fails");
        QTest::newRow("noise, two frames, partial")
            << QByteArray("xy!00123\r!00124\r!123") << QList<int>{123, 124} << 2 << false;
        QTest::newRow("bad second frame") << QByteArray("!00123\r!0a124\r!00125\r") << QList<int>{123} << 2 << true;
        QTest::newRow("frame, noise, short frame")
            << QByteArray("!12345\rxxxx!12") << QList<int>{12345, 12} << 2 << false;
        QTest::newRow("six characters") << QByteArray("!12345") << QList<int>{} << 0 << false;
        QTest::newRow("power-on reply") << QByteArray("!01ON\r") << QList<int>{} << 0 << false;
        QTest::newRow("latched reply") << QByteArray("!01FR00100\r") << QList<int>{} << 1 << true;
        QTest::newRow("no ! in noise") << QByteArray("abcdefghijklmnopqrstuvwxyz") << QList<int>{} << 0 << false;
    }
    void streamData()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, samples);
        QFETCH(int, counted);
        QFETCH(bool, fails);
        auto made = MakeDevice("01", 50000, 0);
        TDevice& device = *made;
        device.Streaming = true;
        device.SampleCount = 10;
        bool failed = false;
        try {
            DecodeReply(device, text);
        } catch (const platform::EConvertError& failure) {
            failed = true;
            QCOMPARE(failure.Message(), QString("Ошибка обработки"));
        }
        QCOMPARE(failed, fails);
        QCOMPARE(device.SampleCount.load(), 10 + counted);
        QCOMPARE(window->points.size(), samples.size());
        for (int i = 0; i < samples.size(); ++i) {
            QCOMPARE(window->points[i].x(), 11.0 + i);
            QCOMPARE(window->points[i].y(), double(samples[i]));
        }
        if (!samples.isEmpty())
            QCOMPARE(window->texts.value("Label5"), QString("%1.00 мм").arg(samples.last()));
        QCOMPARE(bool(ReplyReady), !fails);
    }

    void sampleLabelAndWindow_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("nearLimit");
        QTest::addColumn<int>("origin");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("label");
        QTest::newRow("range 1000, full") << 1000.0 << 0.0 << 0 << 50000 << "1000.00 мм";
        QTest::newRow("range 100 two decimals") << 100.0 << 0.0 << 0 << 25000 << "50.00 мм";
        QTest::newRow("range 50 three decimals") << 50.0 << 0.0 << 0 << 12345 << "12.345 мм";
        QTest::newRow("range 10 three decimals") << 10.0 << 0.0 << 0 << 50000 << "10.000 мм";
        QTest::newRow("range 9.99 four decimals") << 9.99 << 0.0 << 0 << 0 << "0.0000 мм";
        QTest::newRow("range 5 four decimals") << 5.0 << 0.0 << 0 << 12345 << "1.2345 мм";
        QTest::newRow("range 0") << 0.0 << 0.0 << 0 << 40000 << "0.0000 мм";
        QTest::newRow("from the sensor adds near limit") << 300.0 << 30.0 << 1 << 0 << "30.00 мм";
        QTest::newRow("out of range") << 300.0 << 30.0 << 1 << 65535 << "Вне диапазона";
    }
    void sampleLabelAndWindow()
    {
        QFETCH(double, range);
        QFETCH(double, nearLimit);
        QFETCH(int, origin);
        QFETCH(int, raw);
        QFETCH(QString, label);
        window->SetItemIndex("RadioGroup3", origin);
        auto made = MakeDevice("01", range, nearLimit);
        TDevice& device = *made;
        device.Streaming = true;
        DecodeReply(device, "!" + QByteArray::number(raw).rightJustified(5, '0') + "\r");
        QCOMPARE(window->texts.value("Label5"), label);
        QCOMPARE(window->points.size(), 1);  // also for 65535
        QCOMPARE(window->points[0].y(), raw * range / 50000 + (origin ? nearLimit : 0));
    }

    void repliesWhileStreaming()
    {
        auto made = MakeDevice("01", 300, 30);
        TDevice& device = *made;
        device.Streaming = true;
        DecodeReply(device, "!01ON\r");  // shown, then no frame in it
        QCOMPARE(window->texts.value("Label1"), QString("Вкл"));
        QCOMPARE(device.SampleCount.load(), 0);

        // Stored and shown, then its first 7 characters taken as a frame.
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, DecodeReply(device, "!01FR25000\r"));
        QCOMPARE(int(device.LatchRaw), 25000);
        QCOMPARE(window->texts.value("Label7"), QString("150 мм"));
        QCOMPARE(device.SampleCount.load(), 1);
    }

    void originSwitchedDuringAStreamChangesTheNextValues()
    {
        auto made = MakeDevice("01", 300, 30);
        TDevice& device = *made;
        device.Streaming = true;
        DecodeReply(device, "!25000\r");
        window->SetItemIndex("RadioGroup3", 1);
        DecodeReply(device, "!25000\r");
        window->SetItemIndex("RadioGroup3", 0);
        DecodeReply(device, "!25000\r");
        QCOMPARE(window->points.size(), 3);
        QCOMPARE(window->points[0].y(), 150.0);
        QCOMPARE(window->points[1].y(), 180.0);
        QCOMPARE(window->points[2].y(), 150.0);
        QVERIFY(window->axisAutomatic);  // the decoder leaves the axis alone
    }

    void chartKeepsTheNewest500()
    {
        auto made = MakeDevice("01", 50000, 0);
        TDevice& device = *made;
        device.Streaming = true;
        QByteArray batch;
        for (int i = 1; i <= 500; ++i)
            batch += "!" + QByteArray::number(i).rightJustified(5, '0') + "\r";
        DecodeReply(device, batch);
        QCOMPARE(window->points.size(), 500);  // the 500th frame deletes nothing
        QCOMPARE(window->points.first().x(), 1.0);
        DecodeReply(device, "!00501\r");
        QCOMPARE(window->points.size(), 500);
        QCOMPARE(window->points.first().x(), 2.0);
        QCOMPARE(window->points.last().x(), 501.0);
    }

    void routingInSearchMode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("addresses");
        QTest::newRow("one answer") << QByteArray("!0AR010A\r") << QList<QByteArray>{"0A"};
        QTest::newRow("garbled first character") << QByteArray("x0AR010A\r") << QList<QByteArray>{"0A"};
        QTest::newRow("two answers in one delivery")
            << QByteArray("!02R0102\r!0AR010A\r") << QList<QByteArray>{"02", "0A"};
        QTest::newRow("! alone") << QByteArray("!") << QList<QByteArray>{""};
        QTest::newRow("two characters") << QByteArray("!0") << QList<QByteArray>{"0"};
        QTest::newRow("noise") << QByteArray("\xff\x00\x13zz", 5) << QList<QByteArray>{QByteArray("\x00\x13", 2)};
    }
    void routingInSearchMode()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, addresses);
        SearchMode = true;
        SearchBaud = 38400;
        RouteDelivery(text);
        QCOMPARE(int(DeviceCount()), addresses.size());
        for (int i = 0; i < addresses.size(); ++i) {
            QCOMPARE(DeviceAt(i)->Address, addresses[i]);
            QCOMPARE(DeviceAt(i)->Baud, 38400);
        }
        QVERIFY(ReplyReady);
    }

    void registryStopsAt255()
    {
        SearchMode = true;
        for (int i = 0; i < 300; ++i)
            RouteDelivery("!" + AddressText(i % 256) + "R01\r");
        QCOMPARE(int(DeviceCount()), 255);
        QCOMPARE(DeviceAt(0)->Address, QByteArray("00"));
        QCOMPARE(DeviceAt(254)->Address, QByteArray("FE"));
        QVERIFY(!AppendDevice("01"));
        ClearDevices();
        QCOMPARE(int(DeviceCount()), 0);
    }

    void routingInNormalMode()
    {
        AppendDevice("0A");
        TDevicePtr b = AppendDevice("0B");
        window->SetSelected("10");
        RouteDelivery("!0BON\r");  // decoded for 0B although 0A is selected
        QCOMPARE(window->texts.value("Label1"), QString("Вкл"));
        QVERIFY(ReplyReady);

        ReplyReady = false;
        RouteDelivery("!0CON\r");  // unknown address: only the gate
        QVERIFY(ReplyReady);

        ReplyReady = false;
        RouteDelivery("!0BFR1x345\r");  // a failure is dropped, the gate opens
        QVERIFY(ReplyReady);

        for (const QString& selected : {QString(), QString("0A"), QString("99")}) {
            ReplyReady = false;
            window->SetSelected(selected);
            RouteDelivery("!0BOF\r");
            QVERIFY2(!ReplyReady, qPrintable(selected));
        }
        QCOMPARE(window->texts.value("Label1"), QString("Вкл"));
    }

    // A worker wakes at the gate's opening and may send its next request at once; a second
    // opening for the same delivery would take that request's reply for granted.
    void gateOpensOncePerDelivery_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("decoded reply") << false << QByteArray("!0AON\r");
        QTest::newRow("reply that fails") << false << QByteArray("!0AFRx\r");
        QTest::newRow("unknown address") << false << QByteArray("!0CON\r");
        QTest::newRow("stream frames") << true << QByteArray("!00001\r!00002\r");
    }
    void gateOpensOncePerDelivery()
    {
        QFETCH(bool, streaming);
        QFETCH(QByteArray, text);
        AppendDevice("0A")->Streaming = streaming;
        window->SetSelected("10");
        const auto before = platform::WakeGeneration();
        RouteDelivery(text);
        QCOMPARE(platform::WakeGeneration() - before, 1u);
        QVERIFY(ReplyReady);
    }

    void routingWhileStreaming()
    {
        TDevicePtr a = AppendDevice("0A");
        AppendDevice("0B");
        a->Streaming = true;
        a->Range = 50000;
        window->SetSelected("10");
        RouteDelivery("!0BON\r");  // every delivery goes to the selected sensor
        QVERIFY(!window->texts.contains("Label1"));
        RouteDelivery("!00042\r");
        QCOMPARE(a->SampleCount.load(), 1);
        ReplyReady = false;
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, RouteDelivery("!00x42\r"));
        QVERIFY(!ReplyReady);
    }
};

QTEST_GUILESS_MAIN(TestDecoder)
#include "test_decoder.moc"
