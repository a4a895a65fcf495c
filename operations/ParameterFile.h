#pragma once
// The parameter file: one sensor's parameters as a JSON text (UTF-8, indented, keys in a
// fixed order, so that files diff well), in the units a person reads, with the register
// bytes as read. Loading is strict (operations/JsonFile.h): a file is taken whole or not at
// all. Every conversion between a parameter and its registers is the register map's.

#include "operations/JsonFile.h"
#include "operations/LaunchOptions.h"
#include "operations/RegisterMap.h"
#include "operations/SensorInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace operations {

namespace paramfile {

inline constexpr char kFormat[] = "distance-sensor-parameters";
inline constexpr int kVersion = 1;

// The sensor a file was read from.
struct TSensorOrigin {
    int address = 0;
    std::int32_t baud = 0;
    QString model;
    double nearLimit = 0;  // mm
    double range = 0;      // mm
    std::int32_t serialNumber = 0;
    QDateTime readAt;  // UTC
    bool operator==(const TSensorOrigin&) const = default;
};

struct TParameterFile {
    TSensorOrigin sensor;
    // The bytes the parameters stand for: what a write sends. The registers that are never
    // written (04, 0B, 0D) as read.
    regmap::TRegisters parameters{};
    // Every register as read, for the record.
    regmap::TRegisters registers{};
    bool operator==(const TParameterFile&) const = default;
};

// The origin of a file read now from a sensor the search found.
TSensorOrigin OriginOf(const TSensorInfo& sensor);

// A sensor just read: its parameters are the bytes read.
TParameterFile FromSensor(const TSensorOrigin& sensor, const regmap::TRegisters& registers);

QByteArray WriteText(const TParameterFile& file);
// Throws json::EFileError for anything but a whole file of this format.
TParameterFile ReadText(const QByteArray& text);
TParameterFile Load(const QString& path);
// Replaces the file at once or leaves it as it was.
void Save(const QString& path, const TParameterFile& file);

// The rows a file names, in table order.
std::vector<const regmap::TParameter*> NamedRows();
bool InMilliseconds(const regmap::TParameter& row);
// A row's value as the file writes it. A code outside the row's table is written as what
// a write of the page shows sends instead.
QJsonValue ParameterValue(const regmap::TParameter& row, const regmap::TRegisters& registers);
// False when the row's registers hold a code the file cannot say.
bool CarriesExactly(const regmap::TParameter& row, const regmap::TRegisters& registers);
// The value for a person, numbers with `separator`; a code the file cannot say as "code HH".
QString ValueText(const regmap::TParameter& row, const regmap::TRegisters& registers, QChar separator);

// A parameter file beside a sensor, one row a parameter that a write of the scope sends
// (the address and the speed only when it names them), in table order. Both faces show it:
// the window as a table, the command line as `diff`.
struct TComparedRow {
    const regmap::TParameter* parameter = nullptr;
    bool differs = false;                 // a register it sends holds another byte in the sensor
    std::vector<std::uint8_t> registers;  // those registers
};
struct TComparison {
    regmap::TRegisters file{};
    regmap::TRegisters sensor{};
    std::vector<TComparedRow> rows;

    std::vector<const regmap::TParameter*> Differences() const;
    // The registers that differ, in register order: what writing the differences sends.
    std::vector<std::uint8_t> DifferingRegisters() const;
    // The sensor's registers with the differing ones the file's: the sensor once the
    // differences are written.
    regmap::TRegisters Merged() const;
};
TComparison Compare(const regmap::TRegisters& file, const regmap::TRegisters& sensor, const TWriteScope& scope);

// The rows that a write of `scope` sends whose registers differ between the two sets.
std::vector<const regmap::TParameter*> Differences(const regmap::TRegisters& file, const regmap::TRegisters& sensor,
                                                   const TWriteScope& scope);

}  // namespace paramfile

}  // namespace operations
