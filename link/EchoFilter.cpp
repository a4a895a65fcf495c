/*
 * Separates the echoes of sent requests from the answers in received chunks. Sent queues each
 * request with its time, and Split moves every echo it finds from `rest` to `echo`. In the On mode
 * an echo may also be cut between chunks: TakeCutEcho takes its beginning, and FinishStarted the
 * remainder from the start of a later chunk.
 */
#include "link/EchoFilter.h"

#include <algorithm>
#include <optional>

namespace ds_link {

void TEchoFilter::Sent(const QByteArray& text, TTime now)
{
    // An empty text has no first character for TakeEcho to look at.
    if (text.isEmpty())
        return;
    waiting_.push_back({text, now});
    if (waiting_.size() > kMaxWaiting)
        waiting_.pop_front();
}

void TEchoFilter::Expire(TTime now)
{
    // The queue is in order of sending, so the search for expired entries stops at the first one
    // young enough.
    const TTime window = mode_ == TEchoMode::On ? TTime(kForcedWindow) : TTime(kAutoWindow);
    while (!waiting_.empty() && now - waiting_.front().sent > window)
        waiting_.pop_front();
}

TEchoFilter::TSplit TEchoFilter::Split(const QByteArray& chunk, TTime now)
{
    Expire(now);
    TSplit split{{}, chunk};
    // Runs before whole echoes are removed, as the remainder counts only at the very start of the
    // chunk. The cut echo comes last, at the end of what is left.
    if (mode_ == TEchoMode::On)
        FinishStarted(split);
    while (!waiting_.empty() && TakeEcho(split)) {}
    if (mode_ == TEchoMode::On)
        TakeCutEcho(split);
    return split;
}

bool TEchoFilter::TakeEcho(TSplit& split)
{
    auto found = waiting_.end();
    qsizetype at = -1;
    // Most chunks are answers, which hold no request's first character: looked for once.
    std::optional<char> absent;
    for (auto w = waiting_.begin(); w != waiting_.end(); ++w) {
        if (w->started)
            continue;  // its rest is looked for at the start of a chunk only
        const char first = w->rest.front();
        if (first == absent)
            continue;
        if (!split.rest.contains(first)) {
            absent = first;
            continue;
        }
        const qsizetype index = split.rest.indexOf(w->rest);
        // The echo nearest the start of the chunk wins; at the same place the earlier request
        // does.
        if (index >= 0 && (at < 0 || index < at)) {
            at = index;
            found = w;
        }
    }
    if (found == waiting_.end())
        return false;
    split.echo += found->rest;
    split.rest.remove(at, found->rest.size());
    waiting_.erase(waiting_.begin(), found + 1);  // earlier sends were not echoed
    return true;
}

void TEchoFilter::FinishStarted(TSplit& split)
{
    for (auto w = waiting_.begin(); w != waiting_.end(); ++w) {
        if (w->started && split.rest.startsWith(w->rest)) {
            split.echo += w->rest;
            split.rest.remove(0, w->rest.size());
            waiting_.erase(waiting_.begin(), w + 1);
            return;
        }
    }
}

void TEchoFilter::TakeCutEcho(TSplit& split)
{
    for (auto w = waiting_.begin(); w != waiting_.end(); ++w) {
        if (w->started)
            continue;
        // Whole echoes are gone already, so at most all but one character is tried, longest first.
        // For "ABC\r" and a chunk ending in "AB", length 3 fails, 2 fits, and "C\r" stays awaited.
        for (qsizetype length = std::min(w->rest.size() - 1, split.rest.size()); length > 0; --length) {
            if (split.rest.endsWith(QByteArrayView(w->rest).first(length))) {
                split.echo += w->rest.first(length);
                split.rest.chop(length);
                w->rest.remove(0, length);
                w->started = true;
                // Drops the earlier requests but keeps this one, changed beforehand because the
                // erase may invalidate `w`.
                waiting_.erase(waiting_.begin(), w);
                return;
            }
        }
    }
}

}  // namespace ds_link
