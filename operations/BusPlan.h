#pragma once
// The bus plan: the speed of one RS-485 bus (and, if it says, its port) and its positions, each with the address its
// sensor gets, a label, an optional parameter file and, once commissioned, the sensor it
// got. JSON with the conventions of operations/JsonFile.h (indented; failures are
// json::EFileError).

#include "operations/JsonFile.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace operations {

namespace busplan {

inline constexpr char kFormat[] = "distance-sensor-bus-plan";
inline constexpr int kVersion = 1;

struct TCommissioned {
    std::int32_t serialNumber = 0;
    QString model;
    QDateTime at;  // UTC
    bool operator==(const TCommissioned&) const = default;
};

struct TPosition {
    int address = 1;  // 1..255
    QString label;
    QString parameterFile;  // empty: none; a relative path counts from the plan's folder
    std::optional<TCommissioned> commissioned;
    bool operator==(const TPosition&) const = default;
};

struct TBusPlan {
    QString port;  // the port the bus hangs on, as the port list names it; empty: not said
    std::int32_t baud = 115200;
    std::vector<TPosition> positions;
    bool operator==(const TBusPlan&) const = default;
};

QByteArray WriteText(const TBusPlan& plan);
// Throws json::EFileError for anything but a whole plan: a position's address given to
// an earlier one as well is refused.
TBusPlan ReadText(const QByteArray& text);
// ... and a plan is taken only when every parameter file it names loads (else the error
// of that file, naming its own path).
TBusPlan Load(const QString& path);
// Replaces the file at once or leaves it as it was.
void Save(const QString& path, const TBusPlan& plan);

// The position's parameter file as a path to open; empty when it has none.
QString ParameterPath(const QString& planPath, const TPosition& position);
// The other position whose sensor has this serial number; none when no other has.
std::optional<int> PositionWithSerial(const TBusPlan& plan, std::int32_t serialNumber, int except);
// The first position not commissioned yet; the count of positions when all are.
int FirstOpenPosition(const TBusPlan& plan);

}  // namespace busplan

}  // namespace operations
