#pragma once
// The commands that look for what is there: the ports of this machine (--list-ports) and
// the sensors on a port (scan). Each returns the exit code.

#include "cli/CliOptions.h"

namespace cli {

class TSensorSession;

int ListPorts(const TCliOptions& options);
// On the port the session has opened; a failure throws ECliError.
int Scan(TSensorSession& session);

}  // namespace cli
