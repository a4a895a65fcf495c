#pragma once
// The command the line names, run to its exit code: help and --list-ports at once, every
// other one on a sensor session (cli/SensorSession.h) that ends with the run. Runs on the
// main thread of a QCoreApplication.

#include "cli/CliOptions.h"

namespace cli {

// Runs the command and returns the exit code; a failure is told on standard error.
int RunCommand(const TCliOptions& options);

}  // namespace cli
