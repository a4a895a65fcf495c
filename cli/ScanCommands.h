#pragma once
// The commands that look for what is there: the ports of this machine (--list-ports) and
// the sensors on a port (scan). Each returns the exit code.

#include "cli/CliOptions.h"

#include <QString>

namespace cli {

class TSensorSession;

int ListPorts(const TCliOptions& options);
// On the port the session has opened; a failure throws ECliError.
int Scan(TSensorSession& session);

// The search of the scan options on the port the session has opened: the sensors and the
// outcome in the session's views. False when nothing answered; NothingFoundText() says so.
bool SearchLine(TSensorSession& session);
QString NothingFoundText(TSensorSession& session);

}  // namespace cli
