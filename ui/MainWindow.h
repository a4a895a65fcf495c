#pragma once
// The main window: its controls from MainWindow.ui, composed into one panel a page (the
// search listing, the parameter page, the latch page, the stream view, the traffic and bus
// pages), each handed its controls and the window as its host. The window is the
// operations' operation view, which tells of any page's operation, and the panels' host:
// its error box, the sensor selected, the folders, the operations. The object names of the
// form (README.md, "Names") are for the tests and the form.

#include "operations/Views.h"
#include "ui/PanelHost.h"
#include "ui/RecentFolders.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QMessageBox;
class QTabWidget;

namespace operations {
class TOperations;
}  // namespace operations
namespace ds_link {
class TPort;
}  // namespace ds_link
namespace protocol {
class TRunState;
}  // namespace protocol

namespace ui {

class TBusPage;
class TLatchPanel;
class TLineTools;
class TParameterPanel;
class TSearchPanel;
class TSettingsPanel;
class TStreamPage;
struct TWindowSettings;

namespace Ui {
class TMainWindow;
}  // namespace Ui

// When the window lists the serial ports: in its constructor, or right after its first
// frame (the box shows the remembered port until then; the list takes the system's
// listing and a probe of each port, some milliseconds), at the latest after the port
// box's follow interval.
enum class TPortListing { AtOnce, AfterFirstFrame };

class TMainWindow final : public QWidget, public operations::TOperationView, public TPanelHost {
    Q_OBJECT

public:
    explicit TMainWindow(TPortListing listing = TPortListing::AtOnce, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The views of the operations: the panels', and the window's own for any operation.
    operations::TViews Views();
    // The operations the panels call; set once, before the window takes clicks.
    void Bind(operations::TOperations& operations) { operations_ = &operations; }
    // The buttons of the commissioning dialog, on `link` with the bound operations.
    void AddCommissioning(ds_link::TPort& link, protocol::TRunState& state);
    // The traffic page, the status line and the port box's following (ui/LineTools.h).
    TLineTools& LineTools() { return *lineTools_; }
    // The language choice and what the window remembers.
    TSettingsPanel& Settings() const { return *settings_; }
    // The window as the settings left it; once operations are bound, a search for the last
    // sensor (its one address at its one rate) when its port is listed. Before the ports
    // are listed the box shows the remembered port, and the operations use it.
    void RestoreSettings(const TWindowSettings& settings);

    // Whether the serial ports are in the port box (TPortListing).
    bool PortsListed() const { return portsListed_; }

    // Each page's status caption as at start.
    void ResetStatusCaptions();

    // TPanelHost
    void ShowError(const QString& text) override;
    QString SelectedSensor() const override;
    bool HasSensors() const override;
    // The selector is emptied and the listing asks for a new search.
    void ForgetSensors() override;
    std::vector<operations::TSensorInfo> FoundSensors() const override;
    TRecentFolders& Folders() override { return folders_; }
    operations::TOperations* Operations() const override { return operations_; }
    void TellOperationsTo(QObject* receiver, std::function<bool(const QString& text)> tell) override;

    // TOperationView
    void OperationTimedOut() override;
    void OperationRefused(operations::TOperation operation, operations::TRefusal refusal) override;
    void OperationFailed(const operations::TFailure& failure) override;
    void RequestUnanswered(const operations::TUnanswered& unanswered) override;
    void AddressTaken(const operations::TAddressClash& clash) override;
    void OperationsRunning(bool running) override;

signals:
    // The serial ports are in the port box, the remembered one chosen if listed.
    void PortsFound();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The remembered port and sensor, for when the ports are listed.
    struct TRemembered {
        QString port;
        int sensorAddress = 0;
        int sensorBaud = 0;
    };

    // The openable ports COM1..COM32, in number order, ahead of the network ports; how
    // many there are.
    int ListPorts();
    void ListPortsNow();
    // The remembered port chosen and its sensor looked for, if the port is listed.
    bool ChooseRemembered(const TRemembered& remembered);
    void BindPanels(const Ui::TMainWindow& form);
    void TranslateRadioItems(const Ui::TMainWindow& form);
    void AlignCaptions(const Ui::TMainWindow& form);
    void OpenErrorBox(const QString& text);
    // The status caption of the page `operation` runs on.
    void ShowStatus(operations::TOperation operation, const QString& text);
    void ShowTimeoutMessage();
    // True when the panel told of the operations took `text`.
    bool ToldByPanel(const QString& text) const;

    QComboBox* portSelector_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* searchPage_ = nullptr;
    bool portsListed_ = false;
    bool listingQueued_ = false;
    bool operationsStarted_ = false;
    std::optional<TRemembered> remembered_;  // until the ports are listed

    operations::TOperations* operations_ = nullptr;
    TLineTools* lineTools_ = nullptr;
    TSettingsPanel* settings_ = nullptr;
    TRecentFolders folders_;
    QPointer<QMessageBox> errorBox_;
    static constexpr int kWaitingErrors = 16;
    QStringList waitingErrors_;  // to be shown, in turn, once the box is closed
    QPointer<QObject> operationReceiver_;
    std::function<bool(const QString&)> tellOperation_;
    // Each a child of its page.
    TSearchPanel* search_ = nullptr;
    TParameterPanel* parameters_ = nullptr;
    TStreamPage* stream_ = nullptr;
    TLatchPanel* latch_ = nullptr;
    TBusPage* busPage_ = nullptr;  // "Обзор шины", after the traffic page
};

}  // namespace ui
