#pragma once
// Polling a bus: one engine per line asks its sensors round-robin for their last result
// ("LR"), each at its own speed, the next request as soon as the previous answer is in (or
// each sensor at most once an interval), and keeps for each sensor the latest value, its
// minimum, maximum and mean, the polls a second, its reply time and its errors by kind.
// Each answer is waited for at least as long as a search waits for a late one, longer for a
// sensor known to be slow, and twice as long after each miss in a row; an answer that comes
// after the engine gave up on it is counted late and teaches the sensor's reply time, never
// taken for another's. A sensor that missed several polls in a row is silent and asked
// again later without holding up the others; a sensor whose range is not known is asked
// for its identification first. The engine drives the line
// itself on a thread of its own; the line's deliveries reach it through Receive(), from
// whichever thread owns the line, which takes the answer in at once (and, when asked to,
// sends the next request itself). Several engines, each on its own line, run side by side.

#include "link/BaudRates.h"
#include "link/Port.h"
#include "platform/Thread.h"
#include "protocol/WireProtocol.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace operations {

// One sensor of the bus.
struct TBusTarget {
    int address = 1;
    QString label;
    std::int32_t baud = ds_link::kUsualUartRate;
    double range = 0;  // mm; 0 when not known: the sensor is asked for it ("ID") first
    double nearLimit = 0;
};

// One answer to "LR".
struct TBusReading {
    int sensor = 0;  // its index among the targets
    int address = 0;
    std::int32_t raw = 0;
    std::optional<double> mm;  // from the start of the range; none when out of range
    double range = 0;          // the sensor's measuring range, mm
    std::chrono::system_clock::time_point time;
    double seconds = 0;       // since the polling started
    std::int64_t errors = 0;  // the sensor's time-outs and malformed answers so far
    bool OutOfRange() const { return !mm; }
};

enum class TBusSensorState {
    Waiting,  // not answered yet
    Online,   // answered its last request
    Silent,   // missed its last requests in a row: asked again only now and then
};

// A sensor's answer to "ID".
struct TBusIdentity {
    QString model;
    std::int32_t serialNumber = 0;
    double range = 0;  // mm
    double nearLimit = 0;
    std::int32_t baud = 0;  // the speed it answered at
};

// What the engine knows of a sensor so far.
struct TBusFigures {
    TBusSensorState state = TBusSensorState::Waiting;
    std::int64_t readings = 0;  // answers to "LR", out of range included
    std::int64_t outOfRange = 0;
    // Errors by kind: no answer at all, an answer after the engine gave up on it, an
    // answer that is no answer to the request.
    std::int64_t timeOuts = 0;
    std::int64_t lateAnswers = 0;
    std::int64_t malformed = 0;
    // From the request written to its answer in, over the last answers (late ones too).
    std::optional<double> replyMs;
    // Silent stretches, in seconds since the polling started: the one under way, how many
    // have ended and how long they lasted together.
    std::optional<double> silentSince;
    std::int64_t silentStretches = 0;
    double silentSeconds = 0;
    std::optional<TBusReading> latest;
    // Of the readings in range.
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> mean;
    double pollsPerSecond = 0;             // readings a second, over the last second or so
    std::optional<TBusIdentity> identity;  // once it answered "ID"
    std::int64_t Errors() const { return timeOuts + lateAnswers + malformed; }
};

// What the engine reports, in the order it happens: on its own thread, or on the thread
// that delivered the answer.
class TBusView {
public:
    virtual ~TBusView() = default;
    virtual void BusReading(const TBusReading& reading) = 0;
    virtual void BusSensorState(int sensor, TBusSensorState state) = 0;
    // A silent stretch has ended: the sensor answered again. Seconds since the polling
    // started, from its first unanswered poll to the answer.
    virtual void BusSilentStretch(int sensor, double fromSeconds, double toSeconds)
    {
        (void)sensor;
        (void)fromSeconds;
        (void)toSeconds;
    }
};

struct TBusPollOptions {
    // Each sensor at most once this often; 0: as fast as the line allows.
    std::chrono::milliseconds interval{0};
    // How long an answer may take beyond its time on the wire (and a network port's delay)
    // before the engine gives up on it; never less than a search's wait for a late answer.
    // A slow sensor's own reply time and the misses in a row lengthen it.
    std::chrono::milliseconds replyTimeout{20};
    // A sensor that missed this many requests in a row is silent, and asked once this often.
    int missesBeforeSilent = 4;
    std::chrono::milliseconds silentRetry{1000};
    // Look for each sensor's speed first: each target asked for its identification at each
    // of these rates in turn (the rate the one before answered at first), and polled at
    // the rate it answers at; one that answers at none at the first rate found.
    std::vector<std::int32_t> findSpeedAmong;
    // The next request sent from the delivery of the answer before, on the thread that
    // delivers it, instead of from the engine's thread: one thread's wake-up less an
    // exchange. For a line that delivers on a thread of its own.
    bool sendOnDelivery = false;
};

class TBusPoller final : public platform::TThread {
public:
    // `line` and `view` outlive the engine; the line is opened when polling starts.
    TBusPoller(ds_link::TPort& line, std::vector<TBusTarget> targets, TBusPollOptions options, TBusView& view);
    ~TBusPoller() override;  // stops, and waits for the thread
    TBusPoller(const TBusPoller&) = delete;
    TBusPoller& operator=(const TBusPoller&) = delete;

    // Any thread: one delivery of the line. The answer in it is taken in here, and with
    // sendOnDelivery the next request sent.
    void Receive(const QByteArray& delivery);
    // Any thread: polling ends once the exchange under way has its answer or its time-out.
    void Stop();

    const std::vector<TBusTarget>& Targets() const { return targets_; }
    // Any thread.
    std::vector<TBusFigures> Figures() const;
    // The line could not be opened: nothing was polled.
    bool LineFailed() const { return lineFailed_.load(); }
    // The first speed found among findSpeedAmong; none before, or when no sensor answered.
    std::optional<std::int32_t> FoundSpeed() const;

protected:
    void Execute() override;

private:
    using TSteady = std::chrono::steady_clock;
    enum class TAnswer { Ours, Garbled, None };
    struct TSensor;
    // The request on its way and what came since it went out.
    struct TOut {
        std::uint64_t number = 0;
        std::size_t index = 0;
        protocol::TRequestKey key{};
        std::size_t answerLength = 0;
        TSteady::time_point sent;
        TSteady::time_point deadline;
        bool garbage = false;
    };

    bool Stopping() const;
    void FindSpeed(std::unique_lock<std::mutex>& lock);
    // Sends the request of the next sensor due, if one is; false when none is due or the
    // line's speed must change first (not done here: `sendOnly`).
    bool PollNextDue(std::unique_lock<std::mutex>& lock, TSteady::time_point now, bool sendOnly);
    // Sends `command` to the sensor; the answer is taken in as it is delivered. The lock is
    // let go while the line writes.
    void Ask(std::unique_lock<std::mutex>& lock, std::size_t index, const char* command, std::size_t answerLength);
    // The lines received: the answer of the request on its way, late answers, garbage.
    void TakeLines(TSteady::time_point now);
    // The request on its way ended: answered, garbled, or given up on.
    void Conclude(TAnswer answer, QByteArrayView text, TSteady::time_point now);
    // Waits until the request on its way has ended (or the engine is terminated).
    void AwaitOut(std::unique_lock<std::mutex>& lock);
    // How long beyond the wire the engine waits for this sensor's answer now.
    TSteady::duration Patience(const TSensor& sensor) const;
    TSteady::duration PatienceLimit() const;
    // A line received from its answer's mark on: whether it is a late answer, and if so
    // counted and learnt from.
    bool LateAnswer(QByteArrayView answer, TSteady::time_point now);
    void LearnReplyTime(TSensor& sensor, TSteady::duration beyond);
    void Answered(std::size_t index, QByteArrayView answer, TSteady::time_point now);
    void Missed(std::size_t index, TAnswer answer, TSteady::time_point now);
    void SetState(std::size_t index, TBusSensorState state);
    double Seconds(TSteady::time_point at) const { return std::chrono::duration<double>(at - start_).count(); }
    std::optional<std::size_t> NextDue(TSteady::time_point now) const;

    ds_link::TPort& line_;
    const std::vector<TBusTarget> targets_;
    TBusPollOptions options_;
    TBusView& view_;

    // Guards the engine's state below: the engine's thread and the deliveries take it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TSensor> sensors_;
    std::size_t last_ = 0;        // the sensor polled last
    std::int32_t lineSpeed_ = 0;  // as the engine set it
    std::chrono::milliseconds extraLatency_{};
    TSteady::time_point start_;
    bool polling_ = false;  // past the search for the speed: each answer concluded at once
    std::optional<TOut> out_;
    std::uint64_t asked_ = 0;  // requests sent
    QByteArray received_;      // the lines not yet taken in
    // The search for the speed's last exchange.
    std::optional<TAnswer> outcome_;
    QByteArray outcomeText_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> lineFailed_{false};

    mutable std::mutex figuresMutex_;  // guards figures_ and foundSpeed_
    std::vector<TBusFigures> figures_;
    std::optional<std::int32_t> foundSpeed_;
};

}  // namespace operations
