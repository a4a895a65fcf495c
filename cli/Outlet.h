#pragma once
// Where the monitor hands its readings besides its own output: a broker (MQTT), a server
// that PLCs read (Modbus TCP), ... The monitor names no kind: it makes each outlet from its
// URL's scheme through MakeOutlet and feeds all of them alike, on its main thread.

#include "operations/BusPoll.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace cli {

// A sensor as the outlets know it, fixed for the run; the outlets' sensor index is its
// place in the list given to Start().
struct TOutletSensor {
    std::size_t line = 0;  // the index of its line
    QString lineName;      // the port as given, or the plan's file
    int lineCount = 1;     // how many lines the monitor polls
    int address = 1;
    QString label;
    std::int32_t baud = 0;  // 0: not known (a raw TCP port keeps the server's speed)
    // From the identification at start; none when the sensor was not identified.
    std::optional<QString> model;
    std::optional<std::int32_t> serialNumber;
    double range = 0;  // mm, 0 when not known
    double nearLimit = 0;
};

// A failure that ends the run: its exit code and the message for standard error.
struct TOutletFailure {
    int exitCode = 0;
    QString message;
};

class TOutlet {
public:
    virtual ~TOutlet() = default;

    // Before the first poll. Throws ECliError (with its exit code) when it cannot start.
    virtual void Start(const std::vector<TOutletSensor>& sensors) = 0;
    // A reading of sensor `sensor`, in the order the pollers made them.
    virtual void Reading(std::size_t sensor, const operations::TBusReading& reading) = 0;
    // The sensor's state changed (its figures as they stand then).
    virtual void Status(std::size_t sensor, const operations::TBusFigures& figures) = 0;
    // Called after each batch of readings and statuses: what was handed over goes out.
    virtual void Flush() = 0;
    // The run ends: last statuses out, then closed, waiting at most `limit`.
    virtual void Finish(std::chrono::milliseconds limit) = 0;
    // A line for the summary on standard error (what went out, what was dropped), or empty.
    virtual QString Summary() const = 0;
    // A failure for good (a broker that refuses the credentials), which ends the run; asked
    // after each Flush().
    virtual std::optional<TOutletFailure> Failure() { return std::nullopt; }
};

// The options an outlet kind takes on the command line, as given: option name without
// its dashes ("mqtt-qos") to its value ("" for a flag).
using TOutletOptions = std::map<QString, QString>;

// One kind of outlet: the URL schemes that make it, its own options (for the parser and
// --help), and how it is made. The first option asks for the outlet ("--mqtt URL"); its
// value is the outlet's URL, made into one by `url` when that is set. `make` gets the
// other options given.
struct TOutletKind {
    QStringList schemes;  // "mqtt", "mqtts"
    struct TOption {
        QString name;       // "mqtt-qos"
        QString valueName;  // "N"; empty for a flag
        QString help;
    };
    std::vector<TOption> options;
    std::function<std::unique_ptr<TOutlet>(const QString& url, const TOutletOptions& options)> make;
    // The URL from the first option's value; unset: the value is the URL.
    std::function<QString(const QString& value)> url;
};

// An outlet asked for on the command line: its URL and its other options.
struct TOutletRequest {
    QString url;
    TOutletOptions options;
};

// Every kind the tool has (cli/OutletKinds.cpp).
const std::vector<TOutletKind>& OutletKinds();

// The outlet of `url`'s scheme with the options given; throws ECliError (bad usage) for an
// unknown scheme or a bad option.
std::unique_ptr<TOutlet> MakeOutlet(const QString& url, const TOutletOptions& options);

}  // namespace cli
