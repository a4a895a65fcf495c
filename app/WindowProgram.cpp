#include "app/WindowProgram.h"

#include "link/DriverPort.h"
#include "link/PortDriver.h"
#include "link/TrafficLog.h"
#include "link/WatchedPort.h"
#include "operations/Operations.h"
#include "platform/Console.h"
#include "protocol/LineHealth.h"
#include "protocol/RunState.h"
#include "ui/LineTools.h"
#include "ui/MainWindow.h"
#include "ui/WindowSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace app {

namespace {

// Handles the options that need no window; an exit status when the program ends there.
// `language` takes the one --language names.
std::optional<int> TakeOptions(int argc, char* argv[], const char* version, QString& language)
{
    if (argc < 2)  // nothing to take: no application made and ended for it
        return std::nullopt;
    QCoreApplication options(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("distance-sensor"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(version));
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
        std::printf("distance-sensor %s\n", version);
        return 0;
    }
    language = parser.value(languageOption);
    if (!language.isEmpty() && language != ui::kRussian && language != ui::kEnglish) {
        std::fprintf(stderr, "distance-sensor: --language %s: the languages are ru and en\n", qPrintable(language));
        return 3;
    }
    return std::nullopt;
}

}  // namespace

using ds_link::br57600;
using ds_link::pnCOM1;
using ds_link::TDriverPort;
using ds_link::TPort;
using ds_link::TPortDriver;
using operations::TOperations;
using protocol::TLineHealth;
using ui::SaveWindowSettings;
using ui::TMainWindow;
using ui::TWindowSettings;

// In the order they are made; they go in the reverse order.
struct TWindowProgram::TParts {
    TPortDriver driver;
    TDriverPort serialLink{driver};
    protocol::TRunState state;  // of the one line
    ds_link::TTrafficLog traffic;
    TLineHealth health{state};
    ds_link::TWatchedPort link{serialLink};  // the traffic watched, the adapter's echo taken out
    TMainWindow form{ui::TPortListing::AfterFirstFrame};
    TOperations operations{link, state, form.Views()};
};

TWindowProgram::TWindowProgram() : parts_(std::make_unique<TParts>())
{
    parts_->driver.SetComPort(pnCOM1);
    parts_->driver.SetComPortSpeed(br57600);
    parts_->form.Bind(parts_->operations);
    parts_->link.AddSink(parts_->traffic);
    parts_->link.AddSink(parts_->health);
    parts_->form.LineTools().Bind(parts_->link, parts_->traffic, parts_->health);
    parts_->link.SetLineListener([&tools = parts_->form.LineTools()](TPort::TLineEvent event, const QString& device) {
        tools.ShowLineEvent(event, device);
    });
    parts_->form.AddCommissioning(parts_->link, parts_->state);
    parts_->link.SetReceiver(
        [operations = &parts_->operations](const QByteArray& delivery) { operations->ReceiveData(delivery); });
}

TWindowProgram::~TWindowProgram()
{
    // Both callbacks reach into the window and the operations, which are destroyed before the
    // link. Cleared here, while every part still exists, they cannot be called on destroyed
    // objects during teardown.
    parts_->link.SetReceiver(nullptr);
    parts_->link.SetLineListener(nullptr);
}

TPortDriver& TWindowProgram::SerialDriver() { return parts_->driver; }
TPort& TWindowProgram::Link() { return parts_->link; }
ds_link::TWatchedPort& TWindowProgram::MonitoredLink() { return parts_->link; }
ds_link::TTrafficLog& TWindowProgram::Traffic() { return parts_->traffic; }
TLineHealth& TWindowProgram::Health() { return parts_->health; }
protocol::TRunState& TWindowProgram::State() { return parts_->state; }
TMainWindow& TWindowProgram::Form() { return parts_->form; }
TOperations& TWindowProgram::Operations() { return parts_->operations; }

int RunWindow(QApplication& application, const std::function<void(TWindowProgram&)>& shown,
              const TWindowSettings* settings, QSettings* store)
{
    auto program = std::make_unique<TWindowProgram>();
    if (settings)
        program->Form().RestoreSettings(*settings);
    program->Form().show();
    // A SIGTERM (as a logout sends) or a SIGINT ends the run as the close button does, the
    // settings saved; a second one ends the process at once.
    platform::CatchInterrupt([] { QApplication::closeAllWindows(); });
    if (shown) {
        TMainWindow& form = program->Form();
        if (form.PortsListed())
            shown(*program);
        else
            QObject::connect(&form, &TMainWindow::PortsFound, &form, [&shown, &program] { shown(*program); });
    }
    const int status = application.exec();
    if (store)
        if (const auto warning = SaveWindowSettings(*store, program->Form().Settings().Current()))
            std::fprintf(stderr, "distance-sensor: %s\n", qPrintable(*warning));
    if (!TOperations::EndRun(kEndOfRunLimit)) {
        // A thread still runs and may yet reach the window or the link: leave both to
        // the process, which ends without running static destructors under that thread.
        (void)program.release();
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    program.reset();
    return status;
}

int RunProgram(int argc, char* argv[], const char* version)
{
    QString language;
    if (const auto status = TakeOptions(argc, argv, version, language))
        return *status;
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("distance-sensor"));
    QCoreApplication::setApplicationName(QStringLiteral("distance-sensor"));
    QSettings store;
    ui::TLoadedSettings loaded = ui::LoadWindowSettings(store);
    if (loaded.warning)
        std::fprintf(stderr, "distance-sensor: %s\n", qPrintable(*loaded.warning));
    if (!language.isEmpty())
        loaded.settings.language = language;
    ui::InstallLanguage(loaded.settings.language);
    return RunWindow(application, {}, &loaded.settings, &store);
}

}  // namespace app
