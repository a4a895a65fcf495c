#pragma once
// The JSON conventions the tool's files share (the parameter file, the bus plan): UTF-8,
// a root object that names its format and version, strict reading that refuses the whole
// text at the first key that is missing, unknown, given twice or holds a value it may not,
// and saving that replaces a file at once or leaves it as it was (platform/Files.h).

#include "platform/Files.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonParseError>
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
        Time,      // ISO 8601
        Number,    // any finite number
        Positive,  // a finite number above 0
        Hex,       // two hexadecimal digits
        Range,     // minimum to maximum, in steps of one unit of the last decimal
        Choice,    // one of `choices`
    };
    TKind kind = TKind::Object;
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;  // 1: tenths
    bool milliseconds = false;
    QStringList choices;  // as the file writes them: texts quoted, numbers bare
};

enum class TFileErrorKind {
    Unreadable,
    Unwritable,
    TooLarge,  // larger than kLargestFile
    NotJson,
    NotObject,  // JSON, but not an object
    MissingKey,
    UnknownKey,
    RepeatedKey,  // a key given twice in one object
    BadValue,
    RepeatedValue,  // a value that must be unique, as an earlier key holds it
};

// Which of the tool's files.
enum class TDocument { ParameterFile, BusPlan, MonitorConfiguration };

// The tool's files are a few kilobytes; anything far larger is not one of them.
inline constexpr qint64 kLargestFile = 1 << 20;

struct TFileError {
    TFileErrorKind kind = TFileErrorKind::NotJson;
    TDocument document = TDocument::ParameterFile;
    QString path;                                  // the file; empty for a text read from no file
    QString key;                                   // dotted, "parameters.MeasurePeriod"; empty for the whole text
    QString found;                                 // BadValue, RepeatedValue: the value as the file writes it
    TAllowed allowed;                              // BadValue
    QString earlierKey;                            // RepeatedValue: the key that holds the value first
    std::optional<platform::TFileFailure> system;  // Unreadable, Unwritable
    QJsonParseError parse{};                       // NotJson: what the parser found, and where
};

// A file that cannot be read, taken or written.
class EFileError : public std::runtime_error {
public:
    explicit EFileError(TFileError error);
    const TFileError& Error() const { return error_; }
    // Names the file the error is about, unless it names one already (an error of a file
    // that another one names keeps its own).
    void SetFile(const QString& path, TDocument document);

private:
    TFileError error_;
};

// --- what a key may hold ---------------------------------------------------------

TAllowed Allowed(TAllowed::TKind kind);  // Object, Text, Time, Number, Positive, Hex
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

// The root object of a text of this format and version, with no key given twice.
QJsonObject ReadObject(const QByteArray& text, const char* format, int version);
// The first key given twice in one object of a JSON text, dotted; empty when there is none.
QString RepeatedKey(const QByteArray& text);
// Unknown keys first, then missing ones.
void CheckKeys(const QJsonObject& object, const QStringList& keys, const QString& prefix);
[[noreturn]] void FailValue(const QString& key, const QJsonValue& value, const TAllowed& allowed);
QJsonObject ObjectOf(const QJsonValue& value, const QString& key);
QString TextAt(const QJsonObject& object, const QString& key, const QString& prefix);
// UTC.
QDateTime TimeAt(const QJsonObject& object, const QString& key, const QString& prefix);
double WholeAt(const QJsonObject& object, const QString& key, const QString& prefix, double minimum, double maximum);
std::int32_t Int32At(const QJsonObject& object, const QString& key, const QString& prefix);
// A finite number above 0.
double PositiveAt(const QJsonObject& object, const QString& key, const QString& prefix);
// One of the sensors' five speeds.
std::int32_t SpeedAt(const QJsonObject& object, const QString& key, const QString& prefix);
// `key` holds the value `found` that `earlierKey` holds already.
[[noreturn]] void FailRepeated(const QString& key, const QString& found, const QString& earlierKey);
// A whole number from `minimum` to `maximum`; none for anything else.
std::optional<double> WholeNumber(const QJsonValue& value, double minimum, double maximum);
// Two ASCII hexadecimal digits, either case; none for anything else.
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
// The file at `path` read by `read`, a failure naming the file.
template <typename TRead>
auto LoadFile(const QString& path, TDocument document, TRead read)
{
    try {
        return read(LoadText(path));
    } catch (EFileError& failure) {
        failure.SetFile(path, document);
        throw;
    }
}
// Replaces the file at once or leaves it as it was.
void SaveText(const QString& path, TDocument document, const QByteArray& text);

}  // namespace json

}  // namespace operations
