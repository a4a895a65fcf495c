#pragma once
// The registers a Modbus TCP client reads of one sensor, computed from the sensor's latest
// state alone: one table of the fields, which the server, --help and README all follow.
// A 32-bit field takes two registers, the high word first.

#include "operations/BusPoll.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace cli::modbusmap {

using TSteady = std::chrono::steady_clock;

// Register 0.
enum class TStatus : std::uint16_t {
    Reading = 0,        // its latest reading is in range
    OutOfRange = 1,     // its latest reading is 65535
    Silent = 2,         // it answered before and now does not
    NeverAnswered = 3,  // not one reading yet
};

// What the server keeps of a sensor: the latest reading and figures, and its identity.
struct TSensorState {
    operations::TBusSensorState state = operations::TBusSensorState::Waiting;
    bool answered = false;  // it has answered at least once
    std::optional<std::int32_t> raw;
    std::optional<double> mm;
    TSteady::time_point readingTime{};
    std::int64_t readings = 0;
    std::int64_t errors = 0;  // time-outs and malformed answers
    std::optional<std::int32_t> serialNumber;
    double range = 0;  // mm; 0 when not known
    double nearLimit = 0;
};

// One field of the map.
struct TField {
    std::uint16_t first;  // its register
    std::uint16_t width;  // 1 or 2 registers
    const char* name;
    const char* meaning;  // for --help and README
    std::uint32_t (*value)(const TSensorState& state, TSteady::time_point now);
};

namespace field {
std::uint32_t Status(const TSensorState& state, TSteady::time_point now);
std::uint32_t Raw(const TSensorState& state, TSteady::time_point now);
std::uint32_t Micrometres(const TSensorState& state, TSteady::time_point now);
std::uint32_t Age(const TSensorState& state, TSteady::time_point now);
std::uint32_t Readings(const TSensorState& state, TSteady::time_point now);
std::uint32_t Errors(const TSensorState& state, TSteady::time_point now);
std::uint32_t SerialNumber(const TSensorState& state, TSteady::time_point now);
std::uint32_t Range(const TSensorState& state, TSteady::time_point now);
std::uint32_t NearLimit(const TSensorState& state, TSteady::time_point now);
}  // namespace field

inline constexpr auto kFields = std::to_array<TField>({
    {0, 1, "status", "0 reading, 1 out of range, 2 silent, 3 never answered", field::Status},
    {1, 1, "raw", "the raw value of the latest reading (65535 out of range; 0 before the first)", field::Raw},
    {2, 2, "mm x 1000", "the latest reading in micrometres from the start of the range (0 when out of range)",
     field::Micrometres},
    {4, 1, "age", "tenths of a second since the latest reading (65535 at most, and before the first)", field::Age},
    {5, 2, "readings", "the readings so far", field::Readings},
    {7, 1, "errors", "time-outs and malformed answers so far (65535 at most)", field::Errors},
    {8, 2, "serial", "the serial number (0 when not identified)", field::SerialNumber},
    {10, 2, "range x 1000", "the measuring range in micrometres (0 when not known)", field::Range},
    {12, 2, "near limit x 1000", "the near limit in micrometres (0 when not known)", field::NearLimit},
});

// The registers from 0 on, up to the last field's end.
inline constexpr std::size_t kRegisterCount = kFields.back().first + kFields.back().width;
using TRegisters = std::array<std::uint16_t, kRegisterCount>;

TStatus StatusOf(const TSensorState& state);
TRegisters Registers(const TSensorState& state, TSteady::time_point now);

// The table as --help prints it, one field a line.
QString FieldsHelp();

}  // namespace cli::modbusmap
