/*
 * Writes sensor samples to a CSV file as they arrive and reads such a file back with strict
 * checks. On the write side Open puts down the header, each Add formats rows into one buffer, and
 * the buffer goes to the file when it is large enough, when the timer fires or at Close. On the
 * read side ReadRecording accepts just the form the writer gives a row without extra columns, and
 * stops at the first fault by throwing ERecordingError. The two sides share the row format, so a
 * change to the time, seconds or millimetre text has to be made in both.
 */
#include "operations/SampleCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace operations {

using protocol::kOutOfRange;
using protocol::TSample;

namespace {

// Fixed-point digits with "." whatever the locale; trailing zeros of the fraction dropped
// when `trim`.
void AppendFixed(QByteArray& out, double value, int decimals, bool trim)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A value whose digits do not fit in the array appends nothing, which leaves its field empty.
    if (error != std::errc())
        return;
    const char* last = end;
    if (trim && decimals > 0) {
        // With six decimals 12.500000 becomes "12.5" and 3.000000 becomes "3". The point stops the
        // loop, so zeros of the whole part stay: 100.000000 gives "100".
        while (last[-1] == '0')
            --last;
        if (last[-1] == '.')
            --last;
    }
    out.append(text, last - text);
}

void AppendInteger(QByteArray& out, std::int64_t value)
{
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end - text);
}

// Takes 0..99 only; a larger or negative value would give characters that are not digits.
void AppendTwoDigits(QByteArray& out, int value)
{
    out.append(char('0' + value / 10));
    out.append(char('0' + value % 10));
}

}  // namespace

TSampleCsv::TSampleCsv()
{
    // The timer bounds how long a row stays in memory when samples come slowly. It needs a running
    // event loop, and the lambda holds `this`, so the object must stay where it was built.
    timer_.setInterval(kFlushInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
}

TSampleCsv::~TSampleCsv() { Close(); }

std::optional<platform::TFileFailure> TSampleCsv::Open(const QString& path, QByteArrayView columns)
{
    // A recording still open is finished first, so its held rows go to its own file before the
    // buffer and the count are reset.
    Close();
    rows_ = 0;
    buffer_.clear();
    // The header at once: a recording that ends before its first row is a valid CSV.
    const QByteArray header =
        columns.isEmpty() ? QByteArray(kHeader) : "time,seconds," + columns.toByteArray() + "raw,mm\n";
    // `columns` must end with a comma, because "raw,mm" follows it directly: "a,b," gives
    // "time,seconds,a,b,raw,mm". On failure the timer has not been started.
    if (!file_.Open(path, header))
        return file_.Failure();
    // The size is tested after rows are appended, so the buffer may pass kFlushSize; the extra
    // 4096 bytes leave room for that without a new allocation.
    buffer_.reserve(kFlushSize + 4096);
    timer_.start();
    return std::nullopt;
}

void TSampleCsv::Add(const TSampleBatch& batch)
{
    if (!IsOpen())
        return;
    // The rows of a batch share one time and one seconds value, so equal seconds in neighbouring
    // rows are normal. An out-of-range sample keeps its raw code but gets an empty millimetre
    // field.
    for (const TSample& sample : batch.samples)
        AppendRow(batch.received, batch.streamSeconds, {}, sample.raw,
                  sample.raw == kOutOfRange ? std::nullopt : std::optional(sample.value));
    if (buffer_.size() >= kFlushSize)
        Flush();
}

void TSampleCsv::Add(std::chrono::system_clock::time_point time, double seconds, QByteArrayView columns,
                     std::int32_t raw, std::optional<double> mm)
{
    if (!IsOpen())
        return;
    AppendRow(time, seconds, columns, raw, mm);
    if (buffer_.size() >= kFlushSize)
        Flush();
}

// The caller has checked that a file is open. `columns` brings its own trailing comma, or is
// empty. The seconds keep all three decimals, 1.5 as "1.500", since the reader insists on them,
// while the millimetres are trimmed.
void TSampleCsv::AppendRow(std::chrono::system_clock::time_point time, double seconds, QByteArrayView columns,
                           std::int32_t raw, std::optional<double> mm)
{
    AppendTime(time);
    buffer_.append(',');
    AppendFixed(buffer_, seconds, 3, false);
    buffer_.append(',');
    buffer_.append(columns);
    AppendInteger(buffer_, raw);
    buffer_.append(',');
    if (mm)
        AppendFixed(buffer_, *mm, 6, true);
    buffer_.append('\n');
    ++rows_;
}

// Quotes a text only when it holds a comma, a quote or a line break, and doubles the inner quotes:
// a"b becomes "a""b". The comma after the field is left to the caller.
QByteArray TSampleCsv::Field(const QString& text)
{
    QByteArray field = text.toUtf8();
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') && !field.contains('\r'))
        return field;
    field.replace('"', "\"\"");
    return '"' + field + '"';
}

void TSampleCsv::AppendTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const std::int64_t ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970 too, so the millisecond part stays in 0..999: -1 ms gives
    // second -1 and millisecond 999, where plain division would give 0 and -1.
    const std::int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond_) {
        // Local time and its offset, worked out once a second.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        secondText_ = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        // In minutes, with the sign written apart from the digits: -210 gives "-", then 210 / 60 =
        // 03 and 210 % 60 = 30, so "-03:30".
        const int offset = local.offsetFromUtc() / 60;
        offsetText_ = offset < 0 ? "-" : "+";
        AppendTwoDigits(offsetText_, std::abs(offset) / 60);
        offsetText_.append(':');
        AppendTwoDigits(offsetText_, std::abs(offset) % 60);
        cachedSecond_ = second;
    }
    const int millisecond = int(ms - second * 1000);
    buffer_.append(secondText_);
    buffer_.append('.');
    buffer_.append(char('0' + millisecond / 100));
    AppendTwoDigits(buffer_, millisecond % 100);
    buffer_.append(offsetText_);
}

// Used by the timer and by Add, which have no caller to hand a failure to, so it is reported
// through OnFailure. Close calls WriteHeld directly and returns the failure instead.
bool TSampleCsv::Flush()
{
    if (!IsOpen())
        return false;
    if (WriteHeld())
        return true;
    if (OnFailure)
        OnFailure(*file_.Failure());
    return false;
}

bool TSampleCsv::WriteHeld()
{
    if (!IsOpen())
        return false;
    if (buffer_.isEmpty())
        return true;
    // The buffer is emptied whether or not the write succeeded, so a failed block is not tried
    // again. Stopping the timer keeps it from reporting the same failure over and over.
    const bool written = file_.Append(buffer_);
    buffer_.clear();
    if (!written)
        timer_.stop();
    return written;
}

std::optional<platform::TFileFailure> TSampleCsv::Close()
{
    if (!IsOpen())
        return std::nullopt;
    timer_.stop();
    if (!WriteHeld())
        return file_.Failure();
    file_.Close();
    return std::nullopt;
}

}  // namespace operations

// ---- reading a recording back ----------------------------------------------------

namespace operations {

namespace {

constexpr qsizetype kShownLength = 60;  // of a value or line quoted in a fault
constexpr int kFullScale = protocol::kFullScaleRaw;
// Raw values this far apart tell the range from the slope of the millimetres alone.
constexpr int kSpreadForSlope = 100;

[[noreturn]] void Fail(TRecordingFault fault, const QString& path, qint64 line, QByteArrayView found)
{
    TRecordingError error{fault, path, std::nullopt, line,
                          QString::fromUtf8(found.first(std::min(found.size(), kShownLength)))};
    if (found.size() > kShownLength)
        error.found += QStringLiteral("…");
    throw ERecordingError(std::move(error));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(QByteArrayView text) { return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsDigit); }

// "2025-05-01T10:20:30.123+03:00", as AppendTime writes it.
bool IsRecordedTime(QByteArrayView text)
{
    // In the pattern 0 stands for any digit and + for either sign; other characters must match
    // exactly. Only the form is checked, not whether the month or hour exists.
    static constexpr char kPattern[] = "0000-00-00T00:00:00.000+00:00";
    if (text.size() != qsizetype(sizeof kPattern - 1))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char want = kPattern[i];
        if (want == '0' ? !IsDigit(text[i]) : want == '+' ? text[i] != '+' && text[i] != '-' : text[i] != want)
            return false;
    }
    return true;
}

std::optional<double> Number(QByteArrayView text)
{
    double value = 0;
    // from_chars ignores the locale, like the writer. It may stop early, so the end is compared as
    // well: "12x" is refused rather than read as 12.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Digits, a point and three digits, as AppendFixed writes the seconds.
std::optional<double> Seconds(QByteArrayView text)
{
    const qsizetype point = text.indexOf('.');
    // The point and three digits make four characters: "1.500" has size 5 and its point at 1. A
    // sign or a missing whole part is refused.
    if (point < 1 || text.size() - point != 4 || !AllDigits(text.first(point)) || !AllDigits(text.sliced(point + 1)))
        return std::nullopt;
    return Number(text);
}

// Digits, then a point and up to six digits, as AppendFixed writes the millimetres.
std::optional<double> Millimetres(QByteArrayView text)
{
    // The sign is set aside for the digit checks only; Number gets the full text. "-12.5" and "7"
    // pass, while "12.", ".5" and an empty field do not.
    const QByteArrayView digits = text.startsWith('-') ? text.sliced(1) : text;
    const qsizetype point = digits.indexOf('.');
    const bool whole = point < 0 && AllDigits(digits);
    const bool fraction = point >= 1 && digits.size() - point - 1 <= 6 && AllDigits(digits.first(point)) &&
                          AllDigits(digits.sliced(point + 1));
    return whole || fraction ? Number(text) : std::nullopt;
}

// The range the samples imply: from the slope of the millimetres over the raw values
// (whatever the distance origin), or, for raw values too close for a slope, from the
// largest one counted from the start of the range.
double ImpliedRange(const std::vector<TSampleRecord>& samples)
{
    const TSampleRecord* low = nullptr;
    const TSampleRecord* high = nullptr;
    for (const TSampleRecord& sample : samples) {
        if (sample.raw == kOutOfRange)
            continue;
        if (!low || sample.raw < low->raw)
            low = &sample;
        if (!high || sample.raw > high->raw)
            high = &sample;
    }
    // No sample in range, or a largest raw value of 0, implies no range; this also keeps the
    // division by high->raw below from dividing by zero.
    if (!high || high->raw == 0)
        return 0;
    // Raw 1000 at 10 mm and raw 3000 at 30 mm give 20 / 2000 = 0.01 mm per count, times
    // kFullScale. A shifted origin, 15 and 35 mm, gives the same slope.
    const double range = high->raw - low->raw >= kSpreadForSlope
                             ? (high->value - low->value) / (high->raw - low->raw) * kFullScale
                             : high->value / high->raw * kFullScale;
    // Rounded to hundredths of a millimetre; a falling slope gives 0 instead of a negative range.
    return std::max(0.0, std::round(range * 100) / 100);
}

}  // namespace

ERecordingError::ERecordingError(TRecordingError error)
    : std::runtime_error("not a stream recording"), error_(std::move(error))
{}

TRecording ReadRecording(const QString& path)
{
    const platform::TFileContents contents = platform::ReadFile(path, kLargestRecording);
    if (contents.failure)
        throw ERecordingError({TRecordingFault::Unreadable, path, contents.failure, 0, {}});
    if (contents.tooLarge)
        throw ERecordingError({TRecordingFault::TooLarge, path, std::nullopt, 0, {}});
    // This view and the rows and fields cut from it point into `contents`, which must outlive
    // them.
    const QByteArrayView text(contents.bytes);

    TRecording recording;
    qint64 line = 0;
    qsizetype at = 0;
    double lastSeconds = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        QByteArrayView row = text.sliced(at, end - at);
        // Steps over the line break, so a final one ends the loop without adding an empty line. An
        // empty line further up has no commas and fails as a Columns fault.
        at = end + 1;
        ++line;
        if (row.endsWith('\r'))
            row.chop(1);
        if (line == 1) {
            // The header constant ends with the line break that `row` has already lost, hence
            // chopped(1).
            if (row != QByteArrayView(TSampleCsv::kHeader).chopped(1))
                Fail(TRecordingFault::NotCsv, path, line, row);
            continue;
        }
        QByteArrayView fields[4];
        int count = 0;
        // `count` ends as the number of commas, so four fields give 3. Further fields are counted
        // but not stored, which keeps the array within bounds.
        for (qsizetype from = 0;; ++count) {
            const qsizetype comma = row.indexOf(',', from);
            if (count < 4)
                fields[count] = row.sliced(from, (comma < 0 ? row.size() : comma) - from);
            if (comma < 0)
                break;
            from = comma + 1;
        }
        if (count != 3)
            Fail(TRecordingFault::Columns, path, line, row);
        if (!IsRecordedTime(fields[0]))
            Fail(TRecordingFault::Time, path, line, fields[0]);
        const std::optional<double> seconds = Seconds(fields[1]);
        if (!seconds)
            Fail(TRecordingFault::Seconds, path, line, fields[1]);
        if (*seconds < lastSeconds)
            Fail(TRecordingFault::SecondsBack, path, line, fields[1]);
        lastSeconds = *seconds;
        std::int32_t raw = -1;
        // Five digits at most keep toInt from overflowing; anything else leaves -1, which the next
        // check refuses.
        if (fields[2].size() <= 5 && AllDigits(fields[2]))
            raw = fields[2].toInt();
        if (raw < 0 || raw > kOutOfRange)
            Fail(TRecordingFault::Raw, path, line, fields[2]);
        const std::optional<double> mm = Millimetres(fields[3]);
        // The millimetres must be empty exactly when the raw value is kOutOfRange. Such a sample
        // is stored with value 0, and ImpliedRange skips it.
        if (raw == kOutOfRange ? !fields[3].isEmpty() : !mm)
            Fail(TRecordingFault::Millimetres, path, line, fields[3]);
        recording.samples.push_back({std::int32_t(recording.samples.size() + 1), raw, mm.value_or(0), *seconds});
    }
    if (line == 0)
        Fail(TRecordingFault::Empty, path, 0, {});
    if (recording.samples.empty())
        Fail(TRecordingFault::NoRows, path, 0, {});
    recording.range = ImpliedRange(recording.samples);
    return recording;
}

}  // namespace operations
