#pragma once
// "Сравнить с файлом…": the parameter file beside the sensor as a table, parameter by
// parameter in the page's words, the differing rows marked by colour and a sign; a filter
// for the differences alone, two ticks that bring the address and the speed in, and
// "Записать отличия", which writes only the differing registers (through the checks of
// "Записать параметры") and reads the sensor back.

#include "operations/ParameterFile.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace operations {
class TParametersView;
}  // namespace operations

namespace ui {

class TPanelHost;
class TParameterWords;

class TComparisonDialog final : public QDialog {
    Q_OBJECT

public:
    // Over `window`, the file read from `path`; shown once the sensor has been read.
    TComparisonDialog(QWidget& window, TPanelHost& host, operations::TParametersView& parameters,
                      const TParameterWords& words, operations::paramfile::TParameterFile file, QString path);

    // Reads the selected sensor, then shows the comparison; false when the read did not
    // start. A dialog not shown yet goes when the read fails.
    bool ReadSensor();
    // Writes the differences shown, then reads the sensor back.
    void WriteDifferences();

    // The comparison the table shows; none before the sensor was read.
    const std::optional<operations::paramfile::TComparison>& Comparison() const { return comparison_; }

    QTableWidget* const Table;
    QCheckBox* const OnlyDifferencesBox;
    QCheckBox* const WithAddressBox;
    QCheckBox* const WithSpeedBox;
    QPushButton* const WriteButton;

private:
    void SensorRead(bool timedOut, const QString& sensor);
    void ShowComparison();
    void FitRows();
    void SetRunning(bool running);
    // What the window would tell of the operation launched next in a box comes to the
    // dialog's line instead, while it is shown; until the operation has ended.
    void TellHere();
    void StopTelling();

    TPanelHost& host_;
    operations::TParametersView& parameters_;
    const TParameterWords& words_;
    const operations::paramfile::TParameterFile file_;
    const QString path_;
    QLabel* sensorLabel_;
    QLabel* status_;
    std::optional<operations::regmap::TRegisters> sensor_;  // as last read
    std::optional<operations::paramfile::TComparison> comparison_;
    QString note_;                        // what the last write did, before the count of differences
    std::optional<std::size_t> written_;  // registers the write just ended wrote, until its read ends
    bool running_ = false;
    QString failure_;  // what the window told of the operation under way
};

}  // namespace ui
