#pragma once
// Readings to an MQTT broker, through libmosquitto: one client for all readings (each write
// to the broker costs more than the message it carries), and one client a sensor for its
// status, with the status topic as its last will ("offline", retained), so that the broker
// marks every sensor offline when the tool or its connection dies. The clients run on a
// thread of the publisher's own, whose event loop watches their sockets (and so stays out
// of the main thread's, which wakes for every delivery of every line): the readings are
// handed over in batches, each message goes out in one write, and a client that lost its
// broker connects again with a growing back-off. A reading that finds its client without
// a connection, or with too many messages still waiting to go out, is dropped and
// counted: publishing never waits, so the bus is never held up.

#include "cli/Outlet.h"
#include "cli/ReadingText.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct mosquitto;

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
};

// The outlet kind of mqtt:// and mqtts://.
TOutletKind MqttOutletKind();

class TMqttPublisher final : public TOutlet {
public:
    // Readings waiting to go out: beyond this many, later ones are dropped.
    static constexpr int kMostWaiting = 10000;
    static constexpr std::chrono::seconds kFirstRetry{1};
    static constexpr std::chrono::seconds kLongestRetry{30};

    explicit TMqttPublisher(TMqttSettings settings);
    ~TMqttPublisher() override;
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // The members below are for one thread (the main thread), which hands the work over.

    // Each sensor's readings go to ROOT/reading, its status to ROOT/status, ROOT being
    // PREFIX/<address> with one line, PREFIX/<line>/<address> with several. Starts every
    // client connecting (a broker not there yet is tried again and again).
    void Start(const std::vector<TOutletSensor>& sensors) override;
    // Kept for the next Flush().
    void Reading(std::size_t sensor, const operations::TBusReading& reading) override;
    // Retained, and told again at every connection.
    void Status(std::size_t sensor, const operations::TBusFigures& figures) override;
    // The readings kept so far to the publisher's thread.
    void Flush() override;
    // Every client's status "offline", then each disconnects, waiting at most `limit`.
    void Finish(std::chrono::milliseconds limit) override;
    QString Summary() const override;

    std::int64_t Published() const { return published_.load(); }
    std::int64_t Dropped() const { return dropped_.load(); }

private:
    struct TClient;
    struct TReading {
        std::size_t client;
        QByteArray payload;
    };
    // On the publisher's thread.
    void SetStatus(std::size_t client, const QByteArray& status);
    QString StartHere();
    void PublishHere(const std::vector<TReading>& readings);
    void SetStatusHere(std::size_t client, const QByteArray& status);
    void FinishHere(std::chrono::milliseconds limit);
    static void Connected(mosquitto* handle, void* client, int code);
    static void Disconnected(mosquitto* handle, void* client, int code);
    static void Sent(mosquitto* handle, void* client, int messageId);
    void Connect(TClient& client);
    void Watch(TClient& client);
    void Lost(TClient& client);
    void ConnectionsChanged(int change);

    TMqttSettings settings_;
    QByteArray host_;
    std::vector<std::unique_ptr<TClient>> clients_;  // the publisher's thread
    std::vector<TReading> pending_;                  // the caller's thread
    std::vector<QByteArray> labels_;                 // as JSON strings; the caller's thread
    TUtcTimeText clock_;                             // the caller's thread
    QThread thread_;
    QObject* context_;                      // of the publisher's thread
    std::unique_ptr<QTimer> housekeeping_;  // keep-alive and time-outs of every client
    std::atomic<std::int64_t> published_{0};
    std::atomic<std::int64_t> dropped_{0};
    int connected_ = 0;
    bool everConnected_ = false;
    bool finishing_ = false;
};

}  // namespace cli
