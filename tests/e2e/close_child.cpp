// Runs the program's own run with a simulator and closes the window while an operation
// runs: "search" closes it in the middle of the search, "operation" while a command
// waits for a reply that does not come. "signal SETTINGS" saves into the file SETTINGS
// and, once shown, says "shown" and waits for a signal to end it. The exit status is the
// program's, 4 when no search found the sensor.

#include "app/WindowProgram.h"
#include "link/PortNames.h"
#include "protocol/RunState.h"
#include "sim/Simulator.h"
#include "tests/support/WindowControls.h"
#include "ui/MainWindow.h"
#include "ui/RecentFolders.h"
#include "ui/WindowSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <cstdio>

using namespace app;
using namespace protocol;
using namespace ui;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? argv[1] : "search";

    sim::Simulator simulator;
    sim::SensorConfig sensor;
    sensor.address = 0x01;
    simulator.AddSensor(sensor);
    if (!simulator.Start())
        return 3;
    qputenv("SENSOR_PORTS", QByteArray::fromStdString(simulator.SlavePath()));
    ds_link::ReloadPortTable();

    if (mode == "signal" && argc > 2) {
        QSettings store(QString::fromLocal8Bit(argv[2]), QSettings::IniFormat);
        const TWindowSettings settings;
        return RunWindow(
            application,
            [](TWindowProgram& program) {
                program.Form().Folders().Remember(QStringLiteral("log"), QStringLiteral("/srv/signal/log.txt"));
                std::puts("shown");
                std::fflush(stdout);
            },
            &settings, &store);
    }
    return RunWindow(application, [&](TWindowProgram& program) {
        TMainWindow& form = program.Form();
        if (mode == "search") {
            FindControl<QLineEdit>(form, "Edit1")->setText("20");  // a slow scan
            FindControl<QLineEdit>(form, "Edit2")->setText("50");
            FindControl<QPushButton>(form, "Button5")->click();
            QTimer::singleShot(300, &form, [&form] { form.close(); });
            return;
        }
        FindControl<QLineEdit>(form, "Edit2")->setText("1");
        FindControl<QPushButton>(form, "Button5")->click();
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [&form, &simulator, &program, poll, searches = 1]() mutable {
            if (program.State().operationBusy)
                return;
            if (FindControl<QComboBox>(form, "ComboBox1")->count() == 0) {
                // On a loaded machine the simulator's answer may come after the scan's
                // window: search again rather than wait for a sensor never listed.
                constexpr int kSearches = 20;
                if (searches++ == kSearches) {
                    std::fputs("close_child: the search found no sensor\n", stderr);
                    QApplication::exit(4);
                    return;
                }
                FindControl<QPushButton>(form, "Button5")->click();
                return;
            }
            poll->stop();
            sim::Faults silent;
            silent.silent = true;
            simulator.SetFaults(0, silent);
            FindControl<QPushButton>(form, "Button3")->click();  // waits up to the 20 s reply time-out
            QTimer::singleShot(300, &form, [&form] { form.close(); });
        });
        poll->start(10);
    });
}
