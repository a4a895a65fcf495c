#include "ui/PanelHost.h"
#include "ui/Wording.h"

#include <QCoreApplication>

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

}  // namespace ui
