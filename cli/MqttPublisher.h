#pragma once
// Readings to an MQTT broker, through libmosquitto. One client a sensor, each with the
// sensor's status topic as its last will ("offline", retained), so that the broker marks
// every sensor offline when the tool or its connection dies. Each client connects and
// reconnects on its own thread with a growing back-off; a reading that finds its client
// without a connection, or with too many messages still waiting to go out, is dropped
// and counted: publishing never waits, so the bus is never held up.

#include <QByteArray>
#include <QString>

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

class TMqttPublisher {
public:
    // A message that waits this long in a client is enough: later readings are dropped.
    static constexpr int kMostWaiting = 1000;
    static constexpr std::chrono::seconds kFirstRetry{1};
    static constexpr std::chrono::seconds kLongestRetry{30};

    // One client for each topic root ("PREFIX/05"): readings go to ROOT/reading, the
    // status to ROOT/status.
    TMqttPublisher(TMqttSettings settings, const std::vector<QByteArray>& roots);
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // Starts every client connecting; returns what went wrong, empty when they run (a
    // broker not there yet is tried again and again).
    QString Start();
    // Any thread.
    void Publish(std::size_t client, const QByteArray& payload);
    // Any thread: retained, and told again at every connection.
    void SetStatus(std::size_t client, const QByteArray& status);
    // Every client's status "offline", then each disconnects, waiting at most `limit`.
    void Finish(std::chrono::milliseconds limit);

    std::int64_t Published() const { return published_.load(); }
    std::int64_t Dropped() const { return dropped_.load(); }

private:
    struct TClient;
    static void Connected(mosquitto* handle, void* client, int code);
    static void Disconnected(mosquitto* handle, void* client, int code);
    static void Sent(mosquitto* handle, void* client, int messageId);
    void ConnectionsChanged(int change);

    TMqttSettings settings_;
    std::vector<std::unique_ptr<TClient>> clients_;
    std::atomic<std::int64_t> published_{0};
    std::atomic<std::int64_t> dropped_{0};
    std::atomic<int> connected_{0};
    std::atomic<bool> everConnected_{false};
    std::atomic<bool> finishing_{false};
};

}  // namespace cli
