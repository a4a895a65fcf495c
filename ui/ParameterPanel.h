#pragma once
// The page "Параметры датчика": its edits and lists as the operations' parameters view,
// the words for its parameters, its four buttons and the parameter file's buttons
// (ui/ParameterFilePanel.h). Made by the window, handed its controls; runs on the window's
// thread.

#include "operations/Views.h"
#include "ui/ParameterWords.h"

#include <QObject>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace ui {

class TLabeledEdit;
class TPanelHost;
class TRadioGroup;

class TParameterPanel final : public QObject, public operations::TParametersView, public TParameterWords {
    Q_OBJECT

public:
    struct TControls {
        QPushButton& read;
        QPushButton& write;
        QPushButton& restoreDefaults;
        QPushButton& saveToFlash;
        QLabel& status;  // keeps its designed size
        TLabeledEdit& networkAddress;
        QComboBox& powerUpState;
        QLabel& powerUpStateCaption;
        QComboBox& analogOutputEnabled;
        QLabel& analogOutputCaption;
        QComboBox& uartSpeed;
        QLabel& uartSpeedCaption;
        TLabeledEdit& measurePeriod;       // t
        TLabeledEdit& outputPeriodFactor;  // n
        QLabel& outputPeriod;              // T = n * t
        TLabeledEdit& maxNoResultTime;
        QComboBox& averagingCount;
        QLabel& averagingCaption;
        QComboBox& backgroundSuppression;
        QLabel& backgroundCaption;
        TLabeledEdit& laserBrightness;
        TLabeledEdit& analogLowLimit;
        TLabeledEdit& analogHighLimit;
        TLabeledEdit& output1FirstEdge;
        TLabeledEdit& output1SecondEdge;
        TLabeledEdit& output2FirstEdge;
        TLabeledEdit& output2SecondEdge;
        QLabel& discreteOutputsCaption;
        TRadioGroup& output1Mode;
        TRadioGroup& output2Mode;
    };
    // The page owns the panel; the parameter file's buttons are put on it at once.
    TParameterPanel(QWidget& page, const TControls& controls, TPanelHost& host);

    void ShowStatus(const QString& text);
    void ResetStatus();

    // TParametersView
    void ShowParametersStatus(operations::TParametersStatus status) override;
    void ShowParameterPage(const operations::TParameterPage& page) override;
    operations::TParameterPage ParameterPage() const override;
    void ParameterRejected(const operations::TFieldError& error) override;

    // TParameterWords
    QString ParameterCaption(const operations::regmap::TParameter& row) const override;
    QString ParameterValue(const operations::regmap::TParameter& row,
                           const operations::regmap::TRegisters& registers) const override;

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

    void ShowOutputPeriod();

    TControls controls_;
    TPanelHost& host_;
    std::vector<TPageText> pageTexts_;
    std::vector<TPageList> pageLists_;
    decltype(operations::TParameterPage::Registers) pageRegisters_{};  // of the page last shown
};

}  // namespace ui
