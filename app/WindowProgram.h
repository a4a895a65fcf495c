#pragma once
// The window program's composition root: the serial link, the line over it with its run
// state, traffic log and health, the window and the operations, built and wired together;
// and the run between the toolkit's start and its end.

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>

class QSettings;

namespace operations {
class TOperations;
}  // namespace operations
namespace protocol {
class TLineHealth;
class TRunState;
}  // namespace protocol
namespace ds_link {
class TPortDriver;
class TPort;
class TWatchedPort;
class TTrafficLog;
}  // namespace ds_link
namespace ui {
class TMainWindow;
struct TWindowSettings;
}  // namespace ui

namespace app {

class TWindowProgram {
public:
    TWindowProgram();
    ~TWindowProgram();
    TWindowProgram(const TWindowProgram&) = delete;
    TWindowProgram& operator=(const TWindowProgram&) = delete;

    ds_link::TPortDriver& SerialDriver();
    ds_link::TPort& Link();  // the line the operations use: the serial link, its traffic watched
    ds_link::TWatchedPort& MonitoredLink();
    ds_link::TTrafficLog& Traffic();
    protocol::TLineHealth& Health();
    protocol::TRunState& State();
    ui::TMainWindow& Form();
    operations::TOperations& Operations();

private:
    struct TParts;
    std::unique_ptr<TParts> parts_;
};

// The program from its options to its end: --help, --version and --language taken; the
// settings loaded, the language installed, the window run (RunWindow) and its settings
// stored. `version` is the build's, for --version.
int RunProgram(int argc, char* argv[], const char* version);

// How long the end of the run waits for running operations to notice they must stop.
inline constexpr std::chrono::milliseconds kEndOfRunLimit{3000};

// Shows the window and runs the event loop until it is closed; then ends the run in
// order: threads stopped, then operations, window, run state and link torn down.
// `shown` runs once the window is up and its ports listed (tests drive the window from
// there). With `settings`
// the window starts as they say and leaves its own in them when it closes.
int RunWindow(QApplication& application, const std::function<void(TWindowProgram&)>& shown = {},
              const ui::TWindowSettings* settings = nullptr, QSettings* store = nullptr);

}  // namespace app
