#pragma once
// The JSON conventions the tool's files share (the parameter file, the bus plan): UTF-8,
// a root object that names its format and version, strict reading that refuses the whole
// text at the first key that is missing, unknown or holds a value it may not, and saving
// that replaces a file at once or leaves it as it was.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace operations {

namespace json {

// What a key may hold, for the message that rejects it.
struct TAllowed {
    enum class TKind {
        Object,
        Text,
        Time,    // ISO 8601
        Number,  // any finite number
        Hex,     // two hexadecimal digits
        Range,   // minimum to maximum, in steps of one unit of the last decimal
        Choice,  // one of `choices`
    };
    TKind kind = TKind::Object;
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;  // 1: tenths
    bool milliseconds = false;
    QStringList choices;  // as the file writes them: texts quoted, numbers bare
};

enum class TFileErrorKind { Unreadable, Unwritable, NotJson, MissingKey, UnknownKey, BadValue };

struct TFileError {
    TFileErrorKind kind = TFileErrorKind::NotJson;
    QString key;       // dotted, "parameters.MeasurePeriod"; empty for the whole text
    QString found;     // BadValue: the value as the file writes it
    TAllowed allowed;  // BadValue
    QString detail;    // Unreadable, Unwritable, NotJson: the system's or the parser's words
};

// A file that cannot be read, taken or written.
class EFileError : public std::runtime_error {
public:
    explicit EFileError(TFileError error);
    const TFileError& Error() const { return error_; }

private:
    TFileError error_;
};

// --- what a key may hold ---------------------------------------------------------

TAllowed Allowed(TAllowed::TKind kind);  // Object, Text, Time, Number, Hex
TAllowed Range(double minimum, double maximum, int decimals = 0, bool milliseconds = false);
TAllowed Choice(const QStringList& choices);
QStringList TextChoices(const QStringList& texts);
template <typename T>
QStringList NumberChoices(const std::vector<T>& numbers)
{
    QStringList choices;
    for (const T number : numbers)
        choices << QString::number(number);
    return choices;
}

// --- reading ---------------------------------------------------------------------
// `key` is the dotted path of the value; `prefix` that of the object holding `key`. Each
// throws EFileError for a value the key may not hold.

// The root object of a text of this format and version.
QJsonObject ReadObject(const QByteArray& text, const char* format, int version);
// Unknown keys first, then missing ones.
void CheckKeys(const QJsonObject& object, const QStringList& keys, const QString& prefix);
[[noreturn]] void FailValue(const QString& key, const QJsonValue& value, const TAllowed& allowed);
QJsonObject ObjectOf(const QJsonValue& value, const QString& key);
QString TextAt(const QJsonObject& object, const QString& key, const QString& prefix);
// UTC.
QDateTime TimeAt(const QJsonObject& object, const QString& key, const QString& prefix);
double WholeAt(const QJsonObject& object, const QString& key, const QString& prefix, double minimum, double maximum);
std::int32_t Int32At(const QJsonObject& object, const QString& key, const QString& prefix);
// A whole number from `minimum` to `maximum`; none for anything else.
std::optional<double> WholeNumber(const QJsonValue& value, double minimum, double maximum);
// Two hexadecimal digits, either case; none for anything else.
std::optional<std::uint8_t> HexByte(const QString& text);

// --- writing ---------------------------------------------------------------------

// The text of `root` with its format and version: indented, the keys sorted, so that
// files diff well.
QByteArray WriteObject(QJsonObject root, const char* format, int version);

// A value as the file writes it, on one line.
QString CompactText(const QJsonValue& value);
// A number as the file writes it: the shortest text that reads back the same.
QString NumberText(double value);
// ISO 8601, UTC, in whole seconds.
QString TimeText(const QDateTime& time);

// --- the file --------------------------------------------------------------------

QByteArray LoadText(const QString& path);
// Replaces the file at once or leaves it as it was.
void SaveText(const QString& path, const QByteArray& text);

}  // namespace json

}  // namespace operations
