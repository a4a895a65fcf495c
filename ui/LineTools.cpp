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

namespace {

// "COM2 (/dev/ttyUSB0)" for a device of the port table, else the device itself.
QString PortText(const QString& device)
{
    const qsizetype index = ds_link::PortTable().indexOf(device);
    return index < 0 ? device : QStringLiteral("COM%1 (%2)").arg(index + 1).arg(device);
}

}  // namespace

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
        status_->setText(tr("Связь с портом потеряна: %1").arg(PortText(device)));
        break;
    case TPort::TLineEvent::Reopened:
        status_->setText(tr("Порт снова открыт: %1").arg(PortText(device)));
        break;
    }
}

}  // namespace ui
