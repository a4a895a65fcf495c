#pragma once
// The port box beyond the port list of start-up: it follows adapters plugged in and
// pulled out while the tool runs (the ports listed keep their COMn names), and it offers
// network ports, added from its last entry "Сетевой порт…" or its context menu
// ("Добавить сетевой порт…") and remembered for the next runs. The entry is never the
// box's choice: choosing it asks for the address, and the box shows the port chosen
// before until one is given.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class QComboBox;
class QMenu;
class QWidget;

namespace ui {

// "COM2 (/dev/ttyUSB0)" for a device of the port table, else the device itself.
QString DeviceText(const QString& device);
// The same for a port by its name in the box ("COM2"); a network port is its address.
QString PortText(const QString& name);

class TPortBox final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFollowInterval{1000};
    static constexpr int kPortNumbers = 32;

    // `box` holds the ports found at start-up; it and `window` outlive this object.
    TPortBox(QComboBox& box, QWidget& window);

    // One look at the ports there are now (the box does it every kFollowInterval).
    void Follow();
    // Lists a network port by its address and selects it; false for an address that is
    // none (link/PortNames.h). Remembered for the next runs.
    bool AddNetworkPort(const QString& address);
    void ForgetNetworkPort(const QString& address);
    static QStringList RememberedNetworkPorts();
    // The entry that asks for a network port: the box's last item.
    bool IsNetworkEntry(int index) const;

    // Asks for a network port's address; empty when the user cancels. An input dialog
    // unless replaced (tests do).
    std::function<QString()> ChooseNetworkPort;
    // Told the port chosen, by the user or by the box itself (the port chosen went away).
    std::function<void(const QString& port)> PortChosen;

private:
    void AskForNetworkPort();
    void IndexChanged(int index);
    void ShowMenu(QMenu* menu, const QPoint& at);
    void ListNetworkPort(const QString& address);
    int PositionForPort(int number) const;

    QComboBox& box_;
    QWidget& window_;
    QTimer timer_;
    QString chosen_;      // the port chosen last, to go back to from the entry
    bool quiet_ = false;  // the box changes by itself: the entry only goes back
};

}  // namespace ui
