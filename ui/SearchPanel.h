#pragma once
// The page "Найти датчик" and the sensor selector above the pages: the search and its
// listing, the power buttons, and the sensors the last search found. The sensor list view
// of the operations. Made by the window, handed its controls; runs on the window's thread.

#include "operations/SensorInfo.h"
#include "operations/Views.h"

#include <QObject>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace ui {

class TBusPage;
class TPanelHost;
class TSettingsPanel;

class TSearchPanel final : public QObject, public operations::TSensorListView {
    Q_OBJECT

public:
    struct TControls {
        QComboBox& ports;
        QComboBox& sensors;  // the decimal address every operation works on
        QPushButton& powerOn;
        QPushButton& powerOff;
        QLabel& status;
        QLabel& note;  // where a search looked when it found nothing; why at one rate
        QPushButton& search;
        QProgressBar& progress;
        QPlainTextEdit& listing;  // the identification data of the sensors found
        QLineEdit& scanDelay;
        QLineEdit& scanLastAddress;
    };
    // The page owns the panel; `busPage` is told of each search's sensors.
    TSearchPanel(QWidget& page, const TControls& controls, TPanelHost& host, TSettingsPanel& settings,
                 TBusPage& busPage);

    bool HasSensors() const;
    // The selector is emptied and the listing asks for a new search.
    void Forget();
    const std::vector<operations::TSensorInfo>& Found() const { return found_; }
    void ShowStatus(const QString& text);
    void ResetStatus();
    // The upper limit of the search, as remembered.
    void SetLastAddress(int address);
    // A search for one sensor at its one rate.
    void SearchFor(int address, int baud);
    // Appends the identification data of the sensors to the listing.
    void ListIdentification(const std::vector<operations::TSensorInfo>& sensors);

    // TSensorListView
    QString SelectedSensor() const override;
    void SearchStarted(const operations::TSearchScope& scope) override;
    void SetSearchProgressMaximum(int maximum) override;
    void StepSearchProgress() override;
    void SensorsFound(const QStringList& addresses) override;
    void SearchFinished(operations::TSearchOutcome outcome,
                        const std::vector<operations::TSensorInfo>& sensors) override;
    void SensorReaddressed(const QString& from, const QString& to) override;

private:
    void SearchClicked();
    void AddSensorItem(const QString& address);

    TControls controls_;
    TPanelHost& host_;
    TSettingsPanel& settings_;
    TBusPage& busPage_;
    operations::TSearchScope searchScope_;        // of the search last started
    std::vector<operations::TSensorInfo> found_;  // by the search last finished
};

}  // namespace ui
