#pragma once
// The tool's files on the command line: the parameter file and the bus plan, loaded before
// anything is sent, and what is wrong with one told for standard error.

#include "operations/BusPlan.h"
#include "operations/JsonFile.h"
#include "operations/ParameterFile.h"

#include <QString>

namespace cli {

// Throw ECliError(kBadUsage) for a file refused: "...; nothing was sent".
operations::paramfile::TParameterFile LoadParameterFile(const QString& path);
operations::busplan::TBusPlan LoadBusPlan(const QString& path);
// Throws ECliError(kBadUsage) when the file cannot be written.
void SaveParameterFile(const QString& path, const operations::paramfile::TParameterFile& file);

// What is wrong with the file the error names, for standard error.
QString FileErrorText(const operations::json::TFileError& error);
// "cannot write run.csv: No space left on device".
QString FileFailureText(const QString& action, const platform::TFileFailure& failure);

}  // namespace cli
