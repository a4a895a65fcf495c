// The parameter register map: each row's control and conversions, read side and write
// side, with both decimal separators.

#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/DeviceUnit.h"
#include "tests/support/FakeWindow.h"

#include <QTest>

using namespace regmap;

namespace {

// Must differ from -1, which is a real expected index meaning no selection. As `item` it sends
// readSide to the text comparison, and as `second` it skips the second control.
constexpr int kUnchecked = -2;

// "06=39 07=30" (hexadecimal) into a record's register slots.
void SetRegisters(TDevice& device, const QString& registers)
{
    // Entries must have the form number=value, because parts[1] is read without a length check.
    // Both sides are hexadecimal, so "06=39" puts 0x39 into slot 6. toInt gives 0 for text it
    // cannot parse, so a mistyped digit sets a zero instead of failing the row.
    for (const QString& entry : registers.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split('=');
        device.SetRegister(static_cast<std::uint8_t>(parts[0].toInt(nullptr, 16)),
                           static_cast<std::uint16_t>(parts[1].toInt(nullptr, 16)));
    }
}

// The text is taken by value because replace edits it in place. With ',' it comes back unchanged,
// so one table row serves both separators: "12,3" stays as it is or becomes "12.3".
QString WithSeparator(QString text, QChar separator) { return text.replace(',', separator); }

// Every list and radio group of the page.
const char* const kSelections[] = {"ComboBoxEx1", "ComboBoxEx2", "ComboBoxEx4", "ComboBoxEx6",
                                   "ComboBoxEx7", "RadioGroup1", "RadioGroup2"};

}  // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data to fill its table. The read side puts registers into a TDevice, shows one parameter in a
// fake window and compares the control. The write side hands a control state to WriteValueText and
// compares the hexadecimal text. The remaining tests cover the period conversion over its full
// range, the UART rates and a complete page.
class TestRegisterMap : public QObject {
    Q_OBJECT

private slots:
    // One row per case: the registers of the record, what the row's control shows.
    // `text` is for edits and labels, `item`/`second` for lists and radio groups;
    // `before` is the selection the lists had before.
    void readSide_data()
    {
        // The rows below fill these columns by position, while readSide fetches them by name and
        // type. A column that is moved, renamed or retyped has to change in both lambdas and in
        // the QFETCH lines too.
        QTest::addColumn<QByteArray>("parameter");
        QTest::addColumn<QString>("registers");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("text");  // with "," standing for the separator
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("second");

        // Rows for edits and labels: the lists start with nothing selected, and kUnchecked in
        // `item` makes readSide compare the text.
        const auto text = [](const char* name, const char* parameter, const char* registers, const char* shown) {
            QTest::newRow(name) << QByteArray(parameter) << QString(registers) << -1 << QString(shown) << kUnchecked
                                << kUnchecked;
        };
        // Rows for lists and radio groups. The text stays empty because it is not compared, and
        // `second` is given only where the parameter drives two controls.
        const auto item = [](const char* name, const char* parameter, const char* registers, int before, int shown,
                             int second = kUnchecked) {
            QTest::newRow(name) << QByteArray(parameter) << QString(registers) << before << QString() << shown
                                << second;
        };

        text("address 5", "NetworkAddress", "01=05", "5");
        text("address 0", "NetworkAddress", "01=00", "0");
        text("address 255", "NetworkAddress", "01=FF", "255");

        // The earlier selection differs from the expected one, so a row passes only if the control
        // was really set. Code 02 with "on" selected before must end at 0.
        item("power-up 00 off", "PowerUpState", "02=00", 1, 0);
        item("power-up 01 on", "PowerUpState", "02=01", 0, 1);
        item("power-up 02 selects off", "PowerUpState", "02=02", 1, 0);
        item("analog 00 off", "AnalogOutputEnabled", "03=00", 1, 0);
        item("analog 01 on", "AnalogOutputEnabled", "03=01", -1, 1);
        // Here the earlier and the expected selection are equal: a code other than 00 and 01 must
        // leave the list alone, whether it was on, off or without a selection. The power-up and
        // suppression lists fall back to off instead.
        item("analog 02 keeps on", "AnalogOutputEnabled", "03=02", 1, 1);
        item("analog FF keeps off", "AnalogOutputEnabled", "03=FF", 0, 0);
        item("analog 02 keeps none", "AnalogOutputEnabled", "03=02", -1, -1);
        item("suppression 00", "BackgroundSuppression", "0E=00", 1, 0);
        item("suppression 01", "BackgroundSuppression", "0E=01", 0, 1);
        item("suppression 02 selects off", "BackgroundSuppression", "0E=02", 1, 0);

        item("uart 01 9600", "UartSpeedCode", "05=01", -1, 0);
        item("uart 02 19200", "UartSpeedCode", "05=02", -1, 1);
        item("uart 03 38400", "UartSpeedCode", "05=03", -1, 2);
        item("uart 04 57600", "UartSpeedCode", "05=04", -1, 3);
        item("uart 05 115200", "UartSpeedCode", "05=05", -1, 4);
        // Codes outside 01 to 05 select index 1. The rows start from index 4 or 0, so a list left
        // untouched would fail.
        item("uart 00 selects 19200", "UartSpeedCode", "05=00", 4, 1);
        item("uart 06 selects 19200", "UartSpeedCode", "05=06", 4, 1);
        item("uart FF selects 19200", "UartSpeedCode", "05=FF", 0, 1);

        // The register holds the count itself, a power of two, and the index is its exponent: 0x10
        // is 16, which is index 4. A value that is not in the list, such as 03 or 00, selects
        // index 0.
        item("averaging 01", "AveragingCount", "0C=01", -1, 0);
        item("averaging 02", "AveragingCount", "0C=02", -1, 1);
        item("averaging 04", "AveragingCount", "0C=04", -1, 2);
        item("averaging 08", "AveragingCount", "0C=08", -1, 3);
        item("averaging 10", "AveragingCount", "0C=10", -1, 4);
        item("averaging 20", "AveragingCount", "0C=20", -1, 5);
        item("averaging 03 selects 1", "AveragingCount", "0C=03", 5, 0);
        item("averaging 00 selects 1", "AveragingCount", "0C=00", 5, 0);

        // p = 06 + 256 x 07, shown as p / 10 with four significant digits.
        text("period 0", "MeasurePeriod", "06=00 07=00", "0,0");
        text("period 5", "MeasurePeriod", "06=05 07=00", "0,5");
        text("period 123", "MeasurePeriod", "06=7B 07=00", "12,3");
        text("period 9995 keeps its tenth", "MeasurePeriod", "06=0B 07=27", "999,5");
        text("period 9999", "MeasurePeriod", "06=0F 07=27", "999,9");
        // From 10000 on, four digits leave no room for the tenth, so the value is rounded to a
        // whole number and shown with ",0". 0x2715 is 10005, or 1000.5, which becomes 1001,0;
        // 0x3039 is 12345, or 1234.5, which becomes 1235,0. Below that the tenth survives, as in
        // 999,5.
        text("period 10000", "MeasurePeriod", "06=10 07=27", "1000,0");
        text("period 10005 rounds half up", "MeasurePeriod", "06=15 07=27", "1001,0");
        text("period 12345 from 39 30", "MeasurePeriod", "06=39 07=30", "1235,0");
        text("period 65535", "MeasurePeriod", "06=FF 07=FF", "6554,0");

        // T = p x n / 10 with the tenth always kept.
        text("output 0 x 0", "OutputPeriod", "06=00 07=00 08=00", "0,0");
        text("output 5 x 1", "OutputPeriod", "06=05 07=00 08=01", "0,5");
        text("output 123 x 10", "OutputPeriod", "06=7B 07=00 08=0A", "123,0");
        text("output 9999 x 1", "OutputPeriod", "06=0F 07=27 08=01", "999,9");
        text("output 10000 x 1", "OutputPeriod", "06=10 07=27 08=01", "1000,0");
        // The product uses the raw register value and not the rounded period on the page: 12345 x
        // 2 / 10 is 2469,0, while the shown 1235,0 doubled would give 2470,0.
        text("output 12345 x 2", "OutputPeriod", "06=39 07=30 08=02", "2469,0");
        text("output 1 x 3", "OutputPeriod", "06=01 07=00 08=03", "0,3");
        // The largest product the registers allow: 65535 x 255 is 16711425, shown as 1671142,5.
        // Four significant digits would lose the end of it.
        text("output 65535 x 255 keeps the tenth", "OutputPeriod", "06=FF 07=FF 08=FF", "1671142,5");

        // These two parameters are shown in decimal with at least two digits. The zero is only
        // padding, so 100 keeps its three digits.
        text("factor 2 with a zero in front", "OutputPeriodFactor", "08=02", "02");
        text("factor 0", "OutputPeriodFactor", "08=00", "00");
        text("factor 10", "OutputPeriodFactor", "08=0A", "10");
        text("factor 100", "OutputPeriodFactor", "08=64", "100");
        text("brightness 5", "LaserBrightness", "0F=05", "05");
        text("brightness 255", "LaserBrightness", "0F=FF", "255");

        // Two registers form one number with the low byte first: 0x2C + 256 x 0x01 is 300. The
        // edge and limit rows use unequal bytes, so swapping the halves would change the result.
        text("no-result time 300", "MaxNoResultTime", "09=2C 0A=01", "300");
        text("no-result time 65535", "MaxNoResultTime", "09=FF 0A=FF", "65535");
        text("no-result time 0", "MaxNoResultTime", "09=00 0A=00", "0");
        text("analog low 4660", "AnalogLowLimit", "11=34 12=12", "4660");
        text("analog high 256", "AnalogHighLimit", "13=00 14=01", "256");
        text("output 1 first edge 1", "Output1FirstEdge", "16=01 17=00", "1");
        text("output 1 second edge 43981", "Output1SecondEdge", "18=CD 19=AB", "43981");
        text("output 2 first edge 4097", "Output2FirstEdge", "1A=01 1B=10", "4097");
        text("output 2 second edge 65280", "Output2SecondEdge", "1C=00 1D=FF", "65280");

        // High digit to RadioGroup1, low digit to RadioGroup2.
        item("discrete 00", "DiscreteOutputMode", "15=00", 2, 0, 0);
        item("discrete 01", "DiscreteOutputMode", "15=01", -1, 0, 1);
        item("discrete 02", "DiscreteOutputMode", "15=02", -1, 0, 2);
        item("discrete 10", "DiscreteOutputMode", "15=10", -1, 1, 0);
        item("discrete 11", "DiscreteOutputMode", "15=11", -1, 1, 1);
        item("discrete 12", "DiscreteOutputMode", "15=12", -1, 1, 2);
        item("discrete 22", "DiscreteOutputMode", "15=22", -1, 2, 2);
        // A code outside the accepted combinations clears both groups, even where one digit alone
        // would be valid: 21 does not select 2 and 1. The groups start with a selection, so the
        // clearing is visible.
        item("discrete 20 selects none", "DiscreteOutputMode", "15=20", 1, -1, -1);
        item("discrete 21 selects none", "DiscreteOutputMode", "15=21", 1, -1, -1);
        item("discrete 33 selects none", "DiscreteOutputMode", "15=33", 2, -1, -1);
    }
    void readSide()
    {
        QFETCH(QByteArray, parameter);
        QFETCH(QString, registers);
        QFETCH(int, before);
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(int, second);
        // The lookup is checked before use, so a misspelt parameter name in the table fails its
        // row instead of dereferencing null.
        const TParameter* row = ParameterNamed(parameter.constData());
        QVERIFY(row);

        for (const QChar separator : {QChar(','), QChar('.')}) {
            // A new window and a new record for each separator keep the first pass from leaving
            // values that the second would then accept. The selections must be set before
            // ShowParameter, since some codes keep what they find.
            TFakeWindow window;
            for (const char* control : kSelections)
                window.SetItemIndex(control, before);
            TDevice device("01");
            SetRegisters(device, registers);
            ShowParameter(window, *row, device, separator);
            if (item == kUnchecked) {
                QCOMPARE(window.Text(row->control), WithSeparator(text, separator));
            } else {
                // The second control is compared only when the row names an expectation. The -1 of
                // the "selects none" rows is a real expectation and is compared.
                QCOMPARE(window.ItemIndex(row->control), item);
                if (second != kUnchecked)
                    QCOMPARE(window.ItemIndex(row->secondControl), second);
            }
        }
    }

    // One row per written register: the control it comes from, what the control holds,
    // the value text sent. An empty value: the text does not parse.
    void writeSide_data()
    {
        // `number` is the register being written, not the parameter. A value that spans two
        // registers therefore needs one row for the low byte and one for the high byte, both
        // naming the same control.
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("text");  // "," stands for the separator
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("second");
        QTest::addColumn<QByteArray>("value");

        // Rows for edits. Both selections are -1, as the value has to come from the typed text
        // alone.
        const auto text = [](const char* name, int number, const char* control, const char* typed, const char* value) {
            QTest::newRow(name) << number << QByteArray(control) << QString(typed) << -1 << -1 << QByteArray(value);
        };
        const auto item = [](const char* name, int number, const char* control, int first, int second,
                             const char* value) {
            QTest::newRow(name) << number << QByteArray(control) << QString() << first << second << QByteArray(value);
        };

        // A single-register number is written in hexadecimal with at least two digits and is not
        // cut to a byte: 5 gives 05, 300 gives 12C, and -1 gives the 32-bit pattern FFFFFFFF. A
        // change that trims to two digits would break these rows.
        text("address 300 has three digits", 0x01, "LabeledEdit1", "300", "12C");
        text("address 5", 0x01, "LabeledEdit1", "5", "05");
        text("address 0", 0x01, "LabeledEdit1", "0", "00");
        text("address 255", 0x01, "LabeledEdit1", "255", "FF");
        text("address -1", 0x01, "LabeledEdit1", "-1", "FFFFFFFF");
        // Whole numbers accept a leading blank and the $ notation for hexadecimal, but a trailing
        // blank makes the conversion throw. The period is more lenient and takes blanks on both
        // ends.
        text("address with leading blank", 0x01, "LabeledEdit1", " 10", "0A");
        text("address in hex notation", 0x01, "LabeledEdit1", "$1F", "1F");
        text("address empty", 0x01, "LabeledEdit1", "", "");
        text("address trailing blank", 0x01, "LabeledEdit1", "10 ", "");
        text("address not a number", 0x01, "LabeledEdit1", "abc", "");
        text("factor 2", 0x08, "LabeledEdit7", "2", "02");
        text("factor 1000", 0x08, "LabeledEdit7", "1000", "3E8");
        text("factor with a tenth", 0x08, "LabeledEdit7", "1,5", "");
        text("brightness -1", 0x0F, "LabeledEdit13", "-1", "FFFFFFFF");
        text("brightness 100", 0x0F, "LabeledEdit13", "100", "64");

        // A two-register number is split into bytes, so each half has exactly two digits: 300 is
        // 0x012C and gives 2C and 01. Bits above the sixteenth are dropped, which turns 65536 into
        // 00 and 00, and -1 into FF and FF.
        text("no-result 300 low", 0x09, "LabeledEdit8", "300", "2C");
        text("no-result 300 high", 0x0A, "LabeledEdit8", "300", "01");
        text("no-result -1 low", 0x09, "LabeledEdit8", "-1", "FF");
        text("no-result -1 high", 0x0A, "LabeledEdit8", "-1", "FF");
        text("no-result 65536 low", 0x09, "LabeledEdit8", "65536", "00");
        text("no-result 65536 high", 0x0A, "LabeledEdit8", "65536", "00");
        text("no-result empty high", 0x0A, "LabeledEdit8", "", "");
        text("analog low low", 0x11, "LabeledEdit3", "4660", "34");
        text("analog low high", 0x12, "LabeledEdit3", "4660", "12");
        text("analog high low", 0x13, "LabeledEdit4", "256", "00");
        text("analog high high", 0x14, "LabeledEdit4", "256", "01");
        text("output 1 first edge high", 0x17, "LabeledEdit5", "43981", "AB");
        text("output 1 second edge low", 0x18, "LabeledEdit6", "43981", "CD");
        text("output 2 first edge high", 0x1B, "LabeledEdit9", "65280", "FF");
        text("output 2 second edge low", 0x1C, "LabeledEdit10", "1", "01");
        text("output 2 second edge high", 0x1D, "LabeledEdit10", "1", "00");

        // The typed period is multiplied by ten and split into bytes: 12,3 becomes 123, or 0x7B.
        // Further decimals are cut and not rounded, so 12,39 is also 123.
        text("period 12,3 low", 0x06, "LabeledEdit2", "12,3", "7B");
        text("period 12,3 high", 0x07, "LabeledEdit2", "12,3", "00");
        text("period 12,39 is cut", 0x06, "LabeledEdit2", "12,39", "7B");
        text("period 6553,5 low", 0x06, "LabeledEdit2", "6553,5", "FF");
        text("period 6553,5 high", 0x07, "LabeledEdit2", "6553,5", "FF");
        // 6553,5 is 65535, the last value two registers can hold. 6553,6 is 65536 and wraps to 00
        // and 00 without an exception.
        text("period 6553,6 low", 0x06, "LabeledEdit2", "6553,6", "00");
        text("period 6553,6 high", 0x07, "LabeledEdit2", "6553,6", "00");
        text("period 1234,5 low", 0x06, "LabeledEdit2", "1234,5", "39");
        text("period 1234,5 high", 0x07, "LabeledEdit2", "1234,5", "30");
        text("period 0,7", 0x06, "LabeledEdit2", "0,7", "07");
        text("period whole number", 0x06, "LabeledEdit2", "25", "FA");
        text("period with blanks", 0x06, "LabeledEdit2", " 12,3 ", "7B");
        // Exponent notation is accepted: 1,5E1 is 15, times ten is 150, or 0x96. 1E300 has valid
        // syntax as well, but its size must raise EConvertError.
        text("period with exponent", 0x06, "LabeledEdit2", "1,5E1", "96");
        text("period -0,1", 0x06, "LabeledEdit2", "-0,1", "FF");
        text("period empty", 0x06, "LabeledEdit2", "", "");
        text("period not a number", 0x07, "LabeledEdit2", "x", "");
        text("period beyond any whole number", 0x06, "LabeledEdit2", "1E300", "");

        // For the on/off lists the index is the code, and a list without a selection is written as
        // 00.
        item("power-up on", 0x02, "ComboBoxEx1", 1, -1, "01");
        item("power-up off", 0x02, "ComboBoxEx1", 0, -1, "00");
        item("power-up none", 0x02, "ComboBoxEx1", -1, -1, "00");
        item("analog on", 0x03, "ComboBoxEx2", 1, -1, "01");
        item("analog none", 0x03, "ComboBoxEx2", -1, -1, "00");
        item("suppression on", 0x0E, "ComboBoxEx7", 1, -1, "01");
        item("suppression off", 0x0E, "ComboBoxEx7", 0, -1, "00");

        // The code is the index plus one. With no selection 02 is sent, the same 19200 that an
        // unknown code selects on the read side.
        item("uart 9600", 0x05, "ComboBoxEx4", 0, -1, "01");
        item("uart 19200", 0x05, "ComboBoxEx4", 1, -1, "02");
        item("uart 38400", 0x05, "ComboBoxEx4", 2, -1, "03");
        item("uart 57600", 0x05, "ComboBoxEx4", 3, -1, "04");
        item("uart 115200", 0x05, "ComboBoxEx4", 4, -1, "05");
        item("uart none", 0x05, "ComboBoxEx4", -1, -1, "02");

        // The value is 1 shifted left by the index, in hexadecimal: index 4 gives 16, sent as 10.
        // No selection is sent as 01.
        item("averaging 1", 0x0C, "ComboBoxEx6", 0, -1, "01");
        item("averaging 2", 0x0C, "ComboBoxEx6", 1, -1, "02");
        item("averaging 4", 0x0C, "ComboBoxEx6", 2, -1, "04");
        item("averaging 8", 0x0C, "ComboBoxEx6", 3, -1, "08");
        item("averaging 16", 0x0C, "ComboBoxEx6", 4, -1, "10");
        item("averaging 32", 0x0C, "ComboBoxEx6", 5, -1, "20");
        item("averaging none", 0x0C, "ComboBoxEx6", -1, -1, "01");

        // RadioGroup2's digit first.
        item("discrete 1 and 0", 0x15, "RadioGroup1", 1, 0, "01");
        item("discrete 2 and 0", 0x15, "RadioGroup1", 2, 0, "02");
        item("discrete 1 and 2", 0x15, "RadioGroup1", 1, 2, "21");
        item("discrete 2 and 2", 0x15, "RadioGroup1", 2, 2, "22");
        item("discrete 0 and 0", 0x15, "RadioGroup1", 0, 0, "00");
        item("discrete none", 0x15, "RadioGroup1", -1, -1, "00");
        item("discrete 2 and none", 0x15, "RadioGroup1", 2, -1, "02");
        item("discrete none and 2", 0x15, "RadioGroup1", -1, 2, "20");
    }
    void writeSide()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, control);
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(int, second);
        QFETCH(QByteArray, value);
        const TParameter* row = ParameterOf(static_cast<std::uint8_t>(number));
        QVERIFY(row);
        // Confirms that the register number leads to the intended row before any value is
        // compared. Otherwise a wrong row with the same conversion could pass unnoticed.
        QCOMPARE(QByteArray(row->control), control);

        for (const QChar separator : {QChar(','), QChar('.')}) {
            const TControlState state{WithSeparator(text, separator), item, second};
            // Valid input never yields an empty text in this table, so an empty expectation can
            // stand for the exception.
            if (value.isEmpty()) {
                QVERIFY_THROWS_EXCEPTION(platform::EConvertError,
                                         WriteValueText(*row, static_cast<std::uint8_t>(number), state, separator));
            } else {
                QCOMPARE(WriteValueText(*row, static_cast<std::uint8_t>(number), state, separator), value);
            }
        }
    }

    // Only the separator passed in is accepted. The other one is neither taken as an alternative
    // nor skipped as digit grouping, which would turn 12.3 into 123.
    void periodWithTheOtherSeparatorDoesNotParse_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("point on a comma system") << QChar(',') << "12.3";
        QTest::newRow("comma on a point system") << QChar('.') << "12,3";
    }
    void periodWithTheOtherSeparatorDoesNotParse()
    {
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, PeriodValue(text, separator));
    }

    // Every period the registers can hold, typed as the page shows it, comes back exactly.
    void everyTypedTenthComesBackExactly()
    {
        for (const QChar separator : {QChar(','), QChar('.')}) {
            // The counter is an int because a 16-bit one would wrap at 0xFFFF and never end the
            // loop.
            for (int p = 0; p <= 0xFFFF; ++p) {
                // Integer arithmetic builds the text without rounding: 12345 becomes "1234,5".
                // Most tenths have no exact binary form, so a conversion that cuts a product lying
                // slightly too low would lose one; running through the whole range catches that.
                const QString typed = QString::number(p / 10) + separator + QString::number(p % 10);
                if (PeriodValue(typed, separator) != p)
                    QFAIL(qPrintable(typed));
                // The shown text gives back the register value only below 10000. Above that it
                // gives the rounded one: 12345 is shown as 1235,0 and read as (12345 + 5) / 10 *
                // 10 = 12350. For 65535 the result is 65540, so PeriodValue itself must not limit
                // to 16 bits.
                if (PeriodValue(PeriodText(p, separator), separator) != (p < 10000 ? p : (p + 5) / 10 * 10))
                    QFAIL(qPrintable(PeriodText(p, separator)));
            }
        }
    }

    void uartSpeedRates_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("rate");
        QTest::newRow("9600") << 0 << 9600;
        QTest::newRow("19200") << 1 << 19200;
        QTest::newRow("38400") << 2 << 38400;
        QTest::newRow("57600") << 3 << 57600;
        QTest::newRow("115200") << 4 << 115200;
        // Has to agree with the code written for an empty selection, 02, so that the rate and the
        // register name the same speed.
        QTest::newRow("none selected") << -1 << 19200;
    }
    void uartSpeedRates()
    {
        QFETCH(int, item);
        QFETCH(int, rate);
        QCOMPARE(UartSpeedRate(item), rate);
    }

    // The whole page at once: every control is replaced by the record's values but
    // ComboBoxEx2 for a code that is neither 0 nor 1; the registers kept in the record
    // only show nowhere.
    void showParametersFillsThePage()
    {
        TFakeWindow window;
        // ShowParameters takes no separator, so the expected texts are built with the platform's
        // own and the test does not depend on the regional settings.
        const QChar separator = platform::DecimalSeparator();
        // Each text control that belongs to a parameter starts with a text no conversion produces,
        // so one that is skipped still reads "typed" and fails the comparison.
        for (const char* control :
             {"LabeledEdit1", "LabeledEdit2", "LabeledEdit7", "Label18", "LabeledEdit8", "LabeledEdit13",
              "LabeledEdit3", "LabeledEdit4", "LabeledEdit5", "LabeledEdit6", "LabeledEdit9", "LabeledEdit10"})
            window.SetText(control, "typed");
        for (const char* control : kSelections)
            window.SetItemIndex(control, 1);
        // Reset after the preparation above, so that the count covers only what ShowParameters
        // writes.
        window.labelWrites = 0;

        TDevice device("0A");
        // 04, 0B and 0D carry conspicuous values that must not turn up in any control. 03=02 is
        // the code that leaves ComboBoxEx2 at its prepared 1. The last pair, 06 and 01, gives 6 +
        // 256 = 262, so the high byte is covered as well.
        SetRegisters(device, "01=0A 02=01 03=02 04=44 05=05 06=39 07=30 08=02 09=2C 0A=01 0B=BB 0C=10 0D=DD "
                             "0E=00 0F=07 11=01 12=00 13=02 14=00 15=12 16=03 17=00 18=04 19=00 1A=05 1B=00 "
                             "1C=06 1D=01");
        device.ShowParameters();

        const QHash<QByteArray, QString> texts = {
            {"LabeledEdit1", "10"},
            {"LabeledEdit2", "1235" + QString(separator) + "0"},
            {"LabeledEdit7", "02"},
            {"Label18", "2469" + QString(separator) + "0"},
            {"LabeledEdit8", "300"},
            {"LabeledEdit13", "07"},
            {"LabeledEdit3", "1"},
            {"LabeledEdit4", "2"},
            {"LabeledEdit5", "3"},
            {"LabeledEdit6", "4"},
            {"LabeledEdit9", "5"},
            {"LabeledEdit10", "262"},
            {"Label2", "Чтение параметров завершено"},
        };
        // Comparing the complete maps also catches a write to a control that is not expected,
        // which separate checks for each name would miss.
        QCOMPARE(window.texts, texts);
        const QHash<QByteArray, int> indexes = {
            {"ComboBoxEx1", 1}, {"ComboBoxEx2", 1}, {"ComboBoxEx4", 4}, {"ComboBoxEx6", 4},
            {"ComboBoxEx7", 0}, {"RadioGroup1", 1}, {"RadioGroup2", 2},
        };
        QCOMPARE(window.indexes, indexes);
        // One write for each expected text, the closing message in Label2 included. A control
        // written twice would fail here even if its final text is right.
        QCOMPARE(window.labelWrites, texts.size());
    }
};

// Runs the tests with a core application only, with no GUI, which is enough because the window is
// a fake. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestRegisterMap)
#include "test_registermap.moc"
