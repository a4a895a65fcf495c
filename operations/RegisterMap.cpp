/*
 * Turns a sensor's register bytes into the parameters page and the page back into the value texts
 * of write requests, both driven by one constant table of rows. On a read, RegistersOf copies the
 * device's bytes and PageFromRegisters applies each row's read rule, keeping the bytes in the
 * page. On a write, CheckParameterPage comes first, then WriteValueText turns a field into the hex
 * text of one register, in the order of kWriteOrder. The kept bytes matter later: they let
 * PeriodOfPage recognise a period text nobody edited, and they fill the registers that a write
 * leaves out. Nothing here holds changing state; the tables are built at compile time.
 */
#include "operations/RegisterMap.h"

#include "link/BaudRates.h"
#include "platform/NumberText.h"
#include "protocol/Device.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace operations {

using protocol::TDevice;

namespace regmap {

namespace {

using enum TWidth;
using R = TReadRule;
using W = TWriteRule;
using P = TParameterPage;

// The registers that OutputPeriod is worked out from.
constexpr std::uint8_t kPeriodLow = 0x06;
constexpr std::uint8_t kPeriodHigh = 0x07;
constexpr std::uint8_t kPeriodFactor = 0x08;

// The largest period count, and the text a read shows for it ("6554,0" ms).
constexpr std::int64_t kPeriodMaximum = 0xFFFF;
// In tenths of a millisecond, like the count itself. PeriodValue folds 65536..65540 back to 65535,
// so the rounded text of the largest period still fits the pair.
constexpr std::int64_t kPeriodShownMaximum = 65540;

constexpr std::int64_t kByte = 0xFF;
constexpr std::int64_t kPair = 0xFFFF;

// Item i of the UART speed list is row i.
constexpr auto kUartSpeeds = ds_link::UartSpeeds();
// The item used whenever a lookup fails, both for a sensor code that is not in the list and for an
// item index outside it.
constexpr int kUartSpeedOtherItem = 1;

// Item i of the averaging list averages kAveraging[i] points; the code is that number.
constexpr int kAveraging[] = {1, 2, 4, 8, 16, 32};

// Items of one discrete output: off, on with initial state 0, on with initial state 1.
constexpr int kDiscreteItems = 3;

// Low byte first in the arguments: 0x39 and 0x30 give 57 + 256 x 48 = 12345. The largest result is
// 65535.
int PairValue(const TRegisters& registers, std::uint8_t low, std::uint8_t high)
{
    return RegisterByte(registers, low) + 256 * RegisterByte(registers, high);
}

// The mask keeps the text at two digits whatever the higher bits hold. WholeHexText has no such
// mask and depends on the range check made before.
QByteArray ByteText(std::uint32_t value) { return platform::IntToHexBytes(static_cast<std::int32_t>(value & 0xFF), 2); }

QByteArray HexCode(int code) { return platform::IntToHexBytes(code, 2); }

// Whether the text of a written row parses and fits its register.
bool Fits(const TParameter& row, const QString& text, QChar separator)
{
    // The conversions report bad text by throwing, which counts here as not fitting. The period is
    // compared in milliseconds before any cutting, so 6554 passes and 6554.1 does not; the other
    // rows must be whole numbers.
    try {
        if (row.write == W::PeriodValue) {
            const double ms = platform::StrToFloat(text, separator);
            return ms >= double(row.minimum) && ms <= double(row.maximum);
        }
        const std::int32_t value = platform::StrToInt(text);
        return value >= row.minimum && value <= row.maximum;
    } catch (const platform::EConvertError&) {
        return false;
    }
}

// The rules use the member pointers without testing them, so a row with a text rule needs its text
// pointer and one with a list rule its item pointer. DiscreteOutputMode has neither, because its
// rules name the page's field directly. Limits count only for rows with a text; the zeros of the
// list rows are not looked at. The order of the rows also sets the order of the write.
constexpr TParameter kRows[] = {
    {"NetworkAddress", Byte, 0x01, 0, R::DecimalText, W::WholeHexText, &P::NetworkAddress, nullptr, 1, kByte},
    {"PowerUpState", Byte, 0x02, 0, R::OnOffList, W::OnOffList, nullptr, &P::PowerUpState, 0, 0},
    {"AnalogOutputEnabled", Byte, 0x03, 0, R::OnOffListKeep, W::OnOffList, nullptr, &P::AnalogOutputEnabled, 0, 0},
    {"", Byte, 0x04, 0, R::None, W::None, nullptr, nullptr, 0, 0},
    {"UartSpeedCode", Byte, 0x05, 0, R::UartSpeedTable, W::UartSpeedTable, nullptr, &P::UartSpeedCode, 0, 0},
    {"MeasurePeriod", Pair, 0x06, 0x07, R::PeriodText, W::PeriodValue, &P::MeasurePeriod, nullptr, 0, 6554},
    {"OutputPeriodFactor", Byte, 0x08, 0, R::TwoDigitText, W::WholeHexText, &P::OutputPeriodFactor, nullptr, 0, kByte},
    {"OutputPeriod", None, 0, 0, R::OutputPeriodText, W::None, &P::OutputPeriod, nullptr, 0, 0},
    {"MaxNoResultTime", Pair, 0x09, 0x0A, R::DecimalText, W::PairBytes, &P::MaxNoResultTime, nullptr, 0, kPair},
    {"", Byte, 0x0B, 0, R::None, W::None, nullptr, nullptr, 0, 0},
    {"AveragingCount", Byte, 0x0C, 0, R::AveragingTable, W::AveragingTable, nullptr, &P::AveragingCount, 0, 0},
    {"", Byte, 0x0D, 0, R::None, W::None, nullptr, nullptr, 0, 0},
    {"BackgroundSuppression", Byte, 0x0E, 0, R::OnOffList, W::OnOffList, nullptr, &P::BackgroundSuppression, 0, 0},
    {"LaserBrightness", Byte, 0x0F, 0, R::TwoDigitText, W::WholeHexText, &P::LaserBrightness, nullptr, 0, kByte},
    {"AnalogLowLimit", Pair, 0x11, 0x12, R::DecimalText, W::PairBytes, &P::AnalogLowLimit, nullptr, 0, kPair},
    {"AnalogHighLimit", Pair, 0x13, 0x14, R::DecimalText, W::PairBytes, &P::AnalogHighLimit, nullptr, 0, kPair},
    {"DiscreteOutputMode", Byte, 0x15, 0, R::DiscreteOutputTable, W::DiscreteOutputTable, nullptr, nullptr, 0, 0},
    {"Output1FirstEdge", Pair, 0x16, 0x17, R::DecimalText, W::PairBytes, &P::Output1FirstEdge, nullptr, 0, kPair},
    {"Output1SecondEdge", Pair, 0x18, 0x19, R::DecimalText, W::PairBytes, &P::Output1SecondEdge, nullptr, 0, kPair},
    {"Output2FirstEdge", Pair, 0x1A, 0x1B, R::DecimalText, W::PairBytes, &P::Output2FirstEdge, nullptr, 0, kPair},
    {"Output2SecondEdge", Pair, 0x1C, 0x1D, R::DecimalText, W::PairBytes, &P::Output2SecondEdge, nullptr, 0, kPair},
};

// The registers of a row: its byte, or the two of its pair; none for the output period.
constexpr int RowRegisters(const TParameter& row) { return (row.low != 0) + (row.high != 0); }

// Sizes the two arrays below: 28 registers in all, 25 of them written. The condition must match
// the one in the loop that fills the write sequence, or that array ends in zeros or overruns.
constexpr std::size_t CountRegisters(bool written)
{
    std::size_t count = 0;
    for (const TParameter& row : kRows)
        if (!written || row.write != W::None)
            count += RowRegisters(row);
    return count;
}

// Sorted because IsRegister searches it by halves; rows may therefore stand in the table in
// another order.
constexpr auto kNumbers = [] {
    std::array<std::uint8_t, CountRegisters(false)> numbers{};
    std::size_t at = 0;
    for (const TParameter& row : kRows)
        for (const std::uint8_t number : {row.low, row.high})
            if (number != 0)
                numbers[at++] = number;
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}();

// The high byte of the period and of the maximum time without result go out first.
constexpr std::uint8_t kReadSequence[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x06, 0x08, 0x0A, 0x09,
                                          0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x13, 0x14, 0x15,
                                          0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D};
// A register added to the table must be added to kReadSequence by hand, or the build stops here.
// The write sequence is derived and follows by itself.
static_assert(std::is_permutation(std::begin(kReadSequence), std::end(kReadSequence), kNumbers.begin(), kNumbers.end()),
              "a read asks every register of the table once");

// The written rows' registers in table order, the UART speed last: the port follows it
// once its reply is in.
constexpr auto kWriteSequence = [] {
    // The first pass takes the rows other than the speed, the second the speed alone, so the
    // sequence ends 1C, 1D, 05. Within a pair the low byte comes first, which the period relies on
    // (see TakesPageAnew).
    std::array<std::uint8_t, CountRegisters(true)> numbers{};
    std::size_t at = 0;
    for (const bool speed : {false, true})
        for (const TParameter& row : kRows)
            if (row.write != W::None && (row.write == W::UartSpeedTable) == speed)
                for (const std::uint8_t number : {row.low, row.high})
                    if (number != 0)
                        numbers[at++] = number;
    return numbers;
}();

}  // namespace

const std::span<const TParameter> kParameters{kRows};
const std::span<const std::uint8_t> kRegisterNumbers{kNumbers};
const std::span<const std::uint8_t> kReadOrder{kReadSequence};
const std::span<const std::uint8_t> kWriteOrder{kWriteSequence};

// False for 0, for 0x10, which no row holds, and for anything above 0x1D.
bool IsRegister(std::uint8_t number) { return std::binary_search(kNumbers.begin(), kNumbers.end(), number); }

const TParameter* ParameterOf(std::uint8_t number)
{
    // Rows use 0 for "no register", so without this test 0 would match the empty high byte of the
    // first row.
    if (number == 0)
        return nullptr;
    for (const TParameter& row : kParameters)
        if (row.low == number || row.high == number)
            return &row;
    return nullptr;
}

const TParameter* ParameterNamed(std::string_view name)
{
    // The registers that nothing shows are named "", so an empty name would otherwise find the
    // first of them.
    if (name.empty())
        return nullptr;
    for (const TParameter& row : kParameters)
        if (name == row.name)
            return &row;
    return nullptr;
}

TRegisters RegistersOf(const TDevice& device)
{
    TRegisters registers{};
    // Only the table's registers are copied. The rest stay 0, so that pages compare equal whatever
    // else the device holds.
    for (const std::uint8_t number : kNumbers)
        registers[number] = device.registers[number];
    return registers;
}

// There is no check of the number here: the 0 for a number outside the table holds only while the
// array was filled through RegistersOf or SetRegisterByte.
std::uint8_t RegisterByte(const TRegisters& registers, std::uint8_t number) { return registers[number]; }

void SetRegisterByte(TRegisters& registers, std::uint8_t number, std::uint8_t value)
{
    if (IsRegister(number))
        registers[number] = value;
}

int RowValue(const TParameter& row, const TRegisters& registers)
{
    // The output period row has low = 0, so this reads entry 0 for it; its read rule ignores the
    // value and works from the period registers instead.
    return row.width == Pair ? PairValue(registers, row.low, row.high) : RegisterByte(registers, row.low);
}

void SetRowValue(const TParameter& row, int value, TRegisters& registers)
{
    // For a pair, 12345 (0x3039) stores 0x39 low and 0x30 high. A row without registers changes
    // nothing, since SetRegisterByte ignores number 0.
    SetRegisterByte(registers, row.low, static_cast<std::uint8_t>(value & 0xFF));
    if (row.width == Pair)
        SetRegisterByte(registers, row.high, static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// --- read side --------------------------------------------------------------------

QString DecimalText(std::int64_t value) { return QString::number(value); }

QString TwoDigitText(std::int64_t value)
{
    // 7 becomes "07", while 12 and 200 stay as they are.
    const QString text = DecimalText(value);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

QString PeriodText(std::int64_t period, QChar separator)
{
    // Four significant digits drop the tenths from 1000 ms up, so this text cannot always be
    // turned back into its count; PeriodOfPage makes up for that.
    return platform::FloatToStrFixed(PeriodMilliseconds(period), 4, 1, separator);
}

QString OutputPeriodText(std::int64_t period, std::int64_t factor, QChar separator)
{
    // Eight digits are enough for every pair and factor: the largest, 65535 x 255 = 16711425
    // tenths, is 1671142.5 ms.
    return platform::FloatToStrFixed(OutputPeriodMilliseconds(period, factor), 8, 1, separator);
}

double PeriodMilliseconds(std::int64_t period) { return static_cast<double>(period) / 10; }

double OutputPeriodMilliseconds(std::int64_t period, std::int64_t factor)
{
    return static_cast<double>(period * factor) / 10;  // the product in integers first
}

double OutputPeriodMilliseconds(const TRegisters& registers)
{
    return OutputPeriodMilliseconds(PairValue(registers, kPeriodLow, kPeriodHigh),
                                    RegisterByte(registers, kPeriodFactor));
}

std::optional<std::int64_t> PeriodCount(double milliseconds)
{
    const double tenths = milliseconds * 10;
    // Written as a negated range so that a NaN is refused too. The bounds also make the later cast
    // to an integer well defined.
    if (!(tenths >= 0 && tenths <= double(kPeriodMaximum)))
        return std::nullopt;
    // Unlike PeriodValue, which cuts, this refuses finer values: 12.34 ms is 123.4 tenths, 0.4
    // away from 123, and gives none.
    const double count = std::round(tenths);
    // A tenth given in decimal is not exact in binary: allow for its rounding only.
    if (std::fabs(tenths - count) > 1e-6)
        return std::nullopt;
    return static_cast<std::int64_t>(count);
}

std::vector<std::int32_t> UartSpeedRates()
{
    std::vector<std::int32_t> rates;
    for (const ds_link::TBaudRate& speed : kUartSpeeds)
        rates.push_back(speed.rate);
    return rates;
}

std::vector<int> AveragingPointCounts() { return {std::begin(kAveraging), std::end(kAveraging)}; }

// Leaves the treatment of other codes to the caller: ReadParameter turns none into item 0 for
// OnOffList and into -1 for OnOffListKeep.
std::optional<int> OnOffItem(int code)
{
    if (code == 0 || code == 1)
        return code;
    return std::nullopt;
}

int UartSpeedItem(int code)
{
    for (int item = 0; item < int(std::size(kUartSpeeds)); ++item)
        if (kUartSpeeds[item].sensorCode == code)
            return item;
    return kUartSpeedOtherItem;
}

int AveragingItem(int code)
{
    // The item is the position, not the count: code 8 gives item 3. A code outside the list gives
    // item 0, one point.
    for (int item = 0; item < int(std::size(kAveraging)); ++item)
        if (kAveraging[item] == code)
            return item;
    return 0;
}

TDiscreteItems DiscreteOutputItems(int code)
{
    const int first = code & 0x0F;
    const int second = code >> 4;
    // 0x21 gives first 1 and second 2. One bad digit drops both outputs: 0x03 selects none,
    // although its high digit is valid. Codes above 0xFF fail as well, since their second part is
    // at least 16.
    if (code < 0 || first >= kDiscreteItems || second >= kDiscreteItems)
        return {};
    return {first, second};
}

void ReadParameter(TParameterPage& page, const TParameter& row, const TRegisters& registers, QChar separator)
{
    const int value = RowValue(row, registers);
    switch (row.read) {
    case R::None:
        return;
    case R::DecimalText:
        page.*row.text = DecimalText(value);
        return;
    case R::TwoDigitText:
        page.*row.text = TwoDigitText(value);
        return;
    case R::PeriodText:
        page.*row.text = PeriodText(value, separator);
        return;
    case R::OutputPeriodText:
        page.*row.text = OutputPeriodText(PairValue(registers, kPeriodLow, kPeriodHigh),
                                          RegisterByte(registers, kPeriodFactor), separator);
        return;
    case R::OnOffList:
        page.*row.item = OnOffItem(value).value_or(0);
        return;
    case R::OnOffListKeep:
        page.*row.item = OnOffItem(value).value_or(-1);
        return;
    case R::UartSpeedTable:
        page.*row.item = UartSpeedItem(value);
        return;
    case R::AveragingTable:
        page.*row.item = AveragingItem(value);
        return;
    case R::DiscreteOutputTable:
        page.DiscreteOutputMode = DiscreteOutputItems(value);
        return;
    }
}

TParameterPage PageFromRegisters(const TRegisters& registers, QChar separator)
{
    TParameterPage page;
    // The bytes must stay those the texts are made from, as PeriodOfPage compares the period's
    // text with them.
    page.Registers = registers;
    for (const TParameter& row : kParameters)
        ReadParameter(page, row, registers, separator);
    return page;
}

// --- write side -------------------------------------------------------------------

QByteArray WholeHexText(const QString& text) { return platform::IntToHexBytes(platform::StrToInt(text), 2); }

// "700" is 0x02BC, so the low register gets "BC" and the high one "02". The shift is done
// unsigned, and ByteText drops whatever lies above the byte.
QByteArray PairByteText(const QString& text, bool highByte)
{
    const auto value = static_cast<std::uint32_t>(platform::StrToInt(text));
    return ByteText(highByte ? value >> 8 : value);
}

std::int64_t PeriodValue(const QString& text, QChar separator)
{
    // A typed tenth times 10 comes out as its exact whole number in binary.
    const double tenths = platform::StrToFloat(text, separator) * 10;
    // The negated test also catches a NaN. Casting a value that a 64-bit integer cannot hold would
    // be undefined.
    if (!(std::fabs(tenths) < 9.0e18))  // beyond what the cut can hold
        throw platform::EConvertError(platform::EConvertError::TNumber::Real, text);
    const auto period = static_cast<std::int64_t>(std::trunc(tenths));
    // Only 65536..65540 become 65535. 65541 is returned as it is, and PeriodByteText would then
    // send its low 16 bits, 5; CheckParameterPage refuses such a text beforehand.
    return period > kPeriodMaximum && period <= kPeriodShownMaximum ? kPeriodMaximum : period;
}

QByteArray PeriodByteText(std::int64_t period, bool highByte)
{
    const auto value = static_cast<std::uint32_t>(period & 0xFFFF);
    return ByteText(highByte ? value >> 8 : value);
}

// Any item other than 1 gives "00", -1 included.
QByteArray OnOffCode(int item) { return item == 1 ? "01" : "00"; }

QByteArray UartSpeedCode(int item)
{
    const bool listed = item >= 0 && item < int(std::size(kUartSpeeds));
    return HexCode(kUartSpeeds[listed ? item : kUartSpeedOtherItem].sensorCode);
}

std::int32_t UartSpeedRate(int item)
{
    const bool listed = item >= 0 && item < int(std::size(kUartSpeeds));
    return kUartSpeeds[listed ? item : kUartSpeedOtherItem].rate;
}

QByteArray AveragingCode(int item)
{
    const bool listed = item >= 0 && item < int(std::size(kAveraging));
    return HexCode(kAveraging[listed ? item : 0]);
}

QByteArray DiscreteOutputCode(int firstItem, int secondItem)
{
    // An item outside 0..2, such as -1 for none selected, is written as 0, off. The second
    // output's digit goes first: items 1 and 2 give "21".
    const auto digit = [](int item) { return item >= 0 && item < kDiscreteItems ? char('0' + item) : '0'; };
    const char code[] = {digit(secondItem), digit(firstItem)};
    return QByteArray(code, 2);
}

std::int64_t PeriodOfPage(const TParameterPage& page, QChar separator)
{
    // A period shown from four significant digits ("1235,0" for 1234,5 ms) that was left
    // as shown stands for the bytes it was read from.
    const std::int64_t read = PairValue(page.Registers, kPeriodLow, kPeriodHigh);
    // Reparsing "1235,0" would give 12350 in place of the 12345 that was read. The separator must
    // be the one the page was made with, or an untouched text no longer matches and is parsed.
    return page.MeasurePeriod == PeriodText(read, separator) ? read : PeriodValue(page.MeasurePeriod, separator);
}

std::optional<QString> OutputPeriodOfPage(const TParameterPage& page, QChar separator)
{
    try {
        // Taking the count from PeriodOfPage keeps tenths that the text has lost: an untouched
        // "1235,0" read from 12345, with factor 2, gives 2469.0 ms and not 2470.0.
        const std::int64_t period = PeriodOfPage(page, separator);
        const std::int32_t factor = platform::StrToInt(page.OutputPeriodFactor);
        if (period < 0 || period > kPeriodMaximum || factor < 0 || factor > kByte)
            return std::nullopt;
        return OutputPeriodText(period, factor, separator);
    } catch (const platform::EConvertError&) {
        return std::nullopt;
    }
}

bool TakesPageAnew(const TParameter& row, std::uint8_t number)
{
    // Were the page taken again between the two requests, an edit from 25.5 to 25.6 ms (0x00FF to
    // 0x0100) could send low FF and high 01, which is 51.1 ms. This needs the low byte to go out
    // first, as kWriteOrder has it.
    return !(row.write == W::PeriodValue && number == row.high);
}

QByteArray WriteValueText(const TParameter& row, std::uint8_t number, const TParameterPage& page, QChar separator)
{
    // The width is tested as well because high is 0 in a byte row and means no register there.
    const bool highByte = row.width == Pair && number == row.high;
    switch (row.write) {
    case W::None:
        return {};
    case W::WholeHexText:
        return WholeHexText(page.*row.text);
    case W::PairBytes:
        return PairByteText(page.*row.text, highByte);
    case W::PeriodValue:
        return PeriodByteText(PeriodOfPage(page, separator), highByte);
    case W::OnOffList:
        return OnOffCode(page.*row.item);
    case W::UartSpeedTable:
        return UartSpeedCode(page.*row.item);
    case W::AveragingTable:
        return AveragingCode(page.*row.item);
    case W::DiscreteOutputTable:
        return DiscreteOutputCode(page.DiscreteOutputMode.first, page.DiscreteOutputMode.second);
    }
    return {};
}

bool Sends(const TWriteScope& scope, std::uint8_t number)
{
    const TParameter* row = ParameterOf(number);
    if (!row || row->write == W::None)
        return false;
    // These two flags come before the list of registers: naming the address or the speed in the
    // list does not send it while its flag is off. Comparing row pointers works because both
    // lookups return rows of the same table.
    if ((row->write == W::UartSpeedTable && !scope.speed) ||
        (row == ParameterNamed("NetworkAddress") && !scope.address))
        return false;
    // Without a list every remaining register is sent; an empty list sends none.
    return !scope.registers ||
           std::find(scope.registers->begin(), scope.registers->end(), number) != scope.registers->end();
}

TRegisters RegistersFromPage(const TParameterPage& page, QChar separator)
{
    TRegisters registers = page.Registers;
    for (const std::uint8_t number : kWriteOrder) {
        // Goes through the same value texts as the requests, so the bytes agree with what is sent.
        // An unchecked page may throw here, or lose bits: 300 in a byte row becomes "12C" and is
        // stored as 0x2C.
        const QByteArray value = WriteValueText(*ParameterOf(number), number, page, separator);
        SetRegisterByte(registers, number, static_cast<std::uint8_t>(value.toInt(nullptr, 16)));
    }
    return registers;
}

std::optional<TFieldError> CheckParameterPage(const TParameterPage& page, QChar separator)
{
    for (const std::uint8_t number : kWriteOrder) {
        const TParameter& row = *ParameterOf(number);
        // List rows have no text to check, and a pair's text is checked once, at its low register.
        // In a byte row high is 0, which no number of the sequence equals.
        if (!row.text || number == row.high)
            continue;
        if (!Fits(row, page.*row.text, separator))
            return TFieldError{&row, page.*row.text};
    }
    return std::nullopt;
}

QByteArray RegisterText(std::uint8_t number) { return protocol::RegisterText(number); }

}  // namespace regmap

}  // namespace operations
