#pragma once
// A recording of a result stream as CSV: a header line, then one row per sample with the
// local time of its delivery (ISO 8601 with milliseconds and the offset from UTC), the
// seconds since the stream's first delivery, the raw value and the millimetres (empty
// for out of range), always with "." as the decimal separator. The header is written as
// the recording opens; rows are collected in memory and written, whole, at least once a
// second, so that a recording cut short at any moment is a valid CSV. A write that fails
// closes the file, which keeps every whole row written before (platform/Files.h). Runs on
// one thread with an event loop (the window's, or the command line's).

#include "operations/Views.h"
#include "platform/Files.h"

#include <QByteArray>
#include <QDateTime>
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

    // Creates or empties `path` and starts the recording with the header, written at once.
    // The failure; none when the file is open. `columns` (each followed by ",") stand
    // between the seconds and the raw value, in the header and in every row.
    std::optional<platform::TFileFailure> Open(const QString& path, QByteArrayView columns = {});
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
    // Writes what is held and closes. The failure; none when all was written.
    std::optional<platform::TFileFailure> Close();

    bool IsOpen() const { return file_.IsOpen(); }
    QString Path() const { return file_.Path(); }
    std::int64_t Rows() const { return rows_; }  // since Open(), written or held
    // Of the last failure; none after Open().
    const std::optional<platform::TFileFailure>& Failure() const { return file_.Failure(); }

    // Called once when a write fails, after the file is closed.
    std::function<void(const platform::TFileFailure& failure)> OnFailure;

private:
    void AppendTime(std::chrono::system_clock::time_point time);
    void AppendRow(std::chrono::system_clock::time_point time, double seconds, QByteArrayView columns, std::int32_t raw,
                   std::optional<double> mm);
    // Writes what is held; false when the write fails and the file was closed.
    bool WriteHeld();

    platform::TRecordFile file_;
    QTimer timer_;
    QByteArray buffer_;
    std::int64_t rows_ = 0;
    // The text of the last whole second written, and that second.
    std::int64_t cachedSecond_ = -1;
    QByteArray secondText_;
    QByteArray offsetText_;
};

}  // namespace operations
