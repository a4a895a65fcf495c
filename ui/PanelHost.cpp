/*
 * Keeps exceptions from leaving a Qt slot: what a handler throws ends here as text for the host,
 * read as UTF-8.
 */
#include "ui/PanelHost.h"

#include <QCoreApplication>

#include <exception>

namespace ui {

void Guarded(TPanelHost& host, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        host.ShowError(QString::fromUtf8(failure.what()));
    } catch (...) {
        host.ShowError(QCoreApplication::translate("ui::TMainWindow", "Неизвестная ошибка"));
    }
}

}  // namespace ui
