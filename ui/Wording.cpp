/*
 * Turns readings, sensor records and failures into the texts the window shows. Translatable texts
 * are looked up through four small helpers, one for each translation context, at the time of the
 * call, so they follow the translator installed then. Without a translation the Russian source
 * text itself appears. Fractional numbers are formatted with the separator the caller passes.
 */
#include "ui/Wording.h"

#include "platform/NumberText.h"

#include <QCoreApplication>

namespace ui {

namespace {

// These helpers pass translate a variable, which lupdate cannot read, so the literals are marked
// with QT_TRANSLATE_NOOP where they are used. The context in the mark must equal the helper's, or
// the lookup misses and the Russian text shows.
QString Reading(const char* text) { return QCoreApplication::translate("Readings", text); }
QString Listing(const char* text) { return QCoreApplication::translate("SensorListing", text); }
QString Traffic(const char* text) { return QCoreApplication::translate("Traffic", text); }
QString Error(const char* text) { return QCoreApplication::translate("Errors", text); }

}  // namespace

QString SampleText(double range, std::int32_t raw, double value, QChar separator)
{
    // The raw code alone decides this; value is not looked at.
    if (raw == protocol::kOutOfRange)
        return Reading(QT_TRANSLATE_NOOP("Readings", "Вне диапазона"));
    return platform::FloatToStrFixed(value, 10, protocol::SampleDecimals(range), separator) +
           Reading(QT_TRANSLATE_NOOP("Readings", " мм"));
}

QString ResultText(const protocol::TResult& result, QChar separator)
{
    if (result.OutOfRange())
        return Reading("Вне диапазона");
    return platform::FloatToStrGeneral(result.millimetres, separator) + Reading(" мм");
}

QStringList ListingLines(const operations::TSensorInfo& sensor, QChar separator)
{
    const QString address = Listing(QT_TRANSLATE_NOOP("SensorListing", "Адрес: ")) + QString::number(sensor.address);
    // Tested before garbled, so this text wins when both flags are set.
    if (sensor.twoSensors)
        return {address, Listing(QT_TRANSLATE_NOOP("SensorListing", "Вероятно, на этом адресе два датчика"))};
    if (sensor.garbled)
        return {address,
                Listing(QT_TRANSLATE_NOOP("SensorListing", "Ответ на запрос идентификации искажён: это не датчик"))};
    // Both lengths get a fixed three decimals, unlike a sample, whose count follows the range.
    return {
        address,
        Listing(QT_TRANSLATE_NOOP("SensorListing", "Скорость: ")) + QString::number(sensor.baud) +
            Listing(QT_TRANSLATE_NOOP("SensorListing", "  бод")),
        Listing(QT_TRANSLATE_NOOP("SensorListing", "Модель: ")) + sensor.model,
        Listing(QT_TRANSLATE_NOOP("SensorListing", "Ближняя граница: ")) +
            platform::FloatToStrFixed(sensor.nearLimit, 10, 3, separator),
        Listing(QT_TRANSLATE_NOOP("SensorListing", "Диапазон измерений: ")) +
            platform::FloatToStrFixed(sensor.range, 10, 3, separator),
        Listing(QT_TRANSLATE_NOOP("SensorListing", "Серийный номер: ")) + QString::number(sensor.serialNumber),
    };
}

ds_link::TTrafficWords TrafficWords()
{
    // The entries are matched to the fields of TTrafficWords by position, so swapping two would
    // mislabel the log.
    return {
        Traffic(QT_TRANSLATE_NOOP("Traffic", "# время от открытия, с  время  направление  скорость  данные  [hex]")),
        Traffic(QT_TRANSLATE_NOOP("Traffic", "Передано")),
        Traffic(QT_TRANSLATE_NOOP("Traffic", "Принято")),
        Traffic(QT_TRANSLATE_NOOP("Traffic", "Эхо")),
        Traffic(QT_TRANSLATE_NOOP("Traffic", "Эхо, не подавлено")),
    };
}

QString FailureText(const operations::TFailure& failure)
{
    using K = operations::TFailureKind;
    // There is no default, so the compiler can point out a kind added later without a case.
    // Unknown leaves the switch for the general text at the end.
    switch (failure.kind) {
    case K::SensorNotFound:
        return Error(QT_TRANSLATE_NOOP("Errors", "Датчик не найден"));
    case K::BadFrame:
        return Error(QT_TRANSLATE_NOOP("Errors", "Ошибка обработки"));
    // The conversion's own words, in either language.
    case K::NotAnInteger:
        // The rejected input is quoted as it was: "12x" gives '12x' is not a valid integer value.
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
    return Error(QT_TRANSLATE_NOOP("Errors", "Неизвестная ошибка"));
}

}  // namespace ui
