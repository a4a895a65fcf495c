#pragma once
// The floor beside the tool: the termios peer (bench/wire_peer.cpp, built as PEER_PROGRAM)
// run on the simulator's line in the same run as the tool, and what both are measured by:
// the whole process, the peer's own time of each exchange, and the requests as the
// simulator received them (WireSpan). While the peer runs, nothing of the tool may hold
// the port.

#include "bench/BenchSupport.h"
#include "link/Port.h"
#include "operations/RegisterMap.h"
#include "sim/Simulator.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace bench {

inline double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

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

// The requests of ReadParameters to `address`, in the tool's order.
inline QStringList ReadRequests(int address)
{
    QStringList requests;
    const QString prefix = QStringLiteral("#%1R").arg(address, 2, 16, QChar(u'0')).toUpper();
    for (const std::uint8_t number : operations::regmap::kReadOrder)
        requests << prefix + QString::fromLatin1(operations::regmap::RegisterText(number));
    return requests;
}

// The peer's ReadParameters, once after each round of ours (MeasureReads' afterRound): the
// tool's `port` is closed for it and opened again.
struct TPeerReads {
    std::vector<double> ms;      // its exchanges, one a register, the write of the first to the last reply's CR
    std::vector<double> wireMs;  // its first request to its last, as the simulator received them
};

inline std::function<void()> PeerReadsAfterEachRound(sim::Simulator& simulator, int baud, int address,
                                                     ds_link::TPort& port, TPeerReads& reads)
{
    return [&simulator, baud, &port, &reads, requests = ReadRequests(address)] {
        port.Close();
        simulator.ClearLog();
        const std::vector<double> peer = PeerExchanges(simulator, baud, requests);
        if (int(peer.size()) == kParameterExchanges) {
            reads.ms.push_back(std::accumulate(peer.begin(), peer.end(), 0.0) / 1000);
            reads.wireMs.push_back(WireSpan(simulator).ms);
        }
        port.Open();
    };
}

}  // namespace bench
