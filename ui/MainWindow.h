#pragma once
// The main window: its controls from MainWindow.ui, the views of the operations that show
// what they report, and the button handlers that turn clicks into operation calls.

#include "operations/Views.h"
#include "ui_MainWindow.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;

namespace operations {
class TOperations;
}  // namespace operations

namespace ui {

class TLineTools;
class TSettingsPanel;
class TStreamPanel;

class TMainWindow final : public QWidget,
                          public operations::TSensorListView,
                          public operations::TParametersView,
                          public operations::TResultView,
                          public operations::TStreamView,
                          public operations::TOperationView {
    Q_OBJECT

public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    Ui::TMainWindow ui;

    operations::TViews Views() { return {*this, *this, *this, *this, *this}; }
    // The operations the handlers call; set once, before the window takes clicks.
    void Bind(operations::TOperations& operations) { operations_ = &operations; }
    // The traffic page, the status line and the port box's following (ui/LineTools.h).
    TLineTools& LineTools() { return *lineTools_; }
    operations::TOperations* BoundOperations() const { return operations_; }
    // The language choice, the folders last used and what the window remembers.
    TSettingsPanel& Settings() const { return *settings_; }

    // Start-up and the port list.
    void FormCreate();
    void ListPorts();

    // Handlers.
    void ReadParametersClicked(QObject* sender);
    void PowerOffClicked(QObject* sender);
    void PowerOnClicked(QObject* sender);
    void WriteParametersClicked(QObject* sender);
    void SearchClicked(QObject* sender);
    void StartStreamClicked(QObject* sender);
    void StopStreamClicked(QObject* sender);
    void RestoreDefaultsClicked(QObject* sender);
    void LatchClicked(QObject* sender);
    void ReadLatchedClicked(QObject* sender);
    void ReadLastClicked(QObject* sender);
    void SaveToFlashClicked(QObject* sender);

    void ResetStatusCaptions();
    void Beep(QObject* sender);
    // Appends the identification data of the sensors to the listing.
    void ListIdentification(const std::vector<operations::TSensorInfo>& sensors);
    // The found sensors are gone (another run of the operations emptied them): the
    // selector is emptied and the listing asks for a new search.
    void ForgetSensors();

    // The general error report: runs a handler, and shows its failure in a message box
    // (one box at a time).
    void Guarded(const std::function<void()>& handler);
    // The report's message box (one at a time), not waited for.
    void ShowError(const QString& text);

    // TSensorListView
    QString SelectedSensor() const override;
    void SearchStarted() override;
    void SetSearchProgressMaximum(int maximum) override;
    void StepSearchProgress() override;
    void SensorsFound(const QStringList& addresses) override;
    void SearchFinished(operations::TSearchOutcome outcome,
                        const std::vector<operations::TSensorInfo>& sensors) override;
    void SensorReaddressed(const QString& from, const QString& to) override;

    // TParametersView
    void ShowParametersStatus(operations::TParametersStatus status) override;
    void ShowParameterPage(const operations::TParameterPage& page) override;
    operations::TParameterPage ParameterPage() const override;
    void ParameterRejected(const operations::TFieldError& error) override;

    // TResultView
    void PowerSwitched(bool on) override;
    void ResultLatched() override;
    void ResultRead(operations::TResultKind kind, double millimetres) override;

    // TStreamView
    void ShowStreamStatus(operations::TStreamStatus status) override;
    operations::TDistanceOrigin DistanceOrigin() const override;
    void FixAxis() override;
    void SetAxisLimits(double minimum, double maximum) override;
    void ClearSamples() override;
    void AddSamples(const operations::TSampleBatch& batch) override;
    void StreamFrameFailed(const QString& message, int failures) override;

    // TOperationView
    void OperationTimedOut() override;
    void OperationRefused(operations::TOperation operation, operations::TRefusal refusal) override;
    void OperationFailed(const QString& message) override;

private:
    struct TPageText {
        QString operations::TParameterPage::*field;
        QLineEdit* edit;
    };
    struct TPageList {
        int operations::TParameterPage::*field;
        QComboBox* box;
    };

    void WireHandlers();
    void TranslateRadioItems();
    bool HasSensors() const;
    void LaunchIfSensors(operations::TOperation operation);
    void SetCaption(QLabel* label, const QString& text);
    void AddSensorItem(const QString& address);
    void Log(const QString& line);
    void ShowOutputPeriod();
    QLabel* StatusLabelOf(operations::TOperation operation) const;
    void ShowTimeoutMessage();

    operations::TOperations* operations_ = nullptr;
    TLineTools* lineTools_ = nullptr;
    TSettingsPanel* settings_ = nullptr;
    std::vector<TPageText> pageTexts_;
    std::vector<TPageList> pageLists_;
    std::array<std::uint8_t, 28> pageRegisters_{};  // of the page last shown
    QPointer<QMessageBox> errorBox_;
    TStreamPanel* streamPanel_ = nullptr;  // a child of the stream page
};

}  // namespace ui
