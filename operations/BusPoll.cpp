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
using protocol::TDevice;
using protocol::TReplyContent;

namespace {

constexpr int kBitsPerCharacter = 10;
constexpr std::size_t kRequestLength = 6;          // "#", the address, the command, CR
constexpr std::size_t kResultLength = 11;          // "!", the address, "LR", five digits, CR
constexpr std::size_t kIdentificationLength = 39;  // "%", the address, the sensor's data, CR
// A stop is seen within this, however long the engine waits.
constexpr std::chrono::milliseconds kLongestWait{50};
constexpr std::chrono::seconds kRateWindow{1};

// The readings a second since the rate's mark, once a window has passed; under the
// figures' mutex.
template <typename TSensorState>
void MarkRate(TSensorState& sensor, TBusFigures& figures, std::chrono::steady_clock::time_point now)
{
    if (now - sensor.rateMark < kRateWindow)
        return;
    figures.pollsPerSecond =
        double(figures.readings - sensor.readingsAtMark) / std::chrono::duration<double>(now - sensor.rateMark).count();
    sensor.rateMark = now;
    sensor.readingsAtMark = figures.readings;
}

}  // namespace

struct TBusPoller::TSensor {
    std::unique_ptr<TDevice> device;  // the engine's own record: in no registry
    std::int32_t baud = 0;
    bool identified = false;
    int misses = 0;
    TSteady::time_point due{};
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
        sensor.device->nearLimit = target.nearLimit;
        sensor.baud = target.baud;
        sensor.identified = target.range > 0;
        sensors_.push_back(std::move(sensor));
    }
    last_ = sensors_.empty() ? 0 : sensors_.size() - 1;
}

TBusPoller::~TBusPoller()
{
    Stop();
    WaitFor();
}

void TBusPoller::Receive(const QByteArray& delivery)
{
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.append(delivery);
    }
    inboxChanged_.notify_one();
}

void TBusPoller::Stop()
{
    {
        std::lock_guard lock(inboxMutex_);
        stop_.store(true);
    }
    inboxChanged_.notify_one();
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
    extraLatency_ = line_.ExtraLatency();
    lineSpeed_ = line_.Speed();
    start_ = TSteady::now();
    for (TSensor& sensor : sensors_)
        sensor.rateMark = start_;
    if (!options_.findSpeedAmong.empty())
        FindSpeed();
    while (!Stopping()) {
        const TSteady::time_point now = TSteady::now();
        if (const std::optional<std::size_t> next = NextDue(now)) {
            Poll(*next);
            continue;
        }
        TSteady::time_point due = TSteady::time_point::max();
        for (const TSensor& sensor : sensors_)
            due = std::min(due, sensor.due);
        std::unique_lock lock(inboxMutex_);
        inboxChanged_.wait_until(lock, std::min(due, now + kLongestWait), [this] { return stop_.load(); });
    }
}

// The first sensor due after the one polled last, round the bus.
std::optional<std::size_t> TBusPoller::NextDue(TSteady::time_point now) const
{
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
void TBusPoller::FindSpeed()
{
    std::vector<std::int32_t> rates = options_.findSpeedAmong;
    std::vector<bool> found(sensors_.size(), false);
    for (std::size_t i = 0; i < sensors_.size() && !Stopping(); ++i) {
        TSensor& sensor = sensors_[i];
        for (auto rate = rates.begin(); rate != rates.end() && !Stopping(); ++rate) {
            sensor.baud = *rate;
            QByteArray answer;
            if (Exchange(sensor, "ID", kIdentificationLength, answer) != TAnswer::Ours)
                continue;
            {
                std::lock_guard lock(figuresMutex_);
                if (!foundSpeed_)
                    foundSpeed_ = *rate;
            }
            found[i] = true;
            Answered(i, answer, TSteady::now());
            std::rotate(rates.begin(), rate, rate + 1);
            break;
        }
    }
    const std::optional<std::int32_t> bus = FoundSpeed();
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        if (!found[i])
            sensors_[i].baud = bus.value_or(targets_[i].baud);
}

void TBusPoller::Poll(std::size_t index)
{
    last_ = index;
    TSensor& sensor = sensors_[index];
    QByteArray answer;
    const TAnswer got = sensor.identified ? Exchange(sensor, "LR", kResultLength, answer)
                                          : Exchange(sensor, "ID", kIdentificationLength, answer);
    const TSteady::time_point now = TSteady::now();
    if (got == TAnswer::Ours)
        Answered(index, answer, now);
    else
        Missed(index, got, now);
}

TBusPoller::TAnswer TBusPoller::Exchange(TSensor& sensor, const char* command, std::size_t answerLength,
                                         QByteArray& answer)
{
    if (lineSpeed_ != sensor.baud) {
        line_.SetSpeed(sensor.baud);
        lineSpeed_ = sensor.baud;
    }
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.clear();  // what came since the last answer answers no request of ours
    }
    const QByteArray& address = sensor.device->address;
    const auto wire = std::chrono::microseconds(std::int64_t(kRequestLength + answerLength) * kBitsPerCharacter *
                                                1000000 / std::max(1, sensor.baud));
    const TSteady::time_point deadline = TSteady::now() + wire + options_.answerMargin + extraLatency_;
    if (!line_.Send("#" + address + command + "\r"))
        return TAnswer::None;

    // The lines received until the deadline: the first that carries the address answers;
    // another sensor's is a late answer to an earlier request; anything else is garbage.
    QByteArray received;
    bool garbage = false;
    while (TakeInbox(received, deadline)) {
        qsizetype end;
        while ((end = received.indexOf('\r')) >= 0) {
            const QByteArray line = received.first(end + 1);
            received.remove(0, end + 1);
            const qsizetype mark = [&] {
                const qsizetype bang = line.indexOf('!');
                const qsizetype percent = line.indexOf('%');
                return bang < 0 ? percent : percent < 0 ? bang : std::min(bang, percent);
            }();
            const QByteArrayView from = mark < 0 ? QByteArrayView() : QByteArrayView(line).sliced(mark);
            const QByteArrayView carried = AnswerAddress(from);
            if (carried == QByteArrayView(address)) {
                answer = from.toByteArray();
                return answer.size() == qsizetype(answerLength) || answerLength == kIdentificationLength
                           ? TAnswer::Ours
                           : TAnswer::Garbled;
            }
            if (carried.isEmpty())
                garbage = true;
        }
    }
    return garbage || !received.isEmpty() ? TAnswer::Garbled : TAnswer::None;
}

bool TBusPoller::TakeInbox(QByteArray& into, TSteady::time_point until)
{
    std::unique_lock lock(inboxMutex_);
    for (;;) {
        if (!inbox_.isEmpty()) {
            into.append(inbox_);
            inbox_.clear();
            return true;
        }
        const TSteady::time_point now = TSteady::now();
        if (now >= until || Terminated())
            return false;
        // A stop does not end the wait: the answer under way is taken in, not left to
        // whoever reads the line next.
        inboxChanged_.wait_until(lock, std::min(until, now + kLongestWait));
    }
}

void TBusPoller::Answered(std::size_t index, const QByteArray& answer, TSteady::time_point now)
{
    TSensor& sensor = sensors_[index];
    TDevice& device = *sensor.device;
    TReplyContent content;
    try {
        DecodeAnswer(device, answer, false, content);
    } catch (const std::exception&) {
        return Missed(index, TAnswer::Garbled, now);
    }
    sensor.misses = 0;
    sensor.due = options_.interval.count() > 0 ? now + options_.interval : now;
    if (answer.startsWith('%')) {
        std::lock_guard lock(figuresMutex_);
        figures_[index].identity = TBusIdentity{platform::DecodeWireText(device.model).trimmed(), device.serialNumber,
                                                device.range, device.nearLimit, sensor.baud};
    }
    SetState(index, TBusSensorState::Online);
    if (!sensor.identified) {
        sensor.identified = answer.startsWith('%');
        return;
    }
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
    reading.seconds = std::chrono::duration<double>(now - start_).count();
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
            silent = ++sensor.misses >= options_.missesBeforeSilent;
        }
        MarkRate(sensor, figures, now);
    }
    sensor.due = silent ? now + options_.silentRetry : options_.interval.count() > 0 ? now + options_.interval : now;
    if (silent)
        SetState(index, TBusSensorState::Silent);
}

void TBusPoller::SetState(std::size_t index, TBusSensorState state)
{
    {
        std::lock_guard lock(figuresMutex_);
        if (figures_[index].state == state)
            return;
        figures_[index].state = state;
    }
    view_.BusSensorState(int(index), state);
}

}  // namespace operations
