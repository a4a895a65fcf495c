#pragma once
// A recording of a result stream as CSV: a header line, then one row per sample with the
// local time of its delivery (ISO 8601 with milliseconds and the offset from UTC), the
// seconds since the stream's first delivery, the raw value and the millimetres (empty
// for out of range), always with "." as the decimal separator. The header is written as
// the recording opens; rows are collected in memory and written, whole, at least once a
// second, so that a recording cut short at any moment is a valid CSV. A write that fails
// closes the file, which keeps every whole row written before (platform/Files.h). Runs on
// one thread with an event loop (the window's, or the command line's).
//
// ReadRecording() reads such a recording back, strictly: a file that is not one of the
// tool's stream recordings is refused at its first fault, naming it.

#include "operations/SampleHistory.h"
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
#include <stdexcept>
#include <vector>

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

// A stream recording read back.
struct TRecording {
    // In the order of the rows, numbered 1, 2, ... (the file keeps no frame numbers), at
    // the seconds and with the millimetres of the file.
    std::vector<TSampleRecord> samples;
    // The measuring range that the millimetres imply (the raw value 50000 is its end),
    // to 0.01 mm; 0 when the rows cannot tell it.
    double range = 0;
};

// What is wrong with a file taken for a recording.
enum class TRecordingFault {
    Unreadable,
    TooLarge,  // larger than kLargestRecording
    Empty,
    NotCsv,       // its first line is not the recording's header
    Columns,      // a row without the header's four values
    Time,         // not the local time as written: 2025-05-01T10:20:30.123+03:00
    Seconds,      // not seconds with three decimals
    SecondsBack,  // fewer seconds than the row before
    Raw,          // not a whole number from 0 to 65535
    Millimetres,  // not a number, or one given for the raw value 65535
    NoRows,       // the header alone
};

struct TRecordingError {
    TRecordingFault fault = TRecordingFault::NotCsv;
    QString path;
    std::optional<platform::TFileFailure> system;  // Unreadable
    qint64 line = 0;                               // the file's line, the header's 1; 0 for the whole file
    QString found;                                 // the line or the value as the file has it, cut short
};

class ERecordingError : public std::runtime_error {
public:
    explicit ERecordingError(TRecordingError error);
    const TRecordingError& Error() const { return error_; }

private:
    TRecordingError error_;
};

// A recording of several million rows; a larger file is none of ours to show.
inline constexpr qint64 kLargestRecording = qint64(256) << 20;

// The recording at `path`, as TSampleCsv writes it for a stream (the header
// "time,seconds,raw,mm"); line ends may have become CRLF. Throws ERecordingError.
TRecording ReadRecording(const QString& path);

}  // namespace operations
