/*
 * Keeps a combo box of ports up to date while the program runs. A timer calls Follow, which adds
 * and removes COMn items, while network ports come from the settings or from the user. The items
 * stay in a fixed order: COMn by number, then network ports, then the entry that asks for an
 * address. Changes of the current item all pass through IndexChanged, which keeps chosen_ and
 * tells PortChosen. The quiet_ flag is set while code removes or inserts items, so that landing on
 * the entry then does not open a prompt.
 */
#include "ui/PortBox.h"

#include "link/PortNames.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>

namespace ui {

namespace {

// Holds the list of addresses, read and written as a whole.
const QString kNetworkPortsKey = QStringLiteral("ports/network");
// The entry is known by this mark and not by its text, which is translated. Items without the mark
// read as false.
constexpr int kEntryRole = Qt::UserRole + 1;  // marks the entry that asks for a network port

// Made anew for each use; a QSettings writes its pending changes when it is destroyed, here at the
// end of the calling statement.
QSettings Settings() { return QSettings(QStringLiteral("distance-sensor"), QStringLiteral("distance-sensor")); }

QString PortName(int number) { return QStringLiteral("COM%1").arg(number); }

// The number of a "COMn" item; 0 for any other (a network port's address).
int PortNumber(const QString& text)
{
    // Stays false without the prefix, and toInt clears it for a bad rest: "COM12" gives 12, "COMx"
    // gives 0.
    bool ok = false;
    const int number = text.startsWith(u"COM") ? text.sliced(3).toInt(&ok) : 0;
    return ok ? number : 0;
}

}  // namespace

QString DeviceText(const QString& device)
{
    // The table counts from 0 and the names from 1, so the device at index 1 is COM2.
    const qsizetype index = ds_link::PortTable().indexOf(device);
    return index < 0 ? device : QStringLiteral("COM%1 (%2)").arg(index + 1).arg(device);
}

QString PortText(const QString& name)
{
    // A name that has no device, or is its own device, is shown alone, without brackets.
    const QString device = ds_link::DeviceForPortName(name);
    return device.isEmpty() || device == name ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

TPortBox::TPortBox(QComboBox& box, QWidget& window) : QObject(&window), box_(box), window_(window)
{
    // Done before the entry is added, so ListNetworkPort puts these at the end of the box.
    for (const QString& address : RememberedNetworkPorts())
        ListNetworkPort(address);
    // The entry goes last, after the ports: a box of no port keeps no choice.
    const int chosen = box_.currentIndex();
    box_.addItem(tr("Сетевой порт…"));
    box_.setItemData(box_.count() - 1, true, kEntryRole);
    box_.setItemData(box_.count() - 1, tr("Добавить сетевой порт по адресу: tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ"),
                     Qt::ToolTipRole);
    // Adding the first item to an empty box makes it current, so the earlier index is put back; -1
    // leaves nothing chosen.
    box_.setCurrentIndex(chosen);
    chosen_ = box_.currentText();
    // Connected only now, so that filling the box above does not count as a choice.
    connect(&box_, &QComboBox::currentIndexChanged, this, &TPortBox::IndexChanged);
    // Cancelling gives an empty string, which AskForNetworkPort takes as nothing to do.
    ChooseNetworkPort = [this] {
        bool ok = false;
        const QString address =
            QInputDialog::getText(&window_, tr("Сетевой порт"), tr("Адрес: tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ"),
                                  QLineEdit::Normal, QStringLiteral("rfc2217://"), &ok);
        return ok ? address : QString();
    };

    // An editable box has a line edit with a menu of its own (copy, paste); that one is extended,
    // while the box itself starts from an empty menu.
    auto menuOf = [this](QWidget* owner, bool withEditing) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this, [this, owner, withEditing](const QPoint& at) {
            QMenu* menu = withEditing && box_.lineEdit() ? box_.lineEdit()->createStandardContextMenu() : new QMenu;
            ShowMenu(menu, owner->mapToGlobal(at));
        });
    };
    menuOf(&box_, false);
    if (box_.lineEdit())
        menuOf(box_.lineEdit(), true);

    timer_.setInterval(kFollowInterval);
    connect(&timer_, &QTimer::timeout, this, &TPortBox::Follow);
    timer_.start();
}

// Takes over the menu, which has to be on the heap: popup() returns at once and the menu deletes
// itself when closed.
void TPortBox::ShowMenu(QMenu* menu, const QPoint& at)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addAction(tr("Добавить сетевой порт…"), this, &TPortBox::AskForNetworkPort);
    // Copied into the action below, since the box may change while the menu is open.
    const QString current = box_.currentText();
    if (RememberedNetworkPorts().contains(current))
        menu->addAction(tr("Забыть сетевой порт %1").arg(current), this,
                        [this, current] { ForgetNetworkPort(current); });
    menu->popup(at);
}

// Also takes -1, which count() - 1 gives for an empty box.
bool TPortBox::IsNetworkEntry(int index) const { return index >= 0 && box_.itemData(index, kEntryRole).toBool(); }

// The entry chosen: the box goes back to the port chosen before it, and asks for the
// address once the choice is over; an address given selects its port. Made the current
// item by the box itself (the port chosen went away), it goes to the port before it, if
// any, and asks nothing.
void TPortBox::IndexChanged(int index)
{
    // An ordinary item, or none. With -1 the remembered choice becomes empty and PortChosen is not
    // told.
    if (!IsNetworkEntry(index)) {
        chosen_ = box_.itemText(index);
        if (index >= 0 && PortChosen)
            PortChosen(chosen_);
        return;
    }
    int back = box_.findText(chosen_);
    // The earlier port is gone or there was none. In quiet mode the item before the entry is
    // taken: an entry at 2 gives 1, an entry at 0 gives -1. After a user's choice the box is left
    // without one.
    if (back < 0 || IsNetworkEntry(back))
        back = quiet_ ? index - 1 : -1;
    // Enters this method again with the new index, and that inner call updates chosen_ and tells
    // PortChosen.
    box_.setCurrentIndex(back);
    // Put off until the event loop runs again, so the prompt does not open inside the box's own
    // signal.
    if (!quiet_)
        QTimer::singleShot(0, this, &TPortBox::AskForNetworkPort);
}

void TPortBox::Follow()
{
    // Removing the current item makes the box pick another, possibly the entry; the flag keeps
    // that from asking for an address. It is restored on every way out.
    const QScopedValueRollback quiet(quiet_, true);
    ds_link::RefreshPortTable();
    for (int number = 1; number <= kPortNumbers; ++number) {
        const QString device = ds_link::DevicePathForPort(number);
        const int item = box_.findText(PortName(number));
        // Existence alone keeps a listed port. Only a device that exists and is not yet listed
        // gets probed, so listed ports are not probed at each tick, and one that fails is tried
        // again at the next.
        const bool there = ds_link::DeviceExists(device);
        if (item >= 0 && !there) {
            box_.removeItem(item);
        } else if (item < 0 && there && ds_link::ProbePort(device)) {
            const int at = PositionForPort(number);
            box_.insertItem(at, PortName(number));
            box_.setItemData(at, device, Qt::ToolTipRole);
            if (box_.currentIndex() < 0)  // a port appearing while none is chosen becomes the choice
                box_.setCurrentIndex(at);
        }
    }
}

// COMn items stay in number order, ahead of the network ports and the entry.
int TPortBox::PositionForPort(int number) const
{
    // With COM1, COM4 and a network port listed, 3 passes COM1, stops at COM4 and gives 1.
    int at = 0;
    while (at < box_.count()) {
        const int other = PortNumber(box_.itemText(at));
        // The value 0 marks the first item that is no COMn, where the numbered part ends.
        if (other == 0 || other > number)
            break;
        ++at;
    }
    return at;
}

void TPortBox::ListNetworkPort(const QString& address)
{
    // A port is listed once; a second call with its address changes nothing.
    if (box_.findText(address) >= 0)
        return;
    // Takes the entry's place and moves it down by one, so the entry stays last. Before the entry
    // exists the port goes to the end.
    const int at = IsNetworkEntry(box_.count() - 1) ? box_.count() - 1 : box_.count();
    box_.insertItem(at, address);
    box_.setItemData(at, address, Qt::ToolTipRole);
}

bool TPortBox::AddNetworkPort(const QString& address)
{
    // The trimmed text is the port's identity from here on, in the box and in the settings alike.
    const QString name = address.trimmed();
    if (!ds_link::ParseNetworkPort(name))
        return false;
    ListNetworkPort(name);
    // Selecting the port runs IndexChanged, so PortChosen may be told before the address is
    // stored.
    box_.setCurrentIndex(box_.findText(name));
    QStringList remembered = RememberedNetworkPorts();
    // An address already remembered is still selected and counts as success, but is not stored
    // twice.
    if (!remembered.contains(name)) {
        remembered.append(name);
        Settings().setValue(kNetworkPortsKey, remembered);
    }
    return true;
}

void TPortBox::ForgetNetworkPort(const QString& address)
{
    QStringList remembered = RememberedNetworkPorts();
    remembered.removeAll(address);
    Settings().setValue(kNetworkPortsKey, remembered);
    // Set before the removal, since the forgotten port may be the current one and the box may then
    // land on the entry.
    const QScopedValueRollback quiet(quiet_, true);
    // The settings are cleared even if the port is not listed. The test for the entry keeps it
    // from being removed should its text match.
    if (const int item = box_.findText(address); item >= 0 && !IsNetworkEntry(item))
        box_.removeItem(item);
}

// With nothing stored yet this is an empty list.
QStringList TPortBox::RememberedNetworkPorts() { return Settings().value(kNetworkPortsKey).toStringList(); }

void TPortBox::AskForNetworkPort()
{
    // A refused address gets one warning and no second prompt; the box keeps the port it had.
    const QString address = ChooseNetworkPort();
    if (!address.isEmpty() && !AddNetworkPort(address))
        QMessageBox::warning(&window_, window_.windowTitle(), tr("Это не адрес сетевого порта: %1").arg(address));
}

}  // namespace ui
