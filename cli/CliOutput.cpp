/*
 * Turns results, failures and samples into the command line's text and JSON, and writes them to
 * the standard streams. The builders only return strings or JSON values; output goes through Print
 * and PrintJson to standard output and through PrintMessage to standard error, and both ways end
 * in Write, which encodes and flushes. When standard error is the systemd journal, PrintMessage
 * puts a priority before each line, keeping its place in the line between calls under a lock.
 * RouteQtMessages has to be called for Qt's own messages to take that same path.
 */
#include "cli/CliOutput.h"

#include "operations/ParameterFile.h"
#include "platform/NumberText.h"
#include "protocol/Address.h"
#include "protocol/ReplyDecoder.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace cli {

namespace json = operations::json;
namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TSensorInfo;
using protocol::DisplayAddress;
using protocol::kOutOfRange;
using protocol::SampleDecimals;
using protocol::TSample;

namespace {

constexpr QChar kPoint = u'.';

bool Write(std::FILE* stream, const QString& text, bool newline)
{
    // Text and line end go out in a single fwrite, in the locale's 8-bit encoding.
    const QByteArray bytes = (newline ? text + u'\n' : text).toLocal8Bit();
    const bool written =
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size());
    // The flush comes first in the condition so that it runs even after a short write. The result
    // is true only if both succeeded, which is how a full disk or a closed pipe shows up.
    return std::fflush(stream) == 0 && written;
}

// Whether standard error is the systemd journal's stream: JOURNAL_STREAM, "device:inode",
// names it while it is ours (not once redirected elsewhere).
bool ToJournal()
{
#ifdef Q_OS_UNIX
    // Worked out once, on the first call, and kept for the life of the process; a later
    // redirection of standard error is not noticed.
    static const bool journal = [] {
        const QByteArray stream = qgetenv("JOURNAL_STREAM");
        struct stat status {};
        if (stream.isEmpty() || fstat(fileno(stderr), &status) != 0)
            return false;
        // The variable is inherited by child processes, so its presence alone proves nothing;
        // device and inode must match those of standard error as it is now.
        return stream ==
               QByteArray::number(qulonglong(status.st_dev)) + ':' + QByteArray::number(qulonglong(status.st_ino));
    }();
    return journal;
#else
    return false;
#endif
}

QString Millimetres(double value) { return platform::FloatToStrFixed(value, 10, 3, kPoint); }

QString Unit(const regmap::TParameter& row)
{
    // The unit brings its own leading space, so a row without one leaves no trailing blank.
    return paramfile::InMilliseconds(row) ? QStringLiteral(" ms") : QString();
}

}  // namespace

QString FailureText(const operations::TFailure& failure)
{
    using K = operations::TFailureKind;
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Unknown leaves the switch for the final return, which also catches values
    // outside the enum.
    switch (failure.kind) {
    case K::SensorNotFound:
        return QStringLiteral("Sensor not found");
    case K::BadFrame:
        return QStringLiteral("Processing error");
    case K::NotAnInteger:
        return QStringLiteral("'%1' is not a valid integer value").arg(failure.text);
    case K::NotANumber:
        return QStringLiteral("'%1' is not a valid floating point value").arg(failure.text);
    case K::NotStarted:
        return QStringLiteral("the operation could not start");
    case K::Other:
        return failure.text;
    case K::Unknown:
        break;
    }
    return QStringLiteral("Unknown error");
}

ds_link::TTrafficWords TraceWords()
{
    // The words are matched by position, so their order has to follow the members of
    // TTrafficWords.
    return {QStringLiteral("# since open, s  time  direction  speed  data  [hex]"), QStringLiteral("Sent"),
            QStringLiteral("Received"), QStringLiteral("Echo"), QStringLiteral("Echo, not suppressed")};
}

bool Print(const QString& text, bool newline) { return Write(stdout, text, newline); }

void PrintMessage(TPriority priority, const QString& text, bool newline)
{
    if (!ToJournal())
        return (void)Write(stderr, text, newline);
    // A line begun without its end (a prompt) goes on without a second priority.
    static std::mutex mutex;
    // Kept between calls: it is true when the last character written was a line end, or nothing
    // has been written yet.
    static bool lineStart = true;
    const QString prefix = QStringLiteral("<%1>").arg(int(priority));
    const QString whole = newline ? text + u'\n' : text;
    QString lines;
    // Held until the write is done, so that messages from several threads neither mix within a
    // line nor upset lineStart.
    std::lock_guard lock(mutex);
    for (const QChar c : whole) {
        // Reads the flag and clears it in one step. With priority n, the text "a\nb" and a line
        // end become "<n>a\n<n>b\n"; a prompt "a" without a line end leaves the flag false, so the
        // next call continues without a prefix.
        if (std::exchange(lineStart, false))
            lines += prefix;
        lines += c;
        lineStart = c == u'\n';
    }
    // No newline is asked for here, as whole already contains it.
    Write(stderr, lines, false);
}

void PrintError(const QString& text, bool newline) { PrintMessage(TPriority::Error, text, newline); }

void RouteQtMessages()
{
    // Away from the journal Qt's default handler stays in place.
    if (!ToJournal())
        return;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const QString text = qFormatLogMessage(type, context, message);
        // A null text means that Qt's message pattern yields nothing for this message, so no empty
        // line is printed.
        if (text.isNull())
            return;
        // Critical and fatal messages both go out as errors; after a fatal one Qt ends the program
        // itself once the handler returns.
        PrintMessage(type == QtDebugMsg     ? TPriority::Debug
                     : type == QtInfoMsg    ? TPriority::Info
                     : type == QtWarningMsg ? TPriority::Warning
                                            : TPriority::Error,
                     text);
    });
}

bool PrintJson(const QJsonValue& value)
{
    // The value must be an array or an object: toObject turns anything else into an empty object,
    // which would print as {}.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    // Indented JSON already ends in a line end, so Print adds none.
    return Print(QString::fromUtf8(document.toJson(QJsonDocument::Indented)), false);
}

QString AddressText(int address) { return DisplayAddress(address); }

QString PositionText(int index, const operations::busplan::TPosition& position)
{
    // The index counts from zero, the text from one. Label and address are filled in by one arg
    // call, so a label that itself contains "%3" is left as it is.
    return QStringLiteral("position %1 (\"%2\", address %3)")
        .arg(index + 1)
        .arg(position.label, AddressText(position.address));
}

QString HexByteText(int value) { return platform::IntToHex(value, 2); }

QString RatesText(const std::vector<std::int32_t>& rates)
{
    return json::NumberChoices(rates).join(QStringLiteral(", "));
}

QString SpeedText(std::int32_t baud)
{
    // Zero or less stands for a speed that isn't known here, because the server sets it.
    return baud > 0 ? QStringLiteral("%1 baud").arg(baud) : QStringLiteral("the server's line speed");
}

QString SensorLine(const TSensorInfo& sensor)
{
    QString line = QStringLiteral("address %1 at %2").arg(AddressText(sensor.address), SpeedText(sensor.baud));
    // The order of these checks matters: the first that applies ends the line, so overlapping
    // answers are reported as such even if the sensor is also marked garbled or unidentified.
    if (sensor.twoSensors)
        return line + QStringLiteral(": probably two sensors at this address (their answers overlap); connect them "
                                     "one at a time and give one another address");
    if (sensor.garbled)
        return line + QStringLiteral(": a garbled answer, not a sensor (its identification reply did not decode, or "
                                     "another reply came in its place, twice)");
    if (!sensor.identified)
        return line + QStringLiteral(": no identification reply");
    return line + QStringLiteral(": model %1, near limit %2 mm, range %3 mm, serial number %4")
                      .arg(sensor.model.trimmed(), Millimetres(sensor.nearLimit), Millimetres(sensor.range))
                      .arg(sensor.serialNumber);
}

QJsonValue SensorJson(const TSensorInfo& sensor)
{
    QJsonObject json{{"address", sensor.address}, {"identified", sensor.identified}};
    // This key and the flags below are left out when they don't apply, so a reader must take a
    // missing flag as false.
    if (sensor.baud > 0)  // none claimed at a raw TCP server's speed
        json["baud"] = sensor.baud;
    if (sensor.twoSensors)
        json["twoSensors"] = true;
    if (sensor.garbled)
        json["garbled"] = true;
    if (sensor.identified) {
        json["model"] = sensor.ModelName();
        json["nearLimit"] = sensor.nearLimit;
        json["range"] = sensor.range;
        json["serialNumber"] = sensor.serialNumber;
    }
    return json;
}

QStringList ParameterLines(const regmap::TRegisters& registers)
{
    QStringList lines;
    // The name is padded on the right to 22 characters, which lines up the values in a column; a
    // longer name pushes its value along instead of being cut.
    for (const regmap::TParameter* row : paramfile::NamedRows())
        lines << QStringLiteral("%1 %2%3")
                     .arg(QString::fromLatin1(row->name), -22)
                     .arg(paramfile::ValueText(*row, registers, kPoint), Unit(*row));
    return lines;
}

QStringList InexactLines(const regmap::TRegisters& registers)
{
    QStringList lines;
    // Only rows whose register code would be changed by a trip through the file get a line, so an
    // empty list means that the file can hold all the named rows exactly.
    for (const regmap::TParameter* row : paramfile::NamedRows())
        if (!paramfile::CarriesExactly(*row, registers))
            lines << QStringLiteral("%1: register %2 holds code %3, which the file cannot say; it says %4, what the "
                                    "window would write")
                         .arg(QString::fromLatin1(row->name), HexByteText(row->low),
                              HexByteText(regmap::RegisterByte(registers, row->low)),
                              json::CompactText(paramfile::ParameterValue(*row, registers)));
    return lines;
}

QString DifferenceLine(const regmap::TParameter& row, const regmap::TRegisters& file, const regmap::TRegisters& sensor)
{
    // The unit is placed twice through %3, after the file's value and after the sensor's.
    return QStringLiteral("%1: file %2%3, sensor %4%3")
        .arg(QString::fromLatin1(row.name), paramfile::ValueText(row, file, kPoint), Unit(row),
             paramfile::ValueText(row, sensor, kPoint));
}

QString ComparedLine(const paramfile::TComparison& comparison, const paramfile::TComparedRow& row, bool marked)
{
    const QString line = DifferenceLine(*row.parameter, comparison.file, comparison.sensor);
    if (!marked)
        return line;
    // Both marks are nine characters wide, so the parameter names start in the same column.
    return (row.differs ? QStringLiteral("differs  ") : QStringLiteral("equal    ")) + line;
}

QJsonValue ComparedJson(const paramfile::TComparison& comparison, const paramfile::TComparedRow& row)
{
    const regmap::TParameter& parameter = *row.parameter;
    // A sensor value that the file format can't carry exactly is given as its text instead, so
    // that the JSON doesn't show a rounded value as the real one. Readers must therefore accept a
    // string under "sensor" where "file" has another type.
    return QJsonObject{{"parameter", QString::fromLatin1(parameter.name)},
                       {"file", paramfile::ParameterValue(parameter, comparison.file)},
                       {"sensor", paramfile::CarriesExactly(parameter, comparison.sensor)
                                      ? paramfile::ParameterValue(parameter, comparison.sensor)
                                      : QJsonValue(paramfile::ValueText(parameter, comparison.sensor, kPoint))},
                       {"differs", row.differs}};
}

QString SampleLine(const QString& time, double seconds, const TSample& sample, double range)
{
    // The raw code for out of range is not a distance, so a word takes the place of the number;
    // the raw code itself is still printed before it. Otherwise the decimals follow from the
    // sensor's range.
    const QString millimetres = sample.raw == kOutOfRange
                                    ? QStringLiteral("out-of-range")
                                    : platform::FloatToStrFixed(sample.value, 10, SampleDecimals(range), kPoint);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(time, platform::FloatToStrFixed(seconds, 10, 3, kPoint))
        .arg(sample.raw)
        .arg(millimetres);
}

QString SampleJson(const QString& time, double seconds, const TSample& sample, double range)
{
    // The numbers as the line prints them: milliseconds of the seconds, the value's decimals.
    const QJsonValue millimetres =
        sample.raw == kOutOfRange
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(platform::FloatToStrFixed(sample.value, 10, SampleDecimals(range), kPoint).toDouble());
    // Formatting and parsing back limits the digits to those of SampleLine, though as a number
    // "1.200" becomes 1.2. An out-of-range sample has null for "mm".
    const QJsonObject json{{"time", time},
                           {"seconds", platform::FloatToStrFixed(seconds, 10, 3, kPoint).toDouble()},
                           {"raw", sample.raw},
                           {"mm", millimetres}};
    // Compact JSON stays on one line and has no line end, unlike the indented form in PrintJson,
    // so the caller has to add it.
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

}  // namespace cli
