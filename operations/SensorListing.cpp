#include "operations/SensorListing.h"

#include "platform/NumberText.h"
#include "platform/WireText.h"
#include "protocol/Registry.h"
#include "protocol/WireProtocol.h"

#include <QCoreApplication>

namespace operations {

using protocol::HexPairValue;
using protocol::TDevice;
using protocol::TDevicePtr;

TSensorInfo SensorInfoOf(const TDevice& device)
{
    TSensorInfo sensor;
    sensor.address = HexPairValue(device.address);
    sensor.baud = device.baud;
    sensor.model = platform::DecodeWireText(device.model);
    sensor.nearLimit = device.nearLimit;
    sensor.range = device.range;
    sensor.serialNumber = device.serialNumber;
    // A record starts without a model; the identification reply always brings one.
    sensor.identified = !device.model.isEmpty();
    sensor.twoSensors = device.Overlapping();
    sensor.garbled = device.garbledIdentification.load();
    return sensor;
}

std::vector<TSensorInfo> FoundSensors(const protocol::TRegistry& registry)
{
    std::vector<TSensorInfo> sensors;
    const int count = registry.Count();
    for (int i = 0; i < count; ++i)
        if (const TDevicePtr device = registry.At(i))
            sensors.push_back(SensorInfoOf(*device));
    return sensors;
}

QStringList ListingLines(const TSensorInfo& sensor, QChar separator)
{
    if (sensor.twoSensors)
        return {QCoreApplication::translate("SensorListing", "Адрес: ") + QString::number(sensor.address),
                QCoreApplication::translate("SensorListing", "Вероятно, на этом адресе два датчика")};
    if (sensor.garbled)
        return {QCoreApplication::translate("SensorListing", "Адрес: ") + QString::number(sensor.address),
                QCoreApplication::translate("SensorListing", "Ответ на запрос идентификации искажён: это не датчик")};
    return {
        QCoreApplication::translate("SensorListing", "Адрес: ") + QString::number(sensor.address),
        QCoreApplication::translate("SensorListing", "Скорость: ") + QString::number(sensor.baud) +
            QCoreApplication::translate("SensorListing", "  бод"),
        QCoreApplication::translate("SensorListing", "Модель: ") + sensor.model,
        QCoreApplication::translate("SensorListing", "Ближняя граница: ") +
            platform::FloatToStrFixed(sensor.nearLimit, 10, 3, separator),
        QCoreApplication::translate("SensorListing", "Диапазон измерений: ") +
            platform::FloatToStrFixed(sensor.range, 10, 3, separator),
        QCoreApplication::translate("SensorListing", "Серийный номер: ") + QString::number(sensor.serialNumber),
    };
}

}  // namespace operations
