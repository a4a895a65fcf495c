#pragma once
// What the tool knows of a sensor the search found.

#include <QString>

#include <cstdint>

namespace operations {

// A sensor the search found, with its identification data.
struct TSensorInfo {
    int address = 0;        // the bus address as a number
    std::int32_t baud = 0;  // 0: at the speed of a line the tool cannot set (raw TCP)
    QString model;
    double nearLimit = 0;  // mm
    double range = 0;      // mm
    std::int32_t serialNumber = 0;
    bool identified = false;  // it answered the identification request
    bool twoSensors = false;  // its scan answer came as two overlapping ones: probably two sensors here
    // Its identification answer came garbled, or another reply in its place, on both asks:
    // a garbled answer, not a sensor.
    bool garbled = false;

    // The model as files and JSON name it: without the blanks that pad its field on the wire.
    QString ModelName() const { return model.trimmed(); }
};

}  // namespace operations
