#pragma once
// The delivery rule of the serial link: cuts the received byte stream into deliveries.
// A delivery holds the bytes received since the previous one, at most MaxSize, and is due
//  - when it holds the carriage return that ends an awaited answer: a request went out
//    (ExpectAnswer) and its answer ends at its carriage return, so it goes out at once,
//    up to its last carriage return; or
//  - when it ends with a carriage return and the line has then been quiet for the gap
//    (two characters at the line's speed, at least kMinGap), or
//  - when the cap (the polling delay, 40 ms) has passed since its first byte, or
//  - when it reaches MaxSize bytes.
// While data that no request awaits keeps coming (a stream: it resumes within kBurstWindow
// of the previous such delivery), at a speed whose gap is shorter than kBurstBatch, the
// gap is not waited for: the bytes up to the last carriage return go out kBurstBatch after
// the first of them (at most at the cap), so that a stream at the line rate is handed over
// some hundred times a second, not once a frame. An awaited answer still goes out at its
// carriage return.
// When the cap or the size forces it out, it ends just after its last carriage return and
// the bytes after it open the next delivery; with no carriage return it goes out whole.
// A delivery without any carriage return that is still receiving bytes at the cap (its
// last byte came less than a gap ago) waits for the line to pause for the gap or for a
// carriage return, at most until twice the cap: a reply whose carriage return comes just
// after the cap (at 9600 baud a 39-byte identification reply spends 40.6 ms on the wire)
// is not cut off before it.
//
// Fed with bytes and the times they were read; it has no clock and no port, so the I/O
// thread and the tests drive it alike. Bytes read late (after a deadline the reader did
// not poll at) join the held bytes before the due deliveries are cut, so a reader that
// falls behind merges frames rather than cutting one in two. One owner, no locking.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <chrono>
#include <optional>

namespace ds_link {

class TDeliveryRule {
public:
    using TTime = std::chrono::nanoseconds;  // on any steady clock

    static constexpr int kDefaultMaxSize = 2048;
    static constexpr std::chrono::milliseconds kDefaultCap{40};
    static constexpr std::chrono::microseconds kMinGap{100};
    static constexpr int kMaxAwaited = 255;
    static constexpr int kGapBits = 2 * 10;  // two characters of 10 bits
    static constexpr std::chrono::milliseconds kBurstBatch{8};
    static constexpr std::chrono::milliseconds kBurstWindow{8};

    static TTime GapForBaud(int baud);

    explicit TDeliveryRule(int baud = 9600, std::chrono::milliseconds cap = kDefaultCap, int maxSize = kDefaultMaxSize);

    void SetBaud(int baud);
    void SetCap(std::chrono::milliseconds cap);
    void SetMaxSize(int maxSize);
    TTime Gap() const { return gap_; }
    TTime Cap() const { return cap_; }
    int MaxSize() const { return maxSize_; }

    // `count` requests went out: as many carriage returns to come end awaited answers.
    void ExpectAnswers(int count);
    int AnswersExpected() const { return answersExpected_; }

    // Bytes read at `now` (no earlier than any previous call). Returns the deliveries due by
    // then, oldest first.
    QList<QByteArray> Feed(QByteArrayView bytes, TTime now);
    // The deliveries due at `now`, oldest first.
    QList<QByteArray> Poll(TTime now);
    // When the next delivery falls due if no more bytes come; none while nothing is held.
    std::optional<TTime> NextDeadline() const;

    // Everything held, at once (the link closes); the rule is empty afterwards and awaits
    // no answer (so after Clear).
    QByteArray TakeAll();
    void Clear();
    bool IsEmpty() const { return held_.isEmpty(); }
    // The held bytes continue a stream that no request awaits: they go out in a batch, so a
    // reader may take the bytes every kBurstBatch rather than as they arrive.
    bool Batching() const { return !held_.isEmpty() && InBurst(); }

private:
    // Hands over the first `within` bytes up to and including their last carriage return,
    // or all of them when they hold none; what is left starts a delivery at `cutTime`.
    void CutAfterLastCr(QList<QByteArray>& out, qsizetype within, TTime cutTime);
    bool EndsWithCr() const { return held_.endsWith('\r'); }
    bool HoldsCr() const { return held_.contains('\r'); }
    // When a delivery without a carriage return is due: at the cap, or, while bytes still
    // arrive then, when the line pauses for the gap, at most at twice the cap.
    TTime DueWithoutCr() const;
    // Whether the held bytes continue a stream that no request awaits.
    bool InBurst() const;
    TTime BurstDue() const { return firstByte_ + std::min<TTime>(kBurstBatch, cap_); }

    QByteArray held_;
    TTime firstByte_{};
    TTime lastByte_{};
    TTime gap_;
    TTime cap_;
    int maxSize_;
    int answersExpected_ = 0;
    // When the last delivery that no request awaited went out.
    std::optional<TTime> lastUnawaited_;
};

}  // namespace ds_link
