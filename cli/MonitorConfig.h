#pragma once
// The monitor's configuration file (monitor --config FILE), for a service: its lines (a
// port with its addresses and speed, or a bus plan), the polling interval and the outlets
// with their options, read as strictly as the tool's other files.
//
//   {"format": "distance-sensor-monitor", "version": 1,
//    "lines": [{"port": "/dev/ttyUSB0", "addresses": [1, 2, 3], "baud": 115200},
//              {"plan": "line-3.json"}],
//    "interval": 0,
//    "outlets": [{"url": "mqtt://broker/plant/line1", "mqtt-qos": 1, "mqtt-discovery": true}]}

#include "cli/CliOptions.h"

#include <QByteArray>
#include <QString>

namespace cli {

// The lines, the interval and the outlets of the file `path` into `options`. A plan's path
// is relative to the file's folder. Throws ECliError (bad usage) naming the key refused.
void LoadMonitorConfig(const QString& path, TCliOptions& options);
// The same from a text (`path` names it in messages and places relative plans).
void ReadMonitorConfig(const QByteArray& text, const QString& path, TCliOptions& options);

}  // namespace cli
