#pragma once
// "monitor": every sensor of one or more buses polled, each line by a bus poller of its
// own on its own thread (operations/BusPoll.h); the readings printed, recorded and
// handed to the outlets (cli/Outlet.h) on the main thread, which the pollers never wait for.

#include "cli/CliOptions.h"

namespace cli {

// Runs monitor to its exit code; throws ECliError. On the main thread of a QCoreApplication.
int Monitor(const TCliOptions& options);

}  // namespace cli
