#include "cli/CliOutput.h"

#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace cli {

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TSensorInfo;
using protocol::kOutOfRange;
using protocol::SampleDecimals;
using protocol::TSample;

namespace {

constexpr QChar kPoint = u'.';

bool Write(std::FILE* stream, const QString& text, bool newline)
{
    const QByteArray bytes = (newline ? text + u'\n' : text).toLocal8Bit();
    const bool written =
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

QString Millimetres(double value) { return platform::FloatToStrFixed(value, 10, 3, kPoint); }

QString JsonText(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString Unit(const regmap::TParameter& row)
{
    return paramfile::InMilliseconds(row) ? QStringLiteral(" ms") : QString();
}

QString AllowedText(const operations::json::TAllowed& allowed)
{
    using K = operations::json::TAllowed::TKind;
    switch (allowed.kind) {
    case K::Object:
        return QStringLiteral("an object");
    case K::Text:
        return QStringLiteral("a text");
    case K::Time:
        return QStringLiteral("an ISO 8601 time such as \"2024-05-01T10:20:30Z\"");
    case K::Number:
        return QStringLiteral("a number");
    case K::Hex:
        return QStringLiteral("two hexadecimal digits, \"00\" to \"FF\"");
    case K::Range: {
        QString text = QStringLiteral("%1 to %2")
                           .arg(platform::FloatToStrFixed(allowed.minimum, 10, allowed.decimals, kPoint),
                                platform::FloatToStrFixed(allowed.maximum, 10, allowed.decimals, kPoint));
        if (allowed.milliseconds)
            text += QStringLiteral(" ms");
        text += allowed.decimals ? QStringLiteral(" in steps of 0.1") : QStringLiteral(", a whole number");
        return text;
    }
    case K::Choice:
        return allowed.choices.size() == 1 ? allowed.choices[0]
                                           : QStringLiteral("one of ") + allowed.choices.join(QStringLiteral(", "));
    }
    return {};
}

}  // namespace

bool Print(const QString& text, bool newline) { return Write(stdout, text, newline); }

void PrintError(const QString& text, bool newline) { Write(stderr, text, newline); }

QString AddressText(int address) { return platform::IntToHex(address, 2); }

QString SensorLine(const TSensorInfo& sensor)
{
    QString line = QStringLiteral("address %1 (%2) at %3 baud")
                       .arg(AddressText(sensor.address))
                       .arg(sensor.address)
                       .arg(sensor.baud);
    if (sensor.twoSensors)
        return line + QStringLiteral(": probably two sensors at this address (their answers overlap); connect them "
                                     "one at a time and give one another address");
    if (!sensor.identified)
        return line + QStringLiteral(": no identification reply");
    return line + QStringLiteral(": model %1, near limit %2 mm, range %3 mm, serial number %4")
                      .arg(sensor.model.trimmed(), Millimetres(sensor.nearLimit), Millimetres(sensor.range))
                      .arg(sensor.serialNumber);
}

QJsonValue SensorJson(const TSensorInfo& sensor)
{
    QJsonObject json{{"address", sensor.address}, {"baud", sensor.baud}, {"identified", sensor.identified}};
    if (sensor.twoSensors)
        json["twoSensors"] = true;
    if (sensor.identified) {
        json["model"] = sensor.model;
        json["nearLimit"] = sensor.nearLimit;
        json["range"] = sensor.range;
        json["serialNumber"] = sensor.serialNumber;
    }
    return json;
}

QStringList ParameterLines(const regmap::TRegisters& registers)
{
    QStringList lines;
    for (const regmap::TParameter* row : paramfile::NamedRows())
        lines << QStringLiteral("%1 %2%3")
                     .arg(QString::fromLatin1(row->name), -22)
                     .arg(paramfile::ValueText(*row, registers, kPoint), Unit(*row));
    return lines;
}

QStringList InexactLines(const regmap::TRegisters& registers)
{
    QStringList lines;
    for (const regmap::TParameter* row : paramfile::NamedRows())
        if (!paramfile::CarriesExactly(*row, registers))
            lines << QStringLiteral("%1: register %2 holds code %3, which the file cannot say; it says %4, what the "
                                    "window would write")
                         .arg(QString::fromLatin1(row->name), AddressText(row->low),
                              AddressText(regmap::RegisterByte(registers, row->low)),
                              JsonText(paramfile::ParameterValue(*row, registers)));
    return lines;
}

QString DifferenceLine(const regmap::TParameter& row, const regmap::TRegisters& file, const regmap::TRegisters& sensor)
{
    return QStringLiteral("%1: file %2%3, sensor %4%3")
        .arg(QString::fromLatin1(row.name), paramfile::ValueText(row, file, kPoint), Unit(row),
             paramfile::ValueText(row, sensor, kPoint));
}

QJsonValue DifferenceJson(const regmap::TParameter& row, const regmap::TRegisters& file,
                          const regmap::TRegisters& sensor)
{
    return QJsonObject{{"parameter", QString::fromLatin1(row.name)},
                       {"file", paramfile::ParameterValue(row, file)},
                       {"sensor", paramfile::CarriesExactly(row, sensor)
                                      ? paramfile::ParameterValue(row, sensor)
                                      : QJsonValue(paramfile::ValueText(row, sensor, kPoint))}};
}

QString FileErrorText(const operations::json::TFileError& error, const QString& path)
{
    using K = operations::json::TFileErrorKind;
    switch (error.kind) {
    case K::Unreadable:
        return QStringLiteral("cannot read %1: %2").arg(path, error.detail);
    case K::Unwritable:
        return QStringLiteral("cannot write %1: %2").arg(path, error.detail);
    case K::NotJson:
        return QStringLiteral("%1 is not a parameter file: %2").arg(path, error.detail);
    case K::MissingKey:
        return QStringLiteral("%1: the key \"%2\" is missing").arg(path, error.key);
    case K::UnknownKey:
        return QStringLiteral("%1: \"%2\" is no key of a parameter file (misspelt?)").arg(path, error.key);
    case K::BadValue:
        return QStringLiteral("%1: \"%2\" must be %3, not %4")
            .arg(path, error.key, AllowedText(error.allowed), error.found);
    }
    return path;
}

QString SampleLine(const QString& time, double seconds, const TSample& sample, double range)
{
    const QString millimetres = sample.raw == kOutOfRange
                                    ? QStringLiteral("out-of-range")
                                    : platform::FloatToStrFixed(sample.value, 10, SampleDecimals(range), kPoint);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(time, platform::FloatToStrFixed(seconds, 10, 3, kPoint))
        .arg(sample.raw)
        .arg(millimetres);
}

}  // namespace cli
