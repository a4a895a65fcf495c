#include "operations/ParameterFile.h"

#include "platform/NumberText.h"
#include "protocol/Device.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace operations {

using protocol::kRegisterNumbers;

namespace paramfile {

namespace {

using regmap::TParameter;
using regmap::TRegisters;
using R = regmap::TReadRule;
using K = TAllowed::TKind;

// A parameter file is a couple of kilobytes; anything far larger is not one.
constexpr qint64 kLargestFile = 1 << 20;

const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");
// The items of one discrete output, in item order.
const QStringList kDiscreteNames = {QStringLiteral("off"), QStringLiteral("on-initial-0"),
                                    QStringLiteral("on-initial-1")};
const QString kFirstOutput = QStringLiteral("first");
const QString kSecondOutput = QStringLiteral("second");

const QStringList kRootKeys = {"format", "version", "sensor", "parameters", "registers"};
const QStringList kSensorKeys = {"address", "baud", "model", "nearLimit", "range", "serialNumber", "readAt"};

const char* const kMillisecondRows[] = {"MeasurePeriod", "OutputPeriod", "MaxNoResultTime"};

[[noreturn]] void Fail(TFileError error) { throw EParameterFile(std::move(error)); }

QString Quoted(const QString& text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QString NumberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// A value as the file writes it, for a message.
QString FoundText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return NumberText(value.toDouble());
    case QJsonValue::String:
        return Quoted(value.toString());
    case QJsonValue::Array:
        return QStringLiteral("[...]");
    case QJsonValue::Object:
        return QStringLiteral("{...}");
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

[[noreturn]] void FailValue(const QString& key, const QJsonValue& value, const TAllowed& allowed)
{
    Fail({TFileErrorKind::BadValue, key, FoundText(value), allowed, {}});
}

TAllowed Range(double minimum, double maximum, int decimals = 0, bool milliseconds = false)
{
    return {K::Range, minimum, maximum, decimals, milliseconds, {}};
}

TAllowed Choice(const QStringList& choices) { return {K::Choice, 0, 0, 0, false, choices}; }

template <typename T>
QStringList NumberChoices(const std::vector<T>& numbers)
{
    QStringList choices;
    for (const T number : numbers)
        choices << QString::number(number);
    return choices;
}

QStringList TextChoices(const QStringList& texts)
{
    QStringList choices;
    for (const QString& text : texts)
        choices << Quoted(text);
    return choices;
}

std::optional<double> WholeNumber(const QJsonValue& value, double minimum, double maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= minimum && number <= maximum) || number != std::floor(number))
        return std::nullopt;
    return number;
}

QString HexText(int value) { return platform::IntToHex(value, 2); }

std::uint8_t CodeByte(const QByteArray& code) { return static_cast<std::uint8_t>(code.toInt(nullptr, 16)); }

// --- the whole file -------------------------------------------------------------

// Unknown keys first: a misspelt key is named as written rather than as missing.
void CheckKeys(const QJsonObject& object, const QStringList& keys, const QString& prefix)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!keys.contains(it.key()))
            Fail({TFileErrorKind::UnknownKey, prefix + it.key(), {}, {}, {}});
    for (const QString& key : keys)
        if (!object.contains(key))
            Fail({TFileErrorKind::MissingKey, prefix + key, {}, {}, {}});
}

QJsonObject ObjectAt(const QJsonObject& parent, const QString& key, const QString& prefix)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        FailValue(prefix + key, value, {K::Object, 0, 0, 0, false, {}});
    return value.toObject();
}

double WholeAt(const QJsonObject& object, const QString& key, const QString& prefix, double minimum, double maximum)
{
    const QJsonValue value = object.value(key);
    const auto number = WholeNumber(value, minimum, maximum);
    if (!number)
        FailValue(prefix + key, value, Range(minimum, maximum));
    return *number;
}

void CheckFormat(const QJsonObject& root, const char* formatName, int formatVersion)
{
    const QJsonValue format = root.value("format");
    if (!root.contains("format"))
        Fail({TFileErrorKind::MissingKey, "format", {}, {}, {}});
    if (format.toString() != QLatin1String(formatName))
        FailValue("format", format, Choice({Quoted(formatName)}));
    const QJsonValue version = root.value("version");
    if (!root.contains("version"))
        Fail({TFileErrorKind::MissingKey, "version", {}, {}, {}});
    if (!version.isDouble() || version.toDouble() != formatVersion)
        FailValue("version", version, Choice({QString::number(formatVersion)}));
}

TSensorOrigin ReadSensor(const QJsonObject& object)
{
    const QString prefix = QStringLiteral("sensor.");
    CheckKeys(object, kSensorKeys, prefix);
    TSensorOrigin sensor;
    sensor.address = int(WholeAt(object, "address", prefix, 0, 255));
    sensor.baud = std::int32_t(WholeAt(object, "baud", prefix, 0, 115200));
    if (!object.value("model").isString())
        FailValue(prefix + "model", object.value("model"), {K::Text, 0, 0, 0, false, {}});
    sensor.model = object.value("model").toString();
    for (const auto& [key, field] :
         {std::pair{"nearLimit", &TSensorOrigin::nearLimit}, {"range", &TSensorOrigin::range}}) {
        const QJsonValue value = object.value(key);
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            FailValue(prefix + key, value, {K::Number, 0, 0, 0, false, {}});
        sensor.*field = value.toDouble();
    }
    sensor.serialNumber = std::int32_t(WholeAt(object, "serialNumber", prefix, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
    const QJsonValue readAt = object.value("readAt");
    sensor.readAt = QDateTime::fromString(readAt.toString(), Qt::ISODateWithMs);
    if (!readAt.isString() || !sensor.readAt.isValid())
        FailValue(prefix + "readAt", readAt, {K::Time, 0, 0, 0, false, {}});
    sensor.readAt = sensor.readAt.toUTC();
    return sensor;
}

TRegisters ReadRegisters(const QJsonObject& object)
{
    const QString prefix = QStringLiteral("registers.");
    QStringList keys;
    for (const std::uint8_t number : kRegisterNumbers)
        keys << HexText(number);
    CheckKeys(object, keys, prefix);
    TRegisters registers{};
    for (std::size_t i = 0; i < kRegisterNumbers.size(); ++i) {
        const QJsonValue value = object.value(keys[int(i)]);
        const QString text = value.toString();
        const bool hex = text.size() == 2 && std::all_of(text.begin(), text.end(), [](QChar c) {
                             return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                         });
        if (!value.isString() || !hex)
            FailValue(prefix + keys[int(i)], value, {K::Hex, 0, 0, 0, false, {}});
        registers[i] = static_cast<std::uint8_t>(text.toInt(nullptr, 16));
    }
    return registers;
}

// --- one parameter --------------------------------------------------------------

TAllowed AllowedOf(const TParameter& row)
{
    switch (row.read) {
    case R::DecimalText:
    case R::TwoDigitText:
        return Range(double(row.minimum), double(row.maximum), 0, InMilliseconds(row));
    case R::PeriodText:
        return Range(0, regmap::PeriodMilliseconds(0xFFFF), 1, true);
    case R::OutputPeriodText:
        return Range(0, regmap::OutputPeriodMilliseconds(0xFFFF, 0xFF), 1, true);
    case R::OnOffList:
    case R::OnOffListKeep:
        return Choice(TextChoices({kOff, kOn}));
    case R::UartSpeedTable:
        return Choice(NumberChoices(regmap::UartSpeedRates()));
    case R::AveragingTable:
        return Choice(NumberChoices(regmap::AveragingPointCounts()));
    case R::DiscreteOutputTable:
        return Choice(TextChoices(kDiscreteNames));
    case R::None:
        break;
    }
    return {};
}

template <typename T>
int IndexOf(const std::vector<T>& values, double value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : int(found - values.begin());
}

int DiscreteItem(const QJsonValue& value)
{
    return value.isString() ? int(kDiscreteNames.indexOf(value.toString())) : -1;
}

// Sets the row's registers from its value; false when the value is not one the row takes.
// The discrete outputs name their own key on failure.
bool SetParameter(const TParameter& row, const QJsonValue& value, TRegisters& registers, const QString& key)
{
    const TAllowed allowed = AllowedOf(row);
    switch (row.read) {
    case R::DecimalText:
    case R::TwoDigitText: {
        const auto number = WholeNumber(value, allowed.minimum, allowed.maximum);
        if (number)
            regmap::SetRowValue(row, int(*number), registers);
        return number.has_value();
    }
    case R::PeriodText: {
        const auto count = value.isDouble() ? regmap::PeriodCount(value.toDouble()) : std::nullopt;
        if (count)
            regmap::SetRowValue(row, int(*count), registers);
        return count.has_value();
    }
    case R::OutputPeriodText:  // worked out from the period, never written
        return value.isDouble() && value.toDouble() >= allowed.minimum && value.toDouble() <= allowed.maximum;
    case R::OnOffList:
    case R::OnOffListKeep:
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
        if (!value.isObject())
            FailValue(key, value, {K::Object, 0, 0, 0, false, {}});
        const QJsonObject outputs = value.toObject();
        CheckKeys(outputs, {kFirstOutput, kSecondOutput}, key + '.');
        const int first = DiscreteItem(outputs.value(kFirstOutput));
        const int second = DiscreteItem(outputs.value(kSecondOutput));
        if (first < 0)
            FailValue(key + '.' + kFirstOutput, outputs.value(kFirstOutput), allowed);
        if (second < 0)
            FailValue(key + '.' + kSecondOutput, outputs.value(kSecondOutput), allowed);
        regmap::SetRegisterByte(registers, row.low, CodeByte(regmap::DiscreteOutputCode(first, second)));
        return true;
    }
    case R::None:
        break;
    }
    return true;
}

TRegisters ReadParameters(const QJsonObject& object, const TRegisters& asRead)
{
    const QString prefix = QStringLiteral("parameters.");
    QStringList keys;
    for (const TParameter* row : NamedRows())
        keys << QString::fromLatin1(row->name);
    CheckKeys(object, keys, prefix);
    TRegisters registers = asRead;  // the unwritten registers stay as read
    for (const TParameter* row : NamedRows()) {
        const QString key = prefix + QString::fromLatin1(row->name);
        const QJsonValue value = object.value(QString::fromLatin1(row->name));
        if (!SetParameter(*row, value, registers, key))
            FailValue(key, value, AllowedOf(*row));
    }
    return registers;
}

QString DiscreteName(int item) { return kDiscreteNames.value(item, kOff); }

}  // namespace

EParameterFile::EParameterFile(TFileError error)
    : std::runtime_error(("parameter file: " + (error.key.isEmpty() ? error.detail : error.key)).toStdString()),
      error_(std::move(error))
{}

TSensorOrigin OriginOf(const TSensorInfo& sensor)
{
    TSensorOrigin origin;
    origin.address = sensor.address;
    origin.baud = sensor.baud;
    origin.model = sensor.model;
    origin.nearLimit = sensor.nearLimit;
    origin.range = sensor.range;
    origin.serialNumber = sensor.serialNumber;
    origin.readAt = QDateTime::currentDateTimeUtc();
    return origin;
}

TParameterFile FromSensor(const TSensorOrigin& sensor, const regmap::TRegisters& registers)
{
    return {sensor, registers, registers};
}

std::vector<const regmap::TParameter*> NamedRows()
{
    std::vector<const TParameter*> rows;
    for (const TParameter& row : regmap::kParameters)
        if (*row.name)
            rows.push_back(&row);
    return rows;
}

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

bool CarriesExactly(const regmap::TParameter& row, const regmap::TRegisters& registers)
{
    if (row.write == regmap::TWriteRule::None)
        return true;
    TRegisters again = registers;
    SetParameter(row, ParameterValue(row, registers), again, QString());
    return again == registers;
}

QString ValueText(const regmap::TParameter& row, const regmap::TRegisters& registers, QChar separator)
{
    if (!CarriesExactly(row, registers))
        return QStringLiteral("code ") + HexText(regmap::RegisterByte(registers, row.low));
    const QJsonValue value = ParameterValue(row, registers);
    switch (row.read) {
    case R::PeriodText:
    case R::OutputPeriodText:
        return platform::FloatToStrFixed(value.toDouble(), 8, 1, separator);
    case R::DiscreteOutputTable: {
        const QJsonObject outputs = value.toObject();
        return QStringLiteral("first %1, second %2")
            .arg(outputs.value(kFirstOutput).toString(), outputs.value(kSecondOutput).toString());
    }
    default:
        return value.isString() ? value.toString() : NumberText(value.toDouble());
    }
}

std::vector<const regmap::TParameter*> Differences(const regmap::TRegisters& file, const regmap::TRegisters& sensor,
                                                   const TWriteScope& scope)
{
    std::vector<const TParameter*> rows;
    for (const TParameter* row : NamedRows()) {
        if (row->write == regmap::TWriteRule::None)
            continue;
        if ((row->write == regmap::TWriteRule::UartSpeedTable && !scope.speed) || (row->low == 0x01 && !scope.address))
            continue;
        const auto differs = [&](std::uint8_t number) {
            return number && regmap::RegisterByte(file, number) != regmap::RegisterByte(sensor, number);
        };
        if (differs(row->low) || differs(row->high))
            rows.push_back(row);
    }
    return rows;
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
        {"readAt", origin.readAt.toUTC().toString(Qt::ISODate)},
    };
    QJsonObject parameters;
    for (const TParameter* row : NamedRows())
        parameters.insert(QString::fromLatin1(row->name), ParameterValue(*row, file.parameters));
    QJsonObject registers;
    for (std::size_t i = 0; i < kRegisterNumbers.size(); ++i)
        registers.insert(HexText(kRegisterNumbers[i]), HexText(file.registers[i]));
    // QJsonObject keeps its keys sorted: the order is the same in every file.
    const QJsonObject root{
        {"format", QString::fromLatin1(kFormat)},
        {"version", kVersion},
        {"sensor", sensor},
        {"parameters", parameters},
        {"registers", registers},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QJsonObject json::ReadObject(const QByteArray& text, const char* format, int version)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError)
        Fail({TFileErrorKind::NotJson,
              {},
              {},
              {},
              parse.errorString() + QStringLiteral(" at offset %1").arg(parse.offset)});
    if (!document.isObject())
        Fail({TFileErrorKind::NotJson, {}, {}, {}, QStringLiteral("the text is not a JSON object")});
    const QJsonObject root = document.object();
    CheckFormat(root, format, version);
    return root;
}

void json::CheckKeys(const QJsonObject& object, const QStringList& keys, const QString& prefix)
{
    paramfile::CheckKeys(object, keys, prefix);
}

void json::FailValue(const QString& key, const QJsonValue& value, const TAllowed& allowed)
{
    paramfile::FailValue(key, value, allowed);
}

double json::WholeAt(const QJsonObject& object, const QString& key, const QString& prefix, double minimum,
                     double maximum)
{
    return paramfile::WholeAt(object, key, prefix, minimum, maximum);
}

QByteArray json::LoadText(const QString& path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        Fail({TFileErrorKind::Unreadable, {}, {}, {}, input.errorString()});
    if (input.size() > kLargestFile)
        Fail({TFileErrorKind::NotJson, {}, {}, {}, QStringLiteral("larger than %1 bytes").arg(kLargestFile)});
    const QByteArray text = input.read(kLargestFile + 1);
    if (input.error() != QFileDevice::NoError)
        Fail({TFileErrorKind::Unreadable, {}, {}, {}, input.errorString()});
    return text;
}

void json::SaveText(const QString& path, const QByteArray& text)
{
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly) || output.write(text) != text.size() || !output.commit())
        Fail({TFileErrorKind::Unwritable, {}, {}, {}, output.errorString()});
}

TParameterFile ReadText(const QByteArray& text)
{
    const QJsonObject root = json::ReadObject(text, kFormat, kVersion);
    CheckKeys(root, kRootKeys, QString());
    TParameterFile file;
    file.sensor = ReadSensor(ObjectAt(root, "sensor", QString()));
    file.registers = ReadRegisters(ObjectAt(root, "registers", QString()));
    file.parameters = ReadParameters(ObjectAt(root, "parameters", QString()), file.registers);
    return file;
}

TParameterFile Load(const QString& path) { return ReadText(json::LoadText(path)); }

void Save(const QString& path, const TParameterFile& file) { json::SaveText(path, WriteText(file)); }

}  // namespace paramfile

}  // namespace operations
