/*
 * Turns a bus plan into JSON text and back, makes one from the sensors a search found, and looks
 * up addresses and positions in it. Reading goes from text to a plan position by position, and
 * Load then opens each parameter file the plan names. Check sends a plan through the writer and
 * the reader, so both sides must change together when a key is added. Save writes without
 * checking, so a caller that needs a loadable file calls Check first. Nothing is kept between
 * calls: each function works on the plan it is handed.
 */
#include "operations/BusPlan.h"

#include "operations/ParameterFile.h"
#include "protocol/Address.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <iterator>

namespace operations {

using protocol::kFirstAddress;
using protocol::kLastAddress;

namespace busplan {

namespace {

using K = json::TAllowed::TKind;

// "port" is not listed because it is optional: ReadText takes it out before these keys are
// checked.
const QStringList kRootKeys = {"format", "version", "baud", "positions"};
const QStringList kPositionKeys = {"address", "label", "parameters", "commissioned"};
const QStringList kCommissionedKeys = {"serialNumber", "model", "at"};

std::optional<TCommissioned> ReadCommissioned(const QJsonValue& value, const QString& key)
{
    if (value.isNull())
        return std::nullopt;
    const QJsonObject object = json::ObjectOf(value, key);
    const QString prefix = key + u'.';
    json::CheckKeys(object, kCommissionedKeys, prefix);
    TCommissioned commissioned;
    commissioned.serialNumber = json::Int32At(object, "serialNumber", prefix);
    commissioned.model = json::TextAt(object, "model", prefix);
    commissioned.at = json::TimeAt(object, "at", prefix);
    return commissioned;
}

// A number; a plan written when addresses were two hexadecimal digits holds that text ("0A").
int AddressAt(const QJsonObject& object, const QString& prefix)
{
    const QJsonValue address = object.value("address");
    std::optional<double> number = json::WholeNumber(address, kFirstAddress, kLastAddress);
    // Text is read as hexadecimal, so "0A" gives 10, while a JSON number is taken as it stands.
    if (const auto byte = address.isString() ? json::HexByte(address.toString()) : std::nullopt)
        number = *byte;
    // The lower bound is tested again because a hexadecimal byte can be 0: "00" parses, yet is no
    // address.
    if (!number || *number < kFirstAddress)
        json::FailValue(prefix + "address", address, json::Range(kFirstAddress, kLastAddress));
    return int(*number);
}

TPosition ReadPosition(const QJsonValue& value, const QString& key)
{
    const QJsonObject object = json::ObjectOf(value, key);
    const QString prefix = key + u'.';
    json::CheckKeys(object, kPositionKeys, prefix);
    TPosition position;
    position.address = AddressAt(object, prefix);
    position.label = json::TextAt(object, "label", prefix);
    // Null means no parameter file and leaves the name empty, the form WriteText turns back into
    // null.
    if (!object.value("parameters").isNull())
        position.parameterFile = json::TextAt(object, "parameters", prefix);
    position.commissioned = ReadCommissioned(object.value("commissioned"), prefix + "commissioned");
    return position;
}

// Whole before anything is asked or sent: every parameter file the plan names loads.
void CheckParameterFiles(const TBusPlan& plan, const QString& path)
{
    // The loaded parameters are dropped; only the exception of a file that fails to load matters
    // here.
    for (const TPosition& position : plan.positions)
        if (!position.parameterFile.isEmpty())
            paramfile::Load(ParameterPath(path, position));
}

}  // namespace

QByteArray WriteText(const TBusPlan& plan)
{
    QJsonArray positions;
    for (const TPosition& position : plan.positions) {
        QJsonValue commissioned = QJsonValue::Null;
        if (position.commissioned)
            commissioned = QJsonObject{
                {"serialNumber", position.commissioned->serialNumber},
                {"model", position.commissioned->model},
                {"at", json::TimeText(position.commissioned->at)},
            };
        positions.append(QJsonObject{
            {"address", position.address},
            {"label", position.label},
            {"parameters", position.parameterFile.isEmpty() ? QJsonValue::Null : QJsonValue(position.parameterFile)},
            {"commissioned", commissioned},
        });
    }
    QJsonObject root{{"positions", positions}};
    // A speed of 0 is told by leaving the key out, and ReadText gives 0 for a missing key, so the
    // plan survives the round trip.
    if (plan.baud > 0)
        root["baud"] = plan.baud;
    if (!plan.port.isEmpty())
        root["port"] = plan.port;
    return json::WriteObject(root, kFormat, kVersion);
}

TBusPlan ReadText(const QByteArray& text)
{
    QJsonObject root = json::ReadObject(text, kFormat, kVersion);
    TBusPlan plan;
    if (root.contains("port"))  // a key a plan may leave out
        plan.port = json::TextAt(root, "port", QString());
    // Taken out once read, since the key check below runs against a list without it.
    root.remove("port");
    // Without it, the line's speed: a plan made through a raw TCP server.
    const bool baud = root.contains("baud");
    // Put in only for the key check; the plan's speed still becomes 0 below.
    if (!baud)
        root["baud"] = plan.baud;
    json::CheckKeys(root, kRootKeys, QString());
    plan.baud = baud ? json::SpeedAt(root, "baud", QString()) : 0;
    const QJsonValue positions = root.value("positions");
    if (!positions.isArray())
        json::FailValue("positions", positions, json::Allowed(K::Object));
    const QJsonArray list = positions.toArray();
    for (qsizetype i = 0; i < list.size(); ++i)
        plan.positions.push_back(ReadPosition(list[i], QStringLiteral("positions[%1]").arg(i)));
    // One sensor an address.
    const auto addressKey = [](std::size_t i) { return QStringLiteral("positions[%1].address").arg(i); };
    // Compares the parsed numbers, so "0A" and 10 are the same address. With positions 0 and 2
    // both at 5, the error is reported at positions[2].address, names positions[0].address as the
    // earlier one, and quotes the value as the file writes it.
    for (std::size_t i = 0; i < plan.positions.size(); ++i)
        for (std::size_t earlier = 0; earlier < i; ++earlier)
            if (plan.positions[earlier].address == plan.positions[i].address)
                json::FailRepeated(addressKey(i), json::CompactText(list[qsizetype(i)].toObject().value("address")),
                                   addressKey(earlier));
    return plan;
}

TBusPlan Load(const QString& path)
{
    const TBusPlan plan = json::LoadFile(path, json::TDocument::BusPlan, ReadText);
    CheckParameterFiles(plan, path);
    return plan;
}

void Check(const TBusPlan& plan, const QString& path)
{
    // As the text it is saved as would be read.
    try {
        // The plan read back is dropped; only a refusal counts.
        ReadText(WriteText(plan));
    } catch (json::EFileError& failure) {
        // ReadText sees bytes and no path, so the file is named here. The parameter files are
        // checked outside the try, which leaves their errors with their own paths.
        failure.SetFile(path, json::TDocument::BusPlan);
        throw;
    }
    CheckParameterFiles(plan, path);
}

void Save(const QString& path, const TBusPlan& plan)
{
    json::SaveText(path, json::TDocument::BusPlan, WriteText(plan));
}

QString ParameterPath(const QString& planPath, const TPosition& position)
{
    if (position.parameterFile.isEmpty())
        return {};
    // An absolute name comes back unchanged; a relative one is joined to the plan's folder:
    // "plans/bus.json" with "x.json" gives "plans/x.json".
    return QFileInfo(planPath).dir().filePath(position.parameterFile);
}

QString StoredParameterPath(const QString& planPath, const QString& file)
{
    // Both paths are made absolute first, so they share a base. A plan at /a/plans/bus.json and a
    // file at /a/params/x.json give "../params/x.json".
    return QFileInfo(planPath).absoluteDir().relativeFilePath(QFileInfo(file).absoluteFilePath());
}

void Rebase(TBusPlan& plan, const QString& from, const QString& to)
{
    // The files stay where they are and only their names change: "x.json" moved from /a/bus.json
    // to /b/bus.json becomes "../a/x.json".
    for (TPosition& position : plan.positions)
        if (!position.parameterFile.isEmpty())
            position.parameterFile = StoredParameterPath(to, ParameterPath(from, position));
}

TBusPlan FromSensors(const std::vector<TSensorInfo>& sensors)
{
    std::vector<TSensorInfo> found;
    std::copy_if(sensors.begin(), sensors.end(), std::back_inserter(found),
                 [](const TSensorInfo& sensor) { return !sensor.garbled; });
    TBusPlan plan;
    const auto answeredAt = [&](std::int32_t baud) {
        return std::count_if(found.begin(), found.end(), [&](const TSensorInfo& s) { return s.baud == baud; });
    };
    // The first found of the most common speed.
    const auto common = std::max_element(found.begin(), found.end(), [&](const TSensorInfo& a, const TSensorInfo& b) {
        return answeredAt(a.baud) < answeredAt(b.baud);
    });
    // With no usable sensor the plan keeps its default speed.
    if (common != found.end())
        plan.baud = common->baud;
    for (const TSensorInfo& sensor : found) {
        // Looks at the addresses given out so far, moved ones included. Sensors found at 1, 1 and
        // 2 get 1, 2 and 3: the second takes the free 2, so the third has to move as well.
        const bool taken = std::any_of(plan.positions.begin(), plan.positions.end(),
                                       [&](const TPosition& p) { return p.address == sensor.address; });
        TPosition position;
        position.address = taken ? FreeAddress(plan) : sensor.address;
        // FreeAddress gives 0 once the addresses run out; such a sensor gets no position.
        if (position.address != 0)
            plan.positions.push_back(position);
    }
    return plan;
}

int FreeAddress(const TBusPlan& plan)
{
    for (int address = kFirstAddress; address <= kLastAddress; ++address)
        if (std::none_of(plan.positions.begin(), plan.positions.end(),
                         [&](const TPosition& p) { return p.address == address; }))
            return address;
    return 0;
}

std::optional<int> PositionWithSerial(const TBusPlan& plan, std::int32_t serialNumber, int except)
{
    // `except` is an index, so a position does not clash with itself; -1 leaves none out.
    for (int i = 0; i < int(plan.positions.size()); ++i)
        if (i != except && plan.positions[i].commissioned &&
            plan.positions[i].commissioned->serialNumber == serialNumber)
            return i;
    return std::nullopt;
}

int FirstOpenPosition(const TBusPlan& plan)
{
    int i = 0;
    // Stops at the first gap, even if later positions are commissioned. The result can equal the
    // number of positions, so compare it before using it as an index.
    while (i < int(plan.positions.size()) && plan.positions[i].commissioned)
        ++i;
    return i;
}

}  // namespace busplan

}  // namespace operations
