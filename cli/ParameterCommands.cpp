/*
 * Runs the parameter commands as operations of a session and turns their outcome into an exit
 * code. RunToStatus is the common path: it starts an operation and judges it by the last status
 * the session's views collected. ReadRegisters builds on it and returns the page's registers by
 * value, so a later operation on the same page does not change what a command already holds.
 * Writing and comparing both give kDifference when the sensor and the file disagree.
 */
#include "cli/ParameterCommands.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/SensorSession.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <iterator>

namespace cli {

namespace paramfile = operations::paramfile;
namespace regmap = operations::regmap;

using operations::TOperation;
using operations::TOperationEnded;
using operations::TParametersStatus;

namespace {

paramfile::TSensorOrigin Origin(const TSensorSession& session) { return paramfile::OriginOf(session.Found()); }

// Runs an operation through `run`; throws `failure`, its %1 the sensor, unless the
// operation's last report is `status`.
template <typename TRun>
void RunToStatus(TSensorSession& session, TParametersStatus status, const char* failure, TRun run)
{
    // Statuses of an earlier operation would otherwise still be listed, and the last of them could
    // pass for the result of this one.
    TCliViews& views = session.Views();
    views.parametersStatuses.clear();
    run();
    // The list is judged as soon as run() returns, so run() must not return before the operation
    // is over. An operation that reported nothing leaves the list empty and counts as failed.
    if (views.parametersStatuses.empty() || views.parametersStatuses.back() != status)
        throw ECliError(kNoAnswer, QString::fromLatin1(failure).arg(session.Sensor()));
}

// The registers as `operation` reads them.
regmap::TRegisters ReadRegisters(TSensorSession& session, TOperation operation = TOperation::ReadParameters)
{
    RunToStatus(session, TParametersStatus::ReadDone, "the read of %1 did not complete",
                [&] { session.RunLaunch(operation); });
    return session.Views().page.Registers;
}

void PrintParameters(const TSensorSession& session, const regmap::TRegisters& registers)
{
    if (session.Options().json)
        Print(QString::fromUtf8(paramfile::WriteText(paramfile::FromSensor(Origin(session), registers))), false);
    else
        Print(ParameterLines(registers).join(u'\n'));
}

}  // namespace

int ReadParameters(TSensorSession& session)
{
    const TCliOptions& options = session.Options();
    const regmap::TRegisters registers = ReadRegisters(session);
    const paramfile::TParameterFile file = paramfile::FromSensor(Origin(session), registers);
    // Goes out before the file is saved or the JSON printed; the plain listing comes without these
    // warnings.
    if (!options.out.isEmpty() || options.json)
        for (const QString& line : InexactLines(registers))
            PrintMessage(TPriority::Warning, QStringLiteral("warning: ") + line);
    if (options.out.isEmpty()) {
        PrintParameters(session, registers);
        return kSuccess;
    }
    SaveParameterFile(options.out, file);
    return kSuccess;
}

int WriteParameters(TSensorSession& session, const paramfile::TParameterFile& file)
{
    const TCliOptions& options = session.Options();
    // The page is how the file's values reach the write operation, so it is filled first. The
    // read-back below uses the same page, which is why the comparison takes file.parameters and
    // not the page.
    session.Views().page = regmap::PageFromRegisters(file.parameters, platform::DecimalSeparator());
    RunToStatus(session, TParametersStatus::Written, "the write into %1 did not complete", [&] {
        session.RunOperation([&](TOperationEnded ended) {
            return session.Operations().WriteParameters(options.scope, std::move(ended));
        });
    });

    // A write that completed does not prove that the sensor kept each value, so the registers are
    // read again and compared within the scope that was written.
    const regmap::TRegisters sensor = ReadRegisters(session);
    const auto differences = paramfile::Differences(file.parameters, sensor, options.scope);
    for (const regmap::TParameter* row : differences)
        Print(DifferenceLine(*row, file.parameters, sensor));
    if (!differences.empty()) {
        PrintMessage(TPriority::Warning,
                     QStringLiteral("%1 read back differs from %2 in %3 parameter(s), listed above; the sensor may "
                                    "refuse these values")
                         .arg(session.Sensor(), options.file)
                         .arg(differences.size()));
        return kDifference;
    }
    Print(QStringLiteral("%1: %2 written and read back").arg(session.Sensor(), options.file));
    return kSuccess;
}

int DiffParameters(TSensorSession& session, const paramfile::TParameterFile& file)
{
    const TCliOptions& options = session.Options();
    const regmap::TRegisters sensor = ReadRegisters(session);
    const paramfile::TComparison comparison = paramfile::Compare(file.parameters, sensor, options.scope);
    std::vector<paramfile::TComparedRow> rows;
    std::copy_if(comparison.rows.begin(), comparison.rows.end(), std::back_inserter(rows),
                 [&](const paramfile::TComparedRow& row) { return options.all || row.differs; });
    PrintItems(
        options.json, rows,
        [&](const paramfile::TComparedRow& row) { return ComparedLine(comparison, row, options.all); },
        [&](const paramfile::TComparedRow& row) { return ComparedJson(comparison, row); });
    // The exit code follows the comparison, not the rows shown: with options.all set and 12 equal
    // rows, all 12 are printed and the result is still kSuccess.
    return comparison.Differences().empty() ? kSuccess : kDifference;
}

int RestoreDefaults(TSensorSession& session)
{
    // The restore has to end in ReadDone like a plain read, so the registers printed come from
    // that same operation and no second read is needed.
    PrintParameters(session, ReadRegisters(session, TOperation::RestoreDefaults));
    return kSuccess;
}

int SaveToFlash(TSensorSession& session)
{
    RunToStatus(session, TParametersStatus::SavedToFlash, "%1 did not save to FLASH",
                [&] { session.RunLaunch(TOperation::SaveToFlash); });
    Print(QStringLiteral("%1: parameters saved to FLASH").arg(session.Sensor()));
    return kSuccess;
}

}  // namespace cli
