#pragma once
// The commands on a sensor's parameters: read, write, diff, defaults and flash. Each runs
// on the sensor a session has found and returns the exit code; a failure throws ECliError.

#include "operations/ParameterFile.h"

namespace cli {

class TSensorSession;

// The parameters on standard output (or as a file with --out).
int ReadParameters(TSensorSession& session);
// The file's parameters written, read back and compared.
int WriteParameters(TSensorSession& session, const operations::paramfile::TParameterFile& file);
// The parameters that differ between the file and the sensor.
int DiffParameters(TSensorSession& session, const operations::paramfile::TParameterFile& file);
// The factory parameters restored, and shown as read.
int RestoreDefaults(TSensorSession& session);
int SaveToFlash(TSensorSession& session);

}  // namespace cli
