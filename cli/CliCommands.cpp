#include "cli/CliCommands.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "cli/CommandTable.h"
#include "cli/ScanCommands.h"
#include "cli/SensorSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace cli {

using operations::TOperations;

namespace {

// How long the end of the run waits for operations still running to notice they must stop.
constexpr std::chrono::milliseconds kEndOfRunLimit{3000};

// The command on the session's port: a file it takes is loaded before the port is opened,
// and the port opened and the sensor found as its entry says.
int RunOnPort(TSensorSession& session)
{
    const TCliOptions& options = session.Options();
    // A typed request waits its reply window (--timeout) instead of the supervision.
    if (options.timeoutMs && options.command != TCommand::Send)
        session.State().replyTimeout = *options.timeoutMs;
    const TCommandEntry& entry = *FindCommand(options.command);
    TCommandRun run{session, std::nullopt};
    if (entry.parameterFile)
        run.file = LoadParameterFile(options.file);
    if (entry.port != TPortUse::Own)
        session.OpenPort();
    if (entry.port == TPortUse::Sensor)
        session.Locate(entry.identity(options));
    return entry.run(run);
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
