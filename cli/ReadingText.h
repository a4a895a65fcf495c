#pragma once
// A monitor's reading as the outlets and --json write it.

#include "operations/BusPoll.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace cli {

// A text as a JSON string, quotes included.
QByteArray JsonString(const QString& text);

// A reading as JSON, as --json prints it and MQTT gets it: address, label (already a JSON
// string), mm or null, raw, outOfRange and the time in UTC, then the members `more`
// (",\"port\":\"COM1\"").
QByteArray ReadingJson(const operations::TBusReading& reading, const QByteArray& labelJson, const QByteArray& time,
                       const QByteArray& more = {});

// The UTC time in ISO 8601 with milliseconds ("2025-05-01T10:00:00.123Z"), the text of each
// second worked out once.
class TUtcTimeText {
public:
    QByteArray Text(std::chrono::system_clock::time_point time);

private:
    std::int64_t second_ = -1;
    QByteArray secondText_;
};

}  // namespace cli
