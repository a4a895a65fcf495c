/*
 * Turns a sensor's state into the 16-bit registers that Modbus clients read. The functions in
 * `field` each work out one value from the state and the current time; Registers places the values
 * as the field table says, and FieldsHelp writes the help from the same table, so the two cannot
 * drift apart. Counts, ages and lengths beyond their limits are held there instead of wrapping
 * round.
 */
#include "cli/ModbusRegisters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cli::modbusmap {

using operations::TBusSensorState;

namespace {

constexpr std::uint32_t kMost16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint32_t kMost32 = std::numeric_limits<std::uint32_t>::max();

// With kMost16 as the limit, 70000 becomes 65535 and -3 becomes 0.
std::uint32_t Saturated(std::int64_t value, std::uint32_t most)
{
    return std::uint32_t(std::clamp<std::int64_t>(value, 0, most));
}

// Millimetres as whole micrometres, rounded, within 32 bits.
std::uint32_t Micrometres(double mm)
{
    const double micrometres = std::round(mm * 1000);
    // Compared before the cast, since casting a double outside the integer's range is undefined.
    // 12.3456 mm gives 12346; 5000000 mm is held at 4294967295.
    return micrometres <= 0 ? 0 : micrometres >= double(kMost32) ? kMost32 : std::uint32_t(micrometres);
}

}  // namespace

TStatus StatusOf(const TSensorState& state)
{
    // Silence goes before the reading, as the last raw value is kept when a sensor falls silent.
    if (state.state == TBusSensorState::Silent)
        return state.answered ? TStatus::Silent : TStatus::NeverAnswered;
    if (!state.raw)
        return TStatus::NeverAnswered;
    return state.mm ? TStatus::Reading : TStatus::OutOfRange;
}

namespace field {

std::uint32_t Status(const TSensorState& state, TSteady::time_point) { return std::uint32_t(StatusOf(state)); }

std::uint32_t Raw(const TSensorState& state, TSteady::time_point) { return Saturated(state.raw.value_or(0), kMost16); }

std::uint32_t Micrometres(const TSensorState& state, TSteady::time_point)
{
    return state.raw && state.mm ? cli::modbusmap::Micrometres(*state.mm) : 0;
}

std::uint32_t Age(const TSensorState& state, TSteady::time_point now)
{
    // 65535 means that there is no reading yet, but also an age of 6553.5 s or more. Ages are
    // whole tenths of a second, cut off: 1250 ms gives 12.
    if (!state.raw)
        return kMost16;
    return Saturated(std::chrono::duration_cast<std::chrono::milliseconds>(now - state.readingTime).count() / 100,
                     kMost16);
}

std::uint32_t Readings(const TSensorState& state, TSteady::time_point) { return Saturated(state.readings, kMost32); }

std::uint32_t Errors(const TSensorState& state, TSteady::time_point) { return Saturated(state.errors, kMost16); }

std::uint32_t SerialNumber(const TSensorState& state, TSteady::time_point)
{
    return std::uint32_t(state.serialNumber.value_or(0));
}

std::uint32_t Range(const TSensorState& state, TSteady::time_point) { return cli::modbusmap::Micrometres(state.range); }

std::uint32_t NearLimit(const TSensorState& state, TSteady::time_point)
{
    return cli::modbusmap::Micrometres(state.nearLimit);
}

}  // namespace field

TRegisters Registers(const TSensorState& state, TSteady::time_point now)
{
    TRegisters registers{};
    for (const TField& f : kFields) {
        const std::uint32_t value = f.value(state, now);
        if (f.width == 2) {
            // 100000 is split into 1 and 34464, as 1 * 65536 + 34464.
            registers[f.first] = std::uint16_t(value >> 16);
            registers[f.first + 1] = std::uint16_t(value);
        } else {
            registers[f.first] = std::uint16_t(value);
        }
    }
    return registers;
}

QString FieldsHelp()
{
    QString text;
    for (const TField& f : kFields) {
        const QString registers =
            f.width == 2 ? QStringLiteral("%1-%2").arg(f.first).arg(f.first + 1) : QString::number(f.first);
        text += QStringLiteral("%1 %2 %3: %4\n")
                    .arg(registers, -5)
                    .arg(f.width == 2 ? QStringLiteral("u32") : QStringLiteral("u16"))
                    .arg(QString::fromLatin1(f.name), QString::fromLatin1(f.meaning));
    }
    return text;
}

}  // namespace cli::modbusmap
