#include "operations/BusPlan.h"

#include "operations/ParameterFile.h"
#include "operations/RegisterMap.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace operations {

namespace busplan {

namespace {

using paramfile::TAllowed;
using K = TAllowed::TKind;
namespace json = paramfile::json;

const QStringList kRootKeys = {"format", "version", "baud", "positions"};
const QStringList kPositionKeys = {"address", "label", "parameters", "commissioned"};
const QStringList kCommissionedKeys = {"serialNumber", "model", "at"};

QString TextAt(const QJsonObject& object, const QString& key, const QString& prefix)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        json::FailValue(prefix + key, value, {K::Text, 0, 0, 0, false, {}});
    return value.toString();
}

std::optional<TCommissioned> ReadCommissioned(const QJsonValue& value, const QString& key)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isObject())
        json::FailValue(key, value, {K::Object, 0, 0, 0, false, {}});
    const QJsonObject object = value.toObject();
    const QString prefix = key + u'.';
    json::CheckKeys(object, kCommissionedKeys, prefix);
    TCommissioned commissioned;
    commissioned.serialNumber =
        std::int32_t(json::WholeAt(object, "serialNumber", prefix, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
    commissioned.model = TextAt(object, "model", prefix);
    commissioned.at = QDateTime::fromString(object.value("at").toString(), Qt::ISODateWithMs);
    if (!object.value("at").isString() || !commissioned.at.isValid())
        json::FailValue(prefix + "at", object.value("at"), {K::Time, 0, 0, 0, false, {}});
    commissioned.at = commissioned.at.toUTC();
    return commissioned;
}

TPosition ReadPosition(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        json::FailValue(key, value, {K::Object, 0, 0, 0, false, {}});
    const QJsonObject object = value.toObject();
    const QString prefix = key + u'.';
    json::CheckKeys(object, kPositionKeys, prefix);
    TPosition position;
    const QJsonValue address = object.value("address");
    bool ok = false;
    position.address = address.toString().toInt(&ok, 16);
    if (!address.isString() || address.toString().size() != 2 || !ok || position.address < 1)
        json::FailValue(prefix + "address", address, {K::Range, 1, 255, 0, false, {}});
    position.label = TextAt(object, "label", prefix);
    if (!object.value("parameters").isNull())
        position.parameterFile = TextAt(object, "parameters", prefix);
    position.commissioned = ReadCommissioned(object.value("commissioned"), prefix + "commissioned");
    return position;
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
                {"at", position.commissioned->at.toUTC().toString(Qt::ISODate)},
            };
        positions.append(QJsonObject{
            {"address", QString::number(position.address, 16).toUpper().rightJustified(2, u'0')},
            {"label", position.label},
            {"parameters", position.parameterFile.isEmpty() ? QJsonValue::Null : QJsonValue(position.parameterFile)},
            {"commissioned", commissioned},
        });
    }
    const QJsonObject root{
        {"format", QString::fromLatin1(kFormat)},
        {"version", kVersion},
        {"baud", plan.baud},
        {"positions", positions},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

TBusPlan ReadText(const QByteArray& text)
{
    const QJsonObject root = json::ReadObject(text, kFormat, kVersion);
    json::CheckKeys(root, kRootKeys, QString());
    TBusPlan plan;
    const std::vector<std::int32_t> rates = regmap::UartSpeedRates();
    plan.baud = std::int32_t(json::WholeAt(root, "baud", QString(), 0, 115200));
    if (std::find(rates.begin(), rates.end(), plan.baud) == rates.end()) {
        QStringList choices;
        for (const std::int32_t rate : rates)
            choices << QString::number(rate);
        json::FailValue("baud", root.value("baud"), {K::Choice, 0, 0, 0, false, choices});
    }
    const QJsonValue positions = root.value("positions");
    if (!positions.isArray())
        json::FailValue("positions", positions, {K::Object, 0, 0, 0, false, {}});
    const QJsonArray list = positions.toArray();
    for (qsizetype i = 0; i < list.size(); ++i)
        plan.positions.push_back(ReadPosition(list[i], QStringLiteral("positions[%1]").arg(i)));
    return plan;
}

TBusPlan Load(const QString& path) { return ReadText(json::LoadText(path)); }

void Save(const QString& path, const TBusPlan& plan) { json::SaveText(path, WriteText(plan)); }

QString ParameterPath(const QString& planPath, const TPosition& position)
{
    if (position.parameterFile.isEmpty())
        return {};
    return QFileInfo(planPath).dir().filePath(position.parameterFile);
}

std::optional<int> PositionWithSerial(const TBusPlan& plan, std::int32_t serialNumber, int except)
{
    for (int i = 0; i < int(plan.positions.size()); ++i)
        if (i != except && plan.positions[i].commissioned &&
            plan.positions[i].commissioned->serialNumber == serialNumber)
            return i;
    return std::nullopt;
}

int FirstOpenPosition(const TBusPlan& plan)
{
    int i = 0;
    while (i < int(plan.positions.size()) && plan.positions[i].commissioned)
        ++i;
    return i;
}

}  // namespace busplan

}  // namespace operations
