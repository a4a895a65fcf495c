#pragma once
// The floor beside the tool: the termios peer (bench/wire_peer.cpp, built as PEER_PROGRAM)
// run on the simulator's line in the same run as the tool, and what both are measured by:
// the whole process, the peer's own time of each exchange, and the requests as the
// simulator received them. While the peer runs, nothing of the tool may hold the port.

#include "sim/Simulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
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
    QByteArray out;   // its standard output
};

// Runs `program` to its end (a minute at most).
inline TProcessRun RunProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    TProcessRun run;
    run.ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.ms = double(clock.nsecsElapsed()) / 1e6;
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
    // The time from one request to the next: the client's whole exchange (reply, handling,
    // next write).
    double PerInterval() const { return requests > 1 ? ms / (requests - 1) : 0; }
};

inline TWireSpan WireSpan(const sim::Simulator& simulator)
{
    const std::vector<sim::LogEntry> log = simulator.Log();
    TWireSpan span;
    span.requests = int(log.size());
    if (log.size() > 1)
        span.ms = std::chrono::duration<double, std::milli>(log.back().time - log.front().time).count();
    return span;
}

}  // namespace bench
