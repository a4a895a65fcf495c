/*
 * Turns traffic entries into lines of text and writes them to files. TrafficLine puts a line
 * together from the small formatters above it, and both writers use it: TTrafficFile appends each
 * entry as it is recorded, SaveTraffic writes a whole list in chunks. Both start with the same
 * header line and write UTF-8.
 */
#include "link/TrafficText.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace ds_link {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

QByteArray HeaderLine(const TTrafficWords& words) { return (words.header + u'\n').toUtf8(); }

}  // namespace

QString VisibleText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned, since a plain char may be negative from 0x80 up and would then give a wrong
        // index into kHexDigits.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\r':
            text += u"\\r";
            break;
        case '\n':
            text += u"\\n";
            break;
        case '\t':
            text += u"\\t";
            break;
        case '\\':
            text += u"\\\\";
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                text += QLatin1Char(c);
            } else {
                text += u"\\x";
                text += QLatin1Char(kHexDigits[byte >> 4]);
                text += QLatin1Char(kHexDigits[byte & 0x0F]);
            }
        }
    }
    return text;
}

QString HexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

// The result refers into `words`, which must outlive it.
const QString& DirectionText(const TTrafficEntry& entry, const TTrafficWords& words)
{
    switch (entry.direction) {
    case TTrafficDirection::Sent:
        return words.sent;
    case TTrafficDirection::Received:
        return words.received;
    case TTrafficDirection::Echo:
        break;
    }
    return entry.suppressed ? words.echo : words.echoKept;
}

QString SinceOpenText(std::int64_t us)
{
    // A negative time counts as 0; 12000345 splits into 12 and 345, which is padded to give
    // 12.000345.
    us = std::max<std::int64_t>(0, us);
    return QStringLiteral("%1.%2").arg(us / 1000000).arg(us % 1000000, 6, 10, QLatin1Char('0'));
}

QString WallClockText(std::int64_t wallUs)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(wallUs / 1000);
    // Qt's time ends at milliseconds, so the last three digits are added here: of 1234567 us, 1234
    // ms shows as .234 and 567 follows.
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           QStringLiteral("%1").arg(int(((wallUs % 1000) + 1000) % 1000), 3, 10, QLatin1Char('0'));
}

QString TrafficLine(const TTrafficEntry& entry, const TTrafficWords& words)
{
    // The texts go in with one arg() call for all of them, so a %1 among the data stays as it is
    // and is not taken for a place marker.
    return QStringLiteral("%1  %2  %3  %4  %5  [%6]")
        .arg(SinceOpenText(entry.sinceOpenUs), 14)
        .arg(WallClockText(entry.wallUs), DirectionText(entry, words), QString::number(entry.baud),
             VisibleText(entry.bytes), HexText(entry.bytes));
}

TTrafficFile::TTrafficFile(const QString& path, TTrafficWords words) : words_(std::move(words))
{
    // Built from words_, as the parameter has been moved from by now.
    file_.Open(path, HeaderLine(words_));
}

std::optional<platform::TFileFailure> TTrafficFile::Failure() const
{
    std::lock_guard lock(mutex_);
    return file_.Failure();
}

void TTrafficFile::Record(const TTrafficEntry& entry)
{
    std::lock_guard lock(mutex_);
    file_.Append((TrafficLine(entry, words_) + u'\n').toUtf8());
}

std::optional<platform::TFileFailure> SaveTraffic(const std::vector<TTrafficEntry>& entries, const QString& path,
                                                  const TTrafficWords& words)
{
    constexpr qsizetype kChunk = 64 * 1024;
    platform::TFileSaver saver(path);
    if (saver.Open()) {
        QByteArray text = HeaderLine(words);
        for (const TTrafficEntry& entry : entries) {
            text += (TrafficLine(entry, words) + u'\n').toUtf8();
            // Tested after a whole line has been added, so a chunk may run a little over 64 KiB
            // but does not cut a line.
            if (text.size() >= kChunk && saver.Write(text))
                text.clear();
        }
        saver.Write(text);
        saver.Commit();
    }
    return saver.Failure();
}

}  // namespace ds_link
