#include "link/EchoFilter.h"

#include <algorithm>

namespace serial {

void TEchoFilter::Sent(const QByteArray& text, TTime now)
{
    if (text.isEmpty())
        return;
    waiting_.push_back({text, now});
    if (waiting_.size() > kMaxWaiting)
        waiting_.pop_front();
}

void TEchoFilter::Expire(TTime now)
{
    const TTime window = mode_ == TEchoMode::On ? TTime(kForcedWindow) : TTime(kAutoWindow);
    while (!waiting_.empty() && now - waiting_.front().sent > window)
        waiting_.pop_front();
}

std::deque<TEchoFilter::TWaiting>::iterator TEchoFilter::WholeEcho(QByteArrayView chunk)
{
    return std::find_if(waiting_.begin(), waiting_.end(),
                        [chunk](const TWaiting& w) { return chunk.startsWith(QByteArrayView(w.rest)); });
}

std::deque<TEchoFilter::TWaiting>::iterator TEchoFilter::StartOfEcho(QByteArrayView chunk)
{
    return std::find_if(waiting_.begin(), waiting_.end(),
                        [chunk](const TWaiting& w) { return QByteArrayView(w.rest).startsWith(chunk); });
}

qsizetype TEchoFilter::Echoed(QByteArrayView chunk, TTime now)
{
    Expire(now);
    qsizetype echoed = 0;
    while (echoed < chunk.size() && !waiting_.empty()) {
        const QByteArrayView rest = chunk.sliced(echoed);
        if (const auto whole = WholeEcho(rest); whole != waiting_.end()) {
            echoed += whole->rest.size();
            waiting_.erase(waiting_.begin(), whole + 1);  // earlier sends were not echoed
            continue;
        }
        if (mode_ == TEchoMode::On) {
            if (const auto start = StartOfEcho(rest); start != waiting_.end()) {
                start->rest.remove(0, rest.size());
                waiting_.erase(waiting_.begin(), start);
                echoed = chunk.size();
            }
        }
        break;
    }
    return echoed;
}

}  // namespace serial
