#include "link/PortNames.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <mutex>

namespace serial {

namespace {

struct TPortTableCache {
    std::mutex mutex;
    bool built = false;
    QStringList table;
};

TPortTableCache& Cache()
{
    static TPortTableCache cache;
    return cache;
}

QStringList MakePortTable()
{
#ifdef Q_OS_WIN
    return BuildPortTable(QString(), SystemPortLocations());
#else
    return BuildPortTable(qEnvironmentVariable("SENSOR_PORTS"), SystemPortLocations());
#endif
}

// Compares the digit runs at a[i..] and b[j..] as numbers; advances i and j past them.
int CompareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j)
{
    auto skipRun = [](const QString& s, qsizetype& k) {
        while (k < s.size() && s[k] == u'0')
            ++k;
        const qsizetype start = k;
        while (k < s.size() && s[k].isDigit())
            ++k;
        return QStringView(s).sliced(start, k - start);
    };
    const QStringView x = skipRun(a, i);
    const QStringView y = skipRun(b, j);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

}  // namespace

bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            if (const int c = CompareNumbers(a, i, b, j); c != 0)
                return c < 0;
        } else if (a[i] != b[j]) {
            return a[i] < b[j];
        } else {
            ++i;
            ++j;
        }
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;  // equal in natural order ("ttyS01", "ttyS1"): any fixed order
}

bool IsUsbSerialDevice(const QString& devicePath)
{
    const QString name = QFileInfo(devicePath).fileName();
    return name.startsWith(u"ttyUSB") || name.startsWith(u"ttyACM");
}

QStringList BuildPortTable(const QString& sensorPorts, const QStringList& systemPorts)
{
    if (!sensorPorts.isEmpty())
        return sensorPorts.split(u':', Qt::KeepEmptyParts);
    QStringList ports = systemPorts;
    ports.removeDuplicates();
    std::sort(ports.begin(), ports.end(), [](const QString& a, const QString& b) {
        const bool usbA = IsUsbSerialDevice(a);
        const bool usbB = IsUsbSerialDevice(b);
        if (usbA != usbB)
            return usbA;
        return NaturalLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return ports;
}

QStringList SystemPortLocations()
{
    QStringList locations;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
#ifdef Q_OS_WIN
        locations.append(info.portName());
#else
        locations.append(info.systemLocation());
#endif
    return locations;
}

QStringList PortTable()
{
    TPortTableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.built) {
        cache.table = MakePortTable();
        cache.built = true;
    }
    return cache.table;
}

void ReloadPortTable()
{
    TPortTableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.table = MakePortTable();
    cache.built = true;
}

QString DevicePathForPort(int n)
{
    if (n < 1)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    const QStringList table = PortTable();
    return n <= table.size() ? table[n - 1] : QString();
#endif
}

bool DeviceExists(const QString& devicePath)
{
    if (devicePath.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return true;  // COMn is no file; opening tells
#else
    return QFileInfo::exists(devicePath);
#endif
}

bool ProbePort(const QString& devicePath)
{
    if (!DeviceExists(devicePath))
        return false;
    // QSerialPort opens exclusively (lock file and TIOCEXCL on Unix, no sharing on Windows)
    // and puts the line settings back on closing.
    QSerialPort port;
    port.setPortName(devicePath);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

QList<TListedPort> ListedPorts()
{
    QList<TListedPort> ports;
    for (int n = 1; n <= kListedPortNumbers; ++n) {
        const QString device = DevicePathForPort(n);
        if (!device.isEmpty() && ProbePort(device))
            ports.append({QStringLiteral("COM%1").arg(n), device});
    }
    return ports;
}

}  // namespace serial
