#pragma once
// The main window: its controls from MainWindow.ui, the views of the operations that show
// what they report, and the button handlers that turn clicks into operation calls. C++
// reaches each control through a member named for what it shows, bound once after setupUi;
// the object names of the form (README.md, "Names") are for the tests and the form.

#include "operations/Views.h"
#include "ui/PanelHost.h"
#include "ui/ParameterWords.h"
#include "ui/RecentFolders.h"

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
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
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
class TChart;
class TLabeledEdit;
class TLineTools;
class TRadioGroup;
class TResultLabel;
class TSettingsPanel;
class TStreamPanel;
struct TWindowSettings;

namespace Ui {
class TMainWindow;
}  // namespace Ui

class TMainWindow final : public QWidget,
                          public operations::TSensorListView,
                          public operations::TParametersView,
                          public operations::TResultView,
                          public operations::TStreamView,
                          public operations::TOperationView,
                          public TPanelHost,
                          public TParameterWords {
    Q_OBJECT

public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    operations::TViews Views() { return {*this, *this, *this, *this, *this}; }
    // The operations the handlers call; set once, before the window takes clicks.
    void Bind(operations::TOperations& operations) { operations_ = &operations; }
    // The buttons of the commissioning dialog, on `link` with the bound operations.
    void AddCommissioning(ds_link::TPort& link, protocol::TRunState& state);
    // The traffic page, the status line and the port box's following (ui/LineTools.h).
    TLineTools& LineTools() { return *lineTools_; }
    // The language choice and what the window remembers.
    TSettingsPanel& Settings() const { return *settings_; }
    // The window as the settings left it; once operations are bound, a search for the last
    // sensor (its one address at its one rate) when its port is listed.
    void RestoreSettings(const TWindowSettings& settings);

    // The port list.
    void ListPorts();

    // Handlers.
    void ReadParametersClicked();
    void PowerOffClicked();
    void PowerOnClicked();
    void WriteParametersClicked();
    void SearchClicked();
    void StartStreamClicked();
    void StopStreamClicked();
    void RestoreDefaultsClicked();
    void LatchClicked();
    void ReadLatchedClicked();
    void ReadLastClicked();
    void SaveToFlashClicked();

    void ResetStatusCaptions();
    // Appends the identification data of the sensors to the listing.
    void ListIdentification(const std::vector<operations::TSensorInfo>& sensors);

    // TPanelHost (SelectedSensor() is the sensor list view's)
    void ShowError(const QString& text) override;
    bool HasSensors() const override;
    // The selector is emptied and the listing asks for a new search.
    void ForgetSensors() override;
    std::vector<operations::TSensorInfo> FoundSensors() const override { return found_; }
    TRecentFolders& Folders() override { return folders_; }
    operations::TOperations* Operations() const override { return operations_; }

    // TParameterWords
    QString ParameterCaption(const operations::regmap::TParameter& row) const override;
    QString ParameterValue(const operations::regmap::TParameter& row,
                           const operations::regmap::TRegisters& registers) const override;

    // TSensorListView
    QString SelectedSensor() const override;
    void SearchStarted(const operations::TSearchScope& scope) override;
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
    void ResultRead(operations::TResultKind kind, const protocol::TResult& result) override;

    // TStreamView
    void ShowStreamStatus(operations::TStreamStatus status) override;
    operations::TDistanceOrigin DistanceOrigin() const override;
    void FixAxis() override;
    void SetAxisLimits(double minimum, double maximum) override;
    void ClearSamples() override;
    void AddSamples(const operations::TSampleBatch& batch) override;
    void StreamFrameFailed(const operations::TFailure& failure, int failures) override;

    // TOperationView
    void OperationTimedOut() override;
    void OperationRefused(operations::TOperation operation, operations::TRefusal refusal) override;
    void OperationFailed(const operations::TFailure& failure) override;
    void RequestUnanswered(const operations::TUnanswered& unanswered) override;

private:
    struct TPageText {
        QString operations::TParameterPage::*field;
        TLabeledEdit* edit;
    };
    struct TPageList {
        int operations::TParameterPage::*field;
        QComboBox* box;
        QLabel* caption;
    };

    void BindControls(const Ui::TMainWindow& form);
    void WireHandlers();
    void TranslateRadioItems();
    void AlignCaptions(const Ui::TMainWindow& form);
    void LaunchIfSensors(operations::TOperation operation);
    void SetCaption(QLabel* label, const QString& text);
    void AddSensorItem(const QString& address);
    void Log(const QString& line);
    void ShowOutputPeriod();
    QLabel* StatusLabelOf(operations::TOperation operation) const;
    void ShowTimeoutMessage();

    // Above the pages.
    QComboBox* portSelector_ = nullptr;
    QComboBox* sensorSelector_ = nullptr;  // the decimal address every operation works on
    QTabWidget* pages_ = nullptr;
    // "Найти датчик".
    QWidget* searchPage_ = nullptr;
    QPushButton* powerOnButton_ = nullptr;
    QPushButton* powerOffButton_ = nullptr;
    QLabel* powerStatus_ = nullptr;
    QLabel* searchStatus_ = nullptr;
    QLabel* searchNote_ = nullptr;  // where a search looked when it found nothing; why at one rate
    QPushButton* searchButton_ = nullptr;
    QProgressBar* searchProgress_ = nullptr;
    QPlainTextEdit* sensorListing_ = nullptr;  // the identification data of the sensors found
    QLineEdit* scanDelay_ = nullptr;
    QLineEdit* scanLastAddress_ = nullptr;
    // "Параметры датчика".
    QWidget* parametersPage_ = nullptr;
    QPushButton* readParametersButton_ = nullptr;
    QPushButton* writeParametersButton_ = nullptr;
    QPushButton* restoreDefaultsButton_ = nullptr;
    QPushButton* saveToFlashButton_ = nullptr;
    QLabel* parametersStatus_ = nullptr;  // keeps its designed size
    TLabeledEdit* networkAddress_ = nullptr;
    QComboBox* powerUpState_ = nullptr;
    QLabel* powerUpStateCaption_ = nullptr;
    QComboBox* analogOutputEnabled_ = nullptr;
    QLabel* analogOutputCaption_ = nullptr;
    QComboBox* uartSpeed_ = nullptr;
    QLabel* uartSpeedCaption_ = nullptr;
    TLabeledEdit* measurePeriod_ = nullptr;       // t
    TLabeledEdit* outputPeriodFactor_ = nullptr;  // n
    QLabel* outputPeriod_ = nullptr;              // T = n * t
    TLabeledEdit* maxNoResultTime_ = nullptr;
    QComboBox* averagingCount_ = nullptr;
    QLabel* averagingCaption_ = nullptr;
    QComboBox* backgroundSuppression_ = nullptr;
    QLabel* backgroundCaption_ = nullptr;
    TLabeledEdit* laserBrightness_ = nullptr;
    TLabeledEdit* analogLowLimit_ = nullptr;
    TLabeledEdit* analogHighLimit_ = nullptr;
    TLabeledEdit* output1FirstEdge_ = nullptr;
    TLabeledEdit* output1SecondEdge_ = nullptr;
    TLabeledEdit* output2FirstEdge_ = nullptr;
    TLabeledEdit* output2SecondEdge_ = nullptr;
    QLabel* discreteOutputsCaption_ = nullptr;
    TRadioGroup* output1Mode_ = nullptr;
    TRadioGroup* output2Mode_ = nullptr;
    // "Поток результатов".
    QWidget* streamPage_ = nullptr;
    QPushButton* startStreamButton_ = nullptr;
    QPushButton* stopStreamButton_ = nullptr;
    QLabel* streamStatus_ = nullptr;
    QLabel* badFrames_ = nullptr;  // the count of frames that did not decode
    QLabel* currentResult_ = nullptr;
    TChart* streamChart_ = nullptr;
    TRadioGroup* distanceOrigin_ = nullptr;
    // "Защелкивание результата".
    QLabel* latchStatus_ = nullptr;
    QPushButton* latchButton_ = nullptr;
    QPushButton* readLatchedButton_ = nullptr;
    QPushButton* readLastButton_ = nullptr;
    TResultLabel* latchedResult_ = nullptr;
    TResultLabel* lastResult_ = nullptr;
    QPlainTextEdit* resultLog_ = nullptr;

    operations::TOperations* operations_ = nullptr;
    TLineTools* lineTools_ = nullptr;
    TSettingsPanel* settings_ = nullptr;
    TRecentFolders folders_;
    std::vector<TPageText> pageTexts_;
    std::vector<TPageList> pageLists_;
    protocol::TRegisterBytes pageRegisters_{};  // of the page last shown
    QPointer<QMessageBox> errorBox_;
    operations::TSearchScope searchScope_;        // of the search last started
    std::vector<operations::TSensorInfo> found_;  // by the search last finished
    TStreamPanel* streamPanel_ = nullptr;         // a child of the stream page
    TBusPage* busPage_ = nullptr;                 // "Обзор шины", after the traffic page
};

}  // namespace ui
