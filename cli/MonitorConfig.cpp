/*
 * Reads a monitor configuration in JSON into the same TCliOptions the command line fills, so that
 * the monitor runs alike from either. LoadMonitorConfig() loads the text and ReadMonitorConfig()
 * checks the top level, then passes each entry of "lines" to ReadLine() and each of "outlets" to
 * ReadOutlet(). The dotted key, such as lines[0].baud, is handed down so that an error can name
 * the exact place. Both kinds of exception leave as an ECliError that names the file. The options
 * are filled as the reading goes on, so after a throw they may be partly filled and must not be
 * used.
 */
#include "cli/MonitorConfig.h"

#include "cli/CliFiles.h"
#include "operations/JsonFile.h"
#include "operations/RegisterMap.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace cli {

namespace json = operations::json;

namespace {

constexpr const char* kFormat = "distance-sensor-monitor";
constexpr int kVersion = 1;

// The keys of `object`: every one of `required`, any of `optional`, no other.
void CheckKeys(const QJsonObject& object, QStringList required, const QStringList& optional, const QString& prefix)
{
    // Optional keys that are present join the required ones, so json::CheckKeys() gets one exact
    // list. A line with "baud" is checked against port, addresses and baud; one without it against
    // port and addresses.
    for (const QString& key : optional)
        if (object.contains(key))
            required << key;
    json::CheckKeys(object, required, prefix);
}

// "lines[0]" and "plan" give "lines[0].plan"; at the top level, where the object has no name, the
// key stands alone.
QString Dotted(const QString& object, const QString& key) { return object.isEmpty() ? key : object + u'.' + key; }
// The prefix of the keys of the object at `key`, as the JSON helpers take it.
QString Prefix(const QString& key) { return key.isEmpty() ? key : key + u'.'; }

// Reads the common port from `options` and may set the common speed in it, so the order of the
// lines decides which of two differing speeds is reported.
TMonitorLine ReadLine(const QJsonValue& value, const QString& key, const QString& folder, TCliOptions& options)
{
    const QJsonObject line = json::ObjectOf(value, key);
    TMonitorLine read;
    // "plan" decides the form of the line: beside it no other key is accepted, not even "port" or
    // "baud".
    if (line.contains(QStringLiteral("plan"))) {
        CheckKeys(line, {QStringLiteral("plan")}, {}, Prefix(key));
        const QString plan = json::TextAt(line, QStringLiteral("plan"), Prefix(key));
        if (plan.isEmpty())
            json::FailValue(Dotted(key, QStringLiteral("plan")), line["plan"],
                            json::Allowed(json::TAllowed::TKind::Text));
        // A relative path starts at the configuration's folder, not the working directory; an
        // absolute one stays as it is.
        read.plan = QDir(folder).filePath(plan);
        // Only a fallback: the monitor uses it when the plan names no port itself.
        read.port = options.port;
        return read;
    }
    CheckKeys(line, {QStringLiteral("port"), QStringLiteral("addresses")}, {QStringLiteral("baud")}, Prefix(key));
    read.port = json::TextAt(line, QStringLiteral("port"), Prefix(key));
    if (read.port.isEmpty())
        json::FailValue(Dotted(key, QStringLiteral("port")), line["port"], json::Allowed(json::TAllowed::TKind::Text));
    const QString addressesKey = Dotted(key, QStringLiteral("addresses"));
    const QJsonValue addresses = line["addresses"];
    // An empty list is refused as well, or the line would have a poller with nothing to ask.
    if (!addresses.isArray() || addresses.toArray().isEmpty())
        json::FailValue(addressesKey, addresses, json::Range(1, 255));
    const QJsonArray list = addresses.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::optional<double> address = json::WholeNumber(list[i], 1, 255);
        // The index counts from 0: a bad third address of the second line is reported as
        // lines[1].addresses[2].
        if (!address)
            json::FailValue(QStringLiteral("%1[%2]").arg(addressesKey).arg(i), list[i], json::Range(1, 255));
        read.addresses.push_back(int(*address));
    }
    if (line.contains(QStringLiteral("baud"))) {
        const std::int32_t baud = json::SpeedAt(line, QStringLiteral("baud"), Prefix(key));
        // The first speed given holds for the whole monitor, including one already in the options.
        // 9600 on one line and 19200 on a later one is refused; a line of addresses without
        // "baud", before or after, takes the common speed.
        if (options.baud && *options.baud != baud)
            throw ECliError(kBadUsage, QStringLiteral("\"%1\" is %2; every line of one monitor polls at one speed")
                                           .arg(Dotted(key, QStringLiteral("baud")))
                                           .arg(baud));
        options.baud = baud;
    }
    return read;
}

// An outlet's options as the command line gives them: texts, numbers and true for a flag.
TOutletRequest ReadOutlet(const QJsonValue& value, const QString& key)
{
    const QJsonObject outlet = json::ObjectOf(value, key);
    const QString url = json::TextAt(outlet, QStringLiteral("url"), Prefix(key));
    // The part before "://"; a text without "://" comes back whole and is then looked up as a
    // scheme.
    const QString scheme = url.section(QStringLiteral("://"), 0, 0);
    const TOutletKind* kind = nullptr;
    for (const TOutletKind& each : OutletKinds())
        if (each.schemes.contains(scheme))
            kind = &each;
    QStringList schemes;
    for (const TOutletKind& each : OutletKinds())
        for (const QString& known : each.schemes)
            schemes << known + QStringLiteral("://...");
    if (!kind)
        json::FailValue(Dotted(key, QStringLiteral("url")), outlet["url"], json::Choice(json::TextChoices(schemes)));
    QStringList optional;
    // Starts at 1, as does the loop that reads the values below: the kind's first option is no key
    // here, since the address comes under "url". The two loops must change together, or a key
    // would be accepted and then ignored.
    for (std::size_t i = 1; i < kind->options.size(); ++i)
        optional << kind->options[i].name;
    CheckKeys(outlet, {QStringLiteral("url")}, optional, Prefix(key));
    TOutletRequest request{url, {}};
    // Not every kind has this function; without it the text goes on as given. Its error knows
    // nothing of the configuration, so it is thrown again with the key in front.
    if (kind->url) {
        try {
            request.url = kind->url(url);
        } catch (const ECliError& failure) {
            throw ECliError(kBadUsage,
                            QStringLiteral("\"%1\": %2").arg(Dotted(key, QStringLiteral("url")), failure.Message()));
        }
    }
    for (std::size_t i = 1; i < kind->options.size(); ++i) {
        const TOutletKind::TOption& option = kind->options[i];
        if (!outlet.contains(option.name))
            continue;
        const QJsonValue given = outlet[option.name];
        const QString name = Dotted(key, option.name);
        // An option without a value name is a flag. true enters it with an empty text, while false
        // leaves it out, just as if the key were missing.
        if (option.valueName.isEmpty()) {
            if (!given.isBool())
                json::FailValue(name, given, json::Choice({QStringLiteral("true"), QStringLiteral("false")}));
            if (given.toBool())
                request.options[option.name] = QString();
        } else if (given.isString()) {
            request.options[option.name] = given.toString();
        } else if (given.isDouble()) {
            // The options hold texts, so a number is written out as one: 5 and "5" are both
            // accepted.
            request.options[option.name] = json::NumberText(given.toDouble());
        } else {
            json::FailValue(name, given, json::Allowed(json::TAllowed::TKind::Text));
        }
    }
    MakeOutlet(request.url, request.options);  // its options checked now, not when the lines are open
    return request;
}

}  // namespace

// Appends to the options' lines and outlets, and replaces their interval if the file has one.
void ReadMonitorConfig(const QByteArray& text, const QString& path, TCliOptions& options)
{
    try {
        const QJsonObject root = json::ReadObject(text, kFormat, kVersion);
        CheckKeys(root, {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("lines")},
                  {QStringLiteral("interval"), QStringLiteral("outlets")}, QString());
        const QJsonValue lines = root["lines"];
        // At least one line is required; "outlets" below may be missing or empty.
        if (!lines.isArray() || lines.toArray().isEmpty())
            json::FailValue(QStringLiteral("lines"), lines, json::Allowed(json::TAllowed::TKind::Object));
        const QString folder = QFileInfo(path).absolutePath();
        const QJsonArray list = lines.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            options.lines.push_back(ReadLine(list[i], QStringLiteral("lines[%1]").arg(i), folder, options));
        // In milliseconds, from 0 to one hour.
        if (root.contains(QStringLiteral("interval")))
            options.intervalMs = std::int32_t(json::WholeAt(root, QStringLiteral("interval"), QString(), 0, 3600000));
        const QJsonValue outlets = root["outlets"];
        // Only a missing key counts as undefined; an explicit null is refused. When it is missing,
        // toArray() gives an empty list and the loop does nothing.
        if (!outlets.isUndefined() && !outlets.isArray())
            json::FailValue(QStringLiteral("outlets"), outlets, json::Allowed(json::TAllowed::TKind::Object));
        const QJsonArray outletList = outlets.toArray();
        for (qsizetype i = 0; i < outletList.size(); ++i)
            options.outlets.push_back(ReadOutlet(outletList[i], QStringLiteral("outlets[%1]").arg(i)));
    } catch (json::EFileError& failure) {
        // The JSON helpers don't know which file they read, so the path is added here. What this
        // handler throws isn't caught by the one below it, so the path doesn't appear twice.
        failure.SetFile(path, json::TDocument::MonitorConfiguration);
        throw ECliError(kBadUsage, FileErrorText(failure.Error()));
    } catch (const ECliError& failure) {
        // Keeps the exit code and puts the path in front of errors that name only a key.
        throw ECliError(failure.ExitCode(), path + QStringLiteral(": ") + failure.Message());
    }
}

void LoadMonitorConfig(const QString& path, TCliOptions& options)
{
    QByteArray text;
    try {
        text = json::LoadText(path);
    } catch (json::EFileError& failure) {
        failure.SetFile(path, json::TDocument::MonitorConfiguration);
        throw ECliError(kBadUsage, FileErrorText(failure.Error()));
    }
    // Outside the try above, as ReadMonitorConfig() already turns its own errors into ECliError.
    ReadMonitorConfig(text, path, options);
}

}  // namespace cli
