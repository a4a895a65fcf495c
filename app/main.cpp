// Program entry: the window, until it is closed. Options: --help, --version.

#include "BuildVersion.h"
#include "app/WindowProgram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// Handles the options that need no window; an exit status when the program ends there.
std::optional<int> TakeOptions(int argc, char* argv[])
{
    QCoreApplication options(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("distance-sensor"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kBuildVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds, configures and watches laser distance sensors on an RS-485 bus or a UART line.\n"
                       "SENSOR_PORTS=PATH:PATH... names the ports shown as COM1, COM2, ..."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Single-dash words (-platform xcb, -style fusion) are the toolkit's; they go on to it.
    QStringList ours;
    for (const QString& argument : QCoreApplication::arguments())
        if (ours.isEmpty() || argument.startsWith(QStringLiteral("--")) || argument.size() == 2)
            ours << argument;
    if (!parser.parse(ours)) {
        std::fprintf(stderr, "distance-sensor: %s (see --help)\n", qPrintable(parser.errorText()));
        return 3;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("distance-sensor %s\n", kBuildVersion);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (const auto status = TakeOptions(argc, argv))
        return *status;
    QApplication application(argc, argv);
    return RunWindow(application);
}
