/*
 * Lists the ports of the machine, or searches the opened port and turns what the search left in
 * the session's views into printed items and an exit code. NothingFoundText reads the rates of
 * that search, so it belongs after SearchLine. Scan prints its list before it judges it, so a
 * failing scan still shows what came.
 */
#include "cli/ScanCommands.h"

#include "cli/CliOutput.h"
#include "cli/SensorSession.h"
#include "link/PortNames.h"
#include "platform/Console.h"

#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace cli {

using operations::TOperationEnded;
using operations::TSearchOutcome;
using operations::TSearchPlan;
using operations::TSensorInfo;

int ListPorts(const TCliOptions& options)
{
    const QList<ds_link::TListedPort> ports = ds_link::ListedPorts();
    PrintItems(
        options.json, ports,
        [](const ds_link::TListedPort& port) {
            return QStringLiteral("%1  %2").arg(port.name, -5).arg(port.devicePath);
        },
        [](const ds_link::TListedPort& port) {
            return QJsonObject{{"port", port.name}, {"device", port.devicePath}};
        });
    // An empty list is a warning and no failure: the exit code stays kSuccess.
    if (ports.isEmpty())
        PrintMessage(TPriority::Warning,
                     QStringLiteral("no port can be opened: plug the adapter in, check that you may open it (on Linux: "
                                    "the dialout group), or name ports with SENSOR_PORTS"));
    return kSuccess;
}

bool SearchLine(TSensorSession& session)
{
    const TCliOptions& options = session.Options();
    TCliViews& views = session.Views();
    TSearchPlan plan;
    // Without speeds in the options the plan keeps the rates it was made with.
    if (!options.bauds.empty())
        plan.rates = options.bauds;
    views.showProgress = platform::IsTerminal(stderr);
    // With false a time-out does not throw; the outcome in the views tells how the search ended.
    session.RunOperation(
        [&](TOperationEnded ended) {
            return session.Operations().StartSearch(QString::number(options.delayMs), QString::number(options.upper),
                                                    QString(), plan, std::move(ended));
        },
        false);
    // True also for a garbled answer or a missing identification; Scan tells those apart itself.
    return views.searchOutcome != TSearchOutcome::NothingFound;
}

QString NothingFoundText(TSensorSession& session)
{
    return QStringLiteral("no sensor answered at addresses 1 to %1 at %2 baud on %3; %4")
        .arg(AddressText(session.Options().upper), RatesText(session.Views().searchScope.rates), session.Device(),
             WhatToCheck());
}

int Scan(TSensorSession& session)
{
    const TCliOptions& options = session.Options();
    TCliViews& views = session.Views();
    const bool found = SearchLine(session);
    PrintItems(options.json, views.sensors, SensorLine, SensorJson);
    if (!found) {
        PrintError(NothingFoundText(session));
        return kNoAnswer;
    }
    // One garbled entry fails the scan, even when good sensors stand beside it in the list.
    if (std::any_of(views.sensors.begin(), views.sensors.end(), [](const TSensorInfo& s) { return s.garbled; })) {
        PrintError(QStringLiteral("an answer came garbled, listed above: it is no sensor; %1").arg(WhatToCheck()));
        return kNoAnswer;
    }
    if (views.searchOutcome == TSearchOutcome::IdentificationTimedOut) {
        PrintError(QStringLiteral("a sensor found did not answer its identification request within %1 ms; %2")
                       .arg(session.State().replyTimeout)
                       .arg(WhatToCheck()));
        return kNoAnswer;
    }
    return kSuccess;
}

}  // namespace cli
