#pragma once
// What the command line prints: standard output for results, standard error for messages
// and progress; numbers with "." whatever the locale.

#include "link/TrafficText.h"
#include "operations/BusPlan.h"
#include "operations/ParameterFile.h"
#include "operations/RegisterMap.h"
#include "operations/Views.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace cli {

// A failure the operations report or throw, in English.
QString FailureText(const operations::TFailure& failure);
// The header and the directions of a traffic trace, in English.
ds_link::TTrafficWords TraceWords();

// False when the text could not be written (standard output closed).
bool Print(const QString& text, bool newline = true);
// Standard error's messages. Where standard error is the systemd journal (a service's, as
// JOURNAL_STREAM names it), each line starts with its priority as the journal reads it:
// "<3>" an error, "<4>" a warning, "<5>" a notice (a summary, a connection made), "<6>"
// information (progress); elsewhere the text goes as it is.
enum class TPriority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };
void PrintMessage(TPriority priority, const QString& text, bool newline = true);
void PrintError(const QString& text, bool newline = true);
// Qt's own messages the same way, when standard error is the journal.
void RouteQtMessages();
// An array or an object, indented, on standard output.
bool PrintJson(const QJsonValue& value);
// The items one line each, or with `json` one array of them.
template <typename TItems, typename TLine, typename TJson>
void PrintItems(bool json, const TItems& items, TLine line, TJson jsonOf)
{
    QJsonArray array;
    for (const auto& item : items) {
        if (json)
            array.append(jsonOf(item));
        else
            Print(line(item));
    }
    if (json)
        PrintJson(array);
}

// A sensor as scan lists it, and as JSON.
QString SensorLine(const operations::TSensorInfo& sensor);
// "57600 baud", or the server's line speed through raw TCP (0).
QString SpeedText(std::int32_t baud);
QJsonValue SensorJson(const operations::TSensorInfo& sensor);

// One line a parameter: its name, its value and its unit.
QStringList ParameterLines(const operations::regmap::TRegisters& registers);
// One line a parameter whose registers hold a code the file cannot say.
QStringList InexactLines(const operations::regmap::TRegisters& registers);
// "NetworkAddress: file 5, sensor 7".
QString DifferenceLine(const operations::regmap::TParameter& row, const operations::regmap::TRegisters& file,
                       const operations::regmap::TRegisters& sensor);
// A row of a comparison: its difference line, after "differs" or "equal" when `marked`;
// as JSON "parameter", "file", "sensor" and "differs".
QString ComparedLine(const operations::paramfile::TComparison& comparison,
                     const operations::paramfile::TComparedRow& row, bool marked);
QJsonValue ComparedJson(const operations::paramfile::TComparison& comparison,
                        const operations::paramfile::TComparedRow& row);

// 'position 2 ("belt 3 left", address 12 (0x0C))'.
QString PositionText(int index, const operations::busplan::TPosition& position);

// The address for a person: "10 (0x0A)".
QString AddressText(int address);
// A register's number or a byte as the register map writes them: "0A".
QString HexByteText(int value);
// "9600, 19200".
QString RatesText(const std::vector<std::int32_t>& rates);

// A stream sample: the local time with milliseconds, the seconds since the start, the raw
// value and the millimetres.
QString SampleLine(const QString& time, double seconds, const protocol::TSample& sample, double range);
// The same as one JSON object on one line; "mm" null for out of range.
QString SampleJson(const QString& time, double seconds, const protocol::TSample& sample, double range);

}  // namespace cli
