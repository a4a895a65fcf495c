#pragma once
// The parser of distance-sensor-cli's command line, which walks the command table
// (cli/CommandTable.h).

#include "cli/CliOptions.h"

#include <QStringList>

namespace cli {

// `arguments` with the program's name first. Throws ECliError(kBadUsage) with a message
// that says what is wrong and where to look.
TCliOptions ParseCommandLine(const QStringList& arguments);

}  // namespace cli
