/*
 * Publishes sensor readings to an MQTT broker from a thread with its own event loop, each reading
 * waiting in a spool until the broker has it. Start sets up topics and spool and makes the first
 * attempt to connect; Connected checks for another gateway, then Running tells the statuses and
 * Pump feeds the library from the spool. OnPublish leads to the entry's removal, Lost rewinds and
 * retries, Fail ends the run. After Start, sources_ and pending_ belong to the caller's thread,
 * sensors_ and inflight_ to the publisher's; work crosses over as calls queued to context_.
 */
#include "cli/MqttPublisher.h"

#include "cli/CliError.h"
#include "cli/CliOutput.h"
#include "cli/MosquittoLibrary.h"
#include "cli/ReadingSpool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QUrl>

#include <mqtt_protocol.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

namespace cli {

namespace {

// Handed to the connect; the pings that keep to it come from loop_misc, which the housekeeping
// timer calls.
constexpr int kKeepAliveSeconds = 30;
// MQTT 5: the session never expires, as 3.1.1's persistent session (the broker's own limit
// on sessions applies to both).
constexpr std::uint32_t kSessionExpiry = 0xFFFFFFFF;
// For the last will and all retained messages. With QoS 1 the broker acknowledges each, which lets
// Close wait for the answers still missing in unanswered_.
constexpr int kStatusQos = 1;
constexpr int kInflight = 100;  // the library's own window of QoS 1 messages under way
constexpr std::chrono::milliseconds kHousekeeping{500};
constexpr int kTicksPerGatewayStatus = 10;              // the gateway's figures every 5 s
constexpr std::chrono::milliseconds kRemovalDelay{20};  // acknowledged entries leave the spool in batches
constexpr std::chrono::milliseconds kCheckLimit{3000};  // the look for another gateway
// So many acknowledged entries are removed at once, without waiting for kRemovalDelay.
constexpr std::size_t kRemovalBatch = 256;
constexpr std::chrono::milliseconds kGoodbyeLimit{1000};  // the gateway's last status acknowledged
const QByteArray kDefaultDiscovery = QByteArrayLiteral("homeassistant");

// Does not return, so callers need no return after it. The address goes into the message as it is
// given here.
[[noreturn]] void BadUrl(const QString& url, const QString& why)
{
    throw ECliError(
        kBadUsage,
        QStringLiteral("--mqtt: '%1' %2 (mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX)").arg(url, why));
}

// A topic level made of a port's, a plan's or a label's name: no slashes and no wildcards.
QByteArray TopicLevel(const QString& name)
{
    // Works on the UTF-8 bytes: the four characters replaced are ASCII, and no byte of a longer
    // character equals one of them.
    QByteArray level = name.toUtf8();
    for (char& c : level)
        if (c == '/' || c == '+' || c == '#' || c == ':')
            c = '_';
    // "/dev/ttyUSB0" has become "_dev_ttyUSB0" and leaves as "dev_ttyUSB0". Different names can
    // end up the same, "a/b" and "a+b" both as "a_b", which is why Start looks for topics taken
    // twice.
    while (level.startsWith('_'))
        level.remove(0, 1);
    return level;
}

// Letters, digits, "_" and "-" only: a client id, a unique id.
QByteArray IdText(const QString& text)
{
    QByteArray id = text.toUtf8();
    // Byte for byte, so the length stays: "Hall 3.a" becomes "Hall_3_a". The cast is needed as
    // isalnum is undefined for the negative values a char may have.
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    return id;
}

QByteArray Compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Without a value the result is JSON's null, so the key stays in the object and a subscriber finds
// the same keys for each sensor.
QJsonValue OrNull(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }
QJsonValue OrNull(const std::optional<std::int32_t>& number) { return number ? QJsonValue(*number) : QJsonValue(); }

// A JSON value's text: 12, "text", null.
QByteArray ValueText(const QJsonValue& value)
{
    // A QJsonDocument holds an array or an object but no bare value, so the value is wrapped and
    // the brackets cut off again: [12] gives 12.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Any state but Silent counts as online; Status has sent Waiting away before it asks.
const char* StateText(operations::TBusSensorState state)
{
    return state == operations::TBusSensorState::Silent ? "silent" : "online";
}

// Whether a refusal of the connection stays whatever the retries: the credentials, the
// client id, the protocol; not a broker busy or not ready.
bool RefusedForGood(int version, int code)
{
    // In MQTT 5 the codes from 0x80 are failures; the three excepted say that the server is
    // unavailable or busy or that connections come too fast, which time can cure. The older
    // protocol has its own short list, in which 3, server unavailable, is the one to retry.
    if (version == 5)
        return code >= 0x80 && code != 0x88 && code != 0x89 && code != 0x9F;
    return code == 1 || code == 2 || code == 4 || code == 5;
}

QString RetryText(std::chrono::milliseconds pause)
{
    // Three significant digits without trailing zeros: 500 ms reads "0.5 s", 4000 ms "4 s".
    return QStringLiteral("trying again in %1 s").arg(double(pause.count()) / 1000.0, 0, 'g', 3);
}

// The TLS library's reason in a line of the library's log, "OpenSSL Error[0]:
// error:0A000086:SSL routines::certificate verify failed"; empty for any other line.
QString TlsReason(int level, const char* text)
{
    // The level is a set of bits, so it is tested with a mask rather than compared.
    if (!(level & MOSQ_LOG_ERR))
        return {};
    const QString line = QString::fromUtf8(text);
    if (!line.contains(QStringLiteral("OpenSSL")) && !line.contains(QStringLiteral("TLS")) &&
        !line.contains(QStringLiteral("certificate")))
        return {};
    // The last colon parts the reason from the codes before it: the line above gives "certificate
    // verify failed". A line without a colon is taken whole.
    const qsizetype colon = line.lastIndexOf(u':');
    return (colon >= 0 ? line.mid(colon + 1) : line).trimmed();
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
    // The default is taken only when the address names no port. A port 0 written out passes here
    // and is refused in StartHere.
    broker.port = url.port(broker.tls ? 8883 : 1883);
    if (broker.host.isEmpty())
        BadUrl(text, QStringLiteral("names no host"));
    // The path comes decoded, so "%23" and "%2B" are seen as "#" and "+" below. A bare "#" or "?"
    // starts a fragment or a query instead, which is why those are refused too.
    QString prefix = url.path();
    while (prefix.startsWith(u'/'))
        prefix.remove(0, 1);
    // Slashes at both ends go, as Start puts one between the prefix and each level; one left over
    // would make an empty level. The prefix itself may be empty: the topics then start at the top.
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (prefix.contains(u'+') || prefix.contains(u'#') || url.hasQuery() || url.hasFragment())
        BadUrl(text, QStringLiteral("has a prefix that is no topic"));
    broker.prefix = prefix.toUtf8();
    return broker;
}

// Describes the outlet to the command line: the schemes it answers to, its options with their
// help, the check of an address and the making of the publisher. An option added to the list takes
// effect only once kind.make reads it under the same name.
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
                        "(online, silent; offline when the tool ends), its\n"
                        "identification to PREFIX/<address>/info, the gateway's\n"
                        "own state to PREFIX/gateway (its last will); with\n"
                        "several lines PREFIX/<line>/<address>/..., <line> the\n"
                        "port's name or the plan's file name. The user and the\n"
                        "password come from DS_MQTT_USERNAME and DS_MQTT_PASSWORD.\n"
                        "One connection, a persistent session. Readings wait in\n"
                        "the spool until the broker has them. Exit 4 when the\n"
                        "broker refuses the monitor for good (credentials, TLS)")},
        {QStringLiteral("mqtt-ca"), QStringLiteral("FILE"),
         QStringLiteral("the certificate authorities that mqtts:// trusts (PEM)")},
        {QStringLiteral("mqtt-qos"), QStringLiteral("N"), QStringLiteral("0 (default) or 1 for the readings")},
        {QStringLiteral("mqtt-client-id"), QStringLiteral("ID"),
         QStringLiteral("the client id (default: from the host's name and the\nlines, the same on every run)")},
        {QStringLiteral("mqtt-wait"), QStringLiteral("S"),
         QStringLiteral("exit 4 when no broker accepted the monitor within S\nseconds (default: keep trying)")},
        {QStringLiteral("mqtt-takeover"), QString(),
         QStringLiteral("publish even where another gateway's status is online")},
        {QStringLiteral("mqtt-topic"), QStringLiteral("NAME"),
         QStringLiteral("address (default) or label: what names a sensor's topics")},
        {QStringLiteral("mqtt-discovery"), QString(),
         QStringLiteral("announce each sensor to Home Assistant (MQTT discovery)")},
        {QStringLiteral("mqtt-discovery-prefix"), QStringLiteral("P"),
         QStringLiteral("Home Assistant's discovery prefix (default homeassistant)")},
        {QStringLiteral("mqtt-version"), QStringLiteral("V"),
         QStringLiteral("3 (3.1.1, default) or 5; the session outlives a\n"
                        "connection under both (MQTT 5: it never expires)")},
        {QStringLiteral("mqtt-expiry"), QStringLiteral("S"),
         QStringLiteral("MQTT 5: a reading expires S seconds after it was sent")},
        {QStringLiteral("spool"), QStringLiteral("FILE"),
         QStringLiteral("the spool, an SQLite file (default\n"
                        "$XDG_STATE_HOME/distance-sensor/spool-<client id>.sqlite);\n"
                        "none: in memory only, lost when the monitor ends")},
        {QStringLiteral("spool-limit"), QStringLiteral("SIZE"),
         QStringLiteral("the most the spool holds, as 500k, 100M (default) or 2G;\n"
                        "past it the oldest readings are dropped and counted")},
    };
    kind.url = [](const QString& value) {
        if (value.isEmpty())
            Usage(QStringLiteral("--mqtt: no broker named"));
        ParseBrokerUrl(value);  // refused here with the option's name
        return value;
    };
    // Turns the options given into settings and refuses values and combinations that make no
    // sense. An option not given leaves the default of TMqttSettings. Nothing connects yet: that
    // waits for Start.
    kind.make = [](const QString& url, const TOutletOptions& options) -> std::unique_ptr<TOutlet> {
        // Tells an option not given (no value) from one given empty, which several checks below
        // refuse. Options without a value, such as mqtt-takeover, count by their presence alone.
        const auto given = [&](const char* name) -> std::optional<QString> {
            const auto found = options.find(QString::fromLatin1(name));
            return found == options.end() ? std::nullopt : std::optional(found->second);
        };
        TMqttSettings settings;
        settings.broker = ParseBrokerUrl(url);
        if (const auto ca = given("mqtt-ca"))
            if ((settings.caFile = *ca).isEmpty())
                Usage(QStringLiteral("--mqtt-ca: no file named"));
        if (const auto qos = given("mqtt-qos"))
            settings.qos = int(WholeOption(QStringLiteral("mqtt-qos"), *qos, 0, 1));
        if (const auto id = given("mqtt-client-id")) {
            settings.clientId = id->toUtf8();
            // MQTT writes the length of a string in two bytes, so 65535 bytes is the longest id it
            // can carry.
            if (settings.clientId.isEmpty() || settings.clientId.size() > 65535)
                Usage(QStringLiteral("--mqtt-client-id: no id given"));
        }
        if (const auto wait = given("mqtt-wait"))
            settings.wait = std::chrono::seconds(WholeOption(QStringLiteral("mqtt-wait"), *wait, 1, 86400 * 365));
        settings.takeover = given("mqtt-takeover").has_value();
        if (const auto topic = given("mqtt-topic")) {
            if (*topic != u"address" && *topic != u"label")
                Usage(QStringLiteral("--mqtt-topic: '%1' is neither address nor label").arg(*topic));
            settings.topicsByLabel = *topic == u"label";
        }
        if (given("mqtt-discovery"))
            settings.discoveryPrefix = kDefaultDiscovery;
        // After the default prefix is set, which would otherwise overwrite the one given.
        if (const auto prefix = given("mqtt-discovery-prefix")) {
            if (!given("mqtt-discovery"))
                Usage(QStringLiteral("--mqtt-discovery-prefix: only with --mqtt-discovery"));
            if (prefix->isEmpty() || prefix->contains(u'+') || prefix->contains(u'#'))
                Usage(QStringLiteral("--mqtt-discovery-prefix: '%1' is no topic").arg(*prefix));
            settings.discoveryPrefix = prefix->toUtf8();
        }
        if (const auto version = given("mqtt-version")) {
            if (*version != u"3" && *version != u"5")
                Usage(QStringLiteral("--mqtt-version: '%1' is neither 3 nor 5").arg(*version));
            settings.version = version->toInt();
        }
        // Needs settings.version, so the version has to be read before. The default version
        // refuses an expiry as well.
        if (const auto expiry = given("mqtt-expiry")) {
            if (settings.version != 5)
                Usage(QStringLiteral("--mqtt-expiry: only with --mqtt-version 5"));
            settings.expirySeconds = std::uint32_t(WholeOption(QStringLiteral("mqtt-expiry"), *expiry, 1, 0xFFFFFFFE));
        }
        if (const auto spool = given("spool"))
            if ((settings.spool = *spool).isEmpty())
                Usage(QStringLiteral("--spool: no file named"));
        if (const auto limit = given("spool-limit")) {
            const std::optional<std::int64_t> bytes = ParseSize(*limit);
            if (!bytes || *bytes < 4096)
                Usage(QStringLiteral("--spool-limit: '%1' is no size of at least 4k (500k, 100M, 2G)").arg(*limit));
            settings.spoolLimit = *bytes;
        }
        // A variable not set reads as empty, which MakeClient takes as no user. A password without
        // a user name is not used.
        settings.username = qgetenv("DS_MQTT_USERNAME");
        settings.password = qgetenv("DS_MQTT_PASSWORD");
        return std::make_unique<TMqttPublisher>(std::move(settings));
    };
    return kind;
}

// What the publisher and the detached thread of one connect share, each holding it by shared_ptr,
// so it outlives whichever goes first. The two flags settle under the mutex which side destroys
// the client: if `ended` was set first, the publisher has it back and destroys it; if `abandoned`
// was first, the thread does so once its connect returns.
struct TMqttPublisher::TAttempt {
    std::mutex mutex;  // guards what follows
    bool ended = false;
    bool abandoned = false;  // the publisher gone: the attempt's thread destroys the client
    QString tlsError;        // the TLS library's first reason meanwhile
};

// Keeps the settings only. Files, topics and the thread are left to Start, which can throw.
TMqttPublisher::TMqttPublisher(TMqttSettings settings) : settings_(std::move(settings)) {}

// Takes the publisher's thread down. It sends no goodbye and does not wait for readings to go out:
// Finish does that and has to come before. When the thread was never started there is nothing to
// undo.
TMqttPublisher::~TMqttPublisher()
{
    if (!thread_.isRunning())
        return;
    // What lives on the publisher's thread goes there.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            // Timers and socket notifiers have to be deleted on the thread they live on. The
            // notifiers go before the client, whose end closes the socket they watch.
            for (std::unique_ptr<QTimer>* timer : {&housekeeping_, &retry_, &removal_, &waitLimit_, &checkLimit_})
                timer->reset();
            readable_.reset();
            writable_.reset();
            // Without an attempt under way the client is ours. With one still connecting, the
            // library is using it on the other thread, so destroying it here would pull it away
            // from under the call.
            bool mine = true;
            if (attempt_) {
                std::lock_guard lock(attempt_->mutex);
                mine = attempt_->ended;
                // Set under the same lock as the test of `ended`, so the thread sees it before it
                // decides whether to post to context_, which is about to go.
                attempt_->abandoned = true;
            }
            if (handle_ && mine)
                Mosquitto().destroy(handle_);
            handle_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // Ends the event loop and waits for the thread; context_ is deleted when the thread finishes.
    // A connect still waiting does not hold this up, as its thread is detached.
    thread_.quit();
    thread_.wait();
}

QString TMqttPublisher::BrokerText() const
{
    return QStringLiteral("%1:%2").arg(settings_.broker.host).arg(settings_.broker.port);
}

// Runs on the caller's thread and throws ECliError on bad settings, clashing topics or a client
// that cannot be made. sources_ and sensors_ are filled in step, so one index means the same
// sensor in both: the first is for the caller's thread, the second for the publisher's. A broker
// that does not answer is no error here, as the connection is made in the background.
void TMqttPublisher::Start(const std::vector<TOutletSensor>& sensors)
{
    if (!settings_.caFile.isEmpty() && !QFileInfo(settings_.caFile).isReadable())
        throw ECliError(kBadUsage, QStringLiteral("--mqtt-ca: cannot read %1").arg(settings_.caFile));
    const QByteArray& prefix = settings_.broker.prefix;
    // An empty prefix adds no slash, so no topic starts with one.
    const auto under = [&](const QByteArray& level) { return prefix.isEmpty() ? level : prefix + '/' + level; };
    gatewayTopic_ = under("gateway");
    std::set<QString> lines;
    QJsonArray lineNames;
    std::map<QByteArray, QString> named;  // root to the sensor that has it
    for (const TOutletSensor& given : sensors) {
        TSensor sensor;
        sensor.given = given;
        // The set is sorted and serves the client id; the array keeps the order in which the lines
        // first appear, for the gateway's status.
        if (lines.insert(given.lineName).second)
            lineNames.append(given.lineName);
        // The line is a level only when there are several. With the prefix "plant", address 3 on
        // "/dev/ttyUSB0" gets "plant/dev_ttyUSB0/3", or "plant/3" when it is the one line.
        QByteArray root = given.lineCount > 1 ? TopicLevel(given.lineName) + '/' : QByteArray();
        // A sensor without a label falls back to its address, even when topics go by label.
        const QString name =
            settings_.topicsByLabel && !given.label.isEmpty() ? given.label : QString::number(given.address);
        root = under(root + TopicLevel(name));
        const QString who = given.label.isEmpty() ? QStringLiteral("address %1").arg(given.address)
                                                  : QStringLiteral("'%1'").arg(given.label);
        // Two labels can shrink to one topic, and a label "3" meets the sensor without a label at
        // address 3. Their readings and statuses could not be told apart, so the start is refused.
        if (const auto taken = named.find(root); taken != named.end())
            throw ECliError(kBadUsage, QStringLiteral("--mqtt-topic label: %1 and %2 make the same topic %3")
                                           .arg(taken->second, who, QString::fromUtf8(root)));
        // With one line, a label "gateway" would land on the gateway's own status.
        if (root == gatewayTopic_)
            throw ECliError(kBadUsage, QStringLiteral("--mqtt-topic label: %1 makes the gateway's topic %2")
                                           .arg(who, QString::fromUtf8(root)));
        named.emplace(root, who);
        sensor.root = root;
        sensor.readingTopic = root + "/reading";
        sensor.info = InfoJson(given);
        // The parts of a reading's JSON that stay the same are made once here; Reading puts them
        // together with the changing ones.
        sources_.push_back({given, sensor.readingTopic, JsonString(given.label), IdentityJson(given)});
        sensors_.push_back(std::move(sensor));
    }
    linesJson_ = QJsonDocument(lineNames).toJson(QJsonDocument::Compact);
    // Made from the host's name and the sorted line names, so the order of the lines does not
    // matter and each run finds its session at the broker again. Another set of lines gives
    // another id and with it another default spool. The hash only shortens the names to 8 hex
    // digits.
    if (settings_.clientId.isEmpty()) {
        QStringList sorted(lines.begin(), lines.end());
        const QByteArray hash =
            QCryptographicHash::hash(sorted.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
        settings_.clientId = "distance-sensor-" + IdText(QSysInfo::machineHostName()) + '-' + hash;
    }
    // Holds the client id, so that the probe of another client is not taken for ours.
    probeTopic_ = gatewayTopic_ + "/probe/" + IdText(QString::fromUtf8(settings_.clientId));
    started_ = clock_.Text(std::chrono::system_clock::now());
    // After the client id is settled, as the default file name is made from it.
    if (settings_.spool.isEmpty()) {
        const QString state =
            qEnvironmentVariable("XDG_STATE_HOME", QDir::homePath() + QStringLiteral("/.local/state"));
        settings_.spool = state + QStringLiteral("/distance-sensor/spool-%1.sqlite")
                                      .arg(QString::fromUtf8(IdText(QString::fromUtf8(settings_.clientId))));
    }
    // Made before the thread starts, as both threads use it from then on.
    spool_ = std::make_unique<TReadingSpool>(settings_.spool, settings_.spoolLimit);
    if (spool_->LeftBefore() > 0)
        PrintMessage(TPriority::Notice,
                     QStringLiteral("MQTT: %1 readings of an earlier run wait in the spool %2; they go first")
                         .arg(spool_->LeftBefore())
                         .arg(settings_.spool));

    // Calls queued to this object run on the publisher's thread. It is made without a parent, as
    // Qt does not move an object that has one.
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("MQTT"));
    thread_.start();
    QString error;
    // Blocks until StartHere is done, which is what lets it write to a local variable of this
    // function. From the publisher's own thread the same call would wait for itself for good.
    QMetaObject::invokeMethod(
        context_, [this, &error] { error = StartHere(); }, Qt::BlockingQueuedConnection);
    // The thread runs on after the throw; the destructor ends it.
    if (!error.isEmpty())
        throw ECliError(kNoAnswer, error);
}

// A piece of an object rather than a whole one, hence the comma in front:
// ,"line":"ttyUSB0","serial":null,"model":null. Made again by Status once a silent sensor has been
// identified.
QByteArray TMqttPublisher::IdentityJson(const TOutletSensor& given)
{
    return ",\"line\":" + JsonString(given.lineName) + ",\"serial\":" + ValueText(OrNull(given.serialNumber)) +
           ",\"model\":" + ValueText(OrNull(given.model));
}

// A range or baud of 0 means not known yet and goes out as null; the near limit hangs on the
// range, as the two are learnt together.
QByteArray TMqttPublisher::InfoJson(const TOutletSensor& given)
{
    QJsonObject info{{"address", given.address},
                     {"label", given.label},
                     {"line", given.lineName},
                     {"model", OrNull(given.model)},
                     {"serial", OrNull(given.serialNumber)},
                     {"range", given.range > 0 ? QJsonValue(given.range) : QJsonValue()},
                     {"nearLimit", given.range > 0 ? QJsonValue(given.nearLimit) : QJsonValue()},
                     {"baud", given.baud > 0 ? QJsonValue(given.baud) : QJsonValue()}};
    return Compact(info);
}

// The gateway's status for its retained topic and the last will. The will is written when the
// client is made, so its figures are those of that moment and not of the connection's end.
QByteArray TMqttPublisher::GatewayJson(const char* state) const
{
    QJsonObject gateway{{"state", state},
                        {"clientId", QString::fromUtf8(settings_.clientId)},
                        {"host", QSysInfo::machineHostName()},
                        {"lines", QJsonDocument::fromJson(linesJson_).array()},
                        {"started", QString::fromLatin1(started_)}};
    if (spool_) {
        gateway["sent"] = qint64(sent_.load());
        gateway["queued"] = qint64(spool_->Queued());
        gateway["dropped"] = qint64(spool_->Dropped());
    }
    return Compact(gateway);
}

// A serial number names the sensor wherever it is connected: 12345 gives "distance_sensor_12345".
// Without one, the id is made of client, line and address, and changes with any of them. It is
// part of the discovery topics too.
QByteArray TMqttPublisher::UniqueId(const TSensor& sensor) const
{
    if (sensor.given.serialNumber)
        return "distance_sensor_" + QByteArray::number(*sensor.given.serialNumber);
    return "distance_sensor_" + IdText(QStringLiteral("%1_%2_%3")
                                           .arg(QString::fromUtf8(settings_.clientId), sensor.given.lineName)
                                           .arg(sensor.given.address));
}

// Start's part on the publisher's thread. What it returns is an error known at once: the library,
// the client or the port. Whatever goes wrong with the connection later is told through Lost or
// Fail.
QString TMqttPublisher::StartHere()
{
    if (const QString error = LoadMosquitto(); !error.isEmpty())
        return error;
    if (const QString error = MakeClient(); !error.isEmpty())
        return error;
    // The timers are made here and not in Start because a QTimer works on the thread that made it.
    // They have to exist before Attempt, whose outcome may start or stop them.
    retry_ = std::make_unique<QTimer>();
    retry_->setSingleShot(true);
    QObject::connect(retry_.get(), &QTimer::timeout, [this] { Connect(); });
    removal_ = std::make_unique<QTimer>();
    removal_->setSingleShot(true);
    QObject::connect(removal_.get(), &QTimer::timeout, [this] { RemoveAcknowledged(); });
    housekeeping_ = std::make_unique<QTimer>();
    QObject::connect(housekeeping_.get(), &QTimer::timeout, [this, ticks = 0]() mutable {
        // Keeps the connection alive and notices a broker gone quiet. socket_ is below 0 while an
        // attempt is under way, so the client is not touched while the other thread has it.
        if (socket_ >= 0 && Mosquitto().loop_misc(handle_) == MOSQ_ERR_NO_CONN)
            return Lost(QStringLiteral("no answer from the broker"));
        // Sent only when readings went out since the last time: the exchange stores the count of
        // now and gives back the one before. With 120 stored and 150 sent it publishes and stores
        // 150; at the next turn, still 150, it keeps quiet.
        if (++ticks % kTicksPerGatewayStatus == 0 && online_ && phase_ == TPhase::Running &&
            std::exchange(sentAtLastStatus_, sent_.load()) != sent_.load())
            PublishRetained(gatewayTopic_, GatewayJson("online"));
    });
    housekeeping_->start(kHousekeeping);
    // Runs once from the start. After a first accepted connection its end does nothing, so a later
    // outage may last longer than the wait.
    if (settings_.wait) {
        waitLimit_ = std::make_unique<QTimer>();
        waitLimit_->setSingleShot(true);
        QObject::connect(waitLimit_.get(), &QTimer::timeout, [this] {
            if (!everConnected_)
                Fail(QStringLiteral("MQTT: no broker at %1 accepted the monitor within %2 s")
                         .arg(BrokerText())
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(*settings_.wait).count()));
        });
        waitLimit_->start(*settings_.wait);
    }
    host_ = settings_.broker.host.toUtf8();
    // Reached by an address that names port 0.
    if (settings_.broker.port <= 0)
        return QStringLiteral("cannot reach the MQTT broker %1").arg(BrokerText());
    Attempt();
    return {};
}

// The client of each connection is new: what the last one had under way is sent again
// from the spool, in order, rather than by the library after whatever comes next.
QString TMqttPublisher::MakeClient()
{
    // Called only while no attempt is under way, as the old client would still be in use on its
    // thread.
    if (handle_)
        Mosquitto().destroy(handle_);
    const TMosquitto& m = Mosquitto();
    // The false asks the broker to keep the session between connections, and `this` comes back as
    // `self` in the callbacks.
    handle_ = m.create(settings_.clientId.constData(), false, this);
    if (!handle_)
        return QStringLiteral("cannot make an MQTT client");
    // The options, the last will and the credentials have to be set before the connect, as they go
    // out with it.
    if (settings_.version == 5)
        m.int_option(handle_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    m.connect_callback_set(handle_, &TMqttPublisher::OnConnect);
    m.disconnect_callback_set(handle_, &TMqttPublisher::OnDisconnect);
    m.publish_callback_set(handle_, &TMqttPublisher::OnPublish);
    m.message_callback_set(handle_, &TMqttPublisher::OnMessage);
    // The answer to an unsubscribe takes its id out of unanswered_, as OnPublish does for the
    // messages; Close would otherwise wait out its limit.
    m.unsubscribe_callback_set(
        handle_, [](mosquitto*, void* self, int id) { static_cast<TMqttPublisher*>(self)->unanswered_.erase(id); });
    m.log_callback_set(handle_, &TMqttPublisher::OnLog);
    m.max_inflight_messages_set(handle_, kInflight);
    // Retained, so a subscriber that comes after a crash still finds the gateway offline.
    const QByteArray will = GatewayJson("offline");
    m.will_set(handle_, gatewayTopic_.constData(), int(will.size()), will.constData(), kStatusQos, true);
    if (!settings_.username.isEmpty())
        m.username_pw_set(handle_, settings_.username.constData(),
                          settings_.password.isEmpty() ? nullptr : settings_.password.constData());
    // With no file named, the system's own certificates are trusted.
    if (settings_.broker.tls) {
        const QByteArray ca = settings_.caFile.toLocal8Bit();
        const int tls = ca.isEmpty() ? m.int_option(handle_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                     : m.tls_set(handle_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (tls != MOSQ_ERR_SUCCESS)
            return QStringLiteral("--mqtt-ca: cannot use %1: %2")
                .arg(settings_.caFile, QString::fromUtf8(m.strerror(tls)));
    }
    return {};
}

void TMqttPublisher::Connect()
{
    // Also reached by a retry timer that fires late. A client whose attempt is still out must not
    // be replaced, and a run that failed or ends makes no new one.
    if (phase_ == TPhase::Finishing || failure_ || attempt_)
        return;
    lastTlsError_.clear();
    // The ids belong to the old client; their answers cannot come any more, and Close would wait
    // for them.
    unanswered_.clear();
    if (const QString error = MakeClient(); !error.isEmpty())
        return Refused(error);
    Attempt();
}

// The client's connect, with the CONNECT's properties, on a thread of its own: it waits for
// the TCP connection (minutes towards a host whose packets are dropped). The client is the
// attempt's meanwhile; its log goes to the attempt.
void TMqttPublisher::Attempt()
{
    const TMosquitto& m = Mosquitto();
    auto attempt = std::make_shared<TAttempt>();
    attempt_ = attempt;
    // For the time of the connect the log callback gets the attempt instead of the publisher, so
    // what the library reports on the other thread does not touch the publisher's fields.
    // Attempted turns both back.
    m.user_data_set(handle_, attempt.get());
    m.log_callback_set(handle_, &TMqttPublisher::OnAttemptLog);
    mosquitto_property* properties = nullptr;
    if (settings_.version == 5)
        m.property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, kSessionExpiry);
    // Works on copies of what it needs, as it may outlive the publisher. `this` is used only
    // inside the queued call, which is posted while the publisher is known to be there. Detached,
    // so nobody has to wait for a connect that hangs.
    std::thread([this, attempt, handle = handle_, host = host_, port = settings_.broker.port, properties,
                 context = context_]() mutable {
        // Ctrl-C and SIGTERM for the other threads: an interrupted connect would be a failure.
        sigset_t blocked;
        sigfillset(&blocked);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        const TMosquitto& m = Mosquitto();
        // errno belongs to the thread and any later call may change it, so it is read right after
        // the connect and handed over as a number.
        errno = 0;
        const int code = m.connect_bind_v5(handle, host.constData(), port, kKeepAliveSeconds, nullptr, properties);
        const int error = errno;
        m.property_free_all(&properties);
        {
            // The lock is held over the posting too: the destructor needs it to set `abandoned`,
            // so context_ cannot go between the test and the call.
            std::lock_guard lock(attempt->mutex);
            attempt->ended = true;
            if (!attempt->abandoned) {
                QMetaObject::invokeMethod(
                    context, [this, attempt, code, error] { Attempted(attempt, code, error); }, Qt::QueuedConnection);
                return;
            }
        }
        // Reached only when the publisher has gone; no one else holds the client then.
        m.destroy(handle);
    }).detach();
}

// The connect has returned: the client is the publisher's again.
void TMqttPublisher::Attempted(const std::shared_ptr<TAttempt>& attempt, int code, int error)
{
    // Only the attempt waited for now counts.
    if (attempt != attempt_)
        return;
    attempt_.reset();
    const TMosquitto& m = Mosquitto();
    // Before Watch: the broker's answer is read only after that, so OnConnect finds the publisher
    // as its `self` and not the attempt.
    m.user_data_set(handle_, this);
    m.log_callback_set(handle_, &TMqttPublisher::OnLog);
    {
        std::lock_guard lock(attempt->mutex);
        lastTlsError_ = attempt->tlsError;
    }
    if (phase_ == TPhase::Finishing || Failure()) {
        // Ended meanwhile: a goodbye, so that the broker does not publish the last will.
        if (code == MOSQ_ERR_SUCCESS)
            m.disconnect(handle_);
        return;
    }
    // Put back for Connecting, which reads errno as if the connect had run on this thread.
    errno = error;
    Connecting(code);
}

// What a connection's start returned: watched, or failed with its reason.
void TMqttPublisher::Connecting(int code)
{
    // Success means that the socket is connected, not that the broker accepts us; that comes with
    // OnConnect.
    if (code == MOSQ_ERR_SUCCESS)
        return Watch();
    // The words "TLS:" at the start matter: Lost knows by them that a retry would not help.
    if (code == MOSQ_ERR_TLS)
        return Lost(QStringLiteral("TLS: %1").arg(
            lastTlsError_.isEmpty() ? QStringLiteral("cannot use the certificate authorities") : lastTlsError_));
    Lost(code == MOSQ_ERR_EAI     ? QStringLiteral("host not found")
         : code == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                  : QString::fromUtf8(Mosquitto().strerror(code)));
}

// The socket of the connection now: read when it is readable, written while the client
// has something to write (the connection's start among it).
void TMqttPublisher::Watch()
{
    // The library owns the socket; the notifiers only tell when to call it. The old ones go before
    // new ones are made, as they watch a number that may no longer be ours.
    const int socket = Mosquitto().socket(handle_);
    if (socket == socket_)
        return;
    readable_.reset();
    writable_.reset();
    socket_ = socket;
    if (socket < 0)
        return;
    // Picks the clearest reason there is: the system's error, then what the TLS library logged,
    // then a connection closed without a word, and last the library's text for the code.
    const auto failed = [this](int code) {
        if (code == MOSQ_ERR_ERRNO && errno != 0 && lastTlsError_.isEmpty())
            return Lost(QString::fromLocal8Bit(std::strerror(errno)));
        if (code == MOSQ_ERR_TLS || !lastTlsError_.isEmpty())
            return Lost(
                QStringLiteral("TLS: %1").arg(lastTlsError_.isEmpty() ? QStringLiteral("failed") : lastTlsError_));
        if (code == MOSQ_ERR_CONN_LOST || code == MOSQ_ERR_ERRNO)
            return Lost(QStringLiteral("the broker closed the connection"));
        Lost(QString::fromUtf8(Mosquitto().strerror(code)));
    };
    readable_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, [this, failed] {
        errno = 0;
        // The library's callbacks run inside this call, among them OnConnect, OnMessage and
        // OnPublish. They may end the connection through Lost, so writable_ has to be tested again
        // below.
        if (const int code = Mosquitto().loop_read(handle_, 1); code != MOSQ_ERR_SUCCESS)
            return failed(code);
        if (writable_)
            writable_->setEnabled(Mosquitto().want_write(handle_));
    });
    writable_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    // A socket is writable nearly all the time, so this notifier is switched off whenever the
    // client has nothing to write; left on, it would fire without pause and keep the thread busy.
    QObject::connect(writable_.get(), &QSocketNotifier::activated, [this, failed] {
        errno = 0;
        if (const int code = Mosquitto().loop_write(handle_, 1); code != MOSQ_ERR_SUCCESS)
            return failed(code);
        if (writable_)
            writable_->setEnabled(Mosquitto().want_write(handle_));
    });
    writable_->setEnabled(Mosquitto().want_write(handle_));
}

// The connection is gone (or never came): the socket's watchers go, and the client tries
// again after a pause that grows with each failure. A failure for good tries no more.
void TMqttPublisher::Lost(const QString& reason)
{
    const bool wasOnline = std::exchange(online_, false);
    // Not deleted from within their own signal: they go once the event loop is back.
    for (std::unique_ptr<QSocketNotifier>* watcher : {&readable_, &writable_}) {
        // Switched off at once so that they cannot fire again, then released, so that the
        // unique_ptr does not delete them too.
        if (*watcher) {
            (*watcher)->setEnabled(false);
            watcher->release()->deleteLater();
        }
    }
    // Tells the housekeeping and Finish that there is no connection.
    socket_ = -1;
    // From here Pump reads the file again. The entries held in memory can be dropped, as Flush put
    // them into the spool first.
    caughtUp_ = false;
    fresh_.clear();
    if (!inflight_.empty()) {
        // Not taken by the broker (or not known to be): sent again from the spool.
        std::int64_t first = nextAfter_;
        // Back to just before the oldest entry without an answer. With 37, 39 and 40 under way it
        // becomes 36; 38, already acknowledged, leaves the spool on its own. A reading the broker
        // had taken without our hearing of it may so arrive twice.
        for (const auto& [id, entry] : inflight_)
            first = std::min(first, entry - 1);
        nextAfter_ = first;
        inflight_.clear();
    }
    {
        std::lock_guard lock(failureMutex_);
        if (failure_)
            return;
    }
    // One broken connection can be reported twice, by a callback and then by the read that called
    // it. The retry already waiting keeps the second from counting as another failure.
    if (phase_ == TPhase::Finishing || retry_->isActive())
        return;
    if (reason.startsWith(QStringLiteral("TLS:")))
        return Refused(reason);
    // Doubles with each failure in a row, 1, 2, 4 up to 32 times kFirstRetry, and is cut at
    // kLongestRetry. The 5 bounds the shift however long the broker stays away; Connected sets the
    // count back to 0.
    const auto pause = std::min<std::chrono::milliseconds>(kFirstRetry * (1 << std::min(retries_, 5)), kLongestRetry);
    ++retries_;
    PrintMessage(
        TPriority::Warning,
        (wasOnline ? QStringLiteral("MQTT: the connection to %1 is lost (%2); readings wait in the spool; %3")
                         .arg(BrokerText(), reason, RetryText(pause))
                   : QStringLiteral("MQTT: cannot connect to %1: %2; %3").arg(BrokerText(), reason, RetryText(pause))));
    retry_->start(pause);
}

// The end for a reason that no retry changes. The mark "TLS: ", 5 characters, is cut off and
// worded anew, as there it was not the broker that refused.
void TMqttPublisher::Refused(const QString& reason)
{
    if (reason.startsWith(QStringLiteral("TLS: ")))
        return Fail(QStringLiteral("MQTT: TLS with %1 failed: %2").arg(BrokerText(), reason.mid(5)));
    Fail(QStringLiteral("MQTT: %1 refused the monitor: %2").arg(BrokerText(), reason));
}

// Ends the run: said once, the connection closed without its last will, tried no more.
void TMqttPublisher::Fail(const QString& message)
{
    {
        // The first failure stays; later ones are neither kept nor acted on. The lock is for
        // Failure(), which other threads call.
        std::lock_guard lock(failureMutex_);
        if (failure_)
            return;
        failure_ = TOutletFailure{kRefused, message};
    }
    retry_->stop();
    // Not from within the library's callback, where the goodbye would not be written.
    QMetaObject::invokeMethod(
        context_, [this] { Close(); }, Qt::QueuedConnection);
}

// The connection ended with a goodbye, so that the broker does not publish the last will:
// what we published acknowledged first, as a socket closed with an answer unread is reset
// and the broker would lose the goodbye.
void TMqttPublisher::Close()
{
    // Without a socket there is nobody to say goodbye to. That also makes a second call, from
    // Finish after a failure, return at once.
    if (!handle_ || socket_ < 0)
        return;
    // An event loop within the event loop: the notifiers have to go on working for the answers to
    // come in. Looked at every 2 ms, it ends once nothing is unanswered, the connection is lost or
    // kGoodbyeLimit is over.
    QEventLoop acknowledged;
    QTimer look;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&look, &QTimer::timeout, &acknowledged, [&] {
        if (socket_ < 0 || unanswered_.empty() || clock.elapsed() > kGoodbyeLimit.count())
            acknowledged.quit();
    });
    look.start(std::chrono::milliseconds(2));
    acknowledged.exec();
    // The watchers go before the disconnect closes their socket, and socket_ is reset so that the
    // housekeeping leaves the client alone.
    readable_.reset();
    writable_.reset();
    socket_ = -1;
    Mosquitto().disconnect(handle_);
}

// For any thread: a copy taken under the lock, empty while all goes on.
std::optional<TOutletFailure> TMqttPublisher::Failure()
{
    std::lock_guard lock(failureMutex_);
    return failure_;
}

void TMqttPublisher::OnConnect(mosquitto*, void* self, int code)
{
    // The two versions of the protocol number their answers differently, so each has its own
    // function for the text.
    auto& publisher = *static_cast<TMqttPublisher*>(self);
    const TMosquitto& m = Mosquitto();
    publisher.Connected(
        code, QString::fromUtf8(publisher.settings_.version == 5 ? m.reason_string(code) : m.connack_string(code)));
}

void TMqttPublisher::Connected(int code, const QString& reason)
{
    // A refusal that may pass goes the way of a lost connection, and as retries_ is not reset the
    // pauses go on growing.
    if (code != 0) {
        if (RefusedForGood(settings_.version, code))
            return Refused(reason);
        return Lost(QStringLiteral("refused: %1").arg(reason));
    }
    retries_ = 0;
    online_ = true;
    PrintMessage(
        TPriority::Notice,
        std::exchange(everConnected_, true)
            ? QStringLiteral("MQTT: connected to %1 again").arg(BrokerText())
            : QStringLiteral("MQTT: connected to %1 as %2").arg(BrokerText(), QString::fromUtf8(settings_.clientId)));
    // The look for another gateway is made until the topics have once been ours; after that a
    // connection lost and regained goes straight on.
    if (everRan_ || settings_.takeover)
        return Running();
    // Another gateway's status online on our topics? The broker sends the retained status
    // before our probe comes back.
    phase_ = TPhase::Checking;
    const TMosquitto& m = Mosquitto();
    // The order is what makes the check work: the status is asked for first, the probe sent last,
    // so the probe's return means that a retained status would have come already.
    m.subscribe(handle_, nullptr, gatewayTopic_.constData(), 1);
    m.subscribe(handle_, nullptr, probeTopic_.constData(), 1);
    int probe = 0;
    if (m.publish(handle_, &probe, probeTopic_.constData(), 5, "probe", 1, false) == MOSQ_ERR_SUCCESS)
        unanswered_.insert(probe);
    // For a broker that does not send the probe back. A collision already seen ends the run,
    // otherwise we carry on. If the connection was lost meanwhile nothing happens here: the next
    // one starts its own check.
    checkLimit_ = std::make_unique<QTimer>();
    checkLimit_->setSingleShot(true);
    QObject::connect(checkLimit_.get(), &QTimer::timeout, [this] {
        if (phase_ == TPhase::Checking && online_ && !collision_.isEmpty())
            Fail(collision_);
        else if (phase_ == TPhase::Checking && online_)
            Running();  // a broker that lets us not read our own topics
    });
    checkLimit_->start(kCheckLimit);
    if (writable_)
        writable_->setEnabled(m.want_write(handle_));
}

void TMqttPublisher::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto& publisher = *static_cast<TMqttPublisher*>(self);
    // The subscriptions serve the check alone; a message that comes after it is dropped.
    if (publisher.phase_ != TPhase::Checking)
        return;
    const QByteArray topic(message->topic);
    // The probe is back, so the check is over. Unsubscribing matters because the session persists:
    // the broker would otherwise keep both subscriptions for later connections.
    if (topic == publisher.probeTopic_) {
        for (const QByteArray* subscribed : {&publisher.gatewayTopic_, &publisher.probeTopic_}) {
            int id = 0;
            if (Mosquitto().unsubscribe(publisher.handle_, &id, subscribed->constData()) == MOSQ_ERR_SUCCESS)
                publisher.unanswered_.insert(id);
        }
        if (!publisher.collision_.isEmpty())
            return publisher.Fail(publisher.collision_);
        return publisher.Running();
    }
    // Only a stored status counts; an empty payload is a topic being cleared.
    if (topic != publisher.gatewayTopic_ || !message->retain || message->payloadlen <= 0)
        return;
    const QJsonObject other =
        QJsonDocument::fromJson(QByteArray(static_cast<const char*>(message->payload), message->payloadlen)).object();
    // Our own id means a status left by an earlier run of this gateway, which is no collision.
    // Text that is no JSON gives an empty object and ends here too.
    if (other["state"].toString() != u"online" || other["clientId"].toString().toUtf8() == publisher.settings_.clientId)
        return;
    QStringList lines;
    for (const QJsonValue& line : other["lines"].toArray())
        lines << line.toString();
    // Said once our probe is back: closed with nothing unread, the connection ends without
    // its last will, which would overwrite the other's status.
    publisher.collision_ =
        QStringLiteral("MQTT: another gateway publishes under %1: client %2 on %3 for %4, since %5; stop it, or take "
                       "its topics over with --mqtt-takeover")
            .arg(QString::fromUtf8(publisher.gatewayTopic_), other["clientId"].toString(), other["host"].toString(),
                 lines.join(QStringLiteral(", ")), other["started"].toString());
}

// Connected, and the topics ours: the statuses told (again), then the readings.
void TMqttPublisher::Running()
{
    // Runs after each accepted connection, not just the first: when the last one broke, the broker
    // may have published the will and so set the gateway's status to offline.
    phase_ = TPhase::Running;
    if (!std::exchange(everRan_, true))
        ClearStale();
    PublishRetained(gatewayTopic_, GatewayJson("online"));
    for (const TSensor& sensor : sensors_) {
        PublishRetained(sensor.root + "/info", sensor.info);
        // Empty until Status has first been called for the sensor; until then nothing is said
        // about it.
        if (!sensor.status.isEmpty())
            PublishRetained(sensor.root + "/status", sensor.status);
    }
    PublishDiscovery();
    Pump();
}

// What this gateway published retained before and publishes no more (sensors gone from
// the plan, topics named otherwise), cleared; its own topics only.
void TMqttPublisher::ClearStale()
{
    // Has to name the topics just as Running and PublishDiscovery do. One missing here would not
    // be recorded and would stay at the broker after its sensor is gone.
    std::set<QByteArray> now{gatewayTopic_};
    for (const TSensor& sensor : sensors_) {
        now.insert(sensor.root + "/status");
        now.insert(sensor.root + "/info");
        if (settings_.discoveryPrefix)
            now.insert(*settings_.discoveryPrefix + "/sensor/" + UniqueId(sensor) + "/config");
    }
    if (settings_.discoveryPrefix)
        now.insert(*settings_.discoveryPrefix + "/binary_sensor/" + IdText(QString::fromUtf8(settings_.clientId)) +
                   "_gateway/config");
    // An empty retained message makes the broker forget the one it holds. The old list has to be
    // read before the new one replaces it below.
    for (const QByteArray& topic : spool_->RetainedTopics())
        if (!now.count(topic))
            PublishRetained(topic, {});
    spool_->SetRetainedTopics(now);
}

// Home Assistant's MQTT discovery: the gateway as a connectivity sensor, each sensor as a
// distance sensor of its own device, reached through the gateway, available while both
// the gateway and the sensor are online.
void TMqttPublisher::PublishDiscovery()
{
    // No prefix means that discovery was not asked for. The configurations are retained, so Home
    // Assistant finds them again after its own restart, and sent again on each connection.
    if (!settings_.discoveryPrefix)
        return;
    const QByteArray& prefix = *settings_.discoveryPrefix;
    const QString gatewayId =
        QString::fromUtf8(IdText(QString::fromUtf8(settings_.clientId))) + QStringLiteral("_gateway");
    const QString gatewayName = QStringLiteral("Distance sensor gateway %1").arg(QSysInfo::machineHostName());
    const QJsonObject gatewayDevice{{"identifiers", QJsonArray{gatewayId}},
                                    {"name", gatewayName},
                                    {"model", QStringLiteral("distance-sensor-cli monitor")}};
    PublishRetained(prefix + "/binary_sensor/" + gatewayId.toUtf8() + "/config",
                    Compact({{"name", QStringLiteral("Connection")},
                             {"unique_id", gatewayId},
                             {"state_topic", QString::fromUtf8(gatewayTopic_)},
                             {"value_template", QStringLiteral("{{ value_json.state }}")},
                             {"payload_on", QStringLiteral("online")},
                             {"payload_off", QStringLiteral("offline")},
                             {"device_class", QStringLiteral("connectivity")},
                             {"device", gatewayDevice}}));
    // A sensor without a label is named after its address. Model and serial number are left out
    // while unknown, and are there at the next connection if the sensor has been identified by
    // then.
    for (const TSensor& sensor : sensors_) {
        const QString uniqueId = QString::fromUtf8(UniqueId(sensor));
        const TOutletSensor& given = sensor.given;
        const QString name = given.label.isEmpty() ? QStringLiteral("Sensor %1").arg(given.address) : given.label;
        QJsonObject device{{"identifiers", QJsonArray{uniqueId}}, {"name", name}, {"via_device", gatewayId}};
        if (given.model)
            device["model"] = *given.model;
        if (given.serialNumber)
            device["serial_number"] = QString::number(*given.serialNumber);
        const QJsonObject config{
            {"name", QJsonValue()},  // the entity is its device: the device's name alone
            {"unique_id", uniqueId},
            {"state_topic", QString::fromUtf8(sensor.readingTopic)},
            // Out of range, "mm" is null: rendered "None", which Home Assistant takes as unknown.
            {"value_template", QStringLiteral("{{ value_json.mm }}")},
            {"unit_of_measurement", QStringLiteral("mm")},
            {"device_class", QStringLiteral("distance")},
            {"state_class", QStringLiteral("measurement")},
            {"availability_mode", QStringLiteral("all")},
            {"availability",
             QJsonArray{QJsonObject{{"topic", QString::fromUtf8(gatewayTopic_)},
                                    {"value_template", QStringLiteral("{{ value_json.state }}")}},
                        // "silent" is not available either.
                        QJsonObject{
                            {"topic", QString::fromUtf8(sensor.root + "/status")},
                            {"value_template", QStringLiteral("{{ 'online' if value == 'online' else 'offline' }}")}}}},
            {"device", device}};
        PublishRetained(prefix + "/sensor/" + uniqueId.toUtf8() + "/config", Compact(config));
    }
}

// Nothing is kept for later when there is no connection: Running sends the current info and
// statuses anew. The id noted in unanswered_ goes when the broker's acknowledgement arrives.
void TMqttPublisher::PublishRetained(const QByteArray& topic, const QByteArray& payload)
{
    if (!online_)
        return;
    int id = 0;
    if (Mosquitto().publish(handle_, &id, topic.constData(), int(payload.size()), payload.constData(), kStatusQos,
                            true) == MOSQ_ERR_SUCCESS)
        unanswered_.insert(id);
    if (writable_)
        writable_->setEnabled(Mosquitto().want_write(handle_));
}

// The spool's entries after the last one handed over, to the library, as long as the
// window has room.
void TMqttPublisher::Pump()
{
    // May be called at any time on the publisher's thread; whatever cannot go now stays in the
    // spool.
    if (phase_ == TPhase::Checking || phase_ == TPhase::Connecting || !online_)
        return;
    const TMosquitto& m = Mosquitto();
    while (int(inflight_.size()) < kWindow) {
        // Caught up with the spool, the entries come as they were added; behind (at the
        // start, after a connection lost), from the file.
        const int room = kWindow - int(inflight_.size());
        std::vector<TReadingSpool::TEntry> entries;
        // Entries can arrive here after they were already read from the file. If the file gave
        // entries up to 52 and the queued call brings 51 to 53, only 53 is left to send.
        while (!fresh_.empty() && fresh_.front().id <= nextAfter_)
            fresh_.pop_front();
        if (caughtUp_) {
            while (!fresh_.empty() && int(entries.size()) < room) {
                entries.push_back(std::move(fresh_.front()));
                fresh_.pop_front();
            }
        } else {
            // Fewer entries than asked for means that the file is exhausted. With room for 40, 12
            // found end the catching up; exactly 40 do not, and a later look that finds none does.
            entries = spool_->Next(nextAfter_, room);
            caughtUp_ = int(entries.size()) < room;
        }
        if (entries.empty())
            break;
        for (const TReadingSpool::TEntry& entry : entries) {
            int id = 0;
            int code = MOSQ_ERR_SUCCESS;
            if (settings_.version == 5) {
                mosquitto_property* properties = nullptr;
                m.property_add_string(&properties, MQTT_PROP_CONTENT_TYPE, "application/json");
                if (settings_.expirySeconds)
                    m.property_add_int32(&properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, *settings_.expirySeconds);
                // The topic is the only link from an entry back to its sensor. A reading of an
                // earlier run whose sensor is no longer configured goes out without these
                // properties.
                for (const TSensor& sensor : sensors_) {
                    if (sensor.readingTopic != entry.topic)
                        continue;
                    m.property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, "line",
                                               sensor.given.lineName.toUtf8().constData());
                    if (sensor.given.serialNumber)
                        m.property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, "serial",
                                                   QByteArray::number(*sensor.given.serialNumber).constData());
                    break;
                }
                // The library may report a message as sent from within this very call, before its
                // id can be in inflight_. The flag lets OnPublish note that id in sentAtOnce_
                // instead of taking it for a status.
                publishing_ = true;
                code = m.publish_v5(handle_, &id, entry.topic.constData(), int(entry.payload.size()),
                                    entry.payload.constData(), settings_.qos, false, properties);
                m.property_free_all(&properties);
            } else {
                publishing_ = true;
                code = m.publish(handle_, &id, entry.topic.constData(), int(entry.payload.size()),
                                 entry.payload.constData(), settings_.qos, false);
            }
            publishing_ = false;
            if (code != MOSQ_ERR_SUCCESS)
                return;  // the connection is going: sent again once it is back
            // Moves on only for an entry the library has taken, so one that failed is the first to
            // go next time.
            nextAfter_ = entry.id;
            // Already reported as sent during the call: acknowledged here, as no second report
            // will come for it. An empty sentAtOnce_ equals no id.
            if (sentAtOnce_ == id)
                Acknowledged(entry.id);
            else
                inflight_[id] = entry.id;
            sentAtOnce_.reset();
        }
    }
    if (writable_)
        writable_->setEnabled(m.want_write(handle_));
}

void TMqttPublisher::OnPublish(mosquitto*, void* self, int messageId)
{
    // With QoS 1 this comes when the broker has acknowledged the message, with QoS 0 once it has
    // been written to the connection.
    auto& publisher = *static_cast<TMqttPublisher*>(self);
    const auto entry = publisher.inflight_.find(messageId);
    if (entry == publisher.inflight_.end()) {
        // The message being published now, or a status.
        if (publisher.publishing_)
            publisher.sentAtOnce_ = messageId;
        publisher.unanswered_.erase(messageId);
        return;
    }
    const std::int64_t id = entry->second;
    publisher.inflight_.erase(entry);
    publisher.Acknowledged(id);
    // Refilled when half the window is free rather than after each message. The call is queued
    // because we are inside the library here, and the flag keeps further acknowledgements from
    // queuing the same again.
    if (int(publisher.inflight_.size()) <= kWindow / 2 && !publisher.pumpQueued_.exchange(true))
        QMetaObject::invokeMethod(
            publisher.context_,
            [&publisher] {
                // Cleared before Pump, so that an acknowledgement coming during it can ask for the
                // next round.
                publisher.pumpQueued_.store(false);
                publisher.Pump();
            },
            Qt::QueuedConnection);
}

void TMqttPublisher::Acknowledged(std::int64_t entry)
{
    // The first entry starts the timer and later ones do not restart it, so none waits much longer
    // than 20 ms. The 256th triggers the removal at once. Entries not yet removed when the program
    // dies are still in a spool file and are sent again by the next run.
    acknowledged_.push_back(entry);
    sent_.fetch_add(1);
    if (acknowledged_.size() >= kRemovalBatch)
        RemoveAcknowledged();
    else if (!removal_->isActive())
        removal_->start(kRemovalDelay);
}

void TMqttPublisher::RemoveAcknowledged()
{
    spool_->Remove(acknowledged_);
    acknowledged_.clear();
}

void TMqttPublisher::OnDisconnect(mosquitto*, void* self, int)
{
    // Told by the read, write or keep-alive that failed, with its reason.
    (void)self;
}

void TMqttPublisher::OnLog(mosquitto*, void* self, int level, const char* text)
{
    const QString reason = TlsReason(level, text);
    auto& publisher = *static_cast<TMqttPublisher*>(self);
    // The first reason is kept until Connect clears it for the next connection.
    if (!reason.isEmpty() && publisher.lastTlsError_.isEmpty())
        publisher.lastTlsError_ = reason;
}

void TMqttPublisher::OnAttemptLog(mosquitto*, void* attempt, int level, const char* text)
{
    const QString reason = TlsReason(level, text);
    if (reason.isEmpty())
        return;
    // Runs on the attempt's thread, hence the lock; Attempted takes the text over.
    auto& made = *static_cast<TAttempt*>(attempt);
    std::lock_guard lock(made.mutex);
    if (made.tlsError.isEmpty())
        made.tlsError = reason;
}

// Called on the caller's thread, with the sensor's place in the list given to Start. It only
// collects: nothing reaches the spool or the broker before Flush. As pending_ has no lock,
// Reading, Status, Flush and Finish have to be called from one thread.
void TMqttPublisher::Reading(std::size_t sensor, const operations::TBusReading& reading)
{
    const TSource& from = sources_[sensor];
    pending_.emplace_back(from.readingTopic,
                          ReadingJson(reading, from.labelJson, clock_.Text(reading.time), from.identityJson));
}

void TMqttPublisher::Status(std::size_t index, const operations::TBusFigures& figures)
{
    if (figures.state == operations::TBusSensorState::Waiting)
        return;
    Flush();  // in the order they came
    const QByteArray status = StateText(figures.state);
    // Identified only now (silent at the start): its readings and info say who it is from here.
    std::optional<TOutletSensor> identified;
    TSource& source = sources_[index];
    // Done once for a sensor, as its serial number is then known. The topics stay as they are,
    // even if they were made from the address.
    if (figures.identity && !source.given.serialNumber) {
        TOutletSensor& given = source.given;
        given.model = figures.identity->model;
        given.serialNumber = figures.identity->serialNumber;
        given.range = figures.identity->range;
        given.nearLimit = figures.identity->nearLimit;
        // A speed known from the configuration is kept.
        if (given.baud == 0)
            given.baud = figures.identity->baud;
        source.identityJson = IdentityJson(given);
        identified = given;
    }
    // sensors_ belongs to the other thread, so it gets copies through the queue. The status is
    // stored even while offline, for Running to send it later.
    QMetaObject::invokeMethod(
        context_,
        [this, index, status, identified] {
            TSensor& sensor = sensors_[index];
            sensor.status = status;
            PublishRetained(sensor.root + "/status", status);
            if (identified) {
                sensor.given = *identified;
                sensor.info = InfoJson(sensor.given);
                PublishRetained(sensor.root + "/info", sensor.info);
            }
        },
        Qt::QueuedConnection);
}

void TMqttPublisher::Flush()
{
    // Before Start has made the spool the readings stay where they are.
    if (pending_.empty() || !spool_)
        return;
    std::vector<TReadingSpool::TEntry> entries;
    entries.reserve(pending_.size());
    for (auto& [topic, payload] : pending_)
        entries.push_back({0, std::move(topic), std::move(payload)});
    pending_.clear();
    // Into the spool first and only then on to the publisher's thread: whatever happens to the
    // connection, the readings are already kept.
    spool_->Add(entries);
    QMetaObject::invokeMethod(
        context_,
        [this, entries = std::move(entries)]() mutable {
            // While still catching up, Pump will find them in the file, and holding them in memory
            // too would let fresh_ grow through a long outage.
            if (caughtUp_)
                std::move(entries.begin(), entries.end(), std::back_inserter(fresh_));
            Pump();
        },
        Qt::QueuedConnection);
}

// Returns once everything is sent or the limit is over and the goodbye is said. The last Flush
// queues its Pump before FinishHere, so these readings are on their way first. Without a running
// thread there is nothing to finish.
void TMqttPublisher::Finish(std::chrono::milliseconds limit)
{
    if (!thread_.isRunning())
        return;
    Flush();
    QMetaObject::invokeMethod(
        context_, [this, limit] { FinishHere(limit); }, Qt::BlockingQueuedConnection);
}

void TMqttPublisher::FinishHere(std::chrono::milliseconds limit)
{
    // What is under way goes out first, as far as the limit lets it: a connection being
    // made or checked is waited for, one that failed is not.
    QEventLoop loop;
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    bool told = false;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // Gives up on a failure, on a connection that is gone with no attempt under way, or when
        // the time is over. What was not sent stays in the spool.
        if (Failure() || (socket_ < 0 && !attempt_) || clock.elapsed() > limit.count())
            return loop.quit();
        if (phase_ != TPhase::Running || !online_)
            return;
        // Said once, at the first look that finds the connection running.
        if (!std::exchange(told, true))
            for (TSensor& sensor : sensors_)
                PublishRetained(sensor.root + "/status", "offline");
        Pump();
        // Done when nothing is under way and the spool has no entry after the last one handed
        // over.
        if (inflight_.empty() && spool_->Next(nextAfter_, 1).empty())
            loop.quit();
    });
    watch.start(std::chrono::milliseconds(2));
    loop.exec();
    // Now rather than by the timer, which is stopped below: entries left in a spool file would be
    // sent a second time by the next run.
    RemoveAcknowledged();
    // After the goodbye the broker does not publish the will, so we say offline ourselves, with
    // the final figures. A monitor that never got past the check says nothing, as the status there
    // may be another gateway's.
    if (told)
        PublishRetained(gatewayTopic_, GatewayJson("offline"));
    // Only after the loop, which still needs the connection's work to go on. From here Connect and
    // Lost start nothing new, and an attempt that succeeds late is ended by Attempted with a
    // goodbye.
    phase_ = TPhase::Finishing;
    for (std::unique_ptr<QTimer>* timer : {&housekeeping_, &retry_, &removal_, &waitLimit_, &checkLimit_})
        if (*timer)
            (*timer)->stop();
    Close();
}

// The line for the end of the run, empty when Start did not get as far as the spool. A failure of
// the spool is added, as the counts alone would not show it.
QString TMqttPublisher::Summary() const
{
    if (!spool_)
        return {};
    QString text = QStringLiteral("MQTT: %1 readings sent, %2 left in the spool %3, %4 dropped (the spool full)")
                       .arg(sent_.load())
                       .arg(spool_->Queued())
                       .arg(settings_.spool)
                       .arg(spool_->Dropped());
    if (const QString failure = spool_->Failure(); !failure.isEmpty())
        text += QStringLiteral("; the spool failed: %1").arg(failure);
    return text;
}

}  // namespace cli
