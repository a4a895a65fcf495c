#pragma once
// The command line of distance-sensor-cli: the options, the command with its own options,
// and the help texts. Numbers are read the same way whatever the locale.

#include "operations/LaunchOptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace cli {

// The exit codes.
inline constexpr int kSuccess = 0;
inline constexpr int kDifference = 1;
inline constexpr int kNoAnswer = 2;  // the sensor did not answer, or the port failed
inline constexpr int kBadUsage = 3;  // bad usage or a bad file

// A failure that ends the program: its exit code and the message for standard error.
class ECliError : public std::runtime_error {
public:
    ECliError(int exitCode, const QString& message);
    int ExitCode() const { return exitCode_; }
    const QString& Message() const { return message_; }

private:
    int exitCode_;
    QString message_;
};

enum class TCommand {
    Help,
    ListPorts,
    Scan,
    Read,
    Write,
    Diff,
    Defaults,
    Flash,
    Power,
    Latch,
    Result,
    Stream,
    Send,
    Commission,
    Verify,
    Monitor,
    Plan
};

// One line that monitor polls: a port with its sensors, or a bus plan (whose port may be
// its own).
struct TMonitorLine {
    QString port;
    std::vector<int> addresses;  // with --addresses
    QString plan;                // the plan's file; empty with --addresses
};

enum class TPlanAction { New, Add };

struct TCliOptions {
    TCommand command = TCommand::Help;
    QString helpText;  // Help: what to print

    QString port = QStringLiteral("COM1");
    int address = 1;
    bool addressGiven = false;
    std::optional<std::int32_t> baud;
    bool json = false;
    std::optional<std::int32_t> timeoutMs;
    QString trace;  // the traffic log's file; empty for none

    // scan
    int upper = 255;
    std::vector<std::int32_t> bauds;  // empty: the five, in the window's order
    int delayMs = 1;
    // read
    QString out;
    // write, diff; commission, verify, plan: the plan
    QString file;
    operations::TWriteScope scope{false, false, {}};
    bool all = false;  // diff: the equal parameters too
    // plan
    TPlanAction planAction = TPlanAction::New;
    bool fromScan = false;
    QString label;
    QString parameters;  // the position's parameter file; empty for none
    // power
    bool on = false;
    // result
    bool latched = false;
    // send: the request as typed after the address
    QByteArray request;
    // stream
    std::optional<qint64> count;
    std::optional<double> seconds;
    QString csv;  // empty: no recording
    // monitor (also count, seconds and csv)
    std::vector<TMonitorLine> lines;
    std::optional<std::int32_t> intervalMs;
    std::optional<std::int32_t> replyTimeoutMs;
    QString mqtt;  // the broker's URL; empty: none
    QString mqttCa;
    int mqttQos = 0;
};

// `arguments` with the program's name first. Throws ECliError(kBadUsage) with a message
// that says what is wrong and where to look.
TCliOptions ParseCommandLine(const QStringList& arguments);

QString GeneralHelp();

}  // namespace cli
