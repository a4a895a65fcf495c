#include "cli/MqttPublisher.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"

#include <QUrl>

#include <mosquitto.h>

#include <mutex>
#include <thread>

namespace cli {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kStatusQos = 1;

[[noreturn]] void BadUrl(const QString& url, const QString& why)
{
    throw ECliError(
        kBadUsage,
        QStringLiteral("--mqtt: '%1' %2 (mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX)").arg(url, why));
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

TMqttBroker ParseBrokerUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    TMqttBroker broker;
    if (!url.isValid() || (url.scheme() != u"mqtt" && url.scheme() != u"mqtts"))
        BadUrl(text, QStringLiteral("is no broker's address"));
    if (!url.userInfo().isEmpty())  // said without it: a password never reaches a message
        BadUrl(url.toDisplayString(QUrl::RemoveUserInfo),
               QStringLiteral("names a user: give the user and the password in DS_MQTT_USERNAME and "
                              "DS_MQTT_PASSWORD instead"));
    broker.tls = url.scheme() == u"mqtts";
    broker.host = url.host();
    broker.port = url.port(broker.tls ? 8883 : 1883);
    if (broker.host.isEmpty())
        BadUrl(text, QStringLiteral("names no host"));
    QString prefix = url.path();
    while (prefix.startsWith(u'/'))
        prefix.remove(0, 1);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (prefix.contains(u'+') || prefix.contains(u'#') || url.hasQuery() || url.hasFragment())
        BadUrl(text, QStringLiteral("has a prefix that is no topic"));
    broker.prefix = prefix.toUtf8();
    return broker;
}

struct TMqttPublisher::TClient {
    TMqttPublisher* owner = nullptr;
    mosquitto* handle = nullptr;
    QByteArray readingTopic;
    QByteArray statusTopic;
    bool running = false;  // its thread started
    std::atomic<bool> online{false};
    std::atomic<int> waiting{0};  // messages handed over and not yet sent (or acknowledged)
    std::mutex statusMutex;       // guards status
    QByteArray status;

    bool Send(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
    {
        waiting.fetch_add(1);
        if (mosquitto_publish(handle, nullptr, topic.constData(), int(payload.size()), payload.constData(), qos,
                              retain) == MOSQ_ERR_SUCCESS)
            return true;
        waiting.fetch_sub(1);
        return false;
    }
};

TMqttPublisher::TMqttPublisher(TMqttSettings settings, const std::vector<QByteArray>& roots)
    : settings_(std::move(settings))
{
    for (const QByteArray& root : roots) {
        auto client = std::make_unique<TClient>();
        client->owner = this;
        client->readingTopic = root + "/reading";
        client->statusTopic = root + "/status";
        clients_.push_back(std::move(client));
    }
}

TMqttPublisher::~TMqttPublisher()
{
    for (const auto& client : clients_) {
        if (!client->handle)
            continue;
        if (client->running)
            mosquitto_loop_stop(client->handle, true);
        mosquitto_destroy(client->handle);
    }
}

QString TMqttPublisher::Start()
{
    InitLibrary();
    const QByteArray host = settings_.broker.host.toUtf8();
    const QByteArray ca = settings_.caFile.toLocal8Bit();
    for (const auto& client : clients_) {
        client->handle = mosquitto_new(nullptr, true, client.get());
        if (!client->handle)
            return QStringLiteral("cannot make an MQTT client");
        mosquitto_connect_callback_set(client->handle, &TMqttPublisher::Connected);
        mosquitto_disconnect_callback_set(client->handle, &TMqttPublisher::Disconnected);
        mosquitto_publish_callback_set(client->handle, &TMqttPublisher::Sent);
        mosquitto_reconnect_delay_set(client->handle, unsigned(kFirstRetry.count()), unsigned(kLongestRetry.count()),
                                      true);
        mosquitto_will_set(client->handle, client->statusTopic.constData(), 7, "offline", kStatusQos, true);
        if (!settings_.username.isEmpty())
            mosquitto_username_pw_set(client->handle, settings_.username.constData(),
                                      settings_.password.isEmpty() ? nullptr : settings_.password.constData());
        if (settings_.broker.tls) {
            const int tls = ca.isEmpty()
                                ? mosquitto_int_option(client->handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                : mosquitto_tls_set(client->handle, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            if (tls != MOSQ_ERR_SUCCESS)
                return QStringLiteral("--mqtt-ca: cannot use %1: %2")
                    .arg(settings_.caFile, QString::fromUtf8(mosquitto_strerror(tls)));
        }
        // A broker that is not there yet is tried again by the client's thread.
        const int connect =
            mosquitto_connect_async(client->handle, host.constData(), settings_.broker.port, kKeepAliveSeconds);
        if (connect == MOSQ_ERR_INVAL)
            return QStringLiteral("cannot reach the MQTT broker %1:%2")
                .arg(settings_.broker.host)
                .arg(settings_.broker.port);
        if (mosquitto_loop_start(client->handle) != MOSQ_ERR_SUCCESS)
            return QStringLiteral("cannot start an MQTT client's thread");
        client->running = true;
    }
    return {};
}

void TMqttPublisher::Publish(std::size_t index, const QByteArray& payload)
{
    TClient& client = *clients_[index];
    if (!client.online.load() || client.waiting.load() >= kMostWaiting ||
        !client.Send(client.readingTopic, payload, settings_.qos, false)) {
        dropped_.fetch_add(1);
        return;
    }
    published_.fetch_add(1);
}

void TMqttPublisher::SetStatus(std::size_t index, const QByteArray& status)
{
    TClient& client = *clients_[index];
    std::lock_guard lock(client.statusMutex);
    client.status = status;
    if (client.online.load())
        client.Send(client.statusTopic, status, kStatusQos, true);
}

void TMqttPublisher::Finish(std::chrono::milliseconds limit)
{
    finishing_.store(true);
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (clients_[i]->running)
            SetStatus(i, "offline");
    const auto until = std::chrono::steady_clock::now() + limit;
    for (const auto& client : clients_)
        while (client->online.load() && client->waiting.load() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const auto& client : clients_) {
        if (!client->running)
            continue;
        const bool online = client->online.load();
        mosquitto_disconnect(client->handle);
        mosquitto_loop_stop(client->handle, !online);  // one waiting to reconnect is not waited for
        client->running = false;
    }
}

void TMqttPublisher::Connected(mosquitto*, void* object, int code)
{
    auto& client = *static_cast<TClient*>(object);
    if (code != 0)
        return;
    client.waiting.store(0);  // what was waiting went with the last connection
    {
        std::lock_guard lock(client.statusMutex);
        if (!client.status.isEmpty())
            client.Send(client.statusTopic, client.status, kStatusQos, true);
    }
    if (!client.online.exchange(true))
        client.owner->ConnectionsChanged(+1);
}

void TMqttPublisher::Disconnected(mosquitto*, void* object, int)
{
    auto& client = *static_cast<TClient*>(object);
    if (client.online.exchange(false))
        client.owner->ConnectionsChanged(-1);
}

void TMqttPublisher::Sent(mosquitto*, void* object, int) { static_cast<TClient*>(object)->waiting.fetch_sub(1); }

void TMqttPublisher::ConnectionsChanged(int change)
{
    const int all = int(clients_.size());
    const int now = connected_.fetch_add(change) + change;
    if (finishing_.load())
        return;
    const QString broker = QStringLiteral("%1:%2").arg(settings_.broker.host).arg(settings_.broker.port);
    if (change > 0 && now == all)
        PrintError(everConnected_.exchange(true) ? QStringLiteral("MQTT: connected to %1 again").arg(broker)
                                                 : QStringLiteral("MQTT: connected to %1").arg(broker));
    else if (change < 0 && now == all - 1)
        PrintError(
            QStringLiteral("MQTT: the connection to %1 is lost; trying again, readings meanwhile dropped").arg(broker));
}

}  // namespace cli
