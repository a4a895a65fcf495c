#pragma once
// The commands of distance-sensor-cli: each finds its sensor, runs the window's operations
// on it and prints what they report. Runs on the main thread of a QCoreApplication.

#include "cli/CliOptions.h"

namespace cli {

// Runs the command and returns the exit code; a failure is told on standard error.
int RunCommand(const TCliOptions& options);

}  // namespace cli
