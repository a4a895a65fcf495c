#pragma once
// A recording of a result stream as CSV: a header line, then one row per sample with the
// local time of its delivery (ISO 8601 with milliseconds and the offset from UTC), the
// seconds since the stream's first delivery, the raw value and the millimetres (empty
// for out of range), always with "." as the decimal separator. Rows are collected in
// memory and written at least once a second; a write that fails closes the file and
// keeps what it already holds. Runs on one thread with an event loop (the window's, or
// the command line's).

#include "operations/Views.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace operations {

class TSampleCsv {
public:
    static constexpr std::chrono::milliseconds kFlushInterval{500};
    static constexpr qsizetype kFlushSize = 64 * 1024;  // written at once beyond this
    static inline const char* const kHeader = "time,seconds,raw,mm\n";

    TSampleCsv();
    ~TSampleCsv();  // closes
    TSampleCsv(const TSampleCsv&) = delete;
    TSampleCsv& operator=(const TSampleCsv&) = delete;

    // Creates or empties `path` and starts the recording with the header. Returns what
    // went wrong, empty when the file is open. `columns` (each followed by ",") stand
    // between the seconds and the raw value, in the header and in every row.
    QString Open(const QString& path, QByteArrayView columns = {});
    // Rows for the batch's samples; nothing while closed.
    void Add(const TSampleBatch& batch);
    // One row, with the values of the columns of Open() (each followed by ","); `mm` none
    // for out of range.
    void Add(std::chrono::system_clock::time_point time, double seconds, QByteArrayView columns, std::int32_t raw,
             std::optional<double> mm);
    // A text as the value of a column: quoted when it holds a comma, a quote or a line break.
    static QByteArray Field(const QString& text);
    // Writes what is held now (the recording's timer does it every kFlushInterval). False
    // when closed, or when the write fails: the file is then closed and OnFailure called.
    bool Flush();
    // Writes what is held and closes. Returns what went wrong, empty when all was written.
    QString Close();

    bool IsOpen() const { return file_.isOpen(); }
    QString Path() const { return file_.fileName(); }
    std::int64_t Rows() const { return rows_; }  // since Open(), written or held
    QString Error() const { return error_; }     // of the last failure; empty after Open()

    // Called once when a write fails, after the file is closed, with the message for the user.
    std::function<void(const QString& message)> OnFailure;

private:
    void AppendTime(std::chrono::system_clock::time_point time);
    void AppendRow(std::chrono::system_clock::time_point time, double seconds, QByteArrayView columns, std::int32_t raw,
                   std::optional<double> mm);
    // Writes what is held; on failure closes the file and keeps the message in error_.
    bool WriteHeld();

    QFile file_;
    QTimer timer_;
    QByteArray buffer_;
    std::int64_t rows_ = 0;
    QString error_;
    // The text of the last whole second written, and that second.
    std::int64_t cachedSecond_ = -1;
    QByteArray secondText_;
    QByteArray offsetText_;
};

}  // namespace operations
