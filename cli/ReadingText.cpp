/*
 * Writes the JSON by joining bytes, so the members keep the order given here. The label, the time
 * and the extra members go in as they come and must already be valid JSON text.
 */
#include "cli/ReadingText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace cli {

QByteArray JsonString(const QString& text)
{
    // A QJsonDocument holds an array or an object, not a bare string, so the text is wrapped in an
    // array and the two brackets are cut off.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray ReadingJson(const operations::TBusReading& reading, const QByteArray& labelJson, const QByteArray& time,
                       const QByteArray& more)
{
    QByteArray json;
    json.reserve(160);
    json += "{\"address\":" + QByteArray::number(reading.address) + ",\"label\":" + labelJson + ",\"mm\":";
    if (reading.mm) {
        QByteArray mm = QByteArray::number(*reading.mm, 'f', 6);
        // 25.500000 becomes 25.5, and 100.000000 becomes "100." and then 100: the point stops the
        // loop before the whole number's own zeros.
        while (mm.endsWith('0'))
            mm.chop(1);
        if (mm.endsWith('.'))
            mm.chop(1);
        json += mm;
    } else {
        json += "null";
    }
    json += ",\"raw\":" + QByteArray::number(reading.raw) +
            ",\"outOfRange\":" + (reading.mm ? QByteArrayLiteral("false") : QByteArrayLiteral("true")) +
            ",\"time\":\"" + time + '"';
    json += more;
    json += '}';
    return json;
}

QByteArray TUtcTimeText::Text(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const std::int64_t ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Rounds down before 1970 too: -1500 ms gives second -2 and millisecond 500, where plain
    // division would leave a negative millisecond.
    const std::int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != second_) {
        secondText_ =
            QDateTime::fromSecsSinceEpoch(second, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        second_ = second;
    }
    const int millisecond = int(ms - second * 1000);
    QByteArray text = secondText_;
    text += '.';
    text += char('0' + millisecond / 100);
    text += char('0' + millisecond / 10 % 10);
    text += char('0' + millisecond % 10);
    text += 'Z';
    return text;
}

}  // namespace cli
