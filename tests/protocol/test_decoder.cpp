// The reply decoder, the frame cutting and the receive routing.

#include "platform/NumberText.h"
#include "protocol/Device.h"
#include "protocol/ReceiveRouting.h"
#include "protocol/ReplyDecoder.h"
#include "protocol/RunState.h"
#include "protocol/WireProtocol.h"
#include "tests/support/FakeLine.h"
#include "ui/Wording.h"

#include <QTest>

using namespace protocol;

// Test table columns are carried in QVariant, so a column type has to be a known metatype. The
// sample lists of the stream tests are such a column.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// A failed conversion as the window words it.
QString Worded(const platform::EConvertError& failure)
{
    // FailureOf takes an exception_ptr, so the caught failure is wrapped again here.
    // make_exception_ptr copies by the static type: a derived failure handed to this helper is
    // worded as a plain EConvertError.
    return ui::FailureText(operations::FailureOf(std::make_exception_ptr(failure)));
}

// "." in an expected text stands for the separator.
QString WithSeparator(QString text, QChar separator) { return text.replace('.', separator); }

// -1 none, 0 off, 1 on.
int PowerOf(const TReplyContent& content) { return content.power ? int(*content.power) : -1; }

// Nothing at all was carried by the last text. A power state of "off" still counts as content,
// because what is tested is whether a value is present, not what it is.
bool IsEmpty(const TReplyContent& content)
{
    // Each part of the content has to be named here. A part added to TReplyContent and not to this
    // test would go unnoticed in the tests that expect nothing.
    return !content.power && !content.defaultsRestored && !content.latched && !content.latchedValue &&
           !content.lastValue && content.samples.empty();
}

// The raw numbers alone, in the order they were decoded, so that a whole delivery is compared with
// one expected list.
QList<int> RawsOf(const TReplyContent& content)
{
    // Stays empty for content without samples, which equals the empty list the tables give for
    // noise.
    QList<int> raws;
    for (const TSample& sample : content.samples)
        raws << sample.raw;
    return raws;
}

}  // namespace

// Feeds literal reply texts to the decoder and the routing and checks what they leave behind.
// Decode hands a text straight to DecodeReply with a record that is in no registry; Route hands it
// to RouteDelivery, which finds the record in the state's registry. Both write into the one
// content member, and the tests then look at content, the record and the gate. QTest pairs each
// slot ending in _data with the slot of the same name and runs that one once for every row.
class TestDecoder : public QObject {
    Q_OBJECT

    TReplyContent content;
    // Shared by the tests of the class. init does not reset the search rate or the scan's
    // addresses, so a test that turns the search mode on sets those it depends on.
    TRunState state;

    // Builds a record outside the registry, owned by the test. With the default range a raw 50000
    // is 300 and a raw 25000 is 150; the near limit of 30 is added only to samples counted from
    // the sensor.
    static std::unique_ptr<TDevice> MakeDevice(const char* address, double range = 300, double nearLimit = 30)
    {
        auto device = std::make_unique<TDevice>(QByteArray(address));
        device->range = range;
        device->nearLimit = nearLimit;
        return device;
    }

    // A conversion failure passes through to the caller, and content then holds whatever was
    // decoded before it. Each call starts the content afresh, so a test looks at it before
    // decoding the next text.
    void Decode(TDevice& device, const QByteArray& text, bool fromSensor = false)
    {
        DecodeReply(state.gate, device, text, fromSensor, content);
    }

    // The selected sensor is given as its decimal address: "10" selects the record 0A. The
    // default, an empty string, selects none, which is enough in search mode but leaves a delivery
    // untouched in normal mode.
    TRouted Route(const QByteArray& text, const QString& selected = QString(), bool fromSensor = false)
    {
        return RouteDelivery(state, text, selected, fromSensor, content);
    }

private slots:
    // QTest calls this before every test and every data row, so no row sees the records or content
    // of the one before.
    void init()
    {
        content.Clear();
        state.registry.Clear();
        state.searchMode = false;
        // A closed gate is the starting point of each row: finding it open afterwards shows that
        // the call under test opened it, and finding it closed shows that nothing did.
        state.gate.Close();
    }

    // A fixed reply is "!", the address, two letters and CR, and the whole text has to equal it.
    // The rows that break this by a single character expect -1, false, false, which is the state
    // of a text that carried nothing.
    void fixedRepliesAreTakenOnlyWhenExact_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("power");
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<bool>("latched");
        QTest::newRow("power on") << QByteArray("01") << QByteArray("!01ON\r") << 1 << false << false;
        QTest::newRow("power off") << QByteArray("01") << QByteArray("!01OF\r") << 0 << false << false;
        QTest::newRow("defaults") << QByteArray("0A") << QByteArray("!0ADF\r") << -1 << true << false;
        QTest::newRow("latched") << QByteArray("0A") << QByteArray("!0AFX\r") << -1 << false << true;
        QTest::newRow("other sensor's reply") << QByteArray("02") << QByteArray("!01ON\r") << -1 << false << false;
        QTest::newRow("character after CR") << QByteArray("01") << QByteArray("!01ON\r\r") << -1 << false << false;
        QTest::newRow("character before !") << QByteArray("01") << QByteArray(" !01ON\r") << -1 << false << false;
        QTest::newRow("no CR") << QByteArray("01") << QByteArray("!01ON") << -1 << false << false;
        // Addresses are compared as text, in upper case: "0a" is not the sensor 0A although both
        // are the number 10.
        QTest::newRow("lower-case address") << QByteArray("0A") << QByteArray("!0aON\r") << -1 << false << false;
    }
    void fixedRepliesAreTakenOnlyWhenExact()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, text);
        QFETCH(int, power);
        QFETCH(bool, defaults);
        QFETCH(bool, latched);
        auto made = MakeDevice(address);
        content.latched = true;  // what a previous text carried is cleared first
        Decode(*made, text);
        QCOMPARE(PowerOf(content), power);
        QCOMPARE(content.defaultsRestored, defaults);
        QCOMPARE(content.latched, latched);
        QVERIFY(!content.latchedValue && !content.lastValue && content.samples.empty());
        // The gate opens for the refused texts too. A delivery that says nothing to this record
        // still ends the wait for a reply.
        QVERIFY(state.gate.IsOpen());
    }

    // FR carries the latched result and LR the last one, each as five characters scaled by range /
    // 50000. For example 12345 at range 300 gives 12345 * 300 / 50000 = 74.07. A raw column of 0
    // with an empty text means that the record was not touched.
    void resultReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("latchRaw");
        QTest::addColumn<int>("lastRaw");
        QTest::addColumn<QString>("latchedText");  // empty: no latched result
        QTest::addColumn<QString>("lastText");     // empty: no last result
        QTest::newRow("full range latched") << QByteArray("!07FR50000\r") << 300.0 << 50000 << 0 << "300 мм"
                                            << "";
        QTest::newRow("last result") << QByteArray("!07LR12345\r") << 300.0 << 0 << 12345 << ""
                                     << "74.07 мм";
        QTest::newRow("-0001 is 65535, out of range")
            << QByteArray("!07FR-0001\r") << 50000.0 << 65535 << 0 << "Вне диапазона"
            << "";
        QTest::newRow("65535 is no distance") << QByteArray("!07LR65535\r") << 300.0 << 0 << 65535 << ""
                                              << "Вне диапазона";
        // The raw value is kept in 16 bits, so 70000 becomes 70000 - 65536 = 4464. At range 50000
        // one raw step is one unit, which lets the text show the raw number itself.
        QTest::newRow("70000 keeps 16 bits") << QByteArray("!07FR70000\r") << 50000.0 << 4464 << 0 << "4464 мм"
                                             << "";
        // Only the five characters after LR are read, and not even the CR is asked for, unlike
        // with the fixed replies. 10 * 5 / 50000 gives 0.001.
        QTest::newRow("tail after value ignored") << QByteArray("!07LR00010xyz") << 5.0 << 0 << 10 << ""
                                                  << "0.001 мм";
        QTest::newRow("range 0 shows 0") << QByteArray("!07LR50000\r") << 0.0 << 0 << 50000 << ""
                                         << "0 мм";
        QTest::newRow("other sensor's result") << QByteArray("!08FR50000\r") << 300.0 << 0 << 0 << ""
                                               << "";
    }
    void resultReplies()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, range);
        QFETCH(int, latchRaw);
        QFETCH(int, lastRaw);
        QFETCH(QString, latchedText);
        QFETCH(QString, lastText);
        auto made = MakeDevice("07", range);
        TDevice& device = *made;
        Decode(device, text);
        QCOMPARE(int(device.latchRaw), latchRaw);
        QCOMPARE(int(device.lastRaw), lastRaw);
        // The record keeps the scaled number even where the text says out of range: 65535 at range
        // 300 is stored as 393.21. The wording alone tells the two cases apart.
        QCOMPARE(device.latchValue, latchRaw * range / 50000);
        QCOMPARE(device.lastValue, lastRaw * range / 50000);
        // An empty expected text means that the optional has to be absent, not that it is worded
        // as an empty string.
        QCOMPARE(content.latchedValue.has_value(), !latchedText.isEmpty());
        QCOMPARE(content.lastValue.has_value(), !lastText.isEmpty());
        // The separator is an argument of the wording, so both are tried on the same decoded value
        // and the result does not hang on the locale of the machine.
        for (const QChar separator : {QChar('.'), QChar(',')}) {
            if (content.latchedValue)
                QCOMPARE(ui::ResultText(*content.latchedValue, separator), WithSeparator(latchedText, separator));
            if (content.lastValue)
                QCOMPARE(ui::ResultText(*content.lastValue, separator), WithSeparator(lastText, separator));
        }
        QVERIFY(state.gate.IsOpen());
    }

    // The message quotes just the field that failed to convert, with its blanks: ' 3x.00' keeps
    // the leading space of the six-character near limit field.
    void failuresKeepWhatCameBeforeAndLeaveTheGate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("letter in result") << QByteArray("!07FR12a45\r") << "'12a45' is not a valid integer value";
        QTest::newRow("bad near limit") << QByteArray("%07LDS-300   X 3x.00 0300.00 X 1234567\r")
                                        << "' 3x.00' is not a valid floating point value";
        // The near limit and the range before the serial number are valid here, so this row shows
        // that good fields are not stored ahead of a bad one.
        QTest::newRow("bad serial") << QByteArray("%07LDS-300   X030.00 0300.00 X 12z4567\r")
                                    << "'12z4567' is not a valid integer value";
    }
    void failuresKeepWhatCameBeforeAndLeaveTheGate()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        auto made = MakeDevice("07", 111, 11);
        TDevice& device = *made;
        // Non-zero values from before, so that both an overwritten and a zeroed field would show.
        device.latchRaw = 5;
        device.serialNumber = 99;
        // Left over from an earlier text. The content being empty afterwards shows that it is
        // cleared before the conversion that throws.
        content.power = true;
        // QFAIL returns from the slot, so a text that decodes without a failure ends the row
        // inside the try block and does not reach the checks below.
        try {
            Decode(device, text);
            QFAIL("no failure");
        } catch (const platform::EConvertError& failure) {
            QCOMPARE(Worded(failure), message);
        }
        // DecodeReply leaves the gate closed when it throws; whoever catches the failure decides
        // whether to open it. The routing does so for a single reply and does not for a bad stream
        // frame.
        QVERIFY(!state.gate.IsOpen());
        QCOMPARE(int(device.latchRaw), 5);
        QCOMPARE(device.serialNumber, 99);
        QVERIFY(IsEmpty(content));
        // The identification is taken whole or not at all: its model stays out too.
        if (text.startsWith('%'))
            QVERIFY(device.model.isEmpty());
        // 0 is the key of no request: a reply that failed must not pass as the answer to one.
        QCOMPARE(device.answered.load(), 0u);
    }

    // The record notes which request a reply answered, before the gate opens; a reply that
    // does not decode answers none. A worker that reads takes a value only from its own.
    void answerIsNotedBeforeTheGateOpens_data()
    {
        // The key is made of the command without address or value. "!07R0612\r" is register 06
        // with the value 12 and so answers R06; an identification answers ID.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("answered");  // the request, empty for none
        QTest::newRow("register") << QByteArray("!07R0612\r") << QByteArray("R06");
        QTest::newRow("register 01") << QByteArray("!07R0107\r") << QByteArray("R01");
        QTest::newRow("register value not hexadecimal") << QByteArray("!07R06G1\r") << QByteArray();
        QTest::newRow("identification") << QByteArray("%07LDS-300   X030.00 0300.00 X 1234567\r") << QByteArray("ID");
        // The literal is split because a hex escape takes all hex digits that follow it: written
        // in one piece, \x01 would swallow the 300 of the model.
        QTest::newRow("model with a control character") << QByteArray("%07LDS\x01"
                                                                      "300   X030.00 0300.00 X 1234567\r")
                                                        << QByteArray();
        QTest::newRow("last result") << QByteArray("!07LR12345\r") << QByteArray("LR");
        QTest::newRow("latched result") << QByteArray("!07FR12345\r") << QByteArray("FR");
        QTest::newRow("defaults") << QByteArray("!07DF\r") << QByteArray("DF");
        QTest::newRow("power") << QByteArray("!07ON\r") << QByteArray("ON");
        QTest::newRow("another sensor's reply") << QByteArray("!01R0101\r") << QByteArray();
        QTest::newRow("noise") << QByteArray("\xC9\xC9") << QByteArray();
    }
    void answerIsNotedBeforeTheGateOpens()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, answered);
        auto made = MakeDevice("07");
        TDevice& device = *made;
        // With an old key in place, a row that expects no answer passes only if the decoder clears
        // the note. Left standing, R05 would turn up in the comparison.
        device.answered = KeyOfCommand("R05");  // of a reply before
        Decode(device, text);
        QCOMPARE(KeyText(device.answered.load()), answered);
        QVERIFY(state.gate.IsOpen());
        // This holds for the row with the control character: the whole identification is refused,
        // and the model is not stored with the odd byte in it.
        if (answered.isEmpty() && text.startsWith('%'))
            QVERIFY(device.model.isEmpty());
    }

    // An identification cut short anywhere, its serial number among its digits, is a
    // garbled answer: nothing taken from it, nothing answered, and no failure.
    void shortenedIdentificationIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The six digits left are still a number, 123456, so a conversion alone could not tell
        // that one is lost. The shape of the text has to be checked before the fields are used.
        QTest::newRow("one digit short") << QByteArray("%07LDS-300   X030.00 0300.00 X 123456\r");
        QTest::newRow("two digits short") << QByteArray("%07LDS-300   X030.00 0300.00 X 12345\r");
        QTest::newRow("no serial number") << QByteArray("%07LDS-300   X030.00 0300.00\r");
        QTest::newRow("cut in the range") << QByteArray("%07LDS-300   X030.00 030\r");
        QTest::newRow("cut in the model") << QByteArray("%07LDS\r");
        QTest::newRow("the address alone") << QByteArray("%07\r");
    }
    void shortenedIdentificationIsRefused()
    {
        QFETCH(QByteArray, text);
        // The range, the near limit and the serial number start at values that none of the texts
        // contain, so a field taken from a shortened text would show.
        auto made = MakeDevice("07", 111, 11);
        TDevice& device = *made;
        device.serialNumber = 99;
        Decode(device, text);
        QCOMPARE(device.answered.load(), 0u);
        QVERIFY(device.model.isEmpty());
        QCOMPARE(device.serialNumber, 99);
        QCOMPARE(device.range, 111.0);
        QCOMPARE(device.nearLimit, 11.0);
        // A shortened identification is refused quietly, so the gate opens as for any decoded
        // text. A full-length one with a bad digit throws instead and leaves it closed.
        QVERIFY(state.gate.IsOpen());
    }

    // The fields stand at fixed places: after % and the address come ten model characters, one
    // more character, six for the near limit, a space and seven for the range. The last seven
    // before the CR are the serial number.
    void identificationTakesEitherSeparator_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("point") << QByteArray("%07LDS-300 \xC4 X030.00 0300.50 X 1234567\r");
        QTest::newRow("comma") << QByteArray("%07LDS-300 \xC4 X030,00 0300,50 X 1234567\r");
    }
    void identificationTakesEitherSeparator()
    {
        QFETCH(QByteArray, text);
        // Both limits start at 0, so the 30 and 300.5 checked below can only have come from the
        // text.
        auto made = MakeDevice("07", 0, 0);
        TDevice& device = *made;
        Decode(device, text);
        // The model is kept as bytes, with its trailing space and the byte above 127 unchanged.
        QCOMPARE(device.model, QByteArray("LDS-300 \xC4 "));
        QCOMPARE(device.nearLimit, 30.0);
        QCOMPARE(device.range, 300.5);
        QCOMPARE(device.serialNumber, 1234567);
        // An identification changes the record only; it leaves nothing in the content.
        QVERIFY(IsEmpty(content));
        QVERIFY(state.gate.IsOpen());
    }

    // The register number and its value are two hexadecimal digits each: "!05R0BFF\r" puts 255
    // into register 0x0B. An expected 0 means that the register keeps its initial value because
    // the text was not taken.
    void registerReplies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::newRow("0B FF") << QByteArray("!05R0BFF\r") << 0x0B << 255;
        QTest::newRow("1D, lower-case value") << QByteArray("!05R1D7f\r") << 0x1D << 0x7F;
        // The echo of a write to register 01 is stored like a reading of it, so the record follows
        // the change without another request. The next row shows that the echo for 02 is not.
        QTest::newRow("echo of 01") << QByteArray("!05W0105\r") << 0x01 << 5;
        QTest::newRow("echo of 02 ignored") << QByteArray("!05W0201\r") << 0x02 << 0;
        QTest::newRow("any number, kept by it") << QByteArray("!05R1044\r") << 0x10 << 0x44;
        // The case matters for the number but not for the value: 0b is refused here, while 7f is
        // read as 0x7F above.
        QTest::newRow("lower-case number") << QByteArray("!05R0b44\r") << 0x0B << 0;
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
        Decode(device, text);
        QCOMPARE(int(device.registers[reg]), value);
        QVERIFY(state.gate.IsOpen());
    }

    // A full frame is seven characters: "!", five digits and a CR. The rows fix when a shorter
    // piece at the end of a delivery still counts.
    void countFrames_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("frames");
        QTest::newRow("two frames") << QByteArray("!00123\r!00124\r") << 2;
        QTest::newRow("partial last frame") << QByteArray("!00123\r!123") << 1;
        // The seven characters needed are counted from the end of the frame before, noise
        // included. "xxxx!12" is seven long, so "!12" counts as a frame; "!123" straight after a
        // frame is only four and does not.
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

    // The column counted is how far the sample count moves, which can exceed the number of
    // samples: a frame that fails is counted but yields none.
    void streamData_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("counted");
        QTest::addColumn<bool>("fails");
        QTest::newRow("noise, two frames, partial")
            << QByteArray("xy!00123\r!00124\r!123") << QList<int>{123, 124} << 2 << false;
        // The first frame is kept, the second is counted and throws, and the third is not reached.
        // That gives one sample and a count of 2, not 3.
        QTest::newRow("bad second frame") << QByteArray("!00123\r!0a124\r!00125\r") << QList<int>{123} << 2 << true;
        QTest::newRow("frame, noise, short frame")
            << QByteArray("!12345\rxxxx!12") << QList<int>{12345, 12} << 2 << false;
        QTest::newRow("six characters") << QByteArray("!12345") << QList<int>{} << 0 << false;
        QTest::newRow("power-on reply") << QByteArray("!01ON\r") << QList<int>{} << 0 << false;
        // While streaming, the first seven characters, "!01FR00", are cut as a frame, and the
        // letters in it make the conversion fail.
        QTest::newRow("latched reply") << QByteArray("!01FR00100\r") << QList<int>{} << 1 << true;
        QTest::newRow("no ! in noise") << QByteArray("abcdefghijklmnopqrstuvwxyz") << QList<int>{} << 0 << false;
        // Only the record's own fixed replies are cut out.
        QTest::newRow("other sensor's reply between frames")
            << QByteArray("!00123\r!02ON\r!00124\r") << QList<int>{123} << 2 << true;
    }
    void streamData()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, samples);
        QFETCH(int, counted);
        QFETCH(bool, fails);
        // With range 50000 and near limit 0 a sample's value equals its raw number, which the loop
        // below relies on.
        auto made = MakeDevice("01", 50000, 0);
        TDevice& device = *made;
        device.streaming = true;
        // Starting at 10 shows that numbering goes on from the record's count: the first sample
        // gets number 11.
        device.sampleCount = 10;
        bool failed = false;
        try {
            Decode(device, text);
        } catch (const platform::EConvertError& failure) {
            failed = true;
            // A bad frame is thrown as the derived EBadFrame, so that a caller can tell it from
            // the failure of a single reply.
            QVERIFY(dynamic_cast<const EBadFrame*>(&failure));
        }
        QCOMPARE(failed, fails);
        QCOMPARE(device.sampleCount.load(), 10 + counted);
        QCOMPARE(RawsOf(content), samples);
        for (int i = 0; i < samples.size(); ++i) {
            QCOMPARE(content.samples[i].number, 11 + i);
            QCOMPARE(content.samples[i].value, double(samples[i]));
        }
        QCOMPARE(bool(state.gate.IsOpen()), !fails);
    }

    // The record's own fixed replies are taken out before frames are cut. Otherwise "!01ON\r" and
    // the "!" after it would make up seven characters, and the frame behind would lose its start.
    void fixedReplyInsideStreamIsTakenAndFramesStayWhole_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("power");
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<bool>("latched");
        QTest::newRow("power on between frames")
            << QByteArray("!00123\r!01ON\r!00124\r") << QList<int>{123, 124} << 1 << false << false;
        QTest::newRow("power off before the frames")
            << QByteArray("!01OF\r!00123\r!00124\r") << QList<int>{123, 124} << 0 << false << false;
        QTest::newRow("defaults after the frames")
            << QByteArray("!00123\r!00124\r!01DF\r") << QList<int>{123, 124} << -1 << true << false;
        QTest::newRow("latched between noise and a frame")
            << QByteArray("xy!01FX\r!00123\r") << QList<int>{123} << -1 << false << true;
        QTest::newRow("two replies, the later counts")
            << QByteArray("!01ON\r!00123\r!01OF\r!00124\r") << QList<int>{123, 124} << 0 << false << false;
        QTest::newRow("reply and a partial frame")
            << QByteArray("!00123\r!01ON\r!001") << QList<int>{123} << 1 << false << false;
    }
    void fixedReplyInsideStreamIsTakenAndFramesStayWhole()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, samples);
        QFETCH(int, power);
        QFETCH(bool, defaults);
        QFETCH(bool, latched);
        auto made = MakeDevice("01", 50000, 0);
        TDevice& device = *made;
        device.streaming = true;
        Decode(device, text);  // no failure
        QCOMPARE(RawsOf(content), samples);
        // A reply that was cut out uses up no sample number, so the samples around it are numbered
        // without a gap.
        QCOMPARE(device.sampleCount.load(), int(samples.size()));
        for (int i = 0; i < samples.size(); ++i)
            QCOMPARE(content.samples[i].number, 1 + i);
        QCOMPARE(PowerOf(content), power);
        QCOMPARE(content.defaultsRestored, defaults);
        QCOMPARE(content.latched, latched);
        QVERIFY(state.gate.IsOpen());
    }

    // The number of decimals follows the range and not the value: ranges 1000, 300 and 100 show
    // two, 50 and 10 three, 9.99 and below four. The value is raw * range / 50000, plus the near
    // limit when distances count from the sensor.
    void sampleValueFollowsTheOriginAndTextTheRange_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("nearLimit");
        QTest::addColumn<bool>("fromSensor");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("range 1000, full") << 1000.0 << 0.0 << false << 50000 << "1000.00 мм";
        QTest::newRow("range 100 two decimals") << 100.0 << 0.0 << false << 25000 << "50.00 мм";
        QTest::newRow("range 50 three decimals") << 50.0 << 0.0 << false << 12345 << "12.345 мм";
        QTest::newRow("range 10 three decimals") << 10.0 << 0.0 << false << 50000 << "10.000 мм";
        QTest::newRow("range 9.99 four decimals") << 9.99 << 0.0 << false << 0 << "0.0000 мм";
        QTest::newRow("range 5 four decimals") << 5.0 << 0.0 << false << 12345 << "1.2345 мм";
        QTest::newRow("range 0") << 0.0 << 0.0 << false << 40000 << "0.0000 мм";
        QTest::newRow("from the sensor adds near limit") << 300.0 << 30.0 << true << 0 << "30.00 мм";
        QTest::newRow("from range start leaves it out") << 300.0 << 30.0 << false << 0 << "0.00 мм";
        QTest::newRow("out of range") << 300.0 << 30.0 << true << 65535 << "Вне диапазона";
    }
    void sampleValueFollowsTheOriginAndTextTheRange()
    {
        QFETCH(double, range);
        QFETCH(double, nearLimit);
        QFETCH(bool, fromSensor);
        QFETCH(int, raw);
        QFETCH(QString, text);
        auto made = MakeDevice("01", range, nearLimit);
        TDevice& device = *made;
        device.streaming = true;
        // The number is padded to five digits, so raw 0 becomes "!00000\r", a frame of full
        // length.
        Decode(device, "!" + QByteArray::number(raw).rightJustified(5, '0') + "\r", fromSensor);
        QCOMPARE(content.samples.size(), std::size_t(1));  // also for 65535
        const TSample& sample = content.samples[0];
        QCOMPARE(sample.raw, raw);
        // The near limit is added to 65535 as well, although the wording then shows no distance
        // for it.
        QCOMPARE(sample.value, raw * range / 50000 + (fromSensor ? nearLimit : 0));
        for (const QChar separator : {QChar('.'), QChar(',')})
            QCOMPARE(ui::SampleText(range, sample.raw, sample.value, separator), WithSeparator(text, separator));
    }

    void repliesWhileStreaming()
    {
        auto made = MakeDevice("01", 300, 30);
        TDevice& device = *made;
        device.streaming = true;
        Decode(device, "!01ON\r");  // taken, then no frame in it
        QCOMPARE(PowerOf(content), 1);
        QCOMPARE(device.sampleCount.load(), 0);

        // Stored and carried, then its first 7 characters taken as a frame.
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, Decode(device, "!01FR25000\r"));
        // The result is stored before frames are cut, so it outlasts the failure that follows:
        // 25000 * 300 / 50000 = 150.
        QCOMPARE(int(device.latchRaw), 25000);
        QVERIFY(content.latchedValue);
        QCOMPARE(ui::ResultText(*content.latchedValue, '.'), QString("150 мм"));
        QVERIFY(content.samples.empty());
        // The count includes the piece "!01FR25" that failed as a frame.
        QCOMPARE(device.sampleCount.load(), 1);
    }

    void originSwitchedDuringAStreamChangesTheNextValues()
    {
        auto made = MakeDevice("01", 300, 30);
        TDevice& device = *made;
        device.streaming = true;
        QList<double> values;
        // The origin comes with each delivery and is not kept in the record. The same frame gives
        // 150, then 150 + 30 = 180, then 150 again.
        for (const bool fromSensor : {false, true, false}) {
            Decode(device, "!25000\r", fromSensor);
            QCOMPARE(content.samples.size(), std::size_t(1));
            values << content.samples[0].value;
        }
        QCOMPARE(values, (QList<double>{150.0, 180.0, 150.0}));
    }

    // The numbers run on across deliveries, past the chart's window, and start anew with
    // the next stream.
    void sampleNumbersRunOnUntilTheStreamStartsAgain()
    {
        auto made = MakeDevice("01", 50000, 0);
        TDevice& device = *made;
        device.streaming = true;
        QByteArray batch;
        for (int i = 1; i <= kChartWindow; ++i)
            batch += "!" + QByteArray::number(i).rightJustified(5, '0') + "\r";
        // All frames of a full chart window in one delivery: the decoder hands over every one of
        // them.
        Decode(device, batch);
        QCOMPARE(content.samples.size(), std::size_t(kChartWindow));
        for (int i = 0; i < kChartWindow; ++i) {
            QCOMPARE(content.samples[i].number, i + 1);
            QCOMPARE(content.samples[i].raw, i + 1);
        }
        // The new delivery replaces the content, so only two samples are there, yet their numbers
        // follow on from the batch.
        Decode(device, "!00501\r!00502\r");
        QCOMPARE(content.samples.size(), std::size_t(2));
        QCOMPARE(content.samples[0].number, kChartWindow + 1);
        QCOMPARE(content.samples[1].number, kChartWindow + 2);

        TFakeLine line;
        state.gate.Open();
        // Starting the stream is what sets the numbering back: the same record, whose last sample
        // was kChartWindow + 2, gives 1 to the next one.
        QVERIFY(device.StartStream(state.gate, line));
        Decode(device, "!00007\r");
        QCOMPARE(content.samples.size(), std::size_t(1));
        QCOMPARE(content.samples[0].number, 1);
    }

    // The answer looked for is that of register 01, which carries the address twice: "!0AR010A\r"
    // is sensor 0A. Expected addresses are listed in the order in which they are recorded.
    void routingInSearchMode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("addresses");
        QTest::addColumn<int>("last");  // the last address the pass asks
        QTest::newRow("one answer") << QByteArray("!0AR010A\r") << QList<QByteArray>{"0A"} << 255;
        QTest::newRow("two answers in one delivery")
            << QByteArray("!02R0102\r!0AR010A\r") << QList<QByteArray>{"02", "0A"} << 255;
        QTest::newRow("noise before an answer") << QByteArray("\x13z!0BR010B\r") << QList<QByteArray>{"0B"} << 255;
        // Nothing that lacks two address digits after its "!" is a sensor.
        QTest::newRow("garbled first character") << QByteArray("x0AR010A\r") << QList<QByteArray>{} << 255;
        QTest::newRow("! alone") << QByteArray("!") << QList<QByteArray>{} << 255;
        QTest::newRow("one address character") << QByteArray("!0") << QList<QByteArray>{} << 255;
        QTest::newRow("lower-case digits") << QByteArray("!0aR010A\r") << QList<QByteArray>{} << 255;
        QTest::newRow("echoed scan request") << QByteArray("#05R01\r") << QList<QByteArray>{} << 255;
        // The length is given because the text holds a zero byte; without it the byte array would
        // end after the first character.
        QTest::newRow("noise") << QByteArray("\xff\x00\x13zz", 5) << QList<QByteArray>{} << 255;
        // Two sensors answering at once: one record for the address.
        QTest::newRow("second start inside an answer") << QByteArray("!01!01R0101\r") << QList<QByteArray>{"01"} << 255;
        QTest::newRow("overlap beside a good answer")
            << QByteArray("!01!01R0101\r!02R0102\r") << QList<QByteArray>{"01", "02"} << 255;
        QTest::newRow("bad answer between two good ones")
            << QByteArray("!01R0101\r!\xC9\r!02R0102\r") << QList<QByteArray>{"01", "02"} << 255;
        // A sensor is only the well-formed answer to an address the pass asks.
        QTest::newRow("answer cut short") << QByteArray("!0AR01\r") << QList<QByteArray>{} << 255;
        QTest::newRow("another reply") << QByteArray("!0AON\r") << QList<QByteArray>{} << 255;
        QTest::newRow("identification reply")
            << QByteArray("%0ALDS-300    030.00 0300.00   1234567\r") << QList<QByteArray>{} << 255;
        // The pass asks 01 to 05, so the well-formed answer of 0A, which is 10, is left out and 02
        // is taken.
        QTest::newRow("address not asked") << QByteArray("!0AR010A\r!02R0102\r") << QList<QByteArray>{"02"} << 5;
        QTest::newRow("echo after the answer") << QByteArray("!02R0102\r#03R01\r") << QList<QByteArray>{"02"} << 255;
        // A line that answers every request with the reply of 01: 01 once.
        QTest::newRow("one address answering again")
            << QByteArray("!01R0101\r!01R0101\r!01R0101\r") << QList<QByteArray>{"01"} << 255;
    }
    void routingInSearchMode()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, addresses);
        QFETCH(int, last);
        state.searchMode = true;
        // The rate of the running pass is copied into each record found, which is checked below.
        state.searchBaud = 38400;
        state.scan.firstAddress = 1;
        state.scan.lastAddress = last;
        const TRouted routed = Route(text, "10");
        QCOMPARE(routed.device, nullptr);  // answers are recorded, not decoded
        QVERIFY(!routed.streamFailure);
        QVERIFY(IsEmpty(content));
        QCOMPARE(int(state.registry.Count()), addresses.size());
        for (int i = 0; i < addresses.size(); ++i) {
            QCOMPARE(state.registry.At(i)->address, addresses[i]);
            QCOMPARE(state.registry.At(i)->baud, 38400);
        }
        // The gate opens for noise as well, so a pass is not held up by a delivery that holds no
        // sensor.
        QVERIFY(state.gate.IsOpen());
    }

    // The first 255 answers fill the registry with 01 to FF. The other 45 repeat 01 to 2D at
    // another rate, which would make them new records, so it is the limit and not the check for
    // duplicates that stops them.
    void registryStopsAt255()
    {
        state.searchMode = true;
        state.scan.firstAddress = 1;
        state.scan.lastAddress = 255;
        for (int i = 0; i < 300; ++i) {
            state.searchBaud = i < 255 ? 9600 : 19200;  // a record an address a rate
            const QByteArray address = AddressText(1 + i % 255);
            Route("!" + address + "R01" + address + "\r");
        }
        QCOMPARE(int(state.registry.Count()), 255);
        // The first and the last record are still those of the first round: a full registry
        // refuses new records and does not replace old ones.
        QCOMPARE(state.registry.At(0)->address, QByteArray("01"));
        QCOMPARE(state.registry.At(254)->address, QByteArray("FF"));
        QVERIFY(!state.registry.Append("01"));
        state.registry.Clear();
        QCOMPARE(int(state.registry.Count()), 0);
    }

    // With one sensor selected and no stream running, the address in the reply picks the record.
    // Each step closes the gate again to see whether its own delivery opens it.
    void routingInNormalMode()
    {
        state.registry.Append("0A");
        TDevicePtr b = state.registry.Append("0B");
        TRouted routed = Route("!0BON\r", "10");  // decoded for 0B although 0A is selected
        QCOMPARE(routed.device, b);
        QCOMPARE(PowerOf(content), 1);
        QVERIFY(state.gate.IsOpen());

        state.gate.Close();
        routed = Route("!0CON\r", "10");  // unknown address: only the gate
        QCOMPARE(routed.device, nullptr);
        QVERIFY(IsEmpty(content));
        QVERIFY(state.gate.IsOpen());

        state.gate.Close();
        // Here the routing catches the conversion failure itself. streamFailure stays empty,
        // because it is set for bad frames of a stream only.
        routed = Route("!0BFR1x345\r", "10");  // a failure is dropped, the gate opens
        QVERIFY(!routed.streamFailure);
        QVERIFY(IsEmpty(content));
        QVERIFY(state.gate.IsOpen());

        // None of these names a record: no selection, a hexadecimal text where a decimal number is
        // expected, and a number that is not registered. The reply is then not decoded and the
        // gate stays closed, although 0B itself is registered.
        for (const QString& selected : {QString(), QString("0A"), QString("99")}) {
            state.gate.Close();
            routed = Route("!0BOF\r", selected);
            QVERIFY2(!state.gate.IsOpen(), qPrintable(selected));
            QCOMPARE(routed.device, nullptr);
            QVERIFY(IsEmpty(content));
        }
    }

    // A worker wakes at the gate's opening and may send its next request at once; a second
    // opening for the same delivery would take that request's reply for granted.
    void gateOpensOncePerDelivery_data()
    {
        // The rows cover the ways through the routing that end with an open gate: decoded, failed,
        // unknown, and streaming. A bad stream frame is not among them, as it leaves the gate
        // closed.
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("decoded reply") << false << QByteArray("!0AON\r");
        QTest::newRow("reply that fails") << false << QByteArray("!0AFRx\r");
        QTest::newRow("unknown address") << false << QByteArray("!0CON\r");
        QTest::newRow("stream frames") << true << QByteArray("!00001\r!00002\r");
        QTest::newRow("reply between stream frames") << true << QByteArray("!00001\r!0AON\r!00002\r");
    }
    void gateOpensOncePerDelivery()
    {
        QFETCH(bool, streaming);
        QFETCH(QByteArray, text);
        state.registry.Append("0A")->streaming = streaming;
        // Read after the record is added and right before routing, so the difference counts only
        // the wake-ups caused by this one delivery.
        const auto before = state.wake.Generation();
        Route(text, "10");
        QCOMPARE(state.wake.Generation() - before, 1u);
        QVERIFY(state.gate.IsOpen());
    }

    void routingWhileStreaming()
    {
        TDevicePtr a = state.registry.Append("0A");
        state.registry.Append("0B");
        a->streaming = true;
        a->range = 50000;
        a->nearLimit = 30;
        // 0A is streaming, so the text is decoded as its stream. "!0BON\r" is not a reply of 0A
        // and, at six characters, too short for a frame, which leaves the content empty.
        TRouted routed = Route("!0BON\r", "10");  // every delivery goes to the selected sensor
        QCOMPARE(routed.device, a);
        QVERIFY(IsEmpty(content));

        routed = Route("!00042\r", "10", true);
        QCOMPARE(routed.device, a);
        QVERIFY(!routed.streamFailure);
        QCOMPARE(a->sampleCount.load(), 1);
        QCOMPARE(content.samples.size(), std::size_t(1));
        // 42 * 50000 / 50000 + 30 = 72; without the origin it would be 42.
        QCOMPARE(content.samples[0].value, 72.0);  // the origin is passed on

        // A frame that fails is reported, not thrown; what came before it is kept.
        state.gate.Close();
        routed = Route("!00043\r!00x42\r", "10");
        QCOMPARE(routed.device, a);
        QVERIFY(routed.streamFailure);
        // The failure is carried as an exception_ptr, so its type can be checked only by throwing
        // it again.
        QVERIFY_THROWS_EXCEPTION(protocol::EBadFrame, std::rethrow_exception(routed.streamFailure));
        QCOMPARE(RawsOf(content), QList<int>{43});
        // One frame from the delivery before and two from this one, the bad one included.
        QCOMPARE(a->sampleCount.load(), 3);
        // Unlike a failed single reply, a failed frame leaves the gate closed, and the caller
        // learns of it through streamFailure.
        QVERIFY(!state.gate.IsOpen());
    }
};

// Runs the slots under a QCoreApplication, which needs no display. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDecoder)
#include "test_decoder.moc"
