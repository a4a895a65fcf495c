// distance-sensor-cli: the window's operations from the command line (see --help).

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // The application object comes first because QCoreApplication::arguments() needs it.
    QCoreApplication application(argc, argv);
    cli::RouteQtMessages();
    // Declared outside the try block, which turns only command line errors into a message and an
    // exit code; RunCommand runs outside it.
    cli::TCliOptions options;
    try {
        options = cli::ParseCommandLine(QCoreApplication::arguments());
    } catch (const cli::ECliError& failure) {
        cli::PrintError(QStringLiteral("distance-sensor-cli: ") + failure.Message());
        return failure.ExitCode();
    }
    return cli::RunCommand(options);
}
