#pragma once
// Port names: which device the window's COMn stands for.
// Windows: COMn is the system's COMn.
// Linux: COMn is the n-th entry of the port table, made once (at the first use, at
// start-up): the device paths of SENSOR_PORTS (colon-separated, the first is COM1) when it
// is set and not empty; otherwise the system's serial ports, USB and ACM adapters
// (ttyUSB*, ttyACM*) first and on-board ports after, each group in natural name order
// (ttyS2 before ttyS10). Safe from any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace serial {

// The port table from the value of SENSOR_PORTS (empty when unset) and the system's serial
// ports (device paths). An empty field of SENSOR_PORTS keeps its place and names no device.
QStringList BuildPortTable(const QString& sensorPorts, const QStringList& systemPorts);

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

// Whether a device of that path exists (never creates one).
bool DeviceExists(const QString& devicePath);

// Tries to open the device exclusively for reading and writing, only if it exists, and
// closes it at once. True if it opened. Used by the window's port search.
bool ProbePort(const QString& devicePath);

// The port list as the window offers it: COM1 to COM32, each whose device opens, with
// its device path.
struct TListedPort {
    QString name;  // "COM3"
    QString devicePath;
};
inline constexpr int kListedPortNumbers = 32;
QList<TListedPort> ListedPorts();

}  // namespace serial
