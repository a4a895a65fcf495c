#include "operations/RegisterMap.h"

#include "platform/NumberText.h"
#include "protocol/DeviceUnit.h"
#include "protocol/WindowAccess.h"

#include <cmath>

namespace regmap {

namespace {

using enum TWidth;
using R = TReadRule;
using W = TWriteRule;

// The registers that OutputPeriod is worked out from.
constexpr std::uint8_t kPeriodLow = 0x06;
constexpr std::uint8_t kPeriodHigh = 0x07;
constexpr std::uint8_t kPeriodFactor = 0x08;

struct TUartSpeed {
    int code;
    std::int32_t rate;
};
// Item i of ComboBoxEx4 is row i.
constexpr TUartSpeed kUartSpeeds[] = {{1, 9600}, {2, 19200}, {3, 38400}, {4, 57600}, {5, 115200}};
constexpr int kUartSpeedOtherItem = 1;

// Item i of ComboBoxEx6 averages kAveraging[i] points; the code is that number.
constexpr int kAveraging[] = {1, 2, 4, 8, 16, 32};

struct TDiscreteCode {
    int code;
    TDiscreteItems items;
};
// Read side: high digit to RadioGroup1, low digit to RadioGroup2. The write side puts
// RadioGroup2's digit first, so not every written value reads back.
constexpr TDiscreteCode kDiscreteCodes[] = {
    {0x00, {0, 0}}, {0x01, {0, 1}}, {0x02, {0, 2}}, {0x10, {1, 0}}, {0x11, {1, 1}}, {0x12, {1, 2}}, {0x22, {2, 2}},
};

int PairValue(const TDevice& device, std::uint8_t low, std::uint8_t high)
{
    return device.Register(low) + 256 * device.Register(high);
}

QByteArray ByteText(std::uint32_t value) { return platform::IntToHexBytes(static_cast<std::int32_t>(value & 0xFF), 2); }

QByteArray HexCode(int code) { return platform::IntToHexBytes(code, 2); }

}  // namespace

const std::array<TParameter, 21> kParameters = {{
    {"NetworkAddress", Byte, 0x01, 0, "LabeledEdit1", nullptr, R::DecimalText, W::WholeHexText},
    {"PowerUpState", Byte, 0x02, 0, "ComboBoxEx1", nullptr, R::OnOffList, W::OnOffList},
    {"AnalogOutputEnabled", Byte, 0x03, 0, "ComboBoxEx2", nullptr, R::OnOffListKeep, W::OnOffList},
    {"", Byte, 0x04, 0, nullptr, nullptr, R::None, W::None},
    {"UartSpeedCode", Byte, 0x05, 0, "ComboBoxEx4", nullptr, R::UartSpeedTable, W::UartSpeedTable},
    {"MeasurePeriod", Pair, 0x06, 0x07, "LabeledEdit2", nullptr, R::PeriodText, W::PeriodValue},
    {"OutputPeriodFactor", Byte, 0x08, 0, "LabeledEdit7", nullptr, R::TwoDigitText, W::WholeHexText},
    {"OutputPeriod", None, 0, 0, "Label18", nullptr, R::OutputPeriodText, W::None},
    {"MaxNoResultTime", Pair, 0x09, 0x0A, "LabeledEdit8", nullptr, R::DecimalText, W::PairBytes},
    {"", Byte, 0x0B, 0, nullptr, nullptr, R::None, W::None},
    {"AveragingCount", Byte, 0x0C, 0, "ComboBoxEx6", nullptr, R::AveragingTable, W::AveragingTable},
    {"", Byte, 0x0D, 0, nullptr, nullptr, R::None, W::None},
    {"BackgroundSuppression", Byte, 0x0E, 0, "ComboBoxEx7", nullptr, R::OnOffList, W::OnOffList},
    {"LaserBrightness", Byte, 0x0F, 0, "LabeledEdit13", nullptr, R::TwoDigitText, W::WholeHexText},
    {"AnalogLowLimit", Pair, 0x11, 0x12, "LabeledEdit3", nullptr, R::DecimalText, W::PairBytes},
    {"AnalogHighLimit", Pair, 0x13, 0x14, "LabeledEdit4", nullptr, R::DecimalText, W::PairBytes},
    {"DiscreteOutputMode", Byte, 0x15, 0, "RadioGroup1", "RadioGroup2", R::DiscreteOutputTable, W::DiscreteOutputTable},
    {"Output1FirstEdge", Pair, 0x16, 0x17, "LabeledEdit5", nullptr, R::DecimalText, W::PairBytes},
    {"Output1SecondEdge", Pair, 0x18, 0x19, "LabeledEdit6", nullptr, R::DecimalText, W::PairBytes},
    {"Output2FirstEdge", Pair, 0x1A, 0x1B, "LabeledEdit9", nullptr, R::DecimalText, W::PairBytes},
    {"Output2SecondEdge", Pair, 0x1C, 0x1D, "LabeledEdit10", nullptr, R::DecimalText, W::PairBytes},
}};

// The high byte of the period and of the maximum time without result go out first.
const std::array<std::uint8_t, 28> kReadOrder = {0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x06, 0x08, 0x0A, 0x09,
                                                 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x13, 0x14, 0x15,
                                                 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D};

// The UART speed last: the port follows it once its reply is in.
const std::array<std::uint8_t, 25> kWriteOrder = {0x01, 0x02, 0x03, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0C,
                                                  0x0E, 0x0F, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                                  0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x05};

const TParameter* ParameterOf(std::uint8_t number)
{
    if (number == 0)
        return nullptr;
    for (const TParameter& row : kParameters)
        if (row.low == number || row.high == number)
            return &row;
    return nullptr;
}

const TParameter* ParameterNamed(std::string_view name)
{
    if (name.empty())
        return nullptr;
    for (const TParameter& row : kParameters)
        if (name == row.name)
            return &row;
    return nullptr;
}

// --- read side --------------------------------------------------------------------

QString DecimalText(std::int64_t value) { return QString::number(value); }

QString TwoDigitText(std::int64_t value)
{
    const QString text = DecimalText(value);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

QString PeriodText(std::int64_t period, QChar separator)
{
    return platform::FloatToStrFixed(static_cast<double>(period) / 10, 4, 1, separator);
}

QString OutputPeriodText(std::int64_t period, std::int64_t factor, QChar separator)
{
    return platform::FloatToStrFixed(static_cast<double>(period * factor) / 10, 8, 1, separator);
}

std::optional<int> OnOffItem(int code)
{
    if (code == 0 || code == 1)
        return code;
    return std::nullopt;
}

int UartSpeedItem(int code)
{
    for (int item = 0; item < int(std::size(kUartSpeeds)); ++item)
        if (kUartSpeeds[item].code == code)
            return item;
    return kUartSpeedOtherItem;
}

int AveragingItem(int code)
{
    for (int item = 0; item < int(std::size(kAveraging)); ++item)
        if (kAveraging[item] == code)
            return item;
    return 0;
}

TDiscreteItems DiscreteOutputItems(int code)
{
    for (const TDiscreteCode& entry : kDiscreteCodes)
        if (entry.code == code)
            return entry.items;
    return {-1, -1};
}

void ShowParameter(TWindowAccess& window, const TParameter& row, const TDevice& device, QChar separator)
{
    const int value = row.width == Pair ? PairValue(device, row.low, row.high) : device.Register(row.low);
    switch (row.read) {
    case R::None:
        return;
    case R::DecimalText:
        window.SetText(row.control, DecimalText(value));
        return;
    case R::TwoDigitText:
        window.SetText(row.control, TwoDigitText(value));
        return;
    case R::PeriodText:
        window.SetText(row.control, PeriodText(value, separator));
        return;
    case R::OutputPeriodText:
        window.SetText(row.control, OutputPeriodText(PairValue(device, kPeriodLow, kPeriodHigh),
                                                     device.Register(kPeriodFactor), separator));
        return;
    case R::OnOffList:
        window.SetItemIndex(row.control, OnOffItem(value).value_or(0));
        return;
    case R::OnOffListKeep:
        if (const auto item = OnOffItem(value))
            window.SetItemIndex(row.control, *item);
        return;
    case R::UartSpeedTable:
        window.SetItemIndex(row.control, UartSpeedItem(value));
        return;
    case R::AveragingTable:
        window.SetItemIndex(row.control, AveragingItem(value));
        return;
    case R::DiscreteOutputTable: {
        const TDiscreteItems items = DiscreteOutputItems(value);
        window.SetItemIndex(row.control, items.first);
        window.SetItemIndex(row.secondControl, items.second);
        return;
    }
    }
}

// --- write side -------------------------------------------------------------------

QByteArray WholeHexText(const QString& text) { return platform::IntToHexBytes(platform::StrToInt(text), 2); }

QByteArray PairByteText(const QString& text, bool highByte)
{
    const auto value = static_cast<std::uint32_t>(platform::StrToInt(text));
    return ByteText(highByte ? value >> 8 : value);
}

std::int64_t PeriodValue(const QString& text, QChar separator)
{
    // A typed tenth times 10 comes out as its exact whole number in binary.
    const double tenths = platform::StrToFloat(text, separator) * 10;
    if (!(std::fabs(tenths) < 9.0e18))  // beyond what the cut can hold
        throw platform::EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return static_cast<std::int64_t>(std::trunc(tenths));
}

QByteArray PeriodByteText(std::int64_t period, bool highByte)
{
    const auto value = static_cast<std::uint32_t>(period & 0xFFFF);
    return ByteText(highByte ? value >> 8 : value);
}

QByteArray OnOffCode(int item) { return item == 1 ? "01" : "00"; }

QByteArray UartSpeedCode(int item)
{
    const bool listed = item >= 0 && item < int(std::size(kUartSpeeds));
    return HexCode(kUartSpeeds[listed ? item : kUartSpeedOtherItem].code);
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
    const auto digit = [](int item) { return item >= 0 && item <= 2 ? char('0' + item) : '0'; };
    const char code[] = {digit(secondItem), digit(firstItem)};
    return QByteArray(code, 2);
}

TControlState ReadControls(const TWindowAccess& window, const TParameter& row)
{
    TControlState state;
    switch (row.write) {
    case W::None:
        break;
    case W::WholeHexText:
    case W::PairBytes:
    case W::PeriodValue:
        state.text = window.Text(row.control);
        break;
    case W::OnOffList:
    case W::UartSpeedTable:
    case W::AveragingTable:
        state.item = window.ItemIndex(row.control);
        break;
    case W::DiscreteOutputTable:
        state.item = window.ItemIndex(row.control);
        state.secondItem = window.ItemIndex(row.secondControl);
        break;
    }
    return state;
}

bool ReadsControls(const TParameter& row, std::uint8_t number)
{
    return !(row.write == W::PeriodValue && number == row.high);
}

QByteArray WriteValueText(const TParameter& row, std::uint8_t number, const TControlState& state, QChar separator)
{
    const bool highByte = row.width == Pair && number == row.high;
    switch (row.write) {
    case W::None:
        return {};
    case W::WholeHexText:
        return WholeHexText(state.text);
    case W::PairBytes:
        return PairByteText(state.text, highByte);
    case W::PeriodValue:
        return PeriodByteText(PeriodValue(state.text, separator), highByte);
    case W::OnOffList:
        return OnOffCode(state.item);
    case W::UartSpeedTable:
        return UartSpeedCode(state.item);
    case W::AveragingTable:
        return AveragingCode(state.item);
    case W::DiscreteOutputTable:
        return DiscreteOutputCode(state.item, state.secondItem);
    }
    return {};
}

QByteArray RegisterText(std::uint8_t number) { return platform::IntToHexBytes(number, 2); }

}  // namespace regmap

void TDevice::ShowParameters()
{
    TWindowAccess* window = Window();
    if (!window)
        return;
    const QChar separator = platform::DecimalSeparator();
    for (const regmap::TParameter& row : regmap::kParameters)
        regmap::ShowParameter(*window, row, *this, separator);
    window->SetText("Label2", QStringLiteral("Чтение параметров завершено"));
}
