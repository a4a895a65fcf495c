/*
 * Reads and writes JSON files that carry a format name and a version, and reports each refusal as
 * an EFileError whose TFileError says which key, what was found and what is allowed. On the way
 * in, LoadText fetches the bytes, ReadObject parses them and checks the header, and the CheckKeys
 * and ...At helpers then take out the values with their dotted key prefix. On the way out,
 * WriteObject adds the header and SaveText stores the text. Most errors are raised without knowing
 * the file, and SetFile adds its path afterwards.
 */
#include "operations/JsonFile.h"

#include "operations/RegisterMap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace operations {

namespace json {

namespace {

using K = TAllowed::TKind;

[[noreturn]] void Fail(TFileError error) { throw EFileError(std::move(error)); }

TFileError KeyError(TFileErrorKind kind, const QString& key = {})
{
    TFileError error;
    error.kind = kind;
    error.key = key;
    return error;
}

// A string of a JSON text that the parser took, from its opening quote at `at`; `at` is
// left after its closing quote.
QString StringAt(const QByteArray& text, qsizetype& at)
{
    const qsizetype start = at++;
    bool escaped = false;
    while (at < text.size() && (text[at] != '"' || escaped)) {
        // A backslash escapes the next character unless it is itself escaped. In "a\\" the second
        // backslash clears the flag, so the quote after it closes the string.
        escaped = !escaped && text[at] == '\\';
        ++at;
    }
    // `at` moves past the closing quote first, so the slice includes both quotes.
    const QByteArray quoted = text.mid(start, ++at - start);
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    return QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
}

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

// The format is checked before the version, so a file of another kind is refused for its format
// and not for a version number that means something else there.
void CheckFormat(const QJsonObject& root, const char* formatName, int formatVersion)
{
    const QJsonValue format = root.value("format");
    if (!root.contains("format"))
        Fail(KeyError(TFileErrorKind::MissingKey, "format"));
    if (format.toString() != QLatin1String(formatName))
        FailValue("format", format, Choice(TextChoices({QString::fromLatin1(formatName)})));
    const QJsonValue version = root.value("version");
    if (!root.contains("version"))
        Fail(KeyError(TFileErrorKind::MissingKey, "version"));
    // JSON numbers are doubles: 1.0 passes for version 1, while 1.5 or the text "1" is refused.
    if (!version.isDouble() || version.toDouble() != formatVersion)
        FailValue("version", version, Choice({QString::number(formatVersion)}));
}

}  // namespace

// The base class is initialised before the member, so `error` is still whole when the message is
// built and is moved from only afterwards.
EFileError::EFileError(TFileError error)
    : std::runtime_error(("file refused: " + (error.key.isEmpty() ? error.path : error.key)).toStdString()),
      error_(std::move(error))
{}

// The first path stays: an error that already names its file, as those of SaveText do, keeps both
// its path and its document.
void EFileError::SetFile(const QString& path, TDocument document)
{
    if (!error_.path.isEmpty())
        return;
    error_.path = path;
    error_.document = document;
    if (error_.system)
        error_.system->path = path;
}

TAllowed Allowed(TAllowed::TKind kind) { return {kind, 0, 0, 0, false, {}}; }

TAllowed Range(double minimum, double maximum, int decimals, bool milliseconds)
{
    return {K::Range, minimum, maximum, decimals, milliseconds, {}};
}

TAllowed Choice(const QStringList& choices) { return {K::Choice, 0, 0, 0, false, choices}; }

// Each text is written as JSON, with its quotes, to look as it must in the file. Numeric choices
// go to Choice() directly and stay unquoted.
QStringList TextChoices(const QStringList& texts)
{
    QStringList choices;
    for (const QString& text : texts)
        choices << CompactText(text);
    return choices;
}

// The order is needed: RepeatedKey relies on text that the parser has accepted, and the header can
// be read only from an object.
QJsonObject ReadObject(const QByteArray& text, const char* format, int version)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError) {
        TFileError error = KeyError(TFileErrorKind::NotJson);
        error.parse = parse;
        Fail(error);
    }
    if (!document.isObject())
        Fail(KeyError(TFileErrorKind::NotObject));
    // The parser keeps the last of two equal keys: the text tells.
    if (const QString repeated = RepeatedKey(text); !repeated.isEmpty())
        Fail(KeyError(TFileErrorKind::RepeatedKey, repeated));
    const QJsonObject root = document.object();
    CheckFormat(root, format, version);
    return root;
}

// Walks the raw text with a stack of open objects and arrays and returns the dotted name of the
// first key repeated within one object, or an empty text. In {"p":[{"x":1},{"x":1,"x":2}]} it
// returns p[1].x; the x of the first element does not count, as each level has its own set of
// keys.
QString RepeatedKey(const QByteArray& text)
{
    struct TLevel {
        bool object = false;
        QString path;  // dotted, as keys are named
        QSet<QString> keys;
        QString key;  // the key of the value at hand
        bool expectKey = false;
        int index = 0;  // of the value at hand, in an array
    };
    std::vector<TLevel> levels;
    // The dotted name of the value that starts here.
    const auto here = [&levels]() -> QString {
        if (levels.empty())
            return {};
        const TLevel& level = levels.back();
        if (!level.object)
            return QStringLiteral("%1[%2]").arg(level.path).arg(level.index);
        return level.path.isEmpty() ? level.key : level.path + u'.' + level.key;
    };
    for (qsizetype at = 0; at < text.size();) {
        switch (text[at]) {
        case '"': {
            // Strings are consumed whole, so braces and commas inside them are not taken for
            // structure. StringAt has already moved `at` on, hence the `continue` past the
            // increment below.
            const QString string = StringAt(text, at);
            if (!levels.empty() && levels.back().expectKey) {
                TLevel& level = levels.back();
                level.key = string;
                level.expectKey = false;
                if (level.keys.contains(string))
                    return here();
                level.keys.insert(string);
            }
            continue;
        }
        case '{':
            // here() is evaluated before the push, so the new level is named after its place in
            // the parent.
            levels.push_back({true, here(), {}, {}, true, 0});
            break;
        case '[':
            levels.push_back({false, here(), {}, {}, false, 0});
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            break;
        case ',':
            if (!levels.empty()) {
                // After a comma an object expects a key again, while an array goes on to its next
                // index. The index also counts in objects but is used only for arrays.
                levels.back().expectKey = levels.back().object;
                ++levels.back().index;
            }
            break;
        default:
            break;
        }
        ++at;
    }
    return {};
}

// Unknown keys first: a misspelt key is named as written rather than as missing.
void CheckKeys(const QJsonObject& object, const QStringList& keys, const QString& prefix)
{
    // Keys must match exactly in both directions, so a caller that checks the root has to list
    // "format" and "version" as well.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!keys.contains(it.key()))
            Fail(KeyError(TFileErrorKind::UnknownKey, prefix + it.key()));
    for (const QString& key : keys)
        if (!object.contains(key))
            Fail(KeyError(TFileErrorKind::MissingKey, prefix + key));
}

void FailValue(const QString& key, const QJsonValue& value, const TAllowed& allowed)
{
    TFileError error = KeyError(TFileErrorKind::BadValue, key);
    error.found = FoundText(value);
    error.allowed = allowed;
    Fail(error);
}

void FailRepeated(const QString& key, const QString& found, const QString& earlierKey)
{
    TFileError error = KeyError(TFileErrorKind::RepeatedValue, key);
    error.found = found;
    error.earlierKey = earlierKey;
    Fail(error);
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
    // A time written without an offset is taken as local time by Qt; the result is UTC in either
    // case.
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
    // The limits make the cast exact: the value is whole and fits 32 bits.
    return std::int32_t(WholeAt(object, key, prefix, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()));
}

double PositiveAt(const QJsonObject& object, const QString& key, const QString& prefix)
{
    const QJsonValue value = object.value(key);
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || !(value.toDouble() > 0))
        FailValue(prefix + key, value, Allowed(K::Positive));
    return value.toDouble();
}

std::int32_t SpeedAt(const QJsonObject& object, const QString& key, const QString& prefix)
{
    const std::vector<std::int32_t> rates = regmap::UartSpeedRates();
    const QJsonValue value = object.value(key);
    // The last speed of the table is the upper bound, so the table must not be empty and must end
    // with its highest speed. The bound also keeps the number within range for the casts below.
    const auto rate = WholeNumber(value, 0, rates.back());
    if (!rate || std::find(rates.begin(), rates.end(), std::int32_t(*rate)) == rates.end())
        FailValue(prefix + key, value, Choice(NumberChoices(rates)));
    return std::int32_t(*rate);
}

std::optional<double> WholeNumber(const QJsonValue& value, double minimum, double maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The negation refuses NaN too. 3.0 passes as whole, 3.5 does not.
    if (!(number >= minimum && number <= maximum) || number != std::floor(number))
        return std::nullopt;
    return number;
}

std::optional<std::uint8_t> HexByte(const QString& text)
{
    // The digits are checked by hand because toInt() alone would also take texts such as "+5".
    // "7f" gives 127; "7" and "07f" are refused for their length.
    const bool hex = text.size() == 2 && std::all_of(text.begin(), text.end(), [](QChar c) {
                         return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
                     });
    bool ok = false;
    const int value = hex ? text.toInt(&ok, 16) : 0;
    if (!ok)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

QByteArray WriteObject(QJsonObject root, const char* format, int version)
{
    // `root` is a copy, so the caller's object stays without the header; a "format" or "version"
    // already in it is replaced.
    root.insert("format", QString::fromLatin1(format));
    root.insert("version", version);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString CompactText(const QJsonValue& value)
{
    // A QJsonDocument holds only an object or an array, so the value is wrapped in an array and
    // the brackets are cut off: [12] becomes 12.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The shortest text that reads back as the same double, so 0.1 stays 0.1.
QString NumberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Qt::ISODate writes whole seconds, so a time read back can be up to a second earlier than the one
// saved.
QString TimeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

QByteArray LoadText(const QString& path)
{
    platform::TFileContents contents = platform::ReadFile(path, kLargestFile);
    // The path is left out here, for SetFile to add together with the kind of document.
    TFileError error = KeyError(TFileErrorKind::Unreadable);
    if (contents.failure) {
        error.system = contents.failure;
        Fail(error);
    }
    if (contents.tooLarge) {
        error.kind = TFileErrorKind::TooLarge;
        Fail(error);
    }
    return contents.bytes;
}

void SaveText(const QString& path, TDocument document, const QByteArray& text)
{
    // The path is set at once, so a later SetFile changes nothing in this error.
    if (const auto failure = platform::SaveFile(path, text)) {
        TFileError error = KeyError(TFileErrorKind::Unwritable);
        error.document = document;
        error.path = path;
        error.system = failure;
        Fail(error);
    }
}

}  // namespace json

}  // namespace operations
