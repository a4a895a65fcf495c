// distance-sensor-cli: the window's operations from the command line (see --help).

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QTranslator>

// The translations are resources of a static library: only a reference keeps them. Qt's
// resource initialiser is declared at global scope.
static void InitTranslations() { Q_INIT_RESOURCE(ds_translations_translations); }

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The texts the link and the operations write (a trace's lines) are the window's
    // Russian in the source: the command line speaks English.
    InitTranslations();
    QTranslator english;
    if (english.load(QStringLiteral(":/i18n/distance-sensor_en.qm")))
        QCoreApplication::installTranslator(&english);
    cli::TCliOptions options;
    try {
        options = cli::ParseCommandLine(QCoreApplication::arguments());
    } catch (const cli::ECliError& failure) {
        cli::PrintError(QStringLiteral("distance-sensor-cli: ") + failure.Message());
        return failure.ExitCode();
    }
    return cli::RunCommand(options);
}
