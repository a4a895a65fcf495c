#pragma once
// The command line of distance-sensor-cli as the parser (cli/CommandLine.h) reads it: the
// options, and the command with its own options.

#include "cli/CliError.h"
#include "cli/Outlet.h"
#include "operations/LaunchOptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace cli {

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
    std::vector<TOutletRequest> outlets;
};

}  // namespace cli
