/*
 * Turns the arguments into TCliOptions in two passes. The first parser stops at the first word
 * that is no option, which names the command; a second one, made from the command's table entry,
 * parses what follows. General options are thus accepted on both sides of the command, and one
 * given after it wins. Version, port listing and help return before the command's own options are
 * taken. Wrong input ends in Usage, which does not return.
 */
#include "cli/CommandLine.h"

#include "BuildVersion.h"
#include "cli/CliHelp.h"
#include "cli/CommandTable.h"

#include <QCommandLineParser>

namespace cli {

namespace {

const QString kProgram = QStringLiteral("distance-sensor-cli");

// "scan, read and monitor": the commands that print JSON.
QString JsonCommands()
{
    // takeLast needs a list that is not empty, so at least one command in the table must print
    // JSON.
    QStringList names;
    for (const TCommandEntry& entry : Commands())
        if (entry.json)
            names << QString::fromLatin1(entry.name);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Runs once for each parser and touches only what is set there: with "--baud 9600 read --baud
// 19200" the second run replaces 9600, while a port given before the command stays.
void TakeGlobals(const QCommandLineParser& parser, TCliOptions& options)
{
    if (parser.isSet("port")) {
        options.port = parser.value("port");
        if (options.port.isEmpty())
            Usage(QStringLiteral("--port: no port named"));
    }
    if (parser.isSet("address")) {
        options.address = AddressOption(parser.value("address"));
        options.addressGiven = true;
    }
    if (parser.isSet("baud"))
        options.baud = BaudOption("baud", parser.value("baud"));
    if (parser.isSet("json"))
        options.json = true;
    if (parser.isSet("trace") && (options.trace = parser.value("trace")).isEmpty())
        Usage(QStringLiteral("--trace: no file named"));
    if (parser.isSet("timeout"))
        options.timeoutMs = std::int32_t(WholeOption("timeout", parser.value("timeout"), 1, 3600000));
}

}  // namespace

TCliOptions ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions(GlobalOptions());
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments))
        Usage(parser.errorText());

    TCliOptions options;
    QStringList rest = parser.positionalArguments();
    if (parser.isSet("version")) {
        options.helpText = QStringLiteral("%1 %2\n").arg(kProgram, QString::fromUtf8(kBuildVersion));
        return options;
    }
    if (parser.isSet("list-ports")) {
        if (!rest.isEmpty())
            Usage(QStringLiteral("--list-ports takes no command"));
        options.command = TCommand::ListPorts;
        options.json = parser.isSet("json");
        return options;
    }
    if (rest.isEmpty()) {
        if (!parser.isSet("help"))
            Usage(QStringLiteral("no command given"));
        options.helpText = QString::fromUtf8(help::kGeneral);
        return options;
    }
    TakeGlobals(parser, options);

    const QString name = rest.takeFirst();
    const TCommandEntry* entry = FindCommand(name);
    if (!entry)
        Usage(QStringLiteral("'%1' is no command").arg(name));

    // The command's own options, and the general ones given after it.
    QCommandLineParser command;
    command.addOptions(GlobalOptions());
    command.addOptions(CommandOptions(*entry));
    // parse skips its first item as the program's name; without kProgram the first word after the
    // command would be lost.
    if (!command.parse(QStringList{kProgram} + rest))
        Usage(command.errorText() + QStringLiteral(" (%1)").arg(name));
    if (parser.isSet("help") || command.isSet("help")) {
        options.helpText = CommandHelp(*entry);
        return options;
    }
    if (command.isSet("list-ports"))
        Usage(QStringLiteral("--list-ports takes no command"));
    const QStringList positionals = command.positionalArguments();
    // A negative number in the table lets the command take any number of arguments.
    if (entry->positionals >= 0 && positionals.size() != entry->positionals)
        Usage(positionals.size() < entry->positionals
                  ? QStringLiteral("%1: an argument is missing").arg(name)
                  : QStringLiteral("%1: '%2' is too much").arg(name, positionals.last()));
    // The command and the general options must be in place before take runs: TakeWrite and
    // TakeStream read options.command, TakePlan reads addressGiven and baud, TakeMonitor the port.
    options.command = entry->command;
    TakeGlobals(command, options);
    if (options.json && !entry->json)
        Usage(QStringLiteral("%1 prints no JSON (--json serves %2)").arg(name, JsonCommands()));
    if (entry->take)
        entry->take(command, positionals, arguments, options);
    return options;
}

}  // namespace cli
