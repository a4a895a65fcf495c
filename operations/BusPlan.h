#pragma once
// The bus plan: the speed of one RS-485 bus (and, if it says, its port) and its positions, each with the address its
// sensor gets, a label, an optional parameter file and, once commissioned, the sensor it
// got. JSON with the conventions of operations/JsonFile.h (indented; failures are
// json::EFileError).

#include "link/BaudRates.h"
#include "operations/JsonFile.h"
#include "operations/SensorInfo.h"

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
    std::int32_t baud = ds_link::kUsualUartRate;  // 0: none, the line's (a plan made through raw TCP)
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
// The check of Load for a plan made or changed here, to be saved at `path`: it would
// load as it is. Throws json::EFileError.
void Check(const TBusPlan& plan, const QString& path);
// Replaces the file at once or leaves it as it was.
void Save(const QString& path, const TBusPlan& plan);

// A plan of one position a sensor found (a garbled answer is none), in the order found,
// none commissioned, labels empty. The bus's speed is the one most of them answered at
// (the first found's on a tie); a sensor at an address an earlier one has takes the
// lowest free address.
TBusPlan FromSensors(const std::vector<TSensorInfo>& sensors);
// The lowest address no position has; 0 when every one has.
int FreeAddress(const TBusPlan& plan);

// The position's parameter file as a path to open; empty when it has none.
QString ParameterPath(const QString& planPath, const TPosition& position);
// The other way: a parameter file's path (relative to the working folder, or absolute) as
// the plan at `planPath` names it, relative to the plan's folder.
QString StoredParameterPath(const QString& planPath, const QString& file);
// The plan's parameter files named from `to` instead of `from` (empty: the working folder).
void Rebase(TBusPlan& plan, const QString& from, const QString& to);
// The other position whose sensor has this serial number; none when no other has.
std::optional<int> PositionWithSerial(const TBusPlan& plan, std::int32_t serialNumber, int except);
// The first position not commissioned yet; the count of positions when all are.
int FirstOpenPosition(const TBusPlan& plan);

}  // namespace busplan

}  // namespace operations
