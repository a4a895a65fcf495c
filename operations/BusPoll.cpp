#include "operations/BusPoll.h"

#include "platform/WireText.h"
#include "protocol/Device.h"
#include "protocol/ReplyDecoder.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

namespace operations {

using ds_link::TPort;
using protocol::AddressText;
using protocol::AnswerAddress;
using protocol::kOutOfRange;
using protocol::LateAnswerWindow;
using protocol::TDevice;
using protocol::TReplyContent;
using protocol::WireTime;

namespace {

constexpr std::size_t kRequestLength = 6;          // "#", the address, the command, CR
constexpr std::size_t kResultLength = 11;          // "!", the address, "LR", five digits, CR
constexpr std::size_t kIdentificationLength = 39;  // "%", the address, the sensor's data, CR
// A stop is seen within this, however long the engine waits.
constexpr std::chrono::milliseconds kLongestWait{50};
constexpr std::chrono::seconds kRateWindow{1};
constexpr std::chrono::milliseconds kLongestPatience{250};
// Misses in a row beyond which the wait doubles no more.
constexpr int kMostDoublings = 4;

// The readings a second since the rate's mark, once a window has passed; under the
// figures' mutex.
template <typename TSensorState>
void MarkRate(TSensorState& sensor, TBusFigures& figures, std::chrono::steady_clock::time_point now)
{
    // The window is at least a second but stretches to the next answer or miss: 50 readings over
    // 1.25 s give 40 a second. Misses call this too, so the rate of a sensor that went quiet falls
    // to 0 instead of keeping its last value.
    if (now - sensor.rateMark < kRateWindow)
        return;
    figures.pollsPerSecond =
        double(figures.readings - sensor.readingsAtMark) / std::chrono::duration<double>(now - sensor.rateMark).count();
    sensor.rateMark = now;
    sensor.readingsAtMark = figures.readings;
}

// A line from its first "!" or "%" on; empty when it holds neither.
QByteArrayView FromAnswerMark(QByteArrayView line)
{
    const qsizetype bang = line.indexOf('!');
    const qsizetype percent = line.indexOf('%');
    const qsizetype mark = bang < 0 ? percent : percent < 0 ? bang : std::min(bang, percent);
    return mark < 0 ? QByteArrayView() : line.sliced(mark);
}

}  // namespace

struct TBusPoller::TSensor {
    std::unique_ptr<TDevice> device;  // the engine's own record: in no registry
    QByteArray askResult;             // "#", the address, "LR", CR
    QByteArray askIdentity;           // the same with "ID"
    std::int32_t baud = 0;
    bool identified = false;
    int misses = 0;
    TSteady::time_point due{};
    // The last request the engine gave up on: its answer may still come.
    std::optional<TSteady::time_point> givenUpOn;
    TSteady::time_point firstMiss{};             // of the misses in a row
    std::optional<TSteady::duration> replyTime;  // smoothed, beyond the exchange's time on the wire
    // In-range readings for the mean, and the rate's mark.
    std::int64_t inRange = 0;
    double sum = 0;
    TSteady::time_point rateMark{};
    std::int64_t readingsAtMark = 0;
};

TBusPoller::TBusPoller(TPort& line, std::vector<TBusTarget> targets, TBusPollOptions options, TBusView& view)
    : line_(line), targets_(std::move(targets)), options_(std::move(options)), view_(view), figures_(targets_.size())
{
    for (const TBusTarget& target : targets_) {
        TSensor sensor;
        sensor.device = std::make_unique<TDevice>(AddressText(target.address));
        sensor.device->range = target.range;
        sensor.askResult = "#" + sensor.device->address + "LR\r";
        sensor.askIdentity = "#" + sensor.device->address + "ID\r";
        sensor.device->nearLimit = target.nearLimit;
        sensor.baud = target.baud;
        sensor.identified = target.range > 0;
        sensors_.push_back(std::move(sensor));
    }
    last_ = sensors_.empty() ? 0 : sensors_.size() - 1;
}

// The thread uses the members and the view, so it has to end before any member is destroyed. The
// wait can last as long as the exchange under way.
TBusPoller::~TBusPoller()
{
    Stop();
    WaitFor();
}

void TBusPoller::Receive(const QByteArray& delivery)
{
    const TSteady::time_point now = TSteady::now();
    std::unique_lock lock(mutex_);
    received_.append(QByteArrayView(delivery));  // the line may lend its bytes for the call only
    TakeLines(now);
    if (!polling_ || out_)
        return;
    // The answer is in: the next request goes out from here, unless the engine's thread
    // must change the line's speed for it first.
    if (options_.sendOnDelivery && !Stopping() && PollNextDue(lock, now, true))
        return;
    changed_.notify_one();
}

void TBusPoller::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    changed_.notify_one();
}

bool TBusPoller::Stopping() const { return stop_.load() || Terminated(); }

std::vector<TBusFigures> TBusPoller::Figures() const
{
    std::lock_guard lock(figuresMutex_);
    return figures_;
}

std::optional<std::int32_t> TBusPoller::FoundSpeed() const
{
    std::lock_guard lock(figuresMutex_);
    return foundSpeed_;
}

void TBusPoller::Execute()
{
    if (sensors_.empty())
        return;
    if (!line_.Open()) {
        lineFailed_.store(true);
        return;
    }
    // Asked once: each question to the link waits for its I/O thread.
    const std::chrono::milliseconds extraLatency = line_.ExtraLatency();
    const std::int32_t lineSpeed = line_.Speed();
    std::unique_lock lock(mutex_);
    extraLatency_ = extraLatency;
    lineSpeed_ = lineSpeed;
    start_ = TSteady::now();
    for (TSensor& sensor : sensors_)
        sensor.rateMark = start_;
    if (!options_.findSpeedAmong.empty())
        FindSpeed(lock);
    polling_ = true;
    while (!Stopping()) {
        const TSteady::time_point now = TSteady::now();
        if (out_) {
            // The deliveries take the answer in; the engine keeps the deadline.
            if (now < out_->deadline) {
                changed_.wait_until(lock, std::min(out_->deadline, now + kLongestWait));
                continue;
            }
            Conclude(TAnswer::None, {}, now);
            continue;
        }
        if (PollNextDue(lock, now, false))
            continue;
        TSteady::time_point due = TSteady::time_point::max();
        for (const TSensor& sensor : sensors_)
            due = std::min(due, sensor.due);
        // A late answer may make its sensor due at once.
        changed_.wait_until(lock, std::min(due, now + kLongestWait));
    }
    // A stop does not end the exchange under way: its answer is taken in, not left to
    // whoever reads the line next.
    AwaitOut(lock);
}

void TBusPoller::AwaitOut(std::unique_lock<std::mutex>& lock)
{
    while (out_ && !Terminated()) {
        const TSteady::time_point now = TSteady::now();
        if (now >= out_->deadline) {
            Conclude(TAnswer::None, {}, now);
            break;
        }
        changed_.wait_until(lock, std::min(out_->deadline, now + kLongestWait));
    }
}

// The first sensor due after the one polled last, round the bus.
std::optional<std::size_t> TBusPoller::NextDue(TSteady::time_point now) const
{
    // With three sensors and last_ at 1 the order tried is 2, 0, 1. The sensor polled last comes
    // at the end, so one that is due again at once cannot keep the others from their turn.
    for (std::size_t step = 1; step <= sensors_.size(); ++step) {
        const std::size_t index = (last_ + step) % sensors_.size();
        if (sensors_[index].due <= now)
            return index;
    }
    return std::nullopt;
}

// Each sensor at each rate in turn, the rate the one before answered at first: on a bus at
// several speeds each sensor is polled at its own. One that answers at none is polled at
// the first rate found (or its target's).
void TBusPoller::FindSpeed(std::unique_lock<std::mutex>& lock)
{
    std::vector<std::int32_t> rates = options_.findSpeedAmong;
    std::vector<bool> found(sensors_.size(), false);
    for (std::size_t i = 0; i < sensors_.size() && !Stopping(); ++i) {
        TSensor& sensor = sensors_[i];
        for (auto rate = rates.begin(); rate != rates.end() && !Stopping(); ++rate) {
            sensor.baud = *rate;
            outcome_.reset();
            Ask(lock, i, "ID", kIdentificationLength);
            AwaitOut(lock);
            if (outcome_ != TAnswer::Ours) {
                sensor.givenUpOn.reset();  // at another speed no answer of it can come
                continue;
            }
            {
                std::lock_guard figuresLock(figuresMutex_);
                if (!foundSpeed_)
                    foundSpeed_ = *rate;
            }
            found[i] = true;
            Answered(i, outcomeText_, TSteady::now());
            std::rotate(rates.begin(), rate, rate + 1);
            break;
        }
    }
    const std::optional<std::int32_t> bus = FoundSpeed();
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        if (!found[i])
            sensors_[i].baud = bus.value_or(targets_[i].baud);
}

bool TBusPoller::PollNextDue(std::unique_lock<std::mutex>& lock, TSteady::time_point now, bool sendOnly)
{
    const std::optional<std::size_t> next = NextDue(now);
    if (!next || (sendOnly && sensors_[*next].baud != lineSpeed_))
        return false;
    if (sensors_[*next].identified)
        Ask(lock, *next, "LR", kResultLength);
    else
        Ask(lock, *next, "ID", kIdentificationLength);
    return true;
}

void TBusPoller::Ask(std::unique_lock<std::mutex>& lock, std::size_t index, const char* command,
                     std::size_t answerLength)
{
    last_ = index;
    TSensor& sensor = sensors_[index];
    if (lineSpeed_ != sensor.baud) {
        lineSpeed_ = sensor.baud;
        lock.unlock();
        line_.SetSpeed(sensor.baud);
        lock.lock();
    }
    // What came while no request was out answers none of this moment; a late answer in it
    // still tells its sensor's reply time.
    TakeLines(TSteady::now());
    received_.clear();
    sensor.givenUpOn.reset();  // asked again only once an answer to it would have come

    TOut out;
    out.number = ++asked_;
    out.index = index;
    out.key = protocol::KeyOfCommand(command);
    out.answerLength = answerLength;
    out.sent = TSteady::now();
    out.deadline = out.sent + WireTime(kRequestLength + answerLength, sensor.baud) + Patience(sensor) + extraLatency_;
    out_ = out;
    const QByteArray& request = answerLength == kResultLength ? sensor.askResult : sensor.askIdentity;
    // The line is not held under the lock: its write may wait for its own thread, which
    // may be delivering meanwhile.
    lock.unlock();
    const bool sent = line_.Send(request);
    lock.lock();
    if (!sent && out_ && out_->number == out.number) {
        out_.reset();
        Missed(index, TAnswer::None, TSteady::now());
        changed_.notify_one();  // the engine's thread goes on
    }
}

// The lines received until the deadline: the first that carries the address and answers
// the command is the answer; a late answer of an earlier request (this sensor's or
// another's) teaches its reply time; anything else is garbage.
void TBusPoller::TakeLines(TSteady::time_point now)
{
    qsizetype begin = 0;
    for (qsizetype end; (end = received_.indexOf('\r', begin)) >= 0; begin = end + 1) {
        const QByteArrayView from = FromAnswerMark(QByteArrayView(received_).sliced(begin, end + 1 - begin));
        if (LateAnswer(from, now) || !out_)
            continue;
        TSensor& sensor = sensors_[out_->index];
        const QByteArrayView carried = AnswerAddress(from);
        if (carried == QByteArrayView(sensor.device->address)) {
            sensor.givenUpOn.reset();
            const bool whole =
                protocol::AnswerKeyOf(from) == out_->key &&
                (from.size() == qsizetype(out_->answerLength) || out_->answerLength == kIdentificationLength);
            if (whole)
                LearnReplyTime(sensor, now - out_->sent - WireTime(kRequestLength + out_->answerLength, sensor.baud));
            Conclude(whole ? TAnswer::Ours : TAnswer::Garbled, from, now);
            // What follows the answer is left to the next request.
            received_.clear();
            return;
        }
        // Another sensor's answer that the engine no longer waits for is no garbage.
        if (carried.isEmpty())
            out_->garbage = true;
    }
    received_.remove(0, begin);
}

void TBusPoller::Conclude(TAnswer answer, QByteArrayView text, TSteady::time_point now)
{
    const TOut out = *out_;
    out_.reset();
    if (answer == TAnswer::None) {
        if (out.garbage || !received_.isEmpty()) {
            answer = TAnswer::Garbled;
        } else {
            sensors_[out.index].givenUpOn = out.sent;
        }
        received_.clear();
    }
    if (!polling_) {
        outcome_ = answer;
        outcomeText_ = text.toByteArray();
        changed_.notify_one();
        return;
    }
    if (answer == TAnswer::Ours)
        Answered(out.index, text, now);
    else
        Missed(out.index, answer, now);
}

TBusPoller::TSteady::duration TBusPoller::Patience(const TSensor& sensor) const
{
    // At least what a search allows a late answer after the request is out.
    TSteady::duration patience = std::max<TSteady::duration>(
        options_.replyTimeout, LateAnswerWindow(sensor.baud, kResultLength) - WireTime(kResultLength, sensor.baud));
    if (sensor.replyTime)
        patience = std::max<TSteady::duration>(patience, 2 * *sensor.replyTime);
    // Each miss in a row doubles it, up to the limit.
    patience *= 1 << std::min(sensor.misses, kMostDoublings);
    return std::min(patience, PatienceLimit());
}

// An answer from a sensor whose last request the engine gave up on.
bool TBusPoller::LateAnswer(QByteArrayView answer, TSteady::time_point now)
{
    const QByteArrayView address = AnswerAddress(answer);
    if (address.isEmpty())
        return false;
    for (std::size_t i = 0; i < sensors_.size(); ++i) {
        TSensor& sensor = sensors_[i];
        if (!sensor.givenUpOn || QByteArrayView(sensor.device->address) != address)
            continue;
        const TSteady::duration taken =
            now - *sensor.givenUpOn - WireTime(kRequestLength + std::size_t(answer.size()), sensor.baud);
        sensor.givenUpOn.reset();
        sensor.misses = 0;                                           // it answers: its miss was no silence
        sensor.due = std::min(sensor.due, now + options_.interval);  // and nothing of it is on its way
        {
            std::lock_guard lock(figuresMutex_);
            TBusFigures& figures = figures_[i];
            --figures.timeOuts;
            ++figures.lateAnswers;
        }
        LearnReplyTime(sensor, taken);
        return true;
    }
    return false;
}

// The longest wait for an answer, however slow the sensor and however many polls it missed;
// a wait set longer is not cut to it.
TBusPoller::TSteady::duration TBusPoller::PatienceLimit() const
{
    return std::max<TSteady::duration>(kLongestPatience, options_.replyTimeout);
}

// A slower answer counts half at once, a quicker one little by little. `beyond`: the time
// the exchange took beyond its characters on the wire.
void TBusPoller::LearnReplyTime(TSensor& sensor, TSteady::duration beyond)
{
    beyond = std::max(beyond, TSteady::duration::zero());
    if (!sensor.replyTime)
        sensor.replyTime = beyond;
    else if (beyond > *sensor.replyTime)
        sensor.replyTime = (*sensor.replyTime + beyond) / 2;
    else
        sensor.replyTime = (*sensor.replyTime * 7 + beyond) / 8;
    const auto index = std::size_t(&sensor - sensors_.data());
    const TSteady::duration exchange = *sensor.replyTime + WireTime(kRequestLength + kResultLength, sensor.baud);
    std::lock_guard lock(figuresMutex_);
    figures_[index].replyMs = std::chrono::duration<double, std::milli>(exchange).count();
}

void TBusPoller::Answered(std::size_t index, QByteArrayView answer, TSteady::time_point now)
{
    TSensor& sensor = sensors_[index];
    TDevice& device = *sensor.device;
    TReplyContent content;
    try {
        DecodeAnswer(device, QByteArray::fromRawData(answer.data(), answer.size()), false, content);
    } catch (const std::exception&) {
        return Missed(index, TAnswer::Garbled, now);
    }
    sensor.misses = 0;
    sensor.due = options_.interval.count() > 0 ? now + options_.interval : now;
    std::optional<double> silentFrom;
    {
        std::lock_guard lock(figuresMutex_);
        TBusFigures& figures = figures_[index];
        if ((silentFrom = figures.silentSince)) {
            figures.silentSince.reset();
            ++figures.silentStretches;
            figures.silentSeconds += Seconds(now) - *silentFrom;
        }
        if (answer.startsWith('%'))
            figures.identity = TBusIdentity{platform::DecodeWireText(device.model).trimmed(), device.serialNumber,
                                            device.range, device.nearLimit, sensor.baud};
    }
    SetState(index, TBusSensorState::Online);
    if (silentFrom)
        view_.BusSilentStretch(int(index), *silentFrom, Seconds(now));
    if (answer.startsWith('%')) {
        sensor.identified = true;
        return;
    }
    if (!sensor.identified)
        return;
    if (!content.lastValue)
        return Missed(index, TAnswer::Garbled, now);

    TBusReading reading;
    reading.sensor = int(index);
    reading.address = targets_[index].address;
    reading.raw = content.lastValue->raw;
    reading.range = device.range;
    if (!content.lastValue->OutOfRange())
        reading.mm = content.lastValue->millimetres;
    reading.time = std::chrono::system_clock::now();
    reading.seconds = Seconds(now);
    {
        std::lock_guard lock(figuresMutex_);
        TBusFigures& figures = figures_[index];
        ++figures.readings;
        if (reading.mm) {
            const double mm = *reading.mm;
            ++sensor.inRange;
            sensor.sum += mm;
            figures.minimum = std::min(figures.minimum.value_or(mm), mm);
            figures.maximum = std::max(figures.maximum.value_or(mm), mm);
            figures.mean = sensor.sum / double(sensor.inRange);
        } else {
            ++figures.outOfRange;
        }
        reading.errors = figures.Errors();
        figures.latest = reading;
        MarkRate(sensor, figures, now);
    }
    view_.BusReading(reading);
}

void TBusPoller::Missed(std::size_t index, TAnswer answer, TSteady::time_point now)
{
    TSensor& sensor = sensors_[index];
    bool silent = false;
    {
        std::lock_guard lock(figuresMutex_);
        TBusFigures& figures = figures_[index];
        if (answer == TAnswer::Garbled) {
            ++figures.malformed;
        } else {
            ++figures.timeOuts;
            if (sensor.misses++ == 0)
                sensor.firstMiss = now;
            silent = sensor.misses >= options_.missesBeforeSilent;
            if (silent && !figures.silentSince)
                figures.silentSince = Seconds(sensor.firstMiss);
        }
        MarkRate(sensor, figures, now);
    }
    sensor.due = silent ? now + options_.silentRetry : options_.interval.count() > 0 ? now + options_.interval : now;
    // Not asked again while an answer to the request given up on may still come: two
    // answers of one sensor on their way could not be told apart.
    if (sensor.givenUpOn)
        sensor.due = std::max(sensor.due, *sensor.givenUpOn + PatienceLimit());
    if (silent)
        SetState(index, TBusSensorState::Silent);
}

void TBusPoller::SetState(std::size_t index, TBusSensorState state)
{
    {
        std::lock_guard lock(figuresMutex_);
        // The view hears of changes alone, not of each answer or miss.
        if (figures_[index].state == state)
            return;
        figures_[index].state = state;
    }
    view_.BusSensorState(int(index), state);
}

}  // namespace operations
