#pragma once
// The monitor's gateway to an MQTT broker, through libmosquitto: one connection for the
// whole process, with a client id that stays the same from run to run and a persistent
// session. Every reading goes first into the spool on disk (cli/ReadingSpool.h) and
// leaves it only once the broker took it (acknowledged at QoS 1, written at QoS 0), so that
// neither a broker away nor the monitor killed loses one. The gateway's own retained status
// (PREFIX/gateway) is the connection's last will; it publishes each sensor's retained status
// and identification, clears what it published earlier for sensors no longer polled, and
// refuses to publish beside another gateway on the same topics. Every connection's outcome
// is said on standard error with the broker's or the TLS library's reason; a refusal for
// good (credentials, TLS) ends the run. The client runs on a thread of the publisher's own,
// whose event loop watches its socket, so that publishing never holds up the bus. Under
// MQTT 5 the session outlives a connection only with the CONNECT's Session Expiry
// Interval, which the library takes only from a connect that waits for the TCP
// connection: each connection is made on a short-lived thread of its own, so that a broker
// whose packets are dropped holds up neither the publisher's thread nor the end.

#include "cli/Outlet.h"
#include "cli/ReadingSpool.h"
#include "cli/ReadingText.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct mosquitto;
class QSocketNotifier;
struct mosquitto_message;

namespace cli {

// mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX.
struct TMqttBroker {
    QString host;
    int port = 1883;
    QByteArray prefix;  // without a slash at either end
    bool tls = false;
};

// Throws ECliError (bad usage) for a URL that is none of the two.
TMqttBroker ParseBrokerUrl(const QString& url);

struct TMqttSettings {
    TMqttBroker broker;
    QString caFile;  // for TLS: the authorities trusted; empty: the system's
    int qos = 0;     // of the readings
    // From the environment (DS_MQTT_USERNAME, DS_MQTT_PASSWORD), never from the command line.
    QByteArray username;
    QByteArray password;
    QByteArray clientId;                            // empty: from the host's name and the lines
    std::optional<std::chrono::milliseconds> wait;  // none: try for ever
    QString spool;                                  // empty: under $XDG_STATE_HOME/distance-sensor/
    std::int64_t spoolLimit = std::int64_t(100) << 20;
    bool takeover = false;  // publish even where another gateway is online
    bool topicsByLabel = false;
    std::optional<QByteArray> discoveryPrefix;   // Home Assistant's; none: no discovery
    int version = 3;                             // 3 (3.1.1) or 5
    std::optional<std::uint32_t> expirySeconds;  // of the readings, MQTT 5 only
};

// The outlet kind of mqtt:// and mqtts://.
TOutletKind MqttOutletKind();

class TMqttPublisher final : public TOutlet {
public:
    // At most this many readings handed to the library and not yet taken by the broker.
    static constexpr int kWindow = 512;
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{10000};

    explicit TMqttPublisher(TMqttSettings settings);
    ~TMqttPublisher() override;
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // The members below are for one thread (the main thread), which hands the work over.

    // Each sensor's readings go to ROOT/reading, its status to ROOT/status and its
    // identification to ROOT/info, ROOT being PREFIX/<address> with one line,
    // PREFIX/<line>/<address> with several (or the label for <address> with labels as
    // topics). Opens the spool and starts connecting (a broker not there yet is tried again
    // and again); throws ECliError.
    void Start(const std::vector<TOutletSensor>& sensors) override;
    // Kept for the next Flush().
    void Reading(std::size_t sensor, const operations::TBusReading& reading) override;
    // Retained, and told again at every connection; a later identification updates the info.
    void Status(std::size_t sensor, const operations::TBusFigures& figures) override;
    // The readings kept so far into the spool (on disk when it returns), then to the broker.
    void Flush() override;
    // Every sensor's status "offline" and the gateway's, what the broker has not taken
    // waited for at most `limit` (the rest stays in the spool for the next run), then closed.
    void Finish(std::chrono::milliseconds limit) override;
    QString Summary() const override;
    std::optional<TOutletFailure> Failure() override;

    const QByteArray& ClientId() const { return settings_.clientId; }

private:
    // A sensor as the publisher's thread has it.
    struct TSensor {
        TOutletSensor given;
        QByteArray root;
        QByteArray readingTopic;
        QByteArray status;  // the last one told
        QByteArray info;    // the identification, as published
    };
    // A sensor as the caller's thread has it.
    struct TSource {
        TOutletSensor given;
        QByteArray readingTopic;
        QByteArray labelJson;
        QByteArray identityJson;  // ,"line":...,"serial":...,"model":...
    };
    enum class TPhase { Connecting, Checking, Running, Finishing };
    // A connection being made, off the publisher's thread; the client is the attempt's
    // until it has ended, or for good once the publisher has given it up.
    struct TAttempt;

    // On the publisher's thread.
    QString StartHere();
    QString MakeClient();
    void Connect();
    void Attempt();
    void Attempted(const std::shared_ptr<TAttempt>& attempt, int code, int error);
    void Connecting(int code);
    void Watch();
    void Lost(const QString& reason);
    void Refused(const QString& reason);
    void Running();
    void Pump();
    void RemoveAcknowledged();
    void Acknowledged(std::int64_t entry);
    void PublishRetained(const QByteArray& topic, const QByteArray& payload);
    void PublishGateway(const char* state);
    void PublishDiscovery();
    void ClearStale();
    void FinishHere(std::chrono::milliseconds limit);
    void Fail(const QString& message);
    void Close();
    QByteArray GatewayJson(const char* state) const;
    static QByteArray InfoJson(const TOutletSensor& sensor);
    static QByteArray IdentityJson(const TOutletSensor& sensor);
    QByteArray UniqueId(const TSensor& sensor) const;
    QString BrokerText() const;
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnPublish(mosquitto*, void* self, int messageId);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto*, void* self, int level, const char* text);
    static void OnAttemptLog(mosquitto*, void* attempt, int level, const char* text);
    void Connected(int code, const QString& reason);

    TMqttSettings settings_;
    QByteArray host_;
    QByteArray gatewayTopic_;
    QByteArray probeTopic_;
    QByteArray linesJson_;
    QByteArray started_;                                      // the start's time, UTC
    std::vector<TSensor> sensors_;                            // the publisher's thread
    std::vector<TSource> sources_;                            // the caller's thread
    std::unique_ptr<TReadingSpool> spool_;                    // any thread
    std::vector<std::pair<QByteArray, QByteArray>> pending_;  // the caller's thread
    TUtcTimeText clock_;                                      // the caller's thread
    std::atomic<bool> pumpQueued_{false};

    QThread thread_;
    QObject* context_ = nullptr;  // of the publisher's thread
    mosquitto* handle_ = nullptr;
    std::shared_ptr<TAttempt> attempt_;  // while a connection is being made
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    int socket_ = -1;
    std::unique_ptr<QTimer> retry_;
    std::unique_ptr<QTimer> housekeeping_;  // keep-alive, time-outs, the gateway's figures
    std::unique_ptr<QTimer> removal_;       // what the broker took, out of the spool
    std::unique_ptr<QTimer> waitLimit_;     // --mqtt-wait
    std::unique_ptr<QTimer> checkLimit_;    // the look for another gateway
    int retries_ = 0;
    TPhase phase_ = TPhase::Connecting;
    bool online_ = false;
    bool everConnected_ = false;
    bool everRan_ = false;
    QString lastTlsError_;                     // from the library's log
    QString collision_;                        // another gateway online on our topics
    std::map<int, std::int64_t> inflight_;     // message id to spool entry
    std::int64_t nextAfter_ = 0;               // the last entry handed to the library
    bool caughtUp_ = false;                    // the spool holds nothing beyond nextAfter_ but fresh_
    std::deque<TReadingSpool::TEntry> fresh_;  // added since, not yet handed over
    std::vector<std::int64_t> acknowledged_;
    // At QoS 0 the library may say a message went out before publish() returns.
    bool publishing_ = false;
    std::optional<int> sentAtOnce_;
    std::set<int> unanswered_;  // message ids of our statuses, probe and unsubscriptions
    std::int64_t sentAtLastStatus_ = -1;

    std::atomic<std::int64_t> sent_{0};
    mutable std::mutex failureMutex_;  // guards failure_
    std::optional<TOutletFailure> failure_;
};

}  // namespace cli
