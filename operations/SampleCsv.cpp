#include "operations/SampleCsv.h"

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
    if (error != std::errc())
        return;
    const char* last = end;
    if (trim && decimals > 0) {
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

void AppendTwoDigits(QByteArray& out, int value)
{
    out.append(char('0' + value / 10));
    out.append(char('0' + value % 10));
}

}  // namespace

TSampleCsv::TSampleCsv()
{
    timer_.setInterval(kFlushInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Flush(); });
}

TSampleCsv::~TSampleCsv() { Close(); }

std::optional<platform::TFileFailure> TSampleCsv::Open(const QString& path, QByteArrayView columns)
{
    Close();
    rows_ = 0;
    buffer_.clear();
    // The header at once: a recording that ends before its first row is a valid CSV.
    const QByteArray header =
        columns.isEmpty() ? QByteArray(kHeader) : "time,seconds," + columns.toByteArray() + "raw,mm\n";
    if (!file_.Open(path, header))
        return file_.Failure();
    buffer_.reserve(kFlushSize + 4096);
    timer_.start();
    return std::nullopt;
}

void TSampleCsv::Add(const TSampleBatch& batch)
{
    if (!IsOpen())
        return;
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
    const std::int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond_) {
        // Local time and its offset, worked out once a second.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        secondText_ = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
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
