#pragma once
// "monitor": every sensor of one or more buses polled, each line by a bus poller of its
// own on its own thread (operations/BusPoll.h); the readings printed, recorded and
// published to an MQTT broker on the main thread, which the pollers never wait for.

#include "cli/CliOptions.h"

#include <QByteArray>

#include <chrono>

namespace operations {
struct TBusReading;
}  // namespace operations

namespace cli {

// Runs monitor to its exit code; throws ECliError. On the main thread of a QCoreApplication.
int Monitor(const TCliOptions& options);

// A reading as JSON, as --json prints it and MQTT gets it: address, label (already a JSON
// string), mm or null, raw, outOfRange and the time in UTC; with `port` also the port.
QByteArray ReadingJson(const operations::TBusReading& reading, const QByteArray& labelJson, const QByteArray& time,
                       const QByteArray& portJson = {});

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
