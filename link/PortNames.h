#pragma once
// Port names: which device the window's COMn stands for.
// Windows: COMn is the system's COMn.
// Linux: COMn is the n-th entry of the port table, made at the first use (at start-up):
// the device paths of SENSOR_PORTS (colon-separated, the first is COM1) when it is set and
// not empty; otherwise the system's serial ports, USB and ACM adapters (ttyUSB*, ttyACM*)
// first and on-board ports after, each group in natural name order (ttyS2 before ttyS10).
// RefreshPortTable() then adds adapters plugged in later. Safe from any thread.
// A network serial server is named "tcp://HOST:PORT" (raw TCP) or "rfc2217://HOST:PORT"
// (Telnet with COM port control), in SENSOR_PORTS as anywhere else a port is named.

#include "link/NetworkPortName.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ds_link {

// SENSOR_PORTS taken apart at its colons; an entry that begins with "tcp://" or
// "rfc2217://" is taken whole, host and port included.
QStringList SplitSensorPorts(const QString& value);

// The port table from the value of SENSOR_PORTS (empty when unset) and the system's serial
// ports (device paths). An empty field of SENSOR_PORTS keeps its place and names no device.
QStringList BuildPortTable(const QString& sensorPorts, const QStringList& systemPorts);

// A serial port as the system lists it now.
struct TSystemPort {
    QString path;
    QString serialNumber;  // of a USB adapter; empty when it has none
};
// The table with the system's ports now: entries keep their places; a USB adapter whose
// serial number is that of an entry no longer present takes the entry's place (its path
// changed); other new ports follow at the end in the table's order. `serials` holds the
// serial number of each entry known to have one, and is kept up to date.
QStringList MergePortTable(const QStringList& table, QMap<QString, QString>& serials, const QList<TSystemPort>& system);
// Takes in the ports the system lists now (MergePortTable); a table from SENSOR_PORTS
// stays as it is. True when the table changed.
bool RefreshPortTable();
// The serial number of the USB adapter at `path` (empty when none), and the path at which
// the system now lists an adapter of that number (empty when none).
QString UsbSerialNumber(const QString& path);
QString PathOfUsbSerialNumber(const QString& serialNumber);

// Natural order of device names: runs of digits compare as numbers.
bool NaturalLess(const QString& a, const QString& b);
bool IsUsbSerialDevice(const QString& devicePath);  // ttyUSB* or ttyACM*

// The system's serial ports as Qt Serial Port lists them (device paths).
QStringList SystemPortLocations();

QStringList PortTable();
// Makes the table again from the environment and the system (tests).
void ReloadPortTable();

// The device of COMn (1-based); empty when there is none.
QString DevicePathForPort(int n);

// Whether a device of that path exists (never creates one). A network port counts as
// there: opening it tells.
bool DeviceExists(const QString& devicePath);

// A port as a user names it (the command line): "COMn", in any case, is the device of
// COMn; a network port stands for itself when its address is well formed; any other text
// is a device path. Empty when COMn names no device or the network address is malformed.
QString DeviceForPortName(const QString& name);

// Tries to open the device exclusively for reading and writing, only if it exists, and
// closes it at once. True if it opened. Used by the window's port search. A network port
// is not tried (a server may take seconds to answer): it counts as there.
bool ProbePort(const QString& devicePath);

// The port list as the window offers it: COM1 to COM32, each whose device opens, with
// its device path. `open`, the port this program has open now ("COM3"), is listed while
// its device exists (another opening is refused).
struct TListedPort {
    QString name;  // "COM3"
    QString devicePath;
};
inline constexpr int kListedPortNumbers = 32;
QList<TListedPort> ListedPorts(const QString& open = QString());

}  // namespace ds_link
