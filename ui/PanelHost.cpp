#include "ui/PanelHost.h"
#include "ui/Wording.h"

#include "operations/Operations.h"

#include <QCoreApplication>
#include <QPushButton>

#include <exception>

namespace ui {

void Guarded(TPanelHost& host, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        host.ShowError(FailureText(operations::FailureOf(std::current_exception())));
    } catch (...) {
        host.ShowError(QCoreApplication::translate("ui::TMainWindow", "Неизвестная ошибка"));
    }
}

QString NoSensorText()
{
    return QCoreApplication::translate("ui::TMainWindow",
                                       "Датчик не выбран: найдите датчики на странице «Найти датчик»");
}

void LaunchOnClick(QObject& context, QPushButton& button, TPanelHost& host, operations::TOperation operation,
                   std::function<void(const QString&)> showStatus)
{
    QObject::connect(&button, &QPushButton::clicked, &context, [&host, operation, showStatus = std::move(showStatus)] {
        Guarded(host, [&] {
            if (host.HasSensors())
                host.Operations()->Launch(operation);
            else
                showStatus(NoSensorText());
        });
    });
}

}  // namespace ui
