#include "cli/CliCommands.h"

#include "cli/CliCommission.h"
#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/MonitorCommand.h"
#include "cli/ParameterCommands.h"
#include "cli/PlanCommands.h"
#include "cli/ResultCommands.h"
#include "cli/ScanCommands.h"
#include "cli/SendCommand.h"
#include "cli/SensorSession.h"
#include "cli/StreamCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace cli {

namespace paramfile = operations::paramfile;

using operations::TOperations;

namespace {

// How long the end of the run waits for operations still running to notice they must stop.
constexpr std::chrono::milliseconds kEndOfRunLimit{3000};

// Whether the command needs the sensor's identification: it prints or records the
// sensor's identity, or turns raw results into millimetres with its range.
bool NeedsIdentity(const TCliOptions& options)
{
    switch (options.command) {
    case TCommand::Read:
        return !options.out.isEmpty() || options.json;
    case TCommand::Defaults:
        return options.json;
    case TCommand::Result:
    case TCommand::Stream:
        return true;
    default:
        return false;
    }
}

// The command on the session's port: a file it takes is loaded before the port is opened,
// and every command but scan first takes its sensor.
int RunOnPort(TSensorSession& session)
{
    const TCliOptions& options = session.Options();
    if (options.timeoutMs)
        session.State().replyTimeout = *options.timeoutMs;
    if (options.command == TCommand::Monitor)
        return Monitor(options);
    const auto preparePort = [&session] { session.OpenPort(); };
    const auto giveBack = [&session] { session.ReceiveForOperations(); };
    if (options.command == TCommand::Commission)
        return Commission(options, session.Link(), session.State(), preparePort, giveBack);
    if (options.command == TCommand::Verify)
        return Verify(options, session.Link(), session.State(), preparePort, giveBack);
    if (options.command == TCommand::Plan)
        return MakePlan(session);
    std::optional<paramfile::TParameterFile> file;
    if (options.command == TCommand::Write || options.command == TCommand::Diff)
        file = LoadParameterFile(options.file);
    session.OpenPort();
    if (options.command == TCommand::Scan)
        return Scan(session);
    session.Locate(NeedsIdentity(options));
    switch (options.command) {
    case TCommand::Read:
        return ReadParameters(session);
    case TCommand::Write:
        return WriteParameters(session, *file);
    case TCommand::Diff:
        return DiffParameters(session, *file);
    case TCommand::Defaults:
        return RestoreDefaults(session);
    case TCommand::Flash:
        return SaveToFlash(session);
    case TCommand::Power:
        return SwitchPower(session);
    case TCommand::Latch:
        return LatchResult(session);
    case TCommand::Result:
        return ReadResult(session);
    case TCommand::Stream:
        return Stream(session);
    case TCommand::Send:
        return SendRequest(session);
    default:
        return kSuccess;
    }
}

}  // namespace

int RunCommand(const TCliOptions& options)
{
    if (options.command == TCommand::Help) {
        Print(options.helpText, false);
        return kSuccess;
    }
    if (options.command == TCommand::ListPorts)
        return ListPorts(options);

    auto session = std::make_unique<TSensorSession>(options);
    int code = kSuccess;
    try {
        code = RunOnPort(*session);
    } catch (const ECliError& failure) {
        PrintError(QStringLiteral("distance-sensor-cli: ") + failure.Message());
        code = failure.ExitCode();
    } catch (const std::exception& failure) {
        PrintError(QStringLiteral("distance-sensor-cli: ") +
                   FailureText(operations::FailureOf(std::current_exception())));
        code = kNoAnswer;
    }
    try {
        session->CheckTrace();
    } catch (const ECliError& failure) {
        PrintError(QStringLiteral("distance-sensor-cli: ") + failure.Message());
        if (code == kSuccess || code == kDifference)
            code = failure.ExitCode();
    }
    if (!TOperations::EndRun(kEndOfRunLimit)) {
        // A thread still runs and may yet reach the link: leave it to the process.
        (void)session.release();
        std::fflush(nullptr);
        std::quick_exit(code);
    }
    session.reset();
    return code;
}

}  // namespace cli
