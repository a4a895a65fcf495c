#include "operations/JsonFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace operations {

namespace json {

namespace {

using K = TAllowed::TKind;

// The tool's files are a few kilobytes; anything far larger is not one of them.
constexpr qint64 kLargestFile = 1 << 20;

[[noreturn]] void Fail(TFileError error) { throw EFileError(std::move(error)); }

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
        return CompactText(value);
    case QJsonValue::Array:
        return QStringLiteral("[...]");
    case QJsonValue::Object:
        return QStringLiteral("{...}");
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

void CheckFormat(const QJsonObject& root, const char* formatName, int formatVersion)
{
    const QJsonValue format = root.value("format");
    if (!root.contains("format"))
        Fail({TFileErrorKind::MissingKey, "format", {}, {}, {}});
    if (format.toString() != QLatin1String(formatName))
        FailValue("format", format, Choice(TextChoices({QString::fromLatin1(formatName)})));
    const QJsonValue version = root.value("version");
    if (!root.contains("version"))
        Fail({TFileErrorKind::MissingKey, "version", {}, {}, {}});
    if (!version.isDouble() || version.toDouble() != formatVersion)
        FailValue("version", version, Choice({QString::number(formatVersion)}));
}

}  // namespace

EFileError::EFileError(TFileError error)
    : std::runtime_error(("parameter file: " + (error.key.isEmpty() ? error.detail : error.key)).toStdString()),
      error_(std::move(error))
{}

TAllowed Allowed(TAllowed::TKind kind) { return {kind, 0, 0, 0, false, {}}; }

TAllowed Range(double minimum, double maximum, int decimals, bool milliseconds)
{
    return {K::Range, minimum, maximum, decimals, milliseconds, {}};
}

TAllowed Choice(const QStringList& choices) { return {K::Choice, 0, 0, 0, false, choices}; }

QStringList TextChoices(const QStringList& texts)
{
    QStringList choices;
    for (const QString& text : texts)
        choices << CompactText(text);
    return choices;
}

QJsonObject ReadObject(const QByteArray& text, const char* format, int version)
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

void FailValue(const QString& key, const QJsonValue& value, const TAllowed& allowed)
{
    Fail({TFileErrorKind::BadValue, key, FoundText(value), allowed, {}});
}

QJsonObject ObjectOf(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        FailValue(key, value, Allowed(K::Object));
    return value.toObject();
}

QString TextAt(const QJsonObject& object, const QString& key, const QString& prefix)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        FailValue(prefix + key, value, Allowed(K::Text));
    return value.toString();
}

QDateTime TimeAt(const QJsonObject& object, const QString& key, const QString& prefix)
{
    const QJsonValue value = object.value(key);
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!value.isString() || !time.isValid())
        FailValue(prefix + key, value, Allowed(K::Time));
    return time.toUTC();
}

double WholeAt(const QJsonObject& object, const QString& key, const QString& prefix, double minimum, double maximum)
{
    const QJsonValue value = object.value(key);
    const auto number = WholeNumber(value, minimum, maximum);
    if (!number)
        FailValue(prefix + key, value, Range(minimum, maximum));
    return *number;
}

std::int32_t Int32At(const QJsonObject& object, const QString& key, const QString& prefix)
{
    return std::int32_t(WholeAt(object, key, prefix, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()));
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

std::optional<std::uint8_t> HexByte(const QString& text)
{
    const bool hex = text.size() == 2 && std::all_of(text.begin(), text.end(), [](QChar c) {
                         return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                     });
    bool ok = false;
    const int value = hex ? text.toInt(&ok, 16) : 0;
    if (!ok)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

QByteArray WriteObject(QJsonObject root, const char* format, int version)
{
    root.insert("format", QString::fromLatin1(format));
    root.insert("version", version);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString CompactText(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString NumberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString TimeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

QByteArray LoadText(const QString& path)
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

void SaveText(const QString& path, const QByteArray& text)
{
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly) || output.write(text) != text.size() || !output.commit())
        Fail({TFileErrorKind::Unwritable, {}, {}, {}, output.errorString()});
}

}  // namespace json

}  // namespace operations
