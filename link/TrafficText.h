#pragma once
// The traffic log as text: one line an entry, with the control characters made visible,
// and writing it to a file, entry by entry as the line runs (a trace) or all at once.
// Nothing here knows of a window.

#include "link/Traffic.h"
#include "platform/Files.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace ds_link {

// Printable ASCII as it is; CR, LF and TAB as \r, \n and \t; a backslash as \\; every
// other byte as \xHH.
QString VisibleText(const QByteArray& bytes);
// "23 30 31 0D".
QString HexText(const QByteArray& bytes);
// The words of the traffic text in its reader's language, given by the window or the
// command line.
struct TTrafficWords {
    QString header;    // a file's first line, without its line end
    QString sent;      // TTrafficDirection::Sent
    QString received;  // TTrafficDirection::Received
    QString echo;      // an echo dropped before the routing
    QString echoKept;  // an echo that was not
};

// The word of the entry's direction.
const QString& DirectionText(const TTrafficEntry& entry, const TTrafficWords& words);
// Seconds since the port opened with six decimals: "12.000345".
QString SinceOpenText(std::int64_t us);
// Local wall-clock time to the microsecond: "2026-01-02 14:03:05.123456".
QString WallClockText(std::int64_t wallUs);
// The whole line: time since opening, wall clock, direction, speed, text, hex.
QString TrafficLine(const TTrafficEntry& entry, const TTrafficWords& words);

// Writes each entry as it comes to a text file (UTF-8), a whole line at a time and at once,
// so that nothing is lost if the program ends abruptly. A write that fails ends the file
// after its last whole line; nothing more is written.
class TTrafficFile final : public TTrafficSink {
public:
    // Opens (and empties) the file and writes its header; Failure() tells when it could not.
    TTrafficFile(const QString& path, TTrafficWords words);
    // Why the file could not be opened or stopped; none while all went well. Any thread.
    std::optional<platform::TFileFailure> Failure() const;

    void Record(const TTrafficEntry& entry) override;

private:
    mutable std::mutex mutex_;
    const TTrafficWords words_;
    platform::TRecordFile file_;  // guarded by mutex_
};

// Writes the entries to a file at once, replacing it only when all went well; the failure
// otherwise.
std::optional<platform::TFileFailure> SaveTraffic(const std::vector<TTrafficEntry>& entries, const QString& path,
                                                  const TTrafficWords& words);

}  // namespace ds_link
