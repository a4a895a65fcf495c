/*
 * Turns a sensor's register bytes into a JSON document in readable units and back, and compares
 * two register sets row by row. ParameterValue and SetParameter are the two directions of one
 * conversion, both choosing by the row's read rule, so a change to one needs its match in the
 * other. Loading goes from ReadText through ReadRegisters to ReadParameters, which lays the named
 * values over the bytes just read. CarriesExactly runs both directions to find codes the file
 * cannot say, and Compare works on the bytes alone, without the JSON values.
 */
#include "operations/ParameterFile.h"

#include "platform/NumberText.h"
#include "protocol/Device.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace operations {

namespace paramfile {

namespace {

using json::TAllowed;
using regmap::kRegisterNumbers;
using regmap::TParameter;
using regmap::TRegisters;
using R = regmap::TReadRule;
using K = TAllowed::TKind;

// ParameterValue writes these words and SetParameter accepts nothing else, so a new spelling here
// would make files already saved fail to load.
const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");
// The items of one discrete output, in item order.
const QStringList kDiscreteNames = {QStringLiteral("off"), QStringLiteral("on-initial-0"),
                                    QStringLiteral("on-initial-1")};
const QString kFirstOutput = QStringLiteral("first");
const QString kSecondOutput = QStringLiteral("second");

// WriteText has to give the same names as these lists, since CheckKeys holds a loaded file against
// them. A key added on one side only breaks the round trip.
const QStringList kRootKeys = {"format", "version", "sensor", "parameters", "registers"};
const QStringList kSensorKeys = {"address", "baud", "model", "nearLimit", "range", "serialNumber", "readAt"};

// Matched by name in InMilliseconds, so a row renamed in the register map has to be renamed here
// as well.
const char* const kMillisecondRows[] = {"MeasurePeriod", "OutputPeriod", "MaxNoResultTime"};

// The identification reply has seven digits for it.
constexpr double kLargestSerialNumber = 9999999;

// Two digits serve both as register key and as byte text: register 4 has the key "04".
QString HexText(int value) { return platform::IntToHex(value, 2); }

// The code arrives as hexadecimal text, so "10" becomes 16. Text that is not hexadecimal would
// give 0, as toInt does on failure; the callers pass only codes made by the register map.
std::uint8_t CodeByte(const QByteArray& code) { return static_cast<std::uint8_t>(code.toInt(nullptr, 16)); }

// --- the whole file -------------------------------------------------------------

TSensorOrigin ReadSensor(const QJsonObject& object)
{
    const QString prefix = QStringLiteral("sensor.");
    json::CheckKeys(object, kSensorKeys, prefix);
    TSensorOrigin sensor;
    sensor.address = int(json::WholeAt(object, "address", prefix, 1, 255));
    sensor.baud = json::SpeedAt(object, "baud", prefix);
    sensor.model = json::TextAt(object, "model", prefix);
    sensor.nearLimit = json::PositiveAt(object, "nearLimit", prefix);
    sensor.range = json::PositiveAt(object, "range", prefix);
    // The upper limit is far below what 32 bits hold, so the cast loses nothing.
    sensor.serialNumber = std::int32_t(json::WholeAt(object, "serialNumber", prefix, 0, kLargestSerialNumber));
    sensor.readAt = json::TimeAt(object, "readAt", prefix);
    return sensor;
}

// Every number in kRegisterNumbers must have its key here, and each value must be a hexadecimal
// string.
TRegisters ReadRegisters(const QJsonObject& object)
{
    const QString prefix = QStringLiteral("registers.");
    QStringList keys;
    for (const std::uint8_t number : kRegisterNumbers)
        keys << HexText(number);
    json::CheckKeys(object, keys, prefix);
    // Numbers outside kRegisterNumbers have no key in the file and stay zero.
    TRegisters registers{};
    for (std::size_t i = 0; i < kRegisterNumbers.size(); ++i) {
        const QJsonValue value = object.value(keys[int(i)]);
        // A JSON number is refused even if it would fit a byte: 10 without quotes could be meant
        // as ten or as hexadecimal 10. keys and kRegisterNumbers run in step, so index i names the
        // same register in both.
        const auto byte = value.isString() ? json::HexByte(value.toString()) : std::nullopt;
        if (!byte)
            json::FailValue(prefix + keys[int(i)], value, json::Allowed(K::Hex));
        registers[kRegisterNumbers[i]] = *byte;
    }
    return registers;
}

// --- one parameter --------------------------------------------------------------

TAllowed AllowedOf(const TParameter& row)
{
    // The result has two uses: SetParameter takes its limits for the range checks, and FailValue
    // receives it to report what would have been accepted.
    switch (row.read) {
    case R::DecimalText:
    case R::TwoDigitText:
        return json::Range(double(row.minimum), double(row.maximum), 0, InMilliseconds(row));
    case R::PeriodText:
        // The largest period is that of the highest 16-bit count. It serves the failure report
        // only; the check itself is made by PeriodCount in SetParameter.
        return json::Range(0, regmap::PeriodMilliseconds(0xFFFF), 1, true);
    case R::OutputPeriodText:
        // The output period depends on two settings, so its limit is taken with both the 16-bit
        // and the 8-bit one at their highest.
        return json::Range(0, regmap::OutputPeriodMilliseconds(0xFFFF, 0xFF), 1, true);
    case R::OnOffList:
    case R::OnOffListKeep:
        return json::Choice(json::TextChoices({kOff, kOn}));
    case R::UartSpeedTable:
        return json::Choice(json::NumberChoices(regmap::UartSpeedRates()));
    case R::AveragingTable:
        return json::Choice(json::NumberChoices(regmap::AveragingPointCounts()));
    case R::DiscreteOutputTable:
        return json::Choice(json::TextChoices(kDiscreteNames));
    case R::None:
        break;
    }
    return {};
}

// The position found is the item number that the register map's code functions take. The match is
// exact, with no nearest entry chosen: 9600.5 does not pass for 9600. -1 means not in the table.
template <typename T>
int IndexOf(const std::vector<T>& values, double value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : int(found - values.begin());
}

// A value that is not a string and a word not in the list both give -1, so the caller has one
// failure to handle.
int DiscreteItem(const QJsonValue& value)
{
    return value.isString() ? int(kDiscreteNames.indexOf(value.toString())) : -1;
}

// Sets the row's registers from its value; false when the value is not one the row takes.
// The discrete outputs name their own key on failure.
bool SetParameter(const TParameter& row, const QJsonValue& value, TRegisters& registers, const QString& key)
{
    // A refused value leaves the registers untouched in each branch, because the check comes
    // before the set.
    const TAllowed allowed = AllowedOf(row);
    switch (row.read) {
    case R::DecimalText:
    case R::TwoDigitText: {
        const auto number = json::WholeNumber(value, allowed.minimum, allowed.maximum);
        if (number)
            regmap::SetRowValue(row, int(*number), registers);
        return number.has_value();
    }
    case R::PeriodText: {
        // PeriodCount turns milliseconds into the register count and gives nothing for a period it
        // cannot express.
        const auto count = value.isDouble() ? regmap::PeriodCount(value.toDouble()) : std::nullopt;
        if (count)
            regmap::SetRowValue(row, int(*count), registers);
        return count.has_value();
    }
    case R::OutputPeriodText:  // worked out from the period, never written
        return value.isDouble() && value.toDouble() >= allowed.minimum && value.toDouble() <= allowed.maximum;
    case R::OnOffList:
    case R::OnOffListKeep:
        // toString() gives an empty string for a value that is not a string, so JSON true or 1 is
        // refused here without a type check of its own.
        if (value.toString() != kOn && value.toString() != kOff)
            return false;
        regmap::SetRegisterByte(registers, row.low, CodeByte(regmap::OnOffCode(value.toString() == kOn ? 1 : 0)));
        return true;
    case R::UartSpeedTable: {
        const int item = value.isDouble() ? IndexOf(regmap::UartSpeedRates(), value.toDouble()) : -1;
        if (item >= 0)
            regmap::SetRegisterByte(registers, row.low, CodeByte(regmap::UartSpeedCode(item)));
        return item >= 0;
    }
    case R::AveragingTable: {
        const int item = value.isDouble() ? IndexOf(regmap::AveragingPointCounts(), value.toDouble()) : -1;
        if (item >= 0)
            regmap::SetRegisterByte(registers, row.low, CodeByte(regmap::AveragingCode(item)));
        return item >= 0;
    }
    case R::DiscreteOutputTable: {
        // This row's value is an object with both outputs named; one output alone is not enough.
        const QJsonObject outputs = json::ObjectOf(value, key);
        json::CheckKeys(outputs, {kFirstOutput, kSecondOutput}, key + '.');
        const int first = DiscreteItem(outputs.value(kFirstOutput));
        const int second = DiscreteItem(outputs.value(kSecondOutput));
        // Failing here rather than returning false lets the report name the output at fault, with
        // a key ending in ".first" or ".second", where the caller could name only the whole row.
        if (first < 0)
            json::FailValue(key + '.' + kFirstOutput, outputs.value(kFirstOutput), allowed);
        if (second < 0)
            json::FailValue(key + '.' + kSecondOutput, outputs.value(kSecondOutput), allowed);
        // One register holds both outputs, so its code can be formed only once both items are
        // known.
        regmap::SetRegisterByte(registers, row.low, CodeByte(regmap::DiscreteOutputCode(first, second)));
        return true;
    }
    case R::None:
        break;
    }
    return true;
}

// Starts from the bytes of the file's registers section and replaces those of the named rows.
// Where the two sections disagree, the parameters section decides what a write sends.
TRegisters ReadParameters(const QJsonObject& object, const TRegisters& asRead)
{
    const QString prefix = QStringLiteral("parameters.");
    QStringList keys;
    for (const TParameter* row : NamedRows())
        keys << QString::fromLatin1(row->name);
    json::CheckKeys(object, keys, prefix);
    TRegisters registers = asRead;  // the unwritten registers stay as read
    for (const TParameter* row : NamedRows()) {
        const QString key = prefix + QString::fromLatin1(row->name);
        const QJsonValue value = object.value(QString::fromLatin1(row->name));
        // The first refused value ends the load, and the partly filled set is never handed on.
        if (!SetParameter(*row, value, registers, key))
            json::FailValue(key, value, AllowedOf(*row));
    }
    return registers;
}

// An item outside the list, negative ones included, reads as "off", so the file always gets a word
// that SetParameter accepts.
QString DiscreteName(int item) { return kDiscreteNames.value(item, kOff); }

}  // namespace

// The time is taken at this call, not at the reading itself, so it belongs right after the
// registers are read.
TSensorOrigin OriginOf(const TSensorInfo& sensor)
{
    TSensorOrigin origin;
    origin.address = sensor.address;
    origin.baud = sensor.baud;
    origin.model = sensor.ModelName();
    origin.nearLimit = sensor.nearLimit;
    origin.range = sensor.range;
    origin.serialNumber = sensor.serialNumber;
    origin.readAt = QDateTime::currentDateTimeUtc();
    return origin;
}

// Both sets begin equal. They can part later, as in a loaded file whose parameters say something
// other than its registers.
TParameterFile FromSensor(const TSensorOrigin& sensor, const regmap::TRegisters& registers)
{
    return {sensor, registers, registers};
}

// Rows with an empty name are left out, and so appear neither in the file nor in a comparison. The
// pointers lead into regmap::kParameters itself; nobody frees them.
std::vector<const regmap::TParameter*> NamedRows()
{
    std::vector<const TParameter*> rows;
    for (const TParameter& row : regmap::kParameters)
        if (*row.name)
            rows.push_back(&row);
    return rows;
}

// Compares the characters, not the pointers, as equal literals need not share an address.
bool InMilliseconds(const regmap::TParameter& row)
{
    return std::any_of(std::begin(kMillisecondRows), std::end(kMillisecondRows),
                       [&](const char* name) { return qstrcmp(name, row.name) == 0; });
}

QJsonValue ParameterValue(const regmap::TParameter& row, const regmap::TRegisters& registers)
{
    const int value = regmap::RowValue(row, registers);
    switch (row.read) {
    case R::DecimalText:
    case R::TwoDigitText:
        return value;
    case R::PeriodText:
        return regmap::PeriodMilliseconds(value);
    case R::OutputPeriodText:
        // Needs the whole register set, because the row's own value does not hold every setting
        // the output period is worked out from.
        return regmap::OutputPeriodMilliseconds(registers);
    case R::OnOffList:
    case R::OnOffListKeep:
        // A code other than 0 and 1 shows "off" or no item; either way a write sends "off".
        return regmap::OnOffItem(value).value_or(0) == 1 ? kOn : kOff;
    case R::UartSpeedTable:
        return regmap::UartSpeedRate(regmap::UartSpeedItem(value));
    case R::AveragingTable:
        return regmap::AveragingPointCounts()[std::size_t(regmap::AveragingItem(value))];
    case R::DiscreteOutputTable: {
        const TDiscreteItems items = regmap::DiscreteOutputItems(value);
        return QJsonObject{{kFirstOutput, DiscreteName(items.first)}, {kSecondOutput, DiscreteName(items.second)}};
    }
    case R::None:
        break;
    }
    return {};
}

// Converts the row to its file value and back on a copy, then compares. An on/off register holding
// 02 becomes "off", which sets the byte for off instead of 02, so the answer is false.
bool CarriesExactly(const regmap::TParameter& row, const regmap::TRegisters& registers)
{
    // A write never sends such a row, so there is no byte that the round trip could change.
    if (row.write == regmap::TWriteRule::None)
        return true;
    TRegisters again = registers;
    // The empty key is enough: a key is used only in failure reports on the discrete outputs, and
    // ParameterValue gives those only words from the list.
    SetParameter(row, ParameterValue(row, registers), again, QString());
    return again == registers;
}

QString ValueText(const regmap::TParameter& row, const regmap::TRegisters& registers, QChar separator)
{
    // Showing the raw byte keeps the person from reading a replacement value as the sensor's own:
    // a byte of 7 that the file cannot say shows as "code 07".
    if (!CarriesExactly(row, registers))
        return QStringLiteral("code ") + HexText(regmap::RegisterByte(registers, row.low));
    const QJsonValue value = ParameterValue(row, registers);
    switch (row.read) {
    case R::PeriodText:
    case R::OutputPeriodText:
        // Of all the values, only the periods are shown with the caller's separator.
        return platform::FloatToStrFixed(value.toDouble(), 8, 1, separator);
    case R::DiscreteOutputTable: {
        const QJsonObject outputs = value.toObject();
        return QStringLiteral("first %1, second %2")
            .arg(outputs.value(kFirstOutput).toString(), outputs.value(kSecondOutput).toString());
    }
    default:
        return value.isString() ? value.toString() : json::NumberText(value.toDouble());
    }
}

// Works on bytes, so two codes that the file would write with the same word still count as
// different.
TComparison Compare(const regmap::TRegisters& file, const regmap::TRegisters& sensor, const TWriteScope& scope)
{
    TComparison comparison{file, sensor, {}};
    for (const TParameter* row : NamedRows()) {
        bool sent = false;
        TComparedRow compared{row, false, {}};
        for (const std::uint8_t number : {row->low, row->high}) {
            // Number 0 marks a register the row does not have, as for the high half of a one-byte
            // row.
            if (!number || !regmap::Sends(scope, number))
                continue;
            // Set before the bytes are compared, so that a row in scope is listed even when file
            // and sensor agree.
            sent = true;
            // Each half is judged by itself: with 01F4 in the file and 01F5 in the sensor, only
            // the low register is listed and sent.
            if (regmap::RegisterByte(file, number) != regmap::RegisterByte(sensor, number))
                compared.registers.push_back(number);
        }
        compared.differs = !compared.registers.empty();
        if (sent)
            comparison.rows.push_back(std::move(compared));
    }
    return comparison;
}

std::vector<const regmap::TParameter*> TComparison::Differences() const
{
    std::vector<const TParameter*> differing;
    for (const TComparedRow& row : rows)
        if (row.differs)
            differing.push_back(row.parameter);
    return differing;
}

std::vector<std::uint8_t> TComparison::DifferingRegisters() const
{
    std::vector<std::uint8_t> numbers;
    for (const TComparedRow& row : rows)
        numbers.insert(numbers.end(), row.registers.begin(), row.registers.end());
    // The rows come in table order, which need not be register order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Registers outside the scope given to Compare keep the sensor's byte even where the file's
// differs, because no row lists them.
regmap::TRegisters TComparison::Merged() const
{
    regmap::TRegisters merged = sensor;
    for (const std::uint8_t number : DifferingRegisters())
        regmap::SetRegisterByte(merged, number, regmap::RegisterByte(file, number));
    return merged;
}

std::vector<const regmap::TParameter*> Differences(const regmap::TRegisters& file, const regmap::TRegisters& sensor,
                                                   const TWriteScope& scope)
{
    return Compare(file, sensor, scope).Differences();
}

QByteArray WriteText(const TParameterFile& file)
{
    const TSensorOrigin& origin = file.sensor;
    const QJsonObject sensor{
        {"address", origin.address},
        {"baud", origin.baud},
        {"model", origin.model},
        {"nearLimit", origin.nearLimit},
        {"range", origin.range},
        {"serialNumber", origin.serialNumber},
        {"readAt", json::TimeText(origin.readAt)},
    };
    QJsonObject parameters;
    // A code outside a row's table goes out as its replacement value, so reading the text back may
    // give another byte in parameters. The registers section below keeps the original byte.
    for (const TParameter* row : NamedRows())
        parameters.insert(QString::fromLatin1(row->name), ParameterValue(*row, file.parameters));
    QJsonObject registers;
    for (const std::uint8_t number : kRegisterNumbers)
        registers.insert(HexText(number), HexText(file.registers[number]));
    return json::WriteObject({{"sensor", sensor}, {"parameters", parameters}, {"registers", registers}}, kFormat,
                             kVersion);
}

// Builds the file in a local object, so a failure in any section leaves the caller with nothing
// half read.
TParameterFile ReadText(const QByteArray& text)
{
    const QJsonObject root = json::ReadObject(text, kFormat, kVersion);
    json::CheckKeys(root, kRootKeys, QString());
    TParameterFile file;
    file.sensor = ReadSensor(json::ObjectOf(root.value("sensor"), "sensor"));
    // Has to come before the parameters, which take these bytes as their starting point; the order
    // of the sections in the text does not matter.
    file.registers = ReadRegisters(json::ObjectOf(root.value("registers"), "registers"));
    file.parameters = ReadParameters(json::ObjectOf(root.value("parameters"), "parameters"), file.registers);
    return file;
}

TParameterFile Load(const QString& path) { return json::LoadFile(path, json::TDocument::ParameterFile, ReadText); }

// The text is complete before SaveText is entered, so a failure while building it cannot touch the
// file on disk.
void Save(const QString& path, const TParameterFile& file)
{
    json::SaveText(path, json::TDocument::ParameterFile, WriteText(file));
}

}  // namespace paramfile

}  // namespace operations
