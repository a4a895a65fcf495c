#pragma once
// The commands on a sensor's power and results: power, latch and result. Each runs on the
// sensor a session has found and returns the exit code; a failure throws ECliError.

namespace cli {

class TSensorSession;

// Power on or off, as the command says.
int SwitchPower(TSensorSession& session);
int LatchResult(TSensorSession& session);
// The latched or the last result, in millimetres.
int ReadResult(TSensorSession& session);

}  // namespace cli
