#pragma once
// The line's health, worked out from its traffic (link/Traffic.h): per address the
// requests, the replies, the time-outs, the malformed replies and the response times;
// the noise on the line; and hints where the pattern is clear. Fed by the monitored line
// on the threads that send and receive; read from any thread.
//
// A request ("#" and an address) waits for its reply until an answer carrying its address
// comes (the reply; malformed unless it is printable text ending in a carriage return that
// answers that request), until other data comes while it is the latest request waiting
// (malformed: the reply slot went to garbage), or else it times out: at the next request to
// the same address, when the port is opened again, or the reply time-out after it was sent. The
// reply to a write of register 01 comes from the new address, the reply to "ST" is the
// first stream frame. Data that is no answer to a waiting request and no stream frame is
// noise.
//
// A search's probes (link/Traffic.h) await nothing: an empty address stays silent. A probe
// counts as a request only once something answers it; one left unanswered is forgotten,
// and garbage while a probe is the latest waiting counts against the speed alone.

#include "link/Traffic.h"
#include "protocol/WireProtocol.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace protocol {

struct TAddressHealth {
    QByteArray address;  // two hexadecimal digits
    int requests = 0;
    int replies = 0;
    int timeOuts = 0;
    int malformed = 0;
    std::optional<double> medianMs;  // of the replies, when there were some
    std::optional<double> worstMs;
};

enum class THealthHint {
    NothingReceived,    // requests (probes too) went out and not a byte came back: wiring or termination
    BaudProbablyWrong,  // at `baud` every reply was malformed (a search's garbage too)
    EchoNotSuppressed,  // the adapter echoes and suppression is off
    UsbLatency16ms,     // response times beyond the wire's step in 16 ms: the adapter's latency timer
};

struct THealthReport {
    std::vector<TAddressHealth> addresses;  // in address order
    int noise = 0;
    std::vector<std::pair<THealthHint, std::int32_t>> hints;  // the hint and the baud it concerns (0: none)
};

class TRunState;

class TLineHealth final : public ds_link::TTrafficSink {
public:
    using TClock = std::chrono::steady_clock;

    // The health of the line whose run state is `state` (its reply time-out); `state`
    // outlives it.
    explicit TLineHealth(const TRunState& state) : state_(state) {}

    void Record(const ds_link::TTrafficEntry& entry) override;
    // The counts so far; requests waiting longer than the reply time-out count as timed out.
    THealthReport Report();
    void Clear();

private:
    struct TWaiting {
        std::int64_t sentUs;  // on the entries' clock
        TClock::time_point sentAt;
        std::uint64_t sequence;
        TRequestKey request;    // what it asks (protocol/WireProtocol.h)
        qsizetype bytes;        // its length, for its time on the wire
        bool probe;             // a search's: awaits nothing
        QByteArray newAddress;  // a write of register 01: the address its reply comes from
    };
    struct TCounts {
        int requests = 0;
        int replies = 0;
        int timeOuts = 0;
        int malformed = 0;
        std::vector<double> recentMs;  // the latest response times, for the median
        double worstMs = 0;
        std::optional<TWaiting> waiting;
    };
    struct TSpeedCounts {
        int replies = 0;
        int malformed = 0;
    };

    void Sent(const ds_link::TTrafficEntry& entry);
    void Frame(QByteArrayView frame, const ds_link::TTrafficEntry& entry);
    void Replied(TCounts& counts, QByteArrayView frame, const ds_link::TTrafficEntry& entry);
    void Malformed(TCounts& counts, std::int32_t baud);
    void MalformedAt(std::int32_t baud);
    TCounts* LatestWaiting();
    // The latest request waiting that `frame` answers though it carries no address of its
    // own (a stream's first frame, the reply from a new address); null when none.
    TCounts* AnsweredElsewhere(QByteArrayView frame, QByteArrayView address);
    void Expire(TCounts& counts);
    void TimeOutAll();
    void TimeOutOlderThan(TClock::time_point limit);
    std::vector<std::pair<THealthHint, std::int32_t>> Hints() const;

    const TRunState& state_;
    std::mutex mutex_;  // guards everything below
    std::map<QByteArray, TCounts> addresses_;
    std::map<std::int32_t, TSpeedCounts> speeds_;
    std::vector<double> excessMs_;  // response time less the reply's wire time, latest first out
    std::uint32_t lastOpening_ = 0;
    std::int64_t bytesReceived_ = 0;
    int requestsSent_ = 0;  // probes too
    int noise_ = 0;
    bool echoLeftIn_ = false;
};

}  // namespace protocol
