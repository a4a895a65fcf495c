/*
 * Collects received bytes in held_ and cuts them into deliveries. Feed appends, cuts by size and
 * then for awaited answers, and leaves the cuts that depend on time to Poll. NextDeadline works
 * from the same times as Poll, so a change to one condition must be made in both.
 */
#include "link/DeliveryRule.h"

#include <algorithm>
#include <utility>

namespace ds_link {

TDeliveryRule::TTime TDeliveryRule::GapForBaud(int baud)
{
    if (baud <= 0)
        return kMinGap;
    // 20 bits take 2'083'333 ns at 9600 baud and 173'611 ns at 115200; above 200000 baud the
    // minimum of 100 us applies.
    const TTime twoChars{std::chrono::nanoseconds(std::chrono::seconds(1)).count() * kGapBits / baud};
    return std::max<TTime>(twoChars, kMinGap);
}

TDeliveryRule::TDeliveryRule(int baud, std::chrono::milliseconds cap, int maxSize)
    : gap_(GapForBaud(baud)), cap_(kDefaultCap), maxSize_(kDefaultMaxSize)
{
    SetCap(cap);
    SetMaxSize(maxSize);
}

void TDeliveryRule::SetBaud(int baud) { gap_ = GapForBaud(baud); }

void TDeliveryRule::SetCap(std::chrono::milliseconds cap) { cap_ = std::max(cap, std::chrono::milliseconds(1)); }

// At least 1, or the size loop in Feed would never end.
void TDeliveryRule::SetMaxSize(int maxSize) { maxSize_ = std::max(1, maxSize); }

void TDeliveryRule::ExpectAnswers(int count)
{
    // Feed passes a negative count to settle answers; the clamp absorbs carriage returns beyond
    // those awaited.
    answersExpected_ = std::clamp(answersExpected_ + count, 0, kMaxAwaited);
}

QList<QByteArray> TDeliveryRule::Feed(QByteArrayView bytes, TTime now)
{
    QList<QByteArray> out;
    if (!bytes.isEmpty()) {
        if (held_.isEmpty())
            firstByte_ = now;
        held_.append(bytes);
        lastByte_ = now;
        while (held_.size() >= maxSize_)
            CutAfterLastCr(out, maxSize_, now);
        if (answersExpected_ > 0 && HoldsCr()) {
            CutAfterLastCr(out, held_.size(), now);
            // Two answers cut out together settle two requests.
            ExpectAnswers(-int(out.back().count('\r')));
        }
    }
    out.append(Poll(now));
    return out;
}

QList<QByteArray> TDeliveryRule::Poll(TTime now)
{
    QList<QByteArray> out;
    // A cut leaves bytes without a carriage return and restarts their cap at `now`, so the next
    // round ends the loop.
    while (!held_.isEmpty()) {
        if (EndsWithCr() && !InBurst() && now >= lastByte_ + gap_)
            out.append(std::exchange(held_, {}));
        else if (HoldsCr() ? now >= (InBurst() ? BurstDue() : firstByte_ + cap_) : now >= DueWithoutCr())
            CutAfterLastCr(out, held_.size(), now);
        else
            break;
    }
    if (!out.isEmpty() && answersExpected_ == 0)
        lastUnawaited_ = now;
    return out;
}

std::optional<TDeliveryRule::TTime> TDeliveryRule::NextDeadline() const
{
    if (held_.isEmpty())
        return std::nullopt;
    if (!HoldsCr())
        return DueWithoutCr();
    const TTime capAt = firstByte_ + cap_;
    if (InBurst())
        return std::min(capAt, BurstDue());
    return EndsWithCr() ? std::min(capAt, lastByte_ + gap_) : capAt;
}

bool TDeliveryRule::InBurst() const
{
    // The gap is below 8 ms only above 2500 baud, so a stream at 2400 is never batched.
    return answersExpected_ == 0 && gap_ < kBurstBatch && lastUnawaited_ && firstByte_ - *lastUnawaited_ < kBurstWindow;
}

TDeliveryRule::TTime TDeliveryRule::DueWithoutCr() const
{
    const TTime capAt = firstByte_ + cap_;
    // With a 40 ms cap at 9600 baud, a last byte at 39.5 ms moves the due time to about 41.6 ms;
    // one at 20 ms leaves it at 40.
    return std::max(capAt, std::min(lastByte_ + gap_, firstByte_ + 2 * cap_));
}

QByteArray TDeliveryRule::TakeAll()
{
    answersExpected_ = 0;
    lastUnawaited_.reset();
    return std::exchange(held_, {});
}

void TDeliveryRule::Clear()
{
    answersExpected_ = 0;
    lastUnawaited_.reset();
    held_.clear();
}

void TDeliveryRule::CutAfterLastCr(QList<QByteArray>& out, qsizetype within, TTime cutTime)
{
    // Of "ab\rcd" with `within` 5, "ab\r" goes out and "cd" stays, its cap counted from cutTime.
    const qsizetype lastCr = held_.lastIndexOf('\r', within - 1);
    const qsizetype length = lastCr >= 0 ? lastCr + 1 : within;
    out.append(held_.first(length));
    held_.remove(0, length);
    if (!held_.isEmpty())
        firstByte_ = cutTime;
}

}  // namespace ds_link
