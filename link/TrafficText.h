#pragma once
// The traffic log as text: one line an entry, with the control characters made visible,
// and writing it to a file, entry by entry as the line runs (a trace) or all at once.
// Nothing here knows of a window.

#include "link/Traffic.h"

#include <QFile>
#include <QString>

#include <mutex>
#include <vector>

namespace serial {

// Printable ASCII as it is; CR, LF and TAB as \r, \n and \t; a backslash as \\; every
// other byte as \xHH.
QString VisibleText(const QByteArray& bytes);
// "23 30 31 0D".
QString HexText(const QByteArray& bytes);
// "Передано", "Принято", "Эхо" (dropped before the routing) or "Эхо, не подавлено".
QString DirectionText(const TTrafficEntry& entry);
// Seconds since the port opened with six decimals: "12.000345".
QString SinceOpenText(std::int64_t us);
// Local wall-clock time to the microsecond: "2026-01-02 14:03:05.123456".
QString WallClockText(std::int64_t wallUs);
// The whole line: time since opening, wall clock, direction, speed, text, hex.
QString TrafficLine(const TTrafficEntry& entry);

// Writes each entry as it comes to a text file (UTF-8), flushed at once so that nothing
// is lost if the program ends abruptly.
class TTrafficFile final : public TTrafficSink {
public:
    // Opens (and empties) the file; IsOpen() and ErrorText() tell how it went.
    explicit TTrafficFile(const QString& path);
    bool IsOpen() const { return file_.isOpen(); }
    QString ErrorText() const { return file_.errorString(); }

    void Record(const TTrafficEntry& entry) override;

private:
    std::mutex mutex_;
    QFile file_;
};

// Writes the entries to a file at once, replacing it only when all went well; false with
// the reason in `error` otherwise.
bool SaveTraffic(const std::vector<TTrafficEntry>& entries, const QString& path, QString* error = nullptr);

}  // namespace serial
