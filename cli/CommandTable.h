#pragma once
// Every command of distance-sensor-cli in one table: its name and arguments, its options,
// whether it prints JSON and needs the sensor's identification, its help, how its options
// are taken and how it runs. The parser, --help, the dispatcher and the test of the shell
// completion all walk it.

#include "cli/CliOptions.h"
#include "operations/ParameterFile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace cli {

class TSensorSession;

// How a command uses its port before it runs.
enum class TPortUse {
    Own,     // it opens the port itself
    Open,    // opened for it
    Sensor,  // opened, and the sensor at --address found
};

// One run of a command: the session on its port, and the parameter file it takes.
struct TCommandRun {
    TSensorSession& session;
    std::optional<operations::paramfile::TParameterFile> file;
};

struct TCommandEntry {
    const char* name;
    TCommand command;
    int positionals;                    // how many arguments after the command's name; -1: any number
    QList<QCommandLineOption> options;  // its own
    bool outlets = false;               // also every outlet kind's options (cli/Outlet.h)
    bool json = false;                  // prints JSON with --json
    TPortUse port = TPortUse::Own;
    // With TPortUse::Sensor: whether it needs the sensor's identification (it prints or
    // records the sensor's identity, or turns raw results into millimetres).
    bool (*identity)(const TCliOptions& options) = nullptr;
    bool parameterFile = false;  // its argument is a parameter file, loaded before the port opens
    const char* help = nullptr;
    // Its options and arguments into `options`; `all` is the whole command line. Throws
    // ECliError.
    void (*take)(const QCommandLineParser& parser, const QStringList& arguments, const QStringList& all,
                 TCliOptions& options) = nullptr;
    int (*run)(TCommandRun& run) = nullptr;
};

// In the order the shell completion offers them.
const std::vector<TCommandEntry>& Commands();
// The entry of `command`, or of the command named `name`; nullptr for none.
const TCommandEntry* FindCommand(TCommand command);
const TCommandEntry* FindCommand(const QString& name);

// The options every command takes, before or after its name.
const QList<QCommandLineOption>& GlobalOptions();
// The command's options, the outlets' among them.
QList<QCommandLineOption> CommandOptions(const TCommandEntry& entry);
// The command's help text, with the outlets' options before its example.
QString CommandHelp(const TCommandEntry& entry);

}  // namespace cli
