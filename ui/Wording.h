#pragma once
// The window's words for the facts the logic reports: readings, the search's listing, the
// traffic log and the failures no operation expected. Russian, English through the
// translation file.

#include "link/TrafficText.h"
#include "operations/Failure.h"
#include "operations/SensorInfo.h"
#include "protocol/ReplyDecoder.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace ui {

// The text of a sample: "Вне диапазона" for 65535, else the value with two, three or
// four decimals by the sensor's range, and " мм".
QString SampleText(double range, std::int32_t raw, double value, QChar separator);
// The text of a latched or last result: the value in the general format and " мм";
// "Вне диапазона" for the out-of-range code, as a sample shows it.
QString ResultText(const protocol::TResult& result, QChar separator);

// The six lines the listing gives a sensor: address, speed, model, near limit, range and
// serial number; two lines for two sensors on one address or a garbled identification.
QStringList ListingLines(const operations::TSensorInfo& sensor, QChar separator);

// The traffic log's header and directions.
ds_link::TTrafficWords TrafficWords();

QString FailureText(const operations::TFailure& failure);

}  // namespace ui
