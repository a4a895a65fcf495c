// Program entry: the window, until it is closed. Options: --help, --version, --language.

#include "BuildVersion.h"
#include "app/WindowProgram.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <optional>

using namespace ui;

namespace {

// Handles the options that need no window; an exit status when the program ends there.
// `language` takes the one --language names.
std::optional<int> TakeOptions(int argc, char* argv[], QString& language)
{
    // Lives only within this function, so help, version and option errors need no display. It must
    // be gone before main creates the QApplication, since Qt allows one application object at a
    // time.
    QCoreApplication options(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("distance-sensor"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kBuildVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds, configures and watches laser distance sensors on an RS-485 bus or a UART line.\n"
                       "SENSOR_PORTS=PATH:PATH... names the ports shown as COM1, COM2, ..."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("the window's language: ru (the default) or en"),
                                            QStringLiteral("LANGUAGE"));
    parser.addOption(languageOption);
    // Single-dash words (-platform xcb, -style fusion) are the toolkit's; they go on to it.
    QStringList ours;
    // The empty-list test admits the program name, which parse() expects first. The length test
    // admits -h and -v as well as a separate language value: from "-platform xcb --language en",
    // "-platform" and "xcb" are dropped, "--language" and "en" kept.
    for (const QString& argument : QCoreApplication::arguments())
        if (ours.isEmpty() || argument.startsWith(QStringLiteral("--")) || argument.size() == 2)
            ours << argument;
    // parse() only reports errors, where process() would exit by itself; hence help and version
    // are handled by hand below.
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
    // Empty when the option is absent, which main takes as "keep the loaded language".
    language = parser.value(languageOption);
    if (!language.isEmpty() && language != kRussian && language != kEnglish) {
        std::fprintf(stderr, "distance-sensor: --language %s: the languages are ru and en\n", qPrintable(language));
        return 3;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[])
{
    QString language;
    if (const auto status = TakeOptions(argc, argv, language))
        return *status;
    QApplication application(argc, argv);
    // Both names must be set before the QSettings below, whose default constructor derives its
    // storage location from them.
    QCoreApplication::setOrganizationName(QStringLiteral("distance-sensor"));
    QCoreApplication::setApplicationName(QStringLiteral("distance-sensor"));
    QSettings store;
    TLoadedSettings loaded = LoadWindowSettings(store);
    if (loaded.warning)
        std::fprintf(stderr, "distance-sensor: %s\n", qPrintable(*loaded.warning));
    // The command line wins over the loaded language, and the result is installed before RunWindow
    // constructs the window.
    if (!language.isEmpty())
        loaded.settings.language = language;
    InstallLanguage(loaded.settings.language);
    // Settings and store are passed by address; as locals of main they outlive the call.
    return app::RunWindow(application, {}, &loaded.settings, &store);
}
