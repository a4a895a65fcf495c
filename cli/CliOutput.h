#pragma once
// What the command line prints: standard output for results, standard error for messages
// and progress; numbers with "." whatever the locale.

#include "operations/ParameterFile.h"
#include "operations/Views.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

// False when the text could not be written (standard output closed).
bool Print(const QString& text, bool newline = true);
void PrintError(const QString& text, bool newline = true);

// A sensor as scan lists it, and as JSON.
QString SensorLine(const operations::TSensorInfo& sensor);
QJsonValue SensorJson(const operations::TSensorInfo& sensor);

// One line a parameter: its name, its value and its unit.
QStringList ParameterLines(const operations::regmap::TRegisters& registers);
// One line a parameter whose registers hold a code the file cannot say.
QStringList InexactLines(const operations::regmap::TRegisters& registers);
// "NetworkAddress: file 5, sensor 7", and the same as JSON.
QString DifferenceLine(const operations::regmap::TParameter& row, const operations::regmap::TRegisters& file,
                       const operations::regmap::TRegisters& sensor);
QJsonValue DifferenceJson(const operations::regmap::TParameter& row, const operations::regmap::TRegisters& file,
                          const operations::regmap::TRegisters& sensor);

// What is wrong with the parameter file at `path`, for standard error.
QString FileErrorText(const operations::json::TFileError& error, const QString& path);

// The address as --address takes it: "05".
QString AddressText(int address);

// A stream sample: the local time with milliseconds, the seconds since the start, the raw
// value and the millimetres.
QString SampleLine(const QString& time, double seconds, const protocol::TSample& sample, double range);

}  // namespace cli
