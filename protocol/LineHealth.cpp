/*
 * Matches received data to the requests waiting for it and turns the outcome into counts, response
 * times and hints. Each traffic entry first expires overdue requests; then a sent one takes the
 * waiting slot of its address, while received bytes are cut into frames that may close a slot or
 * count as noise. At most one request waits per address. Record, Report and Clear take the mutex;
 * the private helpers rely on it being held and must not lock it again.
 */
#include "protocol/LineHealth.h"

#include "protocol/RunState.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <cmath>

namespace protocol {

using ds_link::TTrafficDirection;
using ds_link::TTrafficEntry;

namespace {

constexpr std::size_t kRecentReplies = 1000;
constexpr std::size_t kRecentExcess = 64;
constexpr int kRequestsForNothingReceived = 3;
constexpr int kMalformedForWrongBaud = 3;
constexpr std::size_t kRepliesForLatency = 8;
constexpr double kLatencyStepMs = 16;
constexpr double kLatencyToleranceMs = 3;

// Printable text between the address and the closing carriage return.
bool WellFormed(QByteArrayView frame)
{
    if (!frame.endsWith('\r'))
        return false;
    // The test above guarantees at least one byte, so end() - 1 is valid; a lone carriage return
    // passes.
    return std::all_of(frame.begin(), frame.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; });
}

// "!" and five digits: a frame of a result stream, which answers no request.
bool StreamFrame(QByteArrayView frame)
{
    // The size is tested first, which keeps the fixed indexes in range.
    return frame.size() == 7 && frame[0] == '!' && frame[6] == '\r' &&
           std::all_of(frame.begin() + 1, frame.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

// Takes a copy because nth_element reorders it. The values must not be empty; with an even count
// the upper middle one is returned, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

void TLineHealth::Record(const TTrafficEntry& entry)
{
    std::lock_guard lock(mutex_);
    if (entry.opening != lastOpening_)
        TimeOutAll();  // the port was opened again: nothing still waiting will be answered
    lastOpening_ = entry.opening;
    // Done before the entry is looked at, so that a reply coming too late no longer finds its
    // request.
    TimeOutOlderThan(TClock::now() - std::chrono::milliseconds(state_.replyTimeout));
    switch (entry.direction) {
    case TTrafficDirection::Sent:
        Sent(entry);
        return;
    case TTrafficDirection::Echo:
        bytesReceived_ += entry.bytes.size();
        // Once set, this holds until Clear().
        echoLeftIn_ = echoLeftIn_ || !entry.suppressed;
        return;
    case TTrafficDirection::Received:
        bytesReceived_ += entry.bytes.size();
        for (qsizetype start = 0; start < entry.bytes.size();) {
            qsizetype end = entry.bytes.indexOf('\r', start);
            // The carriage return stays with its frame. A tail without one becomes a frame of its
            // own: "!0A12\r!0B" is cut into six bytes and three.
            end = end < 0 ? entry.bytes.size() : end + 1;
            Frame(QByteArrayView(entry.bytes).sliced(start, end - start), entry);
            start = end;
        }
        return;
    }
}

void TLineHealth::Sent(const TTrafficEntry& entry)
{
    if (entry.bytes.size() < 3 || entry.bytes[0] != '#')
        return;
    ++requestsSent_;
    TCounts& counts = addresses_[entry.bytes.sliced(1, 2)];
    // The slot is about to be overwritten, so the older request is settled first.
    if (counts.waiting)
        Expire(counts);
    // A probe is counted later, in Replied or Malformed, if something answers it.
    if (!entry.probe)
        ++counts.requests;
    const TRequestKey request = RequestKeyOf(entry.bytes);
    // In "#0AW010B\r" the new address "0B" stands at offset 6, after "#", the old address and
    // "W01".
    const QByteArray newAddress =
        request == KeyOfCommand("W01") && entry.bytes.size() >= 8 ? entry.bytes.sliced(6, 2) : QByteArray();
    counts.waiting = TWaiting{entry.sinceOpenUs,  TClock::now(), entry.sequence, request,
                              entry.bytes.size(), entry.probe,   newAddress};
}

void TLineHealth::Frame(QByteArrayView frame, const TTrafficEntry& entry)
{
    const QByteArrayView address = AnswerAddress(frame);
    // Tried before the lookup by address: a reply from a newly written address must go to that
    // write, not to an older request waiting at the same address.
    if (TCounts* counts = AnsweredElsewhere(frame, address)) {
        Replied(*counts, frame, entry);
        return;
    }
    if (!address.isEmpty()) {
        const auto found = addresses_.find(address.toByteArray());
        if (found != addresses_.end() && found->second.waiting) {
            Replied(found->second, frame, entry);
            return;
        }
    }
    if (StreamFrame(frame))
        return;
    // Counted even when the garbage is also charged to a waiting request below.
    ++noise_;
    if (TCounts* latest = LatestWaiting()) {
        // Probes go out one after the other: garbage tells the speed, not whose it was.
        if (latest->waiting->probe)
            MalformedAt(entry.baud);
        else
            Malformed(*latest, entry.baud);
    }
}

TLineHealth::TCounts* TLineHealth::AnsweredElsewhere(QByteArrayView frame, QByteArrayView address)
{
    TCounts* latest = LatestWaiting();
    if (!latest)
        return nullptr;
    // Only the latest request is considered, so a stream frame is not credited to an "ST" that a
    // newer request has followed.
    if (StreamFrame(frame) && latest->waiting->request == KeyOfCommand("ST"))
        return latest;
    if (!address.isEmpty() && latest->waiting->newAddress == address)
        return latest;
    return nullptr;
}

void TLineHealth::Replied(TCounts& counts, QByteArrayView frame, const TTrafficEntry& entry)
{
    // Copied, because the reset below destroys the original while its fields are still needed.
    const TWaiting waiting = *counts.waiting;
    const double ms = double(entry.sinceOpenUs - waiting.sentUs) / 1000;
    // The answer to "ST" is recognised by its shape, other answers by their key matching the
    // request's.
    const bool answers =
        waiting.request == KeyOfCommand("ST") ? StreamFrame(frame) : AnswerKeyOf(frame) == waiting.request;
    if (!WellFormed(frame) || !answers) {
        Malformed(counts, entry.baud);
        return;
    }
    counts.waiting.reset();
    if (waiting.probe)
        ++counts.requests;
    ++counts.replies;
    ++speeds_[entry.baud].replies;
    // The oldest time makes room, so the median follows recent replies, while worstMs covers
    // everything since Clear().
    if (counts.recentMs.size() == kRecentReplies)
        counts.recentMs.erase(counts.recentMs.begin());
    counts.recentMs.push_back(ms);
    counts.worstMs = std::max(counts.worstMs, ms);
    if (entry.baud > 0) {
        if (excessMs_.size() == kRecentExcess)
            excessMs_.erase(excessMs_.begin());
        // Beyond the time the request and its reply take on the wire.
        excessMs_.push_back(ms - double(waiting.bytes + frame.size()) * 10 * 1000 / entry.baud);
    }
}

// Needs a waiting request in `counts`; its probe flag is read before the slot is emptied.
void TLineHealth::Malformed(TCounts& counts, std::int32_t baud)
{
    if (counts.waiting->probe)
        ++counts.requests;  // something did answer it
    counts.waiting.reset();
    ++counts.malformed;
    MalformedAt(baud);
}

void TLineHealth::MalformedAt(std::int32_t baud) { ++speeds_[baud].malformed; }

TLineHealth::TCounts* TLineHealth::LatestWaiting()
{
    TCounts* latest = nullptr;
    // The sequence decides, as the map is ordered by address and not by time.
    for (auto& [address, counts] : addresses_)
        if (counts.waiting && (!latest || counts.waiting->sequence > latest->waiting->sequence))
            latest = &counts;
    return latest;
}

void TLineHealth::Expire(TCounts& counts)
{
    // An unanswered probe is an empty address, nothing more.
    if (!counts.waiting->probe)
        ++counts.timeOuts;
    counts.waiting.reset();
}

void TLineHealth::TimeOutAll()
{
    for (auto& [address, counts] : addresses_)
        if (counts.waiting)
            Expire(counts);
}

void TLineHealth::TimeOutOlderThan(TClock::time_point limit)
{
    for (auto& [address, counts] : addresses_)
        if (counts.waiting && counts.waiting->sentAt < limit)
            Expire(counts);
}

THealthReport TLineHealth::Report()
{
    std::lock_guard lock(mutex_);
    // On a quiet line no Record() call comes to expire old requests, so it is done here too.
    TimeOutOlderThan(TClock::now() - std::chrono::milliseconds(state_.replyTimeout));
    THealthReport report;
    for (const auto& [address, counts] : addresses_) {
        if (counts.requests == 0)
            continue;  // probes only, none answered: an empty address
        TAddressHealth health{address, counts.requests, counts.replies, counts.timeOuts, counts.malformed, {}, {}};
        if (!counts.recentMs.empty()) {
            health.medianMs = Median(counts.recentMs);
            health.worstMs = counts.worstMs;
        }
        report.addresses.push_back(health);
    }
    report.noise = noise_;
    report.hints = Hints();
    return report;
}

std::vector<std::pair<THealthHint, std::int32_t>> TLineHealth::Hints() const
{
    std::vector<std::pair<THealthHint, std::int32_t>> hints;
    if (bytesReceived_ == 0 && requestsSent_ >= kRequestsForNothingReceived)
        hints.emplace_back(THealthHint::NothingReceived, 0);
    // A single good reply at a speed rules the hint out for that speed.
    for (const auto& [baud, counts] : speeds_)
        if (counts.replies == 0 && counts.malformed >= kMalformedForWrongBaud)
            hints.emplace_back(THealthHint::BaudProbablyWrong, baud);
    if (echoLeftIn_)
        hints.emplace_back(THealthHint::EchoNotSuppressed, 0);
    const auto onStep = [](double excess) {
        // An excess of 33 ms rounds to 2 steps and is 1 ms off, so it counts; 24 ms is 8 ms off
        // and does not; 5 ms rounds to no step at all.
        const double steps = std::round(excess / kLatencyStepMs);
        return steps >= 1 && std::abs(excess - steps * kLatencyStepMs) <= kLatencyToleranceMs;
    };
    // At least four fifths must lie on a step, in whole numbers: of 8 replies 7 are enough (35 >=
    // 32), 6 are not (30 < 32).
    if (excessMs_.size() >= kRepliesForLatency &&
        std::count_if(excessMs_.begin(), excessMs_.end(), onStep) * 5 >= std::ptrdiff_t(excessMs_.size()) * 4)
        hints.emplace_back(THealthHint::UsbLatency16ms, 0);
    return hints;
}

void TLineHealth::Clear()
{
    std::lock_guard lock(mutex_);
    // Waiting requests go too, so a reply still on its way finds none to answer.
    addresses_.clear();
    speeds_.clear();
    excessMs_.clear();
    bytesReceived_ = 0;
    requestsSent_ = 0;
    noise_ = 0;
    echoLeftIn_ = false;
}

}  // namespace protocol
