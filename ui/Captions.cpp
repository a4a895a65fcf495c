#include "ui/Captions.h"

#include "operations/Operations.h"
#include "ui/PanelHost.h"

namespace ui {

void SetCaption(QLabel& label, const QString& text)
{
    label.setText(text);
    label.adjustSize();
}

QString NoSensorText()
{
    return QCoreApplication::translate("ui::TMainWindow",
                                       "Датчик не выбран: найдите датчики на странице «Найти датчик»");
}

void LaunchIfSensors(TPanelHost& host, operations::TOperation operation,
                     const std::function<void(const QString&)>& showStatus)
{
    if (host.HasSensors())
        host.Operations()->Launch(operation);
    else
        showStatus(NoSensorText());
}

}  // namespace ui
