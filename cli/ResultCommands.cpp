/*
 * Switches a sensor's power, latches a result and reads one, each through a single launched
 * operation. Each command clears or notes its part of the session's views, runs the launch, and
 * then looks for the change; a launch that ends without that change is reported as kNoAnswer.
 */
#include "cli/ResultCommands.h"

#include "cli/CliOutput.h"
#include "cli/SensorSession.h"
#include "platform/NumberText.h"

#include <QJsonObject>

#include <optional>

namespace cli {

using operations::TOperation;
using protocol::TResult;

int SwitchPower(TSensorSession& session)
{
    const bool on = session.Options().on;
    TCliViews& views = session.Views();
    views.power.reset();
    session.RunLaunch(on ? TOperation::PowerOn : TOperation::PowerOff);
    // An empty optional is unequal to both true and false, so a missing report fails for "off"
    // too, instead of passing as power that is off.
    if (views.power != on)
        throw ECliError(kNoAnswer, QStringLiteral("%1 answered, but not that it switched").arg(session.Sensor()));
    Print(QStringLiteral("%1: power %2").arg(session.Sensor(), on ? QStringLiteral("on") : QStringLiteral("off")));
    return kSuccess;
}

int LatchResult(TSensorSession& session)
{
    // A latch leaves no value to look at, so a count is compared: 3 before and 4 after is a latch,
    // 3 and 3 is none.
    const int before = session.Views().latchCount;
    session.RunLaunch(TOperation::LatchResult);
    if (session.Views().latchCount == before)
        throw ECliError(kNoAnswer, QStringLiteral("%1 answered, but not that it latched").arg(session.Sensor()));
    Print(QStringLiteral("%1: result latched").arg(session.Sensor()));
    return kSuccess;
}

int ReadResult(TSensorSession& session)
{
    const bool latched = session.Options().latched;
    TCliViews& views = session.Views();
    // A reference into the views, not a copy: the launch fills the very value that is reset here,
    // and an old result cannot be printed as new.
    std::optional<TResult>& value = latched ? views.latchedValue : views.lastValue;
    value.reset();
    session.RunLaunch(latched ? TOperation::ReadLatched : TOperation::ReadLast);
    if (!value)
        throw ECliError(kNoAnswer, QStringLiteral("%1 answered, but not with a result").arg(session.Sensor()));
    // The out-of-range code is no distance: it is said as such, never as millimetres.
    const bool outOfRange = value->OutOfRange();
    // Out of range, the JSON has null for millimetres but keeps the raw value. The plain text is
    // given a point as its decimal separator, whatever the locale.
    if (session.Options().json)
        PrintJson(QJsonObject{{"result", latched ? "latched" : "last"},
                              {"raw", value->raw},
                              {"millimetres", outOfRange ? QJsonValue() : QJsonValue(value->millimetres)},
                              {"outOfRange", outOfRange}});
    else if (outOfRange)
        Print(QStringLiteral("out of range (raw %1)").arg(value->raw));
    else
        Print(platform::FloatToStrGeneral(value->millimetres, u'.') + QStringLiteral(" mm"));
    return kSuccess;
}

}  // namespace cli
