#include "cli/MqttPublisher.h"

#include "cli/CliError.h"
#include "cli/CliOutput.h"
#include "cli/MosquittoLibrary.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace cli {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kStatusQos = 1;

// A topic level made of a port's or a plan's name: no slashes and no wildcards.
QByteArray TopicLevel(const QString& name)
{
    QByteArray level = name.toUtf8();
    for (char& c : level)
        if (c == '/' || c == '+' || c == '#' || c == ':')
            c = '_';
    while (level.startsWith('_'))
        level.remove(0, 1);
    return level;
}

[[noreturn]] void BadUrl(const QString& url, const QString& why)
{
    throw ECliError(
        kBadUsage,
        QStringLiteral("--mqtt: '%1' %2 (mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX)").arg(url, why));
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

TOutletKind MqttOutletKind()
{
    TOutletKind kind;
    kind.schemes = {QStringLiteral("mqtt"), QStringLiteral("mqtts")};
    kind.options = {
        {QStringLiteral("mqtt"), QStringLiteral("URL"),
         QStringLiteral("publish to an MQTT broker, mqtt://HOST[:PORT]/PREFIX or\n"
                        "mqtts://HOST[:PORT]/PREFIX (TLS): each reading as JSON to\n"
                        "PREFIX/<address>/reading (the address in decimal), the\n"
                        "sensor's state retained to PREFIX/<address>/status\n"
                        "(online, silent; offline when the tool ends or dies); with\n"
                        "several lines PREFIX/<line>/<address>/..., <line> the\n"
                        "port's name or the plan's file name. The user and the\n"
                        "password come from DS_MQTT_USERNAME and DS_MQTT_PASSWORD.\n"
                        "Readings made while the broker is away are dropped")},
        {QStringLiteral("mqtt-ca"), QStringLiteral("FILE"),
         QStringLiteral("the certificate authorities that mqtts:// trusts (PEM)")},
        {QStringLiteral("mqtt-qos"), QStringLiteral("N"), QStringLiteral("0 (default) or 1 for the readings")},
    };
    kind.url = [](const QString& value) {
        if (value.isEmpty())
            Usage(QStringLiteral("--mqtt: no broker named"));
        ParseBrokerUrl(value);  // refused here with the option's name
        return value;
    };
    kind.make = [](const QString& url, const TOutletOptions& options) -> std::unique_ptr<TOutlet> {
        TMqttSettings settings;
        settings.broker = ParseBrokerUrl(url);
        if (const auto ca = options.find(QStringLiteral("mqtt-ca")); ca != options.end())
            if ((settings.caFile = ca->second).isEmpty())
                Usage(QStringLiteral("--mqtt-ca: no file named"));
        if (const auto qos = options.find(QStringLiteral("mqtt-qos")); qos != options.end())
            settings.qos = int(WholeOption(QStringLiteral("mqtt-qos"), qos->second, 0, 1));
        settings.username = qgetenv("DS_MQTT_USERNAME");
        settings.password = qgetenv("DS_MQTT_PASSWORD");
        return std::make_unique<TMqttPublisher>(std::move(settings));
    };
    return kind;
}

struct TMqttPublisher::TClient {
    TMqttPublisher* owner = nullptr;
    mosquitto* handle = nullptr;
    QByteArray readingTopic;
    QByteArray statusTopic;
    bool online = false;
    int waiting = 0;  // messages handed over and not yet sent (or acknowledged)
    QByteArray status;
    // The socket's watchers, made anew for each connection.
    int socket = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    std::unique_ptr<QTimer> retry;
    int retries = 0;

    bool Send(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
    {
        ++waiting;
        if (Mosquitto().publish(handle, nullptr, topic.constData(), int(payload.size()), payload.constData(), qos,
                                retain) != MOSQ_ERR_SUCCESS) {
            --waiting;
            return false;
        }
        // What the socket did not take at once goes when it can.
        if (writable)
            writable->setEnabled(Mosquitto().want_write(handle));
        return true;
    }
};

TMqttPublisher::TMqttPublisher(TMqttSettings settings) : settings_(std::move(settings)) {}

TMqttPublisher::~TMqttPublisher()
{
    if (!thread_.isRunning())
        return;
    // What lives on the publisher's thread goes there.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            housekeeping_.reset();
            for (const auto& client : clients_) {
                client->readable.reset();
                client->writable.reset();
                client->retry.reset();
                if (client->handle)
                    Mosquitto().destroy(client->handle);
            }
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void TMqttPublisher::Start(const std::vector<TOutletSensor>& sensors)
{
    if (!settings_.caFile.isEmpty() && !QFileInfo(settings_.caFile).isReadable())
        throw ECliError(kBadUsage, QStringLiteral("--mqtt-ca: cannot read %1").arg(settings_.caFile));
    for (const TOutletSensor& sensor : sensors) {
        QByteArray root = settings_.broker.prefix;
        if (sensor.lineCount > 1)
            root += (root.isEmpty() ? "" : "/") + TopicLevel(sensor.lineName);
        root = (root.isEmpty() ? QByteArray() : root + '/') + QByteArray::number(sensor.address);
        auto client = std::make_unique<TClient>();
        client->readingTopic = root + "/reading";
        client->statusTopic = root + "/status";
        clients_.push_back(std::move(client));
        labels_.push_back(JsonString(sensor.label));
    }
    clients_.push_back(std::make_unique<TClient>());  // the readings', last
    for (const auto& client : clients_)
        client->owner = this;
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("MQTT"));
    thread_.start();
    QString error;
    QMetaObject::invokeMethod(
        context_, [this, &error] { error = StartHere(); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty())
        throw ECliError(kNoAnswer, error);
}

void TMqttPublisher::Reading(std::size_t sensor, const operations::TBusReading& reading)
{
    pending_.push_back({sensor, ReadingJson(reading, labels_[sensor], clock_.Text(reading.time))});
}

void TMqttPublisher::Status(std::size_t sensor, const operations::TBusFigures& figures)
{
    switch (figures.state) {
    case operations::TBusSensorState::Waiting:
        return;
    case operations::TBusSensorState::Online:
        return SetStatus(sensor, QByteArrayLiteral("online"));
    case operations::TBusSensorState::Silent:
        return SetStatus(sensor, QByteArrayLiteral("silent"));
    }
}

QString TMqttPublisher::Summary() const
{
    return QStringLiteral("MQTT: %1 readings published, %2 dropped (the broker away, or too slow)")
        .arg(Published())
        .arg(Dropped());
}

void TMqttPublisher::Flush()
{
    if (pending_.empty())
        return;
    QMetaObject::invokeMethod(
        context_, [this, readings = std::move(pending_)] { PublishHere(readings); }, Qt::QueuedConnection);
    pending_.clear();
}

void TMqttPublisher::SetStatus(std::size_t client, const QByteArray& status)
{
    Flush();  // in the order they came
    QMetaObject::invokeMethod(
        context_, [this, client, status] { SetStatusHere(client, status); }, Qt::QueuedConnection);
}

void TMqttPublisher::Finish(std::chrono::milliseconds limit)
{
    Flush();
    QMetaObject::invokeMethod(
        context_, [this, limit] { FinishHere(limit); }, Qt::BlockingQueuedConnection);
}

QString TMqttPublisher::StartHere()
{
    if (const QString error = LoadMosquitto(); !error.isEmpty())
        return error;
    housekeeping_ = std::make_unique<QTimer>();
    housekeeping_->setInterval(std::chrono::milliseconds(500));
    QObject::connect(housekeeping_.get(), &QTimer::timeout, [this] {
        for (const auto& client : clients_)
            if (client->socket >= 0 && Mosquitto().loop_misc(client->handle) == MOSQ_ERR_NO_CONN)
                Lost(*client);
    });
    host_ = settings_.broker.host.toUtf8();
    const QByteArray ca = settings_.caFile.toLocal8Bit();
    for (const auto& client : clients_) {
        client->handle = Mosquitto().create(nullptr, true, client.get());
        if (!client->handle)
            return QStringLiteral("cannot make an MQTT client");
        Mosquitto().connect_callback_set(client->handle, &TMqttPublisher::Connected);
        Mosquitto().disconnect_callback_set(client->handle, &TMqttPublisher::Disconnected);
        Mosquitto().publish_callback_set(client->handle, &TMqttPublisher::Sent);
        if (!client->statusTopic.isEmpty())
            Mosquitto().will_set(client->handle, client->statusTopic.constData(), 7, "offline", kStatusQos, true);
        if (!settings_.username.isEmpty())
            Mosquitto().username_pw_set(client->handle, settings_.username.constData(),
                                        settings_.password.isEmpty() ? nullptr : settings_.password.constData());
        if (settings_.broker.tls) {
            const int tls =
                ca.isEmpty() ? Mosquitto().int_option(client->handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                             : Mosquitto().tls_set(client->handle, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            if (tls != MOSQ_ERR_SUCCESS)
                return QStringLiteral("--mqtt-ca: cannot use %1: %2")
                    .arg(settings_.caFile, QString::fromUtf8(Mosquitto().strerror(tls)));
        }
        client->retry = std::make_unique<QTimer>();
        client->retry->setSingleShot(true);
        QObject::connect(client->retry.get(), &QTimer::timeout, [this, raw = client.get()] { Connect(*raw); });
        const int connect =
            Mosquitto().connect_async(client->handle, host_.constData(), settings_.broker.port, kKeepAliveSeconds);
        if (connect == MOSQ_ERR_INVAL)
            return QStringLiteral("cannot reach the MQTT broker %1:%2")
                .arg(settings_.broker.host)
                .arg(settings_.broker.port);
        if (connect == MOSQ_ERR_SUCCESS)
            Watch(*client);
        else
            Lost(*client);  // a broker not there yet: tried again
    }
    housekeeping_->start();
    return {};
}

void TMqttPublisher::Connect(TClient& client)
{
    if (finishing_)
        return;
    if (Mosquitto().reconnect_async(client.handle) == MOSQ_ERR_SUCCESS)
        Watch(client);
    else
        Lost(client);
}

// The socket of the connection now: read when it is readable, written while the client
// has something to write (the connection's start among it).
void TMqttPublisher::Watch(TClient& client)
{
    const int socket = Mosquitto().socket(client.handle);
    if (socket == client.socket)
        return;
    client.readable.reset();
    client.writable.reset();
    client.socket = socket;
    if (socket < 0)
        return;
    TClient* raw = &client;
    client.readable = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(client.readable.get(), &QSocketNotifier::activated, [this, raw] {
        if (Mosquitto().loop_read(raw->handle, 1) != MOSQ_ERR_SUCCESS)
            return Lost(*raw);
        if (raw->writable)
            raw->writable->setEnabled(Mosquitto().want_write(raw->handle));
    });
    client.writable = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    QObject::connect(client.writable.get(), &QSocketNotifier::activated, [this, raw] {
        if (Mosquitto().loop_write(raw->handle, 1) != MOSQ_ERR_SUCCESS)
            return Lost(*raw);
        if (raw->writable)
            raw->writable->setEnabled(Mosquitto().want_write(raw->handle));
    });
    client.writable->setEnabled(Mosquitto().want_write(client.handle));
}

// The connection is gone (or never came): the socket's watchers go, and the client tries
// again after a pause that grows with each failure.
void TMqttPublisher::Lost(TClient& client)
{
    if (client.online) {
        client.online = false;
        ConnectionsChanged(-1);
    }
    // Not deleted from within their own signal: they go once the event loop is back.
    for (std::unique_ptr<QSocketNotifier>* watcher : {&client.readable, &client.writable}) {
        if (*watcher) {
            (*watcher)->setEnabled(false);
            watcher->release()->deleteLater();
        }
    }
    client.socket = -1;
    if (finishing_ || !client.retry || client.retry->isActive())
        return;
    const auto pause =
        std::min<std::chrono::milliseconds>(kFirstRetry * (1 << std::min(client.retries, 5)), kLongestRetry);
    ++client.retries;
    client.retry->start(pause);
}

void TMqttPublisher::PublishHere(const std::vector<TReading>& readings)
{
    TClient& client = *clients_.back();
    for (const TReading& reading : readings) {
        if (!client.online || client.waiting >= kMostWaiting ||
            !client.Send(clients_[reading.client]->readingTopic, reading.payload, settings_.qos, false))
            dropped_.fetch_add(1);
        else
            published_.fetch_add(1);
    }
}

void TMqttPublisher::SetStatusHere(std::size_t index, const QByteArray& status)
{
    TClient& client = *clients_[index];
    client.status = status;
    if (client.online)
        client.Send(client.statusTopic, status, kStatusQos, true);
}

void TMqttPublisher::FinishHere(std::chrono::milliseconds limit)
{
    for (std::size_t i = 0; i + 1 < clients_.size(); ++i)
        SetStatusHere(i, "offline");
    finishing_ = true;
    housekeeping_->stop();
    QEventLoop loop;
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        bool waiting = false;
        for (const auto& client : clients_)
            waiting = waiting || (client->online && client->waiting > 0);
        if (!waiting || clock.elapsed() > limit.count())
            loop.quit();
    });
    watch.start(std::chrono::milliseconds(2));
    loop.exec();
    for (const auto& client : clients_) {
        if (client->retry)
            client->retry->stop();
        if (client->handle)
            Mosquitto().disconnect(client->handle);
        client->readable.reset();
        client->writable.reset();
        client->socket = -1;
    }
}

void TMqttPublisher::Connected(mosquitto*, void* object, int code)
{
    auto& client = *static_cast<TClient*>(object);
    if (code != 0)
        return;
    client.retries = 0;
    client.waiting = 0;  // what was waiting went with the last connection
    client.online = true;
    if (!client.status.isEmpty())
        client.Send(client.statusTopic, client.status, kStatusQos, true);
    client.owner->ConnectionsChanged(+1);
}

void TMqttPublisher::Disconnected(mosquitto*, void* object, int)
{
    auto& client = *static_cast<TClient*>(object);
    if (client.online) {
        client.online = false;
        client.owner->ConnectionsChanged(-1);
    }
}

void TMqttPublisher::Sent(mosquitto*, void* object, int) { --static_cast<TClient*>(object)->waiting; }

void TMqttPublisher::ConnectionsChanged(int change)
{
    const int all = int(clients_.size());
    connected_ += change;
    if (finishing_)
        return;
    const QString broker = QStringLiteral("%1:%2").arg(settings_.broker.host).arg(settings_.broker.port);
    if (change > 0 && connected_ == all)
        PrintError(std::exchange(everConnected_, true) ? QStringLiteral("MQTT: connected to %1 again").arg(broker)
                                                       : QStringLiteral("MQTT: connected to %1").arg(broker));
    else if (change < 0 && connected_ == all - 1)
        PrintError(
            QStringLiteral("MQTT: the connection to %1 is lost; trying again, readings meanwhile dropped").arg(broker));
}

}  // namespace cli
