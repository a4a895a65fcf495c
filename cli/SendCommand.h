#pragma once
// The command send: a request typed as after the sensor's address, sent as the window's
// traffic page sends it, and its reply printed.

namespace cli {

class TSensorSession;

// Prints the reply with its control characters shown ("!01LR25000\r"); throws ECliError
// when none came.
int SendRequest(TSensorSession& session);

}  // namespace cli
