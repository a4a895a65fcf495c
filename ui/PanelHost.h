#pragma once
// What the window's panels ask of the window beyond the widgets they are handed: its error
// box, the sensor selected, the folders last used for files and the operations. The
// window implements it; every member runs on the window's thread.

#include "operations/Operation.h"
#include "operations/SensorInfo.h"

#include <QString>

#include <functional>
#include <vector>

class QObject;
class QPushButton;

namespace operations {
class TOperations;
}  // namespace operations

namespace ui {

class TRecentFolders;

class TPanelHost {
public:
    virtual ~TPanelHost() = default;

    // The window's message box for a failure: not waited for; one at a time, a failure
    // that comes while one is open shown once it is closed.
    virtual void ShowError(const QString& text) = 0;
    // The sensor selector's text, and whether it offers any sensor found.
    virtual QString SelectedSensor() const = 0;
    virtual bool HasSensors() const = 0;
    // The found sensors are gone (another run of the operations emptied them).
    virtual void ForgetSensors() = 0;
    // The sensors the last search listed (at their addresses now); none once forgotten.
    virtual std::vector<operations::TSensorInfo> FoundSensors() const = 0;
    virtual TRecentFolders& Folders() = 0;
    // The operations the window runs; null until they are bound.
    virtual operations::TOperations* Operations() const = 0;
    // From now on, what the window would tell of an operation in a box of its own (a
    // request that got no answer of its own, the time-out) is offered to `tell` while
    // `receiver` lives: the panel that launched the operation tells it in its own line,
    // and the box is shown only when `tell` returns false. A null receiver ends it.
    virtual void TellOperationsTo(QObject* receiver, std::function<bool(const QString& text)> tell) = 0;
};

// Runs a handler of a click; its failure is shown in the host's error box.
void Guarded(TPanelHost& host, const std::function<void()>& handler);

// "Датчик не выбран…": an operation on the selected sensor with no sensor found.
QString NoSensorText();
// From now on a click on `button` launches `operation` on the selected sensor, guarded;
// with no sensor found `showStatus` is told NoSensorText() instead. Ends with `context`.
void LaunchOnClick(QObject& context, QPushButton& button, TPanelHost& host, operations::TOperation operation,
                   std::function<void(const QString&)> showStatus);

}  // namespace ui
