#pragma once
// The command plan: a bus plan made new (without positions, or one a sensor a scan finds)
// or given one more position, checked as commission checks it before it is saved.

namespace cli {

class TSensorSession;

// Returns the exit code; a failure throws ECliError.
int MakePlan(TSensorSession& session);

}  // namespace cli
