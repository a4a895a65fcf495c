/*
 * Builds a bus plan in memory, either new or loaded and extended, and sends both through SavePlan
 * and then PrintPlan, so a listing appears only for a plan that was checked and saved. Failures of
 * the plan's file or its check arrive as json::EFileError and are turned into ECliError with
 * kBadUsage. Only a new plan made from a scan opens the port; adding a position works on the
 * options alone.
 */
#include "cli/PlanCommands.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/ScanCommands.h"
#include "cli/SensorSession.h"
#include "operations/BusPlan.h"

#include <QFileInfo>

#include <algorithm>

namespace cli {

namespace busplan = operations::busplan;
namespace json = operations::json;

using operations::TSensorInfo;

namespace {

// Checked whole, then saved; a plan that does not pass is not written.
void SavePlan(const QString& path, const busplan::TBusPlan& plan)
{
    // Check throws before Save is reached, so a plan that fails it leaves the file on disk
    // untouched. Keep this order.
    try {
        busplan::Check(plan, path);
        busplan::Save(path, plan);
    } catch (const json::EFileError& failure) {
        throw ECliError(kBadUsage, FileErrorText(failure.Error()) + QStringLiteral("; %1 stays as it was").arg(path));
    }
}

void PrintPlan(const QString& path, const busplan::TBusPlan& plan)
{
    const QString speed =
        plan.baud > 0 ? QStringLiteral("%1 baud").arg(plan.baud) : QStringLiteral("the line's speed (no baud)");
    Print(QStringLiteral("%1: %2, %3 position(s)").arg(path, speed).arg(plan.positions.size()));
    for (int i = 0; i < int(plan.positions.size()); ++i) {
        const busplan::TPosition& position = plan.positions[i];
        QString line = PositionText(i, position) + QStringLiteral(": ") +
                       (position.parameterFile.isEmpty() ? QStringLiteral("no parameter file")
                                                         : QStringLiteral("parameters ") + position.parameterFile);
        if (position.commissioned)
            line += QStringLiteral(", commissioned with serial number %1").arg(position.commissioned->serialNumber);
        Print(line);
    }
}

int NewPlan(TSensorSession& session)
{
    // The existing file is looked for before the port is opened, so a refusal costs no scan and an
    // earlier plan is not replaced.
    const TCliOptions& options = session.Options();
    if (QFileInfo::exists(options.file))
        throw ECliError(kBadUsage, QStringLiteral("%1 exists already; plan new makes a plan of its own: name another "
                                                  "file, or add positions with plan add")
                                       .arg(options.file));
    busplan::TBusPlan plan;
    if (options.fromScan) {
        session.OpenPort();
        if (!SearchLine(session))
            throw ECliError(kNoAnswer, NothingFoundText(session) + QStringLiteral("; no plan was written"));
        const std::vector<TSensorInfo>& sensors = session.Views().sensors;
        // This loop only warns. The whole list, garbled answers included, goes to FromSensors
        // below, and the message relies on that function giving them no position.
        for (const TSensorInfo& sensor : sensors)
            if (sensor.garbled)
                PrintMessage(TPriority::Warning,
                             QStringLiteral("warning: the answer at %1 at %2 came garbled: it is no sensor and has "
                                            "no position")
                                 .arg(AddressText(sensor.address), SpeedText(sensor.baud)));
        plan = busplan::FromSensors(sensors);
    }
    // Has to follow the assignment from the scan, which replaces the whole plan and would discard
    // a speed set earlier. A baud given in the options thus wins over the one the scan led to.
    if (options.baud)
        plan.baud = *options.baud;
    SavePlan(options.file, plan);
    PrintPlan(options.file, plan);
    return kSuccess;
}

int AddPosition(const TCliOptions& options)
{
    busplan::TBusPlan plan;
    try {
        plan = busplan::Load(options.file);
    } catch (const json::EFileError& failure) {
        throw ECliError(kBadUsage, FileErrorText(failure.Error()));
    }
    // The stored parameter path is worked out from the plan's path as well as the given one;
    // without a parameter file the field stays empty, which the listing shows as such.
    busplan::TPosition position;
    position.address = options.address;
    position.label = options.label;
    if (!options.parameters.isEmpty())
        position.parameterFile = busplan::StoredParameterPath(options.file, options.parameters);
    // Told as the listing counts, from 1, before the plan's own check would name its keys.
    const int added = int(plan.positions.size());
    // The new position is not in the plan yet, so its index is the current size: with two
    // positions, added is 2, the loop compares indexes 0 and 1, and a clash is told as the third
    // position against the first or second.
    for (int i = 0; i < added; ++i)
        if (plan.positions[std::size_t(i)].address == position.address)
            throw ECliError(kBadUsage, QStringLiteral("%1: %2 would share its address with %3; each position needs an "
                                                      "address of its own; %1 stays as it was")
                                           .arg(options.file, PositionText(added, position),
                                                PositionText(i, plan.positions[std::size_t(i)])));
    plan.positions.push_back(position);
    SavePlan(options.file, plan);
    PrintPlan(options.file, plan);
    return kSuccess;
}

}  // namespace

int MakePlan(TSensorSession& session)
{
    return session.Options().planAction == TPlanAction::New ? NewPlan(session) : AddPosition(session.Options());
}

}  // namespace cli
