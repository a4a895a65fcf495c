#pragma once
// The command stream: the sensor's samples on standard output, one line each, until
// --count, --seconds, Ctrl-C or a closed output ends it; with --csv also recorded.

namespace cli {

class TSensorSession;

// Returns the exit code; a failure throws ECliError once the sensor has been told to stop.
int Stream(TSensorSession& session);

}  // namespace cli
