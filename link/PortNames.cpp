/*
 * Maps port numbers to devices through a table whose entry n - 1 is port n, and answers whether a
 * device exists or can be opened. The table is made at first use, from SENSOR_PORTS if that is set
 * and otherwise from the ports Qt lists, and is shared by all threads under one mutex.
 * RefreshPortTable merges in what has been plugged in since, keeping existing numbers, while
 * ReloadPortTable starts afresh and may renumber. On Windows the number gives the device name
 * directly, without the table.
 */
#include "link/PortNames.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <mutex>

namespace ds_link {

namespace {

// The mutex guards the other fields. The keys of serials are device paths as they stand in table,
// the values are serial numbers.
struct TPortTableCache {
    std::mutex mutex;
    bool built = false;
    bool fromEnvironment = false;
    QStringList table;
    QMap<QString, QString> serials;  // of the entries that are USB adapters with one
};

TPortTableCache& Cache()
{
    static TPortTableCache cache;
    return cache;
}

QString SensorPortsVariable()
{
#ifdef Q_OS_WIN
    return QString();
#else
    // Unset and empty look the same here, and both leave the table to the system's ports.
    return qEnvironmentVariable("SENSOR_PORTS");
#endif
}

QList<TSystemPort> SystemPorts()
{
    QList<TSystemPort> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
#ifdef Q_OS_WIN
        ports.append({info.portName(), info.serialNumber()});
#else
        ports.append({info.systemLocation(), info.serialNumber()});
#endif
    return ports;
}

// Under the cache's lock.
void MakePortTable(TPortTableCache& cache)
{
    const QString sensorPorts = SensorPortsVariable();
    cache.fromEnvironment = !sensorPorts.isEmpty();
    cache.serials.clear();
    if (cache.fromEnvironment) {
        cache.table = BuildPortTable(sensorPorts, {});
    } else {
        // With the old table and serials emptied, the merge has nothing to keep, so it sorts all
        // ports anew and records their serial numbers.
        cache.table.clear();
        cache.table = MergePortTable(cache.table, cache.serials, SystemPorts());
    }
    cache.built = true;
}

// The length of the network port's name at the start of `text` (scheme, host, ":" and
// the port's digits); the whole text when it has no port.
qsizetype NetworkEntryLength(QStringView text)
{
    const qsizetype hostStart = text.indexOf(u"://") + 3;
    qsizetype colon = -1;
    // An IPv6 host in brackets has colons of its own, so the port's colon is looked for right
    // after the closing bracket.
    if (hostStart < text.size() && text[hostStart] == u'[') {
        const qsizetype close = text.indexOf(u']', hostStart);
        colon = close < 0 ? -1 : close + 1;
    } else {
        colon = text.indexOf(u':', hostStart);
    }
    if (colon < 0 || colon >= text.size() || text[colon] != u':')
        return text.size();
    qsizetype end = colon + 1;
    while (end < text.size() && text[end].isDigit())
        ++end;
    return end;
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
    // Without leading zeros the longer run is the larger number, so 10 comes after 9. Nothing is
    // converted, so long runs cannot overflow.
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
            // Equal numbers leave i and j past both runs, and the comparison goes on with what
            // follows: "ttyS2" sorts before "ttyS10".
            if (const int c = CompareNumbers(a, i, b, j); c != 0)
                return c < 0;
        } else if (a[i] != b[j]) {
            return a[i] < b[j];
        } else {
            ++i;
            ++j;
        }
    }
    // At least one name is used up here; the one with less left comes first, "ttyS" before
    // "ttyS1".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;  // equal in natural order ("ttyS01", "ttyS1"): any fixed order
}

bool IsUsbSerialDevice(const QString& devicePath)
{
    const QString name = QFileInfo(devicePath).fileName();
    return name.startsWith(u"ttyUSB") || name.startsWith(u"ttyACM");
}

// Empty entries are kept because they hold a number: "/dev/ttyS0::/dev/ttyUSB0" gives three
// entries, so ttyUSB0 is port 3 and port 2 has no device.
QStringList SplitSensorPorts(const QString& value)
{
    QStringList entries;
    QStringView rest(value);
    for (;;) {
        qsizetype length = 0;
        if (rest.startsWith(kTcpScheme) || rest.startsWith(kRfc2217Scheme))
            length = NetworkEntryLength(rest);  // its host and port hold colons of their own
        length = rest.indexOf(u':', length);
        if (length < 0) {
            entries.append(rest.toString());
            return entries;
        }
        entries.append(rest.first(length).toString());
        rest = rest.sliced(length + 1);
    }
}

QStringList BuildPortTable(const QString& sensorPorts, const QStringList& systemPorts)
{
    if (!sensorPorts.isEmpty())
        return SplitSensorPorts(sensorPorts);
    QStringList ports = systemPorts;
    ports.removeDuplicates();
    // USB adapters come first, then natural order of the file names: ttyS10, ttyUSB0, ttyS2 become
    // ttyUSB0, ttyS2, ttyS10.
    std::sort(ports.begin(), ports.end(), [](const QString& a, const QString& b) {
        const bool usbA = IsUsbSerialDevice(a);
        const bool usbB = IsUsbSerialDevice(b);
        if (usbA != usbB)
            return usbA;
        return NaturalLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return ports;
}

// Entries of vanished ports stay, so no number shifts. If an adapter at ttyUSB0 is port 1 and
// comes back as ttyUSB1 with the same serial number, entry 0 is rewritten and it remains port 1.
QStringList MergePortTable(const QStringList& table, QMap<QString, QString>& serials, const QList<TSystemPort>& system)
{
    QStringList merged = table;
    QStringList present;
    for (const TSystemPort& port : system)
        present.append(port.path);
    QStringList added;
    for (const TSystemPort& port : system) {
        if (merged.contains(port.path) || added.contains(port.path))
            continue;
        // An entry is taken over only if its old path is gone from the system; two adapters
        // sharing a serial number and both plugged in keep separate entries.
        qsizetype moved = -1;
        if (!port.serialNumber.isEmpty())
            for (qsizetype i = 0; i < merged.size() && moved < 0; ++i)
                if (serials.value(merged[i]) == port.serialNumber && !present.contains(merged[i]))
                    moved = i;
        if (moved >= 0) {
            serials.remove(merged[moved]);
            merged[moved] = port.path;
        } else {
            added.append(port.path);
        }
        if (!port.serialNumber.isEmpty())
            serials[port.path] = port.serialNumber;
    }
    // New ports are sorted among themselves only and go after the existing entries.
    return merged + BuildPortTable(QString(), added);
}

QStringList SystemPortLocations()
{
    QStringList locations;
    for (const TSystemPort& port : SystemPorts())
        locations.append(port.path);
    return locations;
}

QStringList PortTable()
{
    TPortTableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.built)
        MakePortTable(cache);
    return cache.table;
}

void ReloadPortTable()
{
    TPortTableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    MakePortTable(cache);
}

bool RefreshPortTable()
{
    TPortTableCache& cache = Cache();
    {
        // A table from the environment stays as it is: no need to list the system's ports.
        std::lock_guard lock(cache.mutex);
        if (!cache.built)
            MakePortTable(cache);
        if (cache.fromEnvironment)
            return false;
    }
    // Listing the ports happens outside the lock, so other threads can read the table meanwhile.
    const QList<TSystemPort> system = SystemPorts();
    std::lock_guard lock(cache.mutex);
    // The lock was free during the listing, and a reload may have switched to the environment's
    // table.
    if (cache.fromEnvironment)
        return false;
    const QStringList merged = MergePortTable(cache.table, cache.serials, system);
    const bool changed = merged != cache.table;
    cache.table = merged;
    return changed;
}

QString UsbSerialNumber(const QString& path)
{
    for (const TSystemPort& port : SystemPorts())
        if (port.path == path)
            return port.serialNumber;
    return QString();
}

QString PathOfUsbSerialNumber(const QString& serialNumber)
{
    // An empty number would otherwise match the first port that has none.
    if (serialNumber.isEmpty())
        return QString();
    for (const TSystemPort& port : SystemPorts())
        if (port.serialNumber == serialNumber)
            return port.path;
    return QString();
}

QString DevicePathForPort(int n)
{
    if (n < 1)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    const QStringList table = PortTable();
    // Numbers start at 1; one past the end of the table gives an empty path, as does an empty
    // entry.
    return n <= table.size() ? table[n - 1] : QString();
#endif
}

bool DeviceExists(const QString& devicePath)
{
    if (devicePath.isEmpty())
        return false;
    if (IsNetworkPort(devicePath))
        return true;
#ifdef Q_OS_WIN
    return true;  // COMn is no file; opening tells
#else
    return QFileInfo::exists(devicePath);
#endif
}

QString DeviceForPortName(const QString& name)
{
    // "COM" and digits, in any case: read by hand, a regular expression would cost the
    // command line's start its compilation.
    const QStringView digits = QStringView(name).mid(3);
    // "com3" gives port 3. "COM" alone falls through and is returned as a device name. Digits too
    // large for an int convert to 0, which yields an empty path.
    if (name.startsWith(u"COM", Qt::CaseInsensitive) && !digits.isEmpty() &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return DevicePathForPort(digits.toInt());
    if (IsNetworkPort(name))
        return ParseNetworkPort(name) ? name : QString();
    return name;
}

bool ProbePort(const QString& devicePath)
{
    if (!DeviceExists(devicePath))
        return false;
    // A network port passes without being contacted.
    if (IsNetworkPort(devicePath))
        return true;
    // QSerialPort opens exclusively (lock file and TIOCEXCL on Unix, no sharing on Windows)
    // and puts the line settings back on closing.
    QSerialPort port;
    port.setPortName(devicePath);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

QList<TListedPort> ListedPorts(const QString& open)
{
    QList<TListedPort> ports;
    for (int n = 1; n <= kListedPortNumbers; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const QString device = DevicePathForPort(n);
        // The port named by open is already held, so probing it would fail; its existence is
        // enough. Skipped numbers leave gaps, and the others keep their own names.
        if (!device.isEmpty() && (name == open ? DeviceExists(device) : ProbePort(device)))
            ports.append({name, device});
    }
    return ports;
}

}  // namespace ds_link
