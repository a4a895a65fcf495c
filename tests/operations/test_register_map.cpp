// The parameter register map: each row's page field and conversions, read side and write
// side, the page check before a write, with both decimal separators.

#include "operations/RegisterMap.h"
#include "platform/NumberText.h"
#include "protocol/Device.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

using namespace operations;
using namespace protocol;

using namespace regmap;

namespace {

// Lies outside the values a list can hold: -1 already means that no item is selected, and cases
// expect it as a result. In readSide this value as `item` marks a text case, and as `second` a
// list with a single index.
constexpr int kUnchecked = -2;

// "06=39 07=30" (hexadecimal) into a record's register slots.
void SetRegisters(TDevice& device, const QString& registers)
{
    // Skipping empty parts makes an empty string valid input: it sets no register at all, which
    // the period case "same text typed over zero" relies on.
    for (const QString& entry : registers.split(' ', Qt::SkipEmptyParts)) {
        // Each entry needs both halves around '='. The number and the byte are both read as
        // hexadecimal, so "15=12" puts 0x12 into slot 0x15.
        const QStringList parts = entry.split('=');
        device.registers[parts[0].toInt(nullptr, 16)] = static_cast<std::uint8_t>(parts[1].toInt(nullptr, 16));
    }
}

// Goes through a device record instead of filling TRegisters directly, so the cases use the same
// RegistersOf copy that is tested on its own below. Numbers that are not in the table come out as
// 0 there.
TRegisters RegistersFrom(const QString& registers)
{
    TDevice device("01");
    SetRegisters(device, registers);
    return RegistersOf(device);
}

// "," stands for the separator, ";" for the other one.
QString WithSeparator(QString text, QChar separator)
{
    // Exactly one of the two characters is the separator and the other is its opposite, so one
    // case text serves both runs: "12,3" becomes "12.3" for a point system, while "12;3" becomes
    // "12,3".
    const QChar other = separator == ',' ? QChar('.') : QChar(',');
    // The order of the two replacements matters. With '.' as the separator, turning ';' into ','
    // first would let the other replacement turn that ',' into '.', and "12;3" would wrongly end
    // up with the valid separator.
    return text.replace(',', separator).replace(';', other);
}

// The page's fields by row name, as the page declares them.
const std::map<QByteArray, QString TParameterPage::*> kTextFields = {
    {"NetworkAddress", &TParameterPage::NetworkAddress},
    {"MeasurePeriod", &TParameterPage::MeasurePeriod},
    {"OutputPeriodFactor", &TParameterPage::OutputPeriodFactor},
    {"OutputPeriod", &TParameterPage::OutputPeriod},
    {"MaxNoResultTime", &TParameterPage::MaxNoResultTime},
    {"LaserBrightness", &TParameterPage::LaserBrightness},
    {"AnalogLowLimit", &TParameterPage::AnalogLowLimit},
    {"AnalogHighLimit", &TParameterPage::AnalogHighLimit},
    {"Output1FirstEdge", &TParameterPage::Output1FirstEdge},
    {"Output1SecondEdge", &TParameterPage::Output1SecondEdge},
    {"Output2FirstEdge", &TParameterPage::Output2FirstEdge},
    {"Output2SecondEdge", &TParameterPage::Output2SecondEdge},
};
// The lists that hold one index. DiscreteOutputMode is missing because it holds a pair of indexes;
// the tests treat a name found in neither map as that field.
const std::map<QByteArray, int TParameterPage::*> kItemFields = {
    {"PowerUpState", &TParameterPage::PowerUpState},
    {"AnalogOutputEnabled", &TParameterPage::AnalogOutputEnabled},
    {"UartSpeedCode", &TParameterPage::UartSpeedCode},
    {"AveragingCount", &TParameterPage::AveragingCount},
    {"BackgroundSuppression", &TParameterPage::BackgroundSuppression},
};

// Every list of the page set to `item`.
void SetAllItems(TParameterPage& page, int item)
{
    // The values of the map are pointers to members, so the same loop works on whichever page is
    // passed in.
    for (const auto& [name, field] : kItemFields)
        page.*field = item;
    // The pair is not in kItemFields and has to be set separately, otherwise it would keep its
    // initial value and the discrete cases would not start from `item`.
    page.DiscreteOutputMode = {item, item};
}

// A page that can be written as it is.
TParameterPage ValidPage(QChar separator)
{
    // Built by a read, so page.Registers is filled along with the texts. The period here is 12345
    // (0x39 + 256 x 0x30), shown as 1235,0. Cases that edit one field rely on all the others
    // passing the page check.
    return PageFromRegisters(RegistersFrom("01=0A 02=01 03=01 05=05 06=39 07=30 08=02 09=2C 0A=01 0C=10 0E=01 0F=07 "
                                           "11=01 12=00 13=02 14=00 15=12 16=03 17=00 18=04 19=00 1A=05 1B=00 "
                                           "1C=06 1D=01"),
                             separator);
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name and the suffix _data. The
// read and write cases check single rows of the table with literal values; the later ones chain
// read, check and write and go through whole value ranges, which shows that the two directions
// agree with each other.
class TestRegisterMap : public QObject {
    Q_OBJECT

private slots:
    // One row per case: the registers of the record, what the row's page field holds
    // after the read. `text` is for texts, `item`/`second` for lists; `before` is what the
    // lists held before, which a read never keeps.
    void readSide_data()
    {
        // Columns must be declared before the first row, and each row must supply its values in
        // this order and with these types. QFETCH looks them up by name, so a renamed column has
        // to be renamed in readSide too.
        QTest::addColumn<QByteArray>("parameter");
        QTest::addColumn<QString>("registers");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("text");  // with "," standing for the separator
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("second");

        // A text case leaves both list columns at kUnchecked, which sends readSide to the text
        // comparison. The lists start at -1 and are not looked at.
        const auto text = [](const char* name, const char* parameter, const char* registers, const char* shown) {
            QTest::newRow(name) << QByteArray(parameter) << QString(registers) << -1 << QString(shown) << kUnchecked
                                << kUnchecked;
        };
        // A list case leaves the text empty. Without a `second` the case is about a single list;
        // with one, both halves of DiscreteOutputMode are compared.
        const auto item = [](const char* name, const char* parameter, const char* registers, int before, int shown,
                             int second = kUnchecked) {
            QTest::newRow(name) << QByteArray(parameter) << QString(registers) << before << QString() << shown
                                << second;
        };

        text("address 5", "NetworkAddress", "01=05", "5");
        text("address 0", "NetworkAddress", "01=00", "0");
        text("address 255", "NetworkAddress", "01=FF", "255");

        // The list starts at the opposite index, so a read that did not touch it would fail the
        // case.
        item("power-up 00 off", "PowerUpState", "02=00", 1, 0);
        item("power-up 01 on", "PowerUpState", "02=01", 0, 1);
        // Only the code 1 selects "on"; another code falls back to item 0 instead of clearing the
        // list. AnalogOutputEnabled differs: there a code other than 0 and 1 gives -1.
        item("power-up 02 selects off", "PowerUpState", "02=02", 1, 0);
        item("analog 00 off", "AnalogOutputEnabled", "03=00", 1, 0);
        item("analog 01 on", "AnalogOutputEnabled", "03=01", -1, 1);
        // -1: the page leaves the list as it was.
        item("analog 02 over on leaves the list", "AnalogOutputEnabled", "03=02", 1, -1);
        // The expected value is -1 and not the earlier 0: the read stores -1 in the page field
        // even where the list held a valid item before.
        item("analog FF over off leaves the list", "AnalogOutputEnabled", "03=FF", 0, -1);
        item("analog 02 over none leaves the list", "AnalogOutputEnabled", "03=02", -1, -1);
        item("suppression 00", "BackgroundSuppression", "0E=00", 1, 0);
        item("suppression 01", "BackgroundSuppression", "0E=01", 0, 1);
        item("suppression 02 selects off", "BackgroundSuppression", "0E=02", 1, 0);

        // Codes 1 to 5 map to items 0 to 4, so the item is the code less one.
        item("uart 01 9600", "UartSpeedCode", "05=01", -1, 0);
        item("uart 02 19200", "UartSpeedCode", "05=02", -1, 1);
        item("uart 03 38400", "UartSpeedCode", "05=03", -1, 2);
        item("uart 04 57600", "UartSpeedCode", "05=04", -1, 3);
        item("uart 05 115200", "UartSpeedCode", "05=05", -1, 4);
        // Codes outside 1 to 5 select item 1, 19200. Starting from item 4 or 0 shows that the
        // fallback is set and not just left over.
        item("uart 00 selects 19200", "UartSpeedCode", "05=00", 4, 1);
        item("uart 06 selects 19200", "UartSpeedCode", "05=06", 4, 1);
        item("uart FF selects 19200", "UartSpeedCode", "05=FF", 0, 1);

        // The register holds the count itself and the item is its power of two: 0x08 is 8 = 2^3,
        // item 3, and 0x20 is 32 = 2^5, item 5.
        item("averaging 01", "AveragingCount", "0C=01", -1, 0);
        item("averaging 02", "AveragingCount", "0C=02", -1, 1);
        item("averaging 04", "AveragingCount", "0C=04", -1, 2);
        item("averaging 08", "AveragingCount", "0C=08", -1, 3);
        item("averaging 10", "AveragingCount", "0C=10", -1, 4);
        item("averaging 20", "AveragingCount", "0C=20", -1, 5);
        // A count that is no power of two has no item, and neither has 0; both select item 0, a
        // count of 1. The list starts at 5 to make the change visible.
        item("averaging 03 selects 1", "AveragingCount", "0C=03", 5, 0);
        item("averaging 00 selects 1", "AveragingCount", "0C=00", 5, 0);

        // p = 06 + 256 x 07, shown as p / 10 with four significant digits.
        text("period 0", "MeasurePeriod", "06=00 07=00", "0,0");
        text("period 5", "MeasurePeriod", "06=05 07=00", "0,5");
        text("period 123", "MeasurePeriod", "06=7B 07=00", "12,3");
        // 0x0B + 256 x 0x27 = 11 + 9984 = 9995, shown as 999,5. This and the next cases surround
        // 10000, where four significant digits stop covering the tenth.
        text("period 9995 keeps its tenth", "MeasurePeriod", "06=0B 07=27", "999,5");
        text("period 9999", "MeasurePeriod", "06=0F 07=27", "999,9");
        text("period 10000", "MeasurePeriod", "06=10 07=27", "1000,0");
        // 10005 stands for 1000,5, which has five digits. Rounding half to even would give 1000,0,
        // so this case pins down the rounding of an exact half.
        text("period 10005 rounds half up", "MeasurePeriod", "06=15 07=27", "1001,0");
        // 57 + 256 x 48 = 12345, which is 1234,5 and is shown as 1235,0. The text no longer tells
        // the original bytes, which is why the write side has to look at the registers kept in the
        // page.
        text("period 12345 from 39 30", "MeasurePeriod", "06=39 07=30", "1235,0");
        text("period 65535", "MeasurePeriod", "06=FF 07=FF", "6554,0");

        // T = p x n / 10 with the tenth always kept.
        text("output 0 x 0", "OutputPeriod", "06=00 07=00 08=00", "0,0");
        text("output 5 x 1", "OutputPeriod", "06=05 07=00 08=01", "0,5");
        text("output 123 x 10", "OutputPeriod", "06=7B 07=00 08=0A", "123,0");
        text("output 9999 x 1", "OutputPeriod", "06=0F 07=27 08=01", "999,9");
        text("output 10000 x 1", "OutputPeriod", "06=10 07=27 08=01", "1000,0");
        // 12345 x 2 / 10 = 2469,0. The product uses the raw period from the registers; the rounded
        // text 1235,0 times 2 would give 2470,0.
        text("output 12345 x 2", "OutputPeriod", "06=39 07=30 08=02", "2469,0");
        text("output 1 x 3", "OutputPeriod", "06=01 07=00 08=03", "0,3");
        // 65535 x 255 = 16711425, and a tenth of it is 1671142,5. The four-digit rounding of the
        // period does not apply to this field.
        text("output 65535 x 255 keeps the tenth", "OutputPeriod", "06=FF 07=FF 08=FF", "1671142,5");

        // The factor and the brightness are padded to at least two digits, and longer numbers stay
        // whole, as 100 below shows. The address above has no padding: 5 is shown as "5".
        text("factor 2 with a zero in front", "OutputPeriodFactor", "08=02", "02");
        text("factor 0", "OutputPeriodFactor", "08=00", "00");
        text("factor 10", "OutputPeriodFactor", "08=0A", "10");
        text("factor 100", "OutputPeriodFactor", "08=64", "100");
        text("brightness 5", "LaserBrightness", "0F=05", "05");
        text("brightness 255", "LaserBrightness", "0F=FF", "255");

        // Two-byte values keep the low byte at the lower number: 0x2C + 256 x 0x01 = 44 + 256 =
        // 300.
        text("no-result time 300", "MaxNoResultTime", "09=2C 0A=01", "300");
        text("no-result time 65535", "MaxNoResultTime", "09=FF 0A=FF", "65535");
        text("no-result time 0", "MaxNoResultTime", "09=00 0A=00", "0");
        text("analog low 4660", "AnalogLowLimit", "11=34 12=12", "4660");
        text("analog high 256", "AnalogHighLimit", "13=00 14=01", "256");
        text("output 1 first edge 1", "Output1FirstEdge", "16=01 17=00", "1");
        // The two bytes differ, so swapping them would show: 0xCD + 256 x 0xAB = 205 + 43776 =
        // 43981.
        text("output 1 second edge 43981", "Output1SecondEdge", "18=CD 19=AB", "43981");
        text("output 2 first edge 4097", "Output2FirstEdge", "1A=01 1B=10", "4097");
        text("output 2 second edge 65280", "Output2SecondEdge", "1C=00 1D=FF", "65280");

        // Low digit to the first output, high digit to the second.
        item("discrete 00", "DiscreteOutputMode", "15=00", 2, 0, 0);
        item("discrete 01", "DiscreteOutputMode", "15=01", -1, 1, 0);
        item("discrete 02", "DiscreteOutputMode", "15=02", -1, 2, 0);
        item("discrete 10", "DiscreteOutputMode", "15=10", -1, 0, 1);
        item("discrete 11", "DiscreteOutputMode", "15=11", -1, 1, 1);
        item("discrete 12", "DiscreteOutputMode", "15=12", -1, 2, 1);
        item("discrete 20", "DiscreteOutputMode", "15=20", 1, 0, 2);
        item("discrete 21", "DiscreteOutputMode", "15=21", 1, 1, 2);
        item("discrete 22", "DiscreteOutputMode", "15=22", -1, 2, 2);
        // Digits above 2 have no item. One such digit clears both outputs, as 03, 30 and 0F below
        // show, although their other digit would be valid alone.
        item("discrete 33 selects none", "DiscreteOutputMode", "15=33", 2, -1, -1);
        item("discrete 03 selects none", "DiscreteOutputMode", "15=03", 2, -1, -1);
        item("discrete 30 selects none", "DiscreteOutputMode", "15=30", 2, -1, -1);
        item("discrete 0F selects none", "DiscreteOutputMode", "15=0F", 1, -1, -1);
        item("discrete FF selects none", "DiscreteOutputMode", "15=FF", 1, -1, -1);
    }
    void readSide()
    {
        QFETCH(QByteArray, parameter);
        QFETCH(QString, registers);
        QFETCH(int, before);
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(int, second);
        // The row is looked up by name here and by register number in writeSide, so both lookups
        // are exercised. QVERIFY leaves the function on a null row, before it is dereferenced.
        const TParameter* row = ParameterNamed(parameter.constData());
        QVERIFY(row);

        for (const QChar separator : {QChar(','), QChar('.')}) {
            TParameterPage page;
            // Every field is filled with a foreign value before the read, so a row that fails to
            // set its field is noticed.
            SetAllItems(page, before);
            for (const auto& [name, field] : kTextFields)
                page.*field = "typed";
            ReadParameter(page, *row, RegistersFrom(registers), separator);
            // The two sentinel columns choose the comparison. The maps are read with at(), which
            // throws for a name they do not hold, so a new text or single-list row must be added
            // to its map before it can have cases.
            if (item == kUnchecked) {
                QCOMPARE(page.*kTextFields.at(parameter), WithSeparator(text, separator));
            } else if (second == kUnchecked) {
                QCOMPARE(page.*kItemFields.at(parameter), item);
            } else {
                QCOMPARE(page.DiscreteOutputMode.first, item);
                QCOMPARE(page.DiscreteOutputMode.second, second);
            }
        }
    }

    // The register numbers, the read and the write all come from the table's rows.
    void registersComeFromTheTable()
    {
        // Built independently of the table: all numbers from 0x01 to 0x1D but 0x10, 28 in total
        // and ascending. The later binary searches need that order.
        std::vector<std::uint8_t> expected;
        for (int number = 0x01; number <= 0x1D; ++number)
            if (number != 0x10)
                expected.push_back(std::uint8_t(number));
        // kRegisterNumbers is compared without sorting, so the table must yield its numbers in
        // ascending order and without duplicates.
        QCOMPARE(std::vector<std::uint8_t>(kRegisterNumbers.begin(), kRegisterNumbers.end()), expected);
        // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop
        // would not end.
        for (int number = 0; number <= 0xFF; ++number)
            QCOMPARE(IsRegister(std::uint8_t(number)), std::binary_search(expected.begin(), expected.end(), number));

        // A read asks every register once, the high byte of the period and of the maximum
        // time without result first.
        std::vector<std::uint8_t> read(kReadOrder.begin(), kReadOrder.end());
        // Compares positions in the read order. A missing number gives end(), so a missing
        // `second` would still count as later; the comparison with the full list below catches
        // that.
        auto before = [&read](std::uint8_t first, std::uint8_t second) {
            return std::find(read.begin(), read.end(), first) < std::find(read.begin(), read.end(), second);
        };
        // Has to run before the sort, which destroys the order under test. The analog limit is
        // read low byte first, unlike the period and the maximum time without result.
        QVERIFY(before(0x07, 0x06) && before(0x0A, 0x09) && before(0x11, 0x12));
        // After sorting, equality with the ascending list proves completeness and the absence of
        // duplicates in one comparison.
        std::sort(read.begin(), read.end());
        QCOMPARE(read, expected);

        // A write sends each written row's registers once, the UART speed last; never those
        // that no row writes.
        std::vector<std::uint8_t> written(kWriteOrder.begin(), kWriteOrder.end());
        // Checked before sorting, since afterwards the last element would just be the highest
        // number.
        QCOMPARE(written.back(), std::uint8_t(0x05));
        std::sort(written.begin(), written.end());
        // In a sorted list duplicates stand next to each other, so finding no equal neighbours
        // means that each number is sent once.
        QVERIFY(std::adjacent_find(written.begin(), written.end()) == written.end());
        for (const std::uint8_t number : expected) {
            const TParameter* row = ParameterOf(number);
            QVERIFY(row);
            // Works in both directions: a register is in the write order exactly if its row has a
            // write rule. The QVERIFY above also shows that each register number belongs to some
            // row.
            QCOMPARE(std::binary_search(written.begin(), written.end(), number), row->write != TWriteRule::None);
        }
    }

    void registersOfTakesTheTablesRegistersByNumber()
    {
        TDevice device("01");
        // The XOR gives every slot a different byte, such as 0x5B for 0x01. It is 0 only at 0x5A,
        // which is no register, so a register that was not copied cannot pass as a correct 0.
        for (int number = 0; number <= 0xFF; ++number)
            device.registers[number] = std::uint8_t(number ^ 0x5A);
        TRegisters registers = RegistersOf(device);
        for (int number = 0; number <= 0xFF; ++number) {
            // Slots outside the table must be 0 although the device holds other bytes there, and
            // RegisterByte must agree with direct indexing for all 256 numbers.
            const int expected = IsRegister(std::uint8_t(number)) ? (number ^ 0x5A) : 0;
            QCOMPARE(int(registers[number]), expected);
            QCOMPARE(int(RegisterByte(registers, std::uint8_t(number))), expected);
        }
        SetRegisterByte(registers, 0x10, 7);  // no register: nothing changes
        SetRegisterByte(registers, 0x1D, 7);
        QCOMPARE(int(registers[0x10]), 0);
        QCOMPARE(int(registers[0x1D]), 7);
    }

    // One row per written register: the page field it comes from, what the field holds,
    // the value text sent. An empty value: the text does not parse.
    void writeSide_data()
    {
        // The number is the register being written. A two-byte value therefore needs one case for
        // its low and one for its high register, both with the same page text.
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("parameter");
        QTest::addColumn<QString>("text");  // "," stands for the separator
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("second");
        QTest::addColumn<QByteArray>("value");

        // The list columns are filled with -1 but not used: writeSide picks the field by the
        // parameter name, and not by a marker value as readSide does.
        const auto text = [](const char* name, int number, const char* parameter, const char* typed,
                             const char* value) {
            QTest::newRow(name) << number << QByteArray(parameter) << QString(typed) << -1 << -1 << QByteArray(value);
        };
        // For a single list only `first` counts; `second` is used by DiscreteOutputMode.
        const auto item = [](const char* name, int number, const char* parameter, int first, int second,
                             const char* value) {
            QTest::newRow(name) << number << QByteArray(parameter) << QString() << first << second << QByteArray(value);
        };

        // The conversion does not check the range: 300 is 0x12C and goes out with three digits, as
        // two is only the minimum. Keeping such values from being sent is the task of
        // CheckParameterPage, which has to run before the write.
        text("address 300 has three digits", 0x01, "NetworkAddress", "300", "12C");
        text("address 5", 0x01, "NetworkAddress", "5", "05");
        text("address 0", 0x01, "NetworkAddress", "0", "00");
        text("address 255", 0x01, "NetworkAddress", "255", "FF");
        // A negative number in a one-byte field gives all eight digits of its 32-bit form, whereas
        // the halves of a two-byte value are cut to one byte each.
        text("address -1", 0x01, "NetworkAddress", "-1", "FFFFFFFF");
        // Whole numbers allow blanks in front but not behind, as "10 " below shows. A '$'
        // introduces hexadecimal: $1F is 31.
        text("address with leading blank", 0x01, "NetworkAddress", " 10", "0A");
        text("address in hex notation", 0x01, "NetworkAddress", "$1F", "1F");
        text("address empty", 0x01, "NetworkAddress", "", "");
        text("address trailing blank", 0x01, "NetworkAddress", "10 ", "");
        text("address not a number", 0x01, "NetworkAddress", "abc", "");
        text("factor 2", 0x08, "OutputPeriodFactor", "2", "02");
        text("factor 1000", 0x08, "OutputPeriodFactor", "1000", "3E8");
        text("factor with a tenth", 0x08, "OutputPeriodFactor", "1,5", "");
        text("brightness -1", 0x0F, "LaserBrightness", "-1", "FFFFFFFF");
        text("brightness 100", 0x0F, "LaserBrightness", "100", "64");

        // 300 is 0x012C, so the low register gets 2C and the high one 01.
        text("no-result 300 low", 0x09, "MaxNoResultTime", "300", "2C");
        text("no-result 300 high", 0x0A, "MaxNoResultTime", "300", "01");
        text("no-result -1 low", 0x09, "MaxNoResultTime", "-1", "FF");
        text("no-result -1 high", 0x0A, "MaxNoResultTime", "-1", "FF");
        // 65536 is 0x10000; only its low 16 bits are split, so both bytes are 00.
        text("no-result 65536 low", 0x09, "MaxNoResultTime", "65536", "00");
        text("no-result 65536 high", 0x0A, "MaxNoResultTime", "65536", "00");
        text("no-result empty high", 0x0A, "MaxNoResultTime", "", "");
        text("analog low low", 0x11, "AnalogLowLimit", "4660", "34");
        text("analog low high", 0x12, "AnalogLowLimit", "4660", "12");
        text("analog high low", 0x13, "AnalogHighLimit", "256", "00");
        text("analog high high", 0x14, "AnalogHighLimit", "256", "01");
        text("output 1 first edge high", 0x17, "Output1FirstEdge", "43981", "AB");
        text("output 1 second edge low", 0x18, "Output1SecondEdge", "43981", "CD");
        text("output 2 first edge high", 0x1B, "Output2FirstEdge", "65280", "FF");
        text("output 2 second edge low", 0x1C, "Output2SecondEdge", "1", "01");
        text("output 2 second edge high", 0x1D, "Output2SecondEdge", "1", "00");

        text("period 12,3 low", 0x06, "MeasurePeriod", "12,3", "7B");
        text("period 12,3 high", 0x07, "MeasurePeriod", "12,3", "00");
        // 12,39 x 10 = 123,9 is cut to 123 = 0x7B. Rounding would give 124 = 0x7C.
        text("period 12,39 is cut", 0x06, "MeasurePeriod", "12,39", "7B");
        text("period 6553,5 low", 0x06, "MeasurePeriod", "6553,5", "FF");
        text("period 6553,5 high", 0x07, "MeasurePeriod", "6553,5", "FF");
        // Up to the 6554,0 a read shows for FF FF, a period counts as 65535.
        text("period 6553,6 low", 0x06, "MeasurePeriod", "6553,6", "FF");
        text("period 6553,6 high", 0x07, "MeasurePeriod", "6553,6", "FF");
        text("period 6554 low", 0x06, "MeasurePeriod", "6554", "FF");
        text("period 6554 high", 0x07, "MeasurePeriod", "6554", "FF");
        text("period 6554,0 high", 0x07, "MeasurePeriod", "6554,0", "FF");
        // 6554,1 is 65541 = 0x10005. It lies above the range that counts as 65535, so the low 16
        // bits remain: 05 and 00.
        text("period 6554,1 keeps 16 bits low", 0x06, "MeasurePeriod", "6554,1", "05");
        text("period 6554,1 keeps 16 bits high", 0x07, "MeasurePeriod", "6554,1", "00");
        // 1234,5 gives 12345 = 0x3039, the exact value, although a read would show the same period
        // as 1235,0.
        text("period 1234,5 low", 0x06, "MeasurePeriod", "1234,5", "39");
        text("period 1234,5 high", 0x07, "MeasurePeriod", "1234,5", "30");
        text("period 0,7", 0x06, "MeasurePeriod", "0,7", "07");
        text("period whole number", 0x06, "MeasurePeriod", "25", "FA");
        // Unlike a whole number, the period may also have blanks behind it. An exponent is allowed
        // as well: 1,5E1 is 15, which gives 150 = 0x96.
        text("period with blanks", 0x06, "MeasurePeriod", " 12,3 ", "7B");
        text("period with exponent", 0x06, "MeasurePeriod", "1,5E1", "96");
        text("period -0,1", 0x06, "MeasurePeriod", "-0,1", "FF");
        text("period empty", 0x06, "MeasurePeriod", "", "");
        text("period not a number", 0x07, "MeasurePeriod", "x", "");
        // The text is a valid number but its value fits no integer, so it has to end in the same
        // conversion error as unreadable text.
        text("period beyond any whole number", 0x06, "MeasurePeriod", "1E300", "");

        item("power-up on", 0x02, "PowerUpState", 1, -1, "01");
        item("power-up off", 0x02, "PowerUpState", 0, -1, "00");
        // With no item selected a switch is written as off. This includes AnalogOutputEnabled,
        // whose read can itself produce -1.
        item("power-up none", 0x02, "PowerUpState", -1, -1, "00");
        item("analog on", 0x03, "AnalogOutputEnabled", 1, -1, "01");
        item("analog none", 0x03, "AnalogOutputEnabled", -1, -1, "00");
        item("suppression on", 0x0E, "BackgroundSuppression", 1, -1, "01");
        item("suppression off", 0x0E, "BackgroundSuppression", 0, -1, "00");

        item("uart 9600", 0x05, "UartSpeedCode", 0, -1, "01");
        item("uart 19200", 0x05, "UartSpeedCode", 1, -1, "02");
        item("uart 38400", 0x05, "UartSpeedCode", 2, -1, "03");
        item("uart 57600", 0x05, "UartSpeedCode", 3, -1, "04");
        item("uart 115200", 0x05, "UartSpeedCode", 4, -1, "05");
        // No selection is written as 02, 19200, the same speed that a read selects for an unknown
        // code.
        item("uart none", 0x05, "UartSpeedCode", -1, -1, "02");

        item("averaging 1", 0x0C, "AveragingCount", 0, -1, "01");
        item("averaging 2", 0x0C, "AveragingCount", 1, -1, "02");
        item("averaging 4", 0x0C, "AveragingCount", 2, -1, "04");
        item("averaging 8", 0x0C, "AveragingCount", 3, -1, "08");
        item("averaging 16", 0x0C, "AveragingCount", 4, -1, "10");
        item("averaging 32", 0x0C, "AveragingCount", 5, -1, "20");
        item("averaging none", 0x0C, "AveragingCount", -1, -1, "01");

        // The second output's digit first.
        item("discrete 1 and 0", 0x15, "DiscreteOutputMode", 1, 0, "01");
        item("discrete 2 and 0", 0x15, "DiscreteOutputMode", 2, 0, "02");
        // The first output's item is the low digit, so 1 and 2 become 0x21. An output without a
        // selection counts as digit 0, as the cases with "none" show.
        item("discrete 1 and 2", 0x15, "DiscreteOutputMode", 1, 2, "21");
        item("discrete 2 and 2", 0x15, "DiscreteOutputMode", 2, 2, "22");
        item("discrete 0 and 0", 0x15, "DiscreteOutputMode", 0, 0, "00");
        item("discrete none", 0x15, "DiscreteOutputMode", -1, -1, "00");
        item("discrete 2 and none", 0x15, "DiscreteOutputMode", 2, -1, "02");
        item("discrete none and 2", 0x15, "DiscreteOutputMode", -1, 2, "20");
    }
    void writeSide()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, parameter);
        QFETCH(QString, text);
        QFETCH(int, item);
        QFETCH(int, second);
        QFETCH(QByteArray, value);
        // Looked up by register number, as a write does. Comparing the name afterwards shows that
        // the register belongs to the row the case is about.
        const TParameter* row = ParameterOf(static_cast<std::uint8_t>(number));
        QVERIFY(row);
        QCOMPARE(QByteArray(row->name), parameter);

        for (const QChar separator : {QChar(','), QChar('.')}) {
            // Every other field holds what does not parse: the row takes only its own.
            TParameterPage page;
            // A row that read another text field would throw on "x" instead of passing by chance.
            for (const auto& [name, field] : kTextFields)
                page.*field = "x";
            SetAllItems(page, 1);
            // The name decides which field gets the value. A name in neither map is taken to be
            // DiscreteOutputMode, so a new list field has to be added to kItemFields first.
            if (kTextFields.contains(parameter))
                page.*kTextFields.at(parameter) = WithSeparator(text, separator);
            else if (kItemFields.contains(parameter))
                page.*kItemFields.at(parameter) = item;
            else
                page.DiscreteOutputMode = {item, second};
            const auto written = static_cast<std::uint8_t>(number);
            // An empty expected value stands for failure: the conversion must throw EConvertError
            // and may not return an empty or a default text.
            if (value.isEmpty()) {
                QVERIFY_THROWS_EXCEPTION(platform::EConvertError, WriteValueText(*row, written, page, separator));
            } else {
                QCOMPARE(WriteValueText(*row, written, page, separator), value);
            }
        }
    }

    // A period left as a read showed it goes back as the bytes it was read from, even where
    // the text stands for another period ("1235,0" for 12345); a typed one is converted.
    void periodLeftAsReadIsWrittenAsRead_data()
    {
        QTest::addColumn<QString>("registers");
        QTest::addColumn<QString>("text");  // "," stands for the separator
        QTest::addColumn<QByteArray>("low");
        QTest::addColumn<QByteArray>("high");
        // 1235,0 is what a read shows for 12345, so the text counts as untouched and the original
        // bytes 39 30 go out.
        QTest::newRow("12345 as read") << "06=39 07=30"
                                       << "1235,0" << QByteArray("39") << QByteArray("30");
        // The registers hold 0, which a read shows as 0,0, so 1235,0 counts as typed. It converts
        // to 12350 = 0x303E, low byte 3E.
        QTest::newRow("same text typed over zero") << ""
                                                   << "1235,0" << QByteArray("3E") << QByteArray("30");
        // 1234,6 differs from the shown 1235,0 and is converted: 12346 = 0x303A, low byte 3A.
        QTest::newRow("typed over 12345") << "06=39 07=30"
                                          << "1234,6" << QByteArray("3A") << QByteArray("30");
    }
    void periodLeftAsReadIsWrittenAsRead()
    {
        QFETCH(QString, registers);
        QFETCH(QString, text);
        QFETCH(QByteArray, low);
        QFETCH(QByteArray, high);
        const TParameter& row = *ParameterNamed("MeasurePeriod");
        for (const QChar separator : {QChar(','), QChar('.')}) {
            // The page must come from PageFromRegisters, because WriteValueText receives no
            // registers of its own and can find the original bytes only in page.Registers.
            TParameterPage page = PageFromRegisters(RegistersFrom(registers), separator);
            // In the first case this assigns the text the field already has. What counts is
            // whether the text equals the one a read shows, not whether the field was assigned.
            page.MeasurePeriod = WithSeparator(text, separator);
            QCOMPARE(WriteValueText(row, 0x06, page, separator), low);
            QCOMPARE(WriteValueText(row, 0x07, page, separator), high);
        }
    }

    // Every period the registers can hold is written back as read.
    void everyReadPeriodIsWrittenBackUnchanged()
    {
        const TParameter& row = *ParameterNamed("MeasurePeriod");
        for (const QChar separator : {QChar(','), QChar('.')}) {
            TRegisters registers{};
            for (int p = 0; p <= 0xFFFF; ++p) {
                registers[0x06] = std::uint8_t(p & 0xFF);
                registers[0x07] = std::uint8_t(p >> 8);
                TParameterPage page;
                ReadParameter(page, row, registers, separator);
                // Only one row is read here, so the registers are put into the page by hand. The
                // write needs them: 12345 is shown as 1235,0 and would otherwise go out as 12350.
                page.Registers = registers;
                const QByteArray bytes =
                    WriteValueText(row, 0x06, page, separator) + WriteValueText(row, 0x07, page, separator);
                // Compared by hand because the failure message then names the period, which a
                // plain comparison inside this loop of 65536 values would not tell.
                if (bytes != platform::IntToHexBytes(p & 0xFF, 2) + platform::IntToHexBytes(p >> 8, 2))
                    QFAIL(qPrintable(QString("%1: %2").arg(p).arg(QString::fromLatin1(bytes))));
            }
        }
    }

    void discreteOutputCodesReadBackAsWritten_data()
    {
        QTest::addColumn<int>("code");
        // All codes whose two digits both lie between 0 and 2. Other codes select nothing on a
        // read and are written as 00, so they cannot make the round trip.
        for (const int code : {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22})
            QTest::newRow(qPrintable(QString::number(code, 16).rightJustified(2, '0'))) << code;
    }
    void discreteOutputCodesReadBackAsWritten()
    {
        QFETCH(int, code);
        const QByteArray text = platform::IntToHexBytes(code, 2);
        // Splitting and joining are inverse: 0x12 gives the items 2 and 1, and these give "12"
        // again.
        const TDiscreteItems items = DiscreteOutputItems(code);
        QCOMPARE(DiscreteOutputCode(items.first, items.second), text);
        // The same through the page.
        const TParameterPage page = PageFromRegisters(RegistersFrom("15=" + QString::fromLatin1(text)), ',');
        // The same round trip through the table row, which shows that the page field keeps the
        // order of the two outputs.
        QCOMPARE(WriteValueText(*ParameterOf(0x15), 0x15, page, ','), text);
    }

    // A page as a read fills it is written back register for register.
    void pageReadThenWrittenGivesTheRegistersBack_data()
    {
        QTest::addColumn<QString>("registers");
        QTest::newRow("typical") << "01=0A 02=01 03=01 05=05 06=39 07=30 08=02 09=2C 0A=01 0C=10 0E=01 0F=07 11=01 "
                                    "12=00 13=02 14=00 15=12 16=03 17=00 18=04 19=00 1A=05 1B=00 1C=06 1D=01";
        // Each register at its highest usable value: FF for numbers, the last item's code for
        // lists. The period 65535 is shown as 6554,0, more than the registers can hold, and still
        // has to pass the check and return as FF FF.
        QTest::newRow("largest") << "01=FF 02=01 03=01 05=05 06=FF 07=FF 08=FF 09=FF 0A=FF 0C=20 0E=01 0F=FF 11=FF "
                                    "12=FF 13=FF 14=FF 15=22 16=FF 17=FF 18=FF 19=FF 1A=FF 1B=FF 1C=FF 1D=FF";
        // Not everything goes down to 00: the page check refuses address 0, and the codes for the
        // UART speed and the averaging start at 01. With 00 those lists would fall back to an item
        // whose code is a different byte.
        QTest::newRow("smallest") << "01=01 02=00 03=00 05=01 06=00 07=00 08=00 09=00 0A=00 0C=01 0E=00 0F=00 11=00 "
                                     "12=00 13=00 14=00 15=00 16=00 17=00 18=00 19=00 1A=00 1B=00 1C=00 1D=00";
    }
    void pageReadThenWrittenGivesTheRegistersBack()
    {
        QFETCH(QString, registers);
        for (const QChar separator : {QChar(','), QChar('.')}) {
            const TRegisters bytes = RegistersFrom(registers);
            const TParameterPage page = PageFromRegisters(bytes, separator);
            // A page that was only read must pass the check, otherwise a user could not write it
            // back without editing it first.
            QVERIFY(!CheckParameterPage(page, separator));
            for (const std::uint8_t number : kWriteOrder) {
                const QByteArray written = WriteValueText(*ParameterOf(number), number, page, separator);
                // Goes through every register a write sends, so both halves of two-byte values are
                // compared with the bytes the page was built from.
                QCOMPARE(written, platform::IntToHexBytes(RegisterByte(bytes, number), 2));
            }
        }
    }

    // Each row sets fields of a valid page ("Field=text", "," standing for the separator,
    // ";" for the other one); `rejected` is the row reported, empty for none.
    void pageCheckRejectsTheFirstFieldThatDoesNotFit_data()
    {
        // `edits` is a list, so a case can spoil several fields at once and show which of them is
        // reported.
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QByteArray>("rejected");
        QTest::addColumn<QString>("text");

        // An empty row name is the marker for acceptance; the text column is then not looked at.
        const auto accepted = [](const char* name, QStringList edits) {
            QTest::newRow(name) << edits << QByteArray() << QString();
        };
        // The single edited field is also the one expected to be reported, together with its text
        // as typed.
        const auto rejected = [](const char* name, const char* field, const char* text) {
            QTest::newRow(name) << QStringList{QString("%1=%2").arg(field, text)} << QByteArray(field) << QString(text);
        };

        accepted("page as read", {});
        accepted("address 1", {"NetworkAddress=1"});
        accepted("address 255", {"NetworkAddress=255"});
        accepted("address in hex notation", {"NetworkAddress=$1F"});
        accepted("period 0", {"MeasurePeriod=0"});
        // 6554 is above 65535 tenths but accepted, because a read shows 6554,0 for the highest
        // period. 6554,1 below is the first tenth that is refused.
        accepted("period 6554", {"MeasurePeriod=6554"});
        accepted("period 6553,9", {"MeasurePeriod=6553,9"});
        accepted("period with exponent", {"MeasurePeriod=1,5E1"});
        // Several limits in one case: all of these edits have to be accepted together.
        accepted("byte and pair limits", {"OutputPeriodFactor=0", "LaserBrightness=255", "MaxNoResultTime=65535",
                                          "AnalogLowLimit=0", "Output2SecondEdge=65535"});
        // The output period is calculated from the period and the factor. Its text is not sent, so
        // even an unreadable one must not block the write.
        accepted("output period is never written", {"OutputPeriod=x"});

        rejected("address empty", "NetworkAddress", "");
        // The check is stricter than the conversion, which turns 0 into 00 and 256 into a
        // three-digit value without complaint. The accepted addresses run from 1 to 255.
        rejected("address 0", "NetworkAddress", "0");
        rejected("address -1", "NetworkAddress", "-1");
        rejected("address 256", "NetworkAddress", "256");
        rejected("address not a number", "NetworkAddress", "abc");
        rejected("period 99999999", "MeasurePeriod", "99999999");
        rejected("period 6554,1", "MeasurePeriod", "6554,1");
        // The conversion alone would turn this into 65535, the longest period, so the check has to
        // catch the sign.
        rejected("period -0,1", "MeasurePeriod", "-0,1");
        rejected("period empty", "MeasurePeriod", "");
        rejected("period with the other separator", "MeasurePeriod", "12;3");
        // The exponent itself is allowed, as 1,5E1 above shows; what fails here is the value
        // 100000, which is beyond the range.
        rejected("period 1e5", "MeasurePeriod", "1e5");
        rejected("factor -5", "OutputPeriodFactor", "-5");
        rejected("factor 256", "OutputPeriodFactor", "256");
        rejected("factor with a tenth", "OutputPeriodFactor", "1,5");
        rejected("brightness 999999", "LaserBrightness", "999999");
        rejected("no-result time 65536", "MaxNoResultTime", "65536");
        rejected("no-result time -1", "MaxNoResultTime", "-1");
        rejected("analog low 1e5", "AnalogLowLimit", "1e5");
        rejected("analog high 65536", "AnalogHighLimit", "65536");
        rejected("output 1 first edge -1", "Output1FirstEdge", "-1");
        rejected("output 1 second edge blank", "Output1SecondEdge", " ");
        rejected("output 2 first edge 70000", "Output2FirstEdge", "70000");
        // Too large even for 32 bits. It has to be reported as a field error like the others and
        // must not wrap into a valid number.
        rejected("output 2 second edge 99999999999", "Output2SecondEdge", "99999999999");

        // All four edits are invalid and are listed against the write order, so reporting the
        // first edit or the last register would both fail. The address, register 0x01, has to win.
        QTest::newRow("first in write order is reported")
            << QStringList{"Output2SecondEdge=-1", "LaserBrightness=x", "MeasurePeriod=7000", "NetworkAddress=0"}
            << QByteArray("NetworkAddress") << "0";
        // The period's registers come before the factor's, although the factor is edited first.
        QTest::newRow("period before the factor")
            << QStringList{"OutputPeriodFactor=x", "MeasurePeriod=7000"} << QByteArray("MeasurePeriod") << "7000";
    }
    void pageCheckRejectsTheFirstFieldThatDoesNotFit()
    {
        QFETCH(QStringList, edits);
        QFETCH(QByteArray, rejected);
        QFETCH(QString, text);
        for (const QChar separator : {QChar(','), QChar('.')}) {
            TParameterPage page = ValidPage(separator);
            for (const QString& edit : edits) {
                // Splits at the first '=', so an empty value as in "NetworkAddress=" works. The
                // name is looked up in kTextFields only, so lists cannot be edited this way.
                const qsizetype at = edit.indexOf('=');
                page.*kTextFields.at(edit.left(at).toLatin1()) = WithSeparator(edit.mid(at + 1), separator);
            }
            const std::optional<TFieldError> error = CheckParameterPage(page, separator);
            if (rejected.isEmpty()) {
                // The condition keeps error->row from being touched when there is no error. If
                // there is one, the message names the row that was refused.
                QVERIFY2(!error, error ? error->row->name : "");
            } else {
                QVERIFY(error);
                QCOMPARE(QByteArray(error->row->name), rejected);
                // The error carries the text as it stands in the page, with the separator of this
                // run, and not a converted or trimmed value.
                QCOMPARE(error->text, WithSeparator(text, separator));
            }
        }
    }

    void periodWithTheOtherSeparatorDoesNotParse_data()
    {
        // The separator is a column here and not a loop, since each text is wrong for just one of
        // the two.
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("point on a comma system") << QChar(',') << "12.3";
        QTest::newRow("comma on a point system") << QChar('.') << "12,3";
    }
    void periodWithTheOtherSeparatorDoesNotParse()
    {
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        // The other character is not skipped as a grouping mark either: reading "12.3" as 123 on a
        // comma system would give a period ten times too long.
        QVERIFY_THROWS_EXCEPTION(platform::EConvertError, PeriodValue(text, separator));
    }

    // Every period the registers can hold, typed as the page shows it, comes back exactly.
    void everyTypedTenthComesBackExactly()
    {
        for (const QChar separator : {QChar(','), QChar('.')}) {
            for (int p = 0; p <= 0xFFFF; ++p) {
                // Built with integer arithmetic only, so the expected text has no rounding of its
                // own: 12345 becomes "1234" and "5".
                const QString typed = QString::number(p / 10) + separator + QString::number(p % 10);
                // The conversion cuts further digits off, so a product that came out slightly
                // below the whole number in floating point would lose one tenth. Going through all
                // 65536 values shows that none does.
                if (PeriodValue(typed, separator) != p)
                    QFAIL(qPrintable(typed));
                // Four significant digits from 1000,0 on; "6554,0" stands for 65535.
                const int shown = std::min(p < 10000 ? p : (p + 5) / 10 * 10, 0xFFFF);
                // The shown text, in contrast, is exact only below 10000. For 12345 the expected
                // value is (12345 + 5) / 10 * 10 = 12350; for 65535 it would be 65540 and is
                // limited to 65535.
                if (PeriodValue(PeriodText(p, separator), separator) != shown)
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
        // Without a selection the rate is 19200. It has to agree with the code 02 that the write
        // side sends for the same state, otherwise the port and the device would be set to
        // different speeds.
        QTest::newRow("none selected") << -1 << 19200;
    }
    void uartSpeedRates()
    {
        QFETCH(int, item);
        QFETCH(int, rate);
        QCOMPARE(UartSpeedRate(item), rate);
    }

    // The whole page at once, with the regional separator: every field comes from the
    // registers but AnalogOutputEnabled, which is -1 (the list left as it was) for a code
    // that is neither 0 nor 1; the registers kept in the record only show nowhere.
    void pageFromRegistersFillsEveryField()
    {
        const QChar separator = platform::DecimalSeparator();
        TDevice device("0A");
        // Registers 04, 0B and 0D have values that no field shows, and 03=02 is a code without an
        // item. All are set to non-zero bytes so that a mix-up would be visible.
        SetRegisters(device, "01=0A 02=01 03=02 04=44 05=05 06=39 07=30 08=02 09=2C 0A=01 0B=BB 0C=10 0D=DD "
                             "0E=00 0F=07 11=01 12=00 13=02 14=00 15=12 16=03 17=00 18=04 19=00 1A=05 1B=00 "
                             "1C=06 1D=01");
        const TRegisters registers = RegistersOf(device);
        const TParameterPage page = PageFromRegisters(registers, separator);

        QCOMPARE(page.NetworkAddress, QString("10"));
        QCOMPARE(page.PowerUpState, 1);
        QCOMPARE(page.AnalogOutputEnabled, -1);
        QCOMPARE(page.UartSpeedCode, 4);
        QCOMPARE(page.MeasurePeriod, "1235" + QString(separator) + "0");
        QCOMPARE(page.OutputPeriodFactor, QString("02"));
        // Calculated from the raw 12345 and not from the 1235,0 in the field above.
        QCOMPARE(page.OutputPeriod, "2469" + QString(separator) + "0");
        QCOMPARE(page.MaxNoResultTime, QString("300"));
        QCOMPARE(page.AveragingCount, 4);
        QCOMPARE(page.BackgroundSuppression, 0);
        QCOMPARE(page.LaserBrightness, QString("07"));
        QCOMPARE(page.AnalogLowLimit, QString("1"));
        QCOMPARE(page.AnalogHighLimit, QString("2"));
        QCOMPARE(page.DiscreteOutputMode.first, 2);
        QCOMPARE(page.DiscreteOutputMode.second, 1);
        QCOMPARE(page.Output1FirstEdge, QString("3"));
        QCOMPARE(page.Output1SecondEdge, QString("4"));
        QCOMPARE(page.Output2FirstEdge, QString("5"));
        // 0x06 + 256 x 0x01 = 262, the only edge here with a high byte other than 0, so it shows
        // that both bytes are used.
        QCOMPARE(page.Output2SecondEdge, QString("262"));
        // The page keeps the whole register set, including bytes without a field. The write side
        // depends on it to recognise a period that was not edited.
        QVERIFY(page.Registers == registers);
        QCOMPARE(int(RegisterByte(page.Registers, 0x0B)), 0xBB);  // kept, shown nowhere

        // Reading every row into an empty page gives the same page.
        TParameterPage rowByRow;
        // Has to be set by hand for the comparison below, as the loop only goes through the rows.
        rowByRow.Registers = registers;
        // The loop also passes the rows whose registers are shown nowhere, so ReadParameter has to
        // accept them without changing a field.
        for (const TParameter& row : kParameters)
            ReadParameter(rowByRow, row, registers, separator);
        QVERIFY(rowByRow == page);
    }
};

// Runs with a QCoreApplication, so no display is needed. The include after it brings in the code
// moc generates for this class, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(TestRegisterMap)
#include "test_register_map.moc"
