/*
 * Builds a sensor's configuration from the JSON text of a parameter file. The format name and
 * version are checked first, then the "sensor" object gives the identification and the "registers"
 * object the register bytes. A field that is missing or of the wrong kind ends the reading through
 * Fail, so the caller gets a whole configuration or an exception. Reading by path adds the file
 * name to the message.
 */
#include "sim/Profile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <cmath>
#include <stdexcept>

namespace sim {

namespace {

[[noreturn]] void Fail(const QString& message) { throw std::invalid_argument(message.toStdString()); }

QJsonObject Member(const QJsonObject& object, const char* key)
{
    if (!object.value(key).isObject())
        Fail(QStringLiteral("\"%1\" is not an object").arg(key));
    return object.value(key).toObject();
}

// A missing key reads as an undefined value, which is no double, so it fails the same way as a
// text would.
double Number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        Fail(QStringLiteral("\"sensor.%1\" is not a number").arg(key));
    return value.toDouble();
}

// The key is the register number as two upper-case hexadecimal digits, so 5 looks up "05" and 0x1D
// looks up "1D". A missing key gives an empty text and fails the size test.
int RegisterByte(const QJsonObject& registers, int reg)
{
    const QString key = QStringLiteral("%1").arg(reg, 2, 16, QLatin1Char('0')).toUpper();
    const QString text = registers.value(key).toString();
    const auto hex = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    if (text.size() != 2 || !hex(text[0]) || !hex(text[1]))
        Fail(QStringLiteral("\"registers.%1\" is not two hexadecimal digits").arg(key));
    return text.toInt(nullptr, 16);
}

// The model as the wire carries it: Windows-1251 bytes.
std::string WireModel(const QString& model)
{
    QStringEncoder encoder("windows-1251");
    // Where Qt offers no such encoder the model goes out as Latin-1, which cannot hold Cyrillic
    // letters.
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(model)) : model.toLatin1();
    return bytes.toStdString();
}

}  // namespace

SensorConfig SensorFromProfileText(const std::string& text)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        Fail(QStringLiteral("not a JSON object: %1").arg(parse.errorString()));
    const QJsonObject root = document.object();
    if (root.value("format").toString() != QLatin1String("distance-sensor-parameters") ||
        root.value("version").toDouble() != 1)
        Fail(QStringLiteral("not a parameter file of version 1"));

    const QJsonObject sensor = Member(root, "sensor");
    const QJsonObject registers = Member(root, "registers");
    SensorConfig config;
    if (!sensor.value("model").isString())
        Fail(QStringLiteral("\"sensor.model\" is not a text"));
    config.model = WireModel(sensor.value("model").toString());
    config.nearLimit = Number(sensor, "nearLimit");
    config.range = Number(sensor, "range");
    const double serial = Number(sensor, "serialNumber");
    // The range is tested before the cast, since converting a negative double to unsigned is
    // undefined.
    if (serial < 0 || serial > 9999999 || serial != std::floor(serial))
        Fail(QStringLiteral("\"sensor.serialNumber\" is not a whole number of at most 7 digits"));
    config.serial = static_cast<unsigned>(serial);

    for (int reg = 0x01; reg <= 0x1D; ++reg) {
        // Register 10 does not exist for IsRegister, and the Sensor constructor would refuse it.
        if (reg == 0x10)
            continue;
        const int value = RegisterByte(registers, reg);
        if (reg == 0x01)
            config.address = value;
        else if (reg == 0x05)
            config.baud = BaudFromCode(value) ? BaudFromCode(value) : int(Number(sensor, "baud"));
        else
            config.registers[reg] = value;
    }
    if (!CodeFromBaud(config.baud))
        Fail(QStringLiteral("register 05 holds no speed code and \"sensor.baud\" is no speed"));
    return config;
}

SensorConfig SensorFromProfile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    try {
        return SensorFromProfileText(file.readAll().toStdString());
    } catch (const std::invalid_argument& e) {
        // Only the parsing is inside the try; the message for an unreadable file already names it.
        Fail(QStringLiteral("%1: %2").arg(file.fileName(), QString::fromStdString(e.what())));
    }
}

}  // namespace sim
