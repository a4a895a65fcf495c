#include "ui/LineTools.h"

#include "link/PortNames.h"
#include "operations/Operations.h"
#include "ui/PanelHost.h"
#include "ui/PortBox.h"
#include "ui/TrafficPage.h"

#include <QLabel>
#include <QTabWidget>

namespace ui {

using ds_link::TPort;
using protocol::TLineHealth;

TLineTools::TLineTools(QWidget& window, TPanelHost& host, QTabWidget& pages, QComboBox& ports)
    : QObject(&window), page_(new TTrafficPage(host)), status_(new QLabel(&window)),
      portBox_(new TPortBox(ports, window))
{
    pages.addTab(page_, page_->windowTitle());
    // The port shown is the one the next operation opens (the box is disabled while one runs).
    portBox_->PortChosen = [&host](const QString& port) {
        if (operations::TOperations* operations = host.Operations())
            operations->ChoosePort(port);
    };
    status_->setObjectName(QStringLiteral("LineStatus"));
    status_->setGeometry(512, 40, 360, 14);  // below the selectors, clear of the language choice
}

void TLineTools::Bind(ds_link::TWatchedPort& link, ds_link::TTrafficLog& log, TLineHealth& health)
{
    page_->Bind(link, log, health);
}

void TLineTools::ShowLineEvent(TPort::TLineEvent event, const QString& device)
{
    switch (event) {
    case TPort::TLineEvent::Lost:
        status_->setText(tr("Связь с портом потеряна: %1").arg(DeviceText(device)));
        break;
    case TPort::TLineEvent::Reopened:
        status_->setText(tr("Порт снова открыт: %1").arg(DeviceText(device)));
        break;
    }
}

}  // namespace ui
