#pragma once
// The floor beside the tool: the termios peer (bench/wire_peer.cpp, built as PEER_PROGRAM)
// run on the simulator's line in the same run as the tool, and what both are measured by:
// the whole process, the peer's own time of each exchange, and the requests as the
// simulator received them. While the peer runs, nothing of the tool may hold the port.

#include "sim/Simulator.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench {

// The value at `share` (0 the smallest, 1 the largest) of `values`; 0 for none.
inline double Quantile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}
inline double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

struct TProcessRun {
    bool ok = false;  // ran to exit code 0
    double ms = 0;    // start to exit
    std::chrono::steady_clock::time_point started, ended;
    QByteArray out;  // its standard output
};

// Runs `program` to its end (a minute at most).
inline TProcessRun RunProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    TProcessRun run;
    run.started = std::chrono::steady_clock::now();
    process.start(program, arguments);
    run.ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.ended = std::chrono::steady_clock::now();
    run.ms = std::chrono::duration<double, std::milli>(run.ended - run.started).count();
    run.out = process.readAllStandardOutput();
    if (!run.ok)
        std::fprintf(stderr, "%s: %s", qPrintable(program), process.readAllStandardError().constData());
    return run;
}

// The peer on the simulator's slave at `baud`, with the arguments of its mode.
inline TProcessRun RunPeer(const sim::Simulator& simulator, int baud, const QStringList& mode,
                           const QStringList& options = {})
{
    return RunProcess(PEER_PROGRAM,
                      options + QStringList{QString::fromStdString(simulator.SlavePath()), QString::number(baud)} +
                          mode);
}

// The peer's exchanges of `requests` (without CR), `times` over: the microseconds of each,
// from its write to its reply's CR; empty when a reply did not come.
inline std::vector<double> PeerExchanges(const sim::Simulator& simulator, int baud, const QStringList& requests,
                                         int times = 1)
{
    const TProcessRun run =
        RunPeer(simulator, baud, QStringList{"exchange"} + requests, {"-t", "-n", QString::number(times)});
    std::vector<double> micros;
    if (!run.ok)
        return micros;
    for (const QByteArray& line : run.out.split('\n'))
        if (!line.isEmpty())
            micros.push_back(line.toDouble());
    return micros;
}

// The requests of the simulator's log as it received them: how many, and the time from
// the first to the last.
struct TWireSpan {
    int requests = 0;
    double ms = 0;
    std::chrono::steady_clock::time_point first, last;
    // The time from one request to the next: the client's whole exchange (reply, handling,
    // next write).
    double PerInterval() const { return requests > 1 ? ms / (requests - 1) : 0; }
};

inline TWireSpan WireSpan(const sim::Simulator& simulator)
{
    const std::vector<sim::LogEntry> log = simulator.Log();
    TWireSpan span;
    span.requests = int(log.size());
    if (log.empty())
        return span;
    span.first = log.front().time;
    span.last = log.back().time;
    span.ms = std::chrono::duration<double, std::milli>(span.last - span.first).count();
    return span;
}

}  // namespace bench
