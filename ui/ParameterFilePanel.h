#pragma once
// The parameter file on the page "Параметры датчика": three buttons in the free space
// under the right-hand column, to save the page to a file, to fill the page from a file
// (nothing is sent until "Записать параметры") and to compare the sensor with a file in a
// table (ui/ComparisonDialog.h). A file with anything wrong in it is refused with one
// message box; the page stays as it was.

#include "operations/ParameterFile.h"
#include "protocol/Device.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace operations {
class TParametersView;
}  // namespace operations

namespace ui {

class TPanelHost;
class TParameterWords;

class TParameterFilePanel final : public QObject {
    Q_OBJECT

public:
    // Puts its buttons on the parameter page, whose values `parameters` shows and takes
    // back, `words` names and `showStatus` tells in its status line; the page owns it. Made
    // by the window's constructor, once its controls exist.
    TParameterFilePanel(QWidget& page, operations::TParametersView& parameters, TPanelHost& host,
                        const TParameterWords& words, std::function<void(const QString&)> showStatus);

    enum class TChoice { Save, Load, Compare };
    // The path the user chose for the action, empty when cancelled: a file dialog unless
    // replaced (tests).
    std::function<QString(TChoice choice)> ChooseFile;

    QPushButton* const SaveButton;
    QPushButton* const LoadButton;
    QPushButton* const CompareButton;

private:
    void SaveToFile();
    void LoadFromFile();
    void CompareWithFile();
    QString AskForFile(TChoice choice);
    // The record of the sensor selected; null when the selector names none found.
    protocol::TDevicePtr SelectedDevice() const;
    // The sensor the page came from: the file it was loaded from, if the page still holds
    // that file's values, else the selected sensor.
    operations::paramfile::TSensorOrigin OriginOf(const operations::TParameterPage& page) const;

    QWidget& page_;
    operations::TParametersView& parameters_;
    TPanelHost& host_;
    const TParameterWords& words_;
    const std::function<void(const QString&)> showStatus_;
    std::optional<operations::paramfile::TParameterFile> loaded_;  // the file last loaded into the page
};

}  // namespace ui
