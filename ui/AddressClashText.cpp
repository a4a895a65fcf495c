/*
 * Words the message for a write refused because the last search found a sensor at the new address,
 * naming the address, its holder and the sensor left where it was.
 */
#include "ui/AddressClashText.h"

#include "protocol/Address.h"

#include <QCoreApplication>

namespace ui {

using protocol::DisplayAddress;

QString AddressClashText(const operations::TAddressClash& clash)
{
    // The serial number is told just for an identified holder; otherwise the address alone names
    // it.
    const QString holder =
        clash.holder.identified
            ? QCoreApplication::translate("ui::AddressClash", "датчик %1, серийный номер %2")
                  .arg(DisplayAddress(clash.address))
                  .arg(clash.holder.serialNumber)
            : QCoreApplication::translate("ui::AddressClash", "датчик %1").arg(DisplayAddress(clash.address));
    return QCoreApplication::translate("ui::AddressClash",
                                       "Адрес %1 занят: на нём последний поиск нашёл %2. Датчик %3 не перенесён "
                                       "на этот адрес, ничего не отправлено.")
        .arg(DisplayAddress(clash.address), holder, DisplayAddress(clash.sensor));
}

}  // namespace ui
