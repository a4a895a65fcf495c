/*
 * Turns the argument list into one TCliOptions, or throws ECliError with the bad-usage code and a
 * message that points to --help. ParseCommandLine parses twice: the first parser reads the general
 * options up to the command's name, the second reads the rest with that command's own options
 * added. TakeGlobals runs on both, so a value after the command overrides one before it, and
 * TakeCommandOptions then checks what belongs to the command. For monitor the raw arguments are
 * walked once more, since their order decides which addresses belong to which port.
 */
#include "cli/CliOptions.h"

#include "BuildVersion.h"
#include "cli/CliOutput.h"
#include "operations/RegisterMap.h"
#include "operations/workers/TypedRequestWorker.h"
#include "protocol/Address.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cli {

namespace regmap = operations::regmap;

namespace {

const QString kProgram = QStringLiteral("distance-sensor-cli");

// Returned for --help without a command. The list under "Commands" repeats the rows of kCommands
// by hand, so a command added there needs its line here too.
const char* const kGeneralHelp = R"(Usage: distance-sensor-cli [OPTIONS] COMMAND [COMMAND OPTIONS]
Tests and configures laser distance sensors on a serial line, with the
operations of the window distance-sensor.

Options (before or after the command):
  --port P        the port: COM1 ... COM32 as the window lists them (see
                  --list-ports), a device path such as /dev/ttyUSB0, or a
                  network serial server: tcp://HOST:PORT (raw TCP) or
                  rfc2217://HOST:PORT (RFC 2217, speed changes reach the
                  remote port); SENSOR_PORTS names the ports as for the
                  window (default COM1)
  --address A     the sensor's bus address, 1 to 255: decimal as the window
                  lists it (10), or hexadecimal after 0x (0x0A) (default 1)
  --baud N        the sensor's speed: 9600, 19200, 38400, 57600 or 115200;
                  without it the tool asks the sensor at the five speeds
  --json          print JSON (scan, read, defaults, diff, result; stream,
                  verify and monitor one object a line)
  --timeout MS    how long to wait for the sensor (default 20000)
  --trace FILE    write every chunk sent and received to FILE, as the
                  window's traffic log saves it
  --list-ports    list the ports with their devices, as the window does
  --help          this text; COMMAND --help tells about one command
  --version       the version and the commit it was built from

Commands:
  scan                 find the sensors on the line
  read                 read the parameters (or into a parameter file)
  write FILE           write a parameter file into the sensor
  diff FILE            compare the sensor with a parameter file
  defaults             restore the sensor's defaults, then read them
  flash                save the parameters in the sensor's FLASH
  power on|off         switch the sensor on or off
  latch                latch the current result
  result latched|last  read the latched or the last result
  stream               print the result stream
  send REQUEST         send a request as typed after the address (LR, R06, W0664)
  commission PLAN      give each sensor of a bus plan its address, speed and parameters
  verify PLAN          check a bus against its plan
  monitor [PLAN...]    poll every sensor of one or more buses, optionally to MQTT
  plan new|add PLAN    make a bus plan, from a scan or position by position

Exit codes: 0 done; 1 a difference found; 2 the sensor did not answer or the
port failed; 3 bad usage or a bad file. Messages go to standard error.
Numbers are read and written with "." whatever the locale.
)";

// Ties the word typed to its enumerator, its number of arguments and its help. A new command needs
// a row, and also its cases in CommandOptions and TakeCommandOptions if it takes options or
// arguments, and in PrintsJson if it can print JSON.
struct TCommandSpec {
    const char* name;
    TCommand command;
    // -1 accepts any number, none included, and leaves the decision to TakeMonitorOptions. Any
    // other count must be met exactly, which is what lets TakeCommandOptions index the arguments
    // without asking their size.
    int positionals;  // how many arguments after the command's name
    const char* help;
};

// Searched by exact name, case included. TCommand::ListPorts has no row, as it is chosen by an
// option and not by a word.
const TCommandSpec kCommands[] = {
    {"scan", TCommand::Scan, 0,
     R"(Usage: distance-sensor-cli [--port P] [--json] scan [--upper N] [--bauds LIST] [--delay MS]
Finds the sensors on the line as the window's search does: it asks every
address from 1 to N at each speed, then asks each sensor found for its
identification. Prints one line per sensor (a JSON array with --json); on a
terminal a progress line on standard error. Exit 2 when no sensor answered,
or an answer came garbled (listed, but no sensor). Through a raw tcp:// port,
whose line keeps the server's speed, it asks at the first speed only.

  --upper N      the last address asked, 1 to 255 (default 255)
  --bauds LIST   the speeds, in this order, separated by commas
                 (default 115200,9600,19200,38400,57600)
  --delay MS     pause before each request, 0 to 1000 (default 1)
Example: distance-sensor-cli --port COM1 scan --upper 30 --bauds 115200,9600
)"},
    {"read", TCommand::Read, 0,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] read [--out FILE]
Reads the sensor's 28 registers and prints its parameters, or the parameter
file with --json, or writes the parameter file FILE.

  --out FILE     write the parameter file FILE (replaced whole, or left as it was)
Example: distance-sensor-cli --address 5 read --out good-sensor.json
)"},
    {"write", TCommand::Write, 1,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] write FILE [--with-address] [--with-speed]
Writes the parameter file FILE into the sensor at --address, then reads the
sensor back and prints every parameter that differs from the file (exit 1).
Nothing is sent when the file is not a valid parameter file (exit 3).
By default the sensor keeps its address (register 01) and speed (register 05),
so that one file can be written to many sensors.

  --with-address  also write the file's address; the tool then talks to the
                  sensor at that address
  --with-speed    also write the file's speed; the port follows it
Example: distance-sensor-cli --address 7 write good-sensor.json
)"},
    {"diff", TCommand::Diff, 1,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] diff FILE [--all] [--with-address] [--with-speed]
Reads the sensor and prints each parameter that a write of FILE would change,
the file's value beside the sensor's; with --json an array of objects with
"parameter", "file", "sensor" and "differs". Exit 0 when there is none, 1 when
there are. The address and the speed count only with --with-address /
--with-speed, as the ticks of the window's comparison.

  --all           every parameter compared, each line after "differs" or
                  "equal": the rows of the window's comparison table
Example: distance-sensor-cli --address 7 diff good-sensor.json
)"},
    {"defaults", TCommand::Defaults, 0,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] defaults
Has the sensor restore its default parameters, then reads and prints them.
Example: distance-sensor-cli --address 5 defaults
)"},
    {"flash", TCommand::Flash, 0, R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] flash
Has the sensor save its parameters in its FLASH, where they outlast a power cut.
Example: distance-sensor-cli --address 5 flash
)"},
    {"power", TCommand::Power, 1, R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] power on|off
Switches the sensor on or off.
Example: distance-sensor-cli --address 5 power off
)"},
    {"latch", TCommand::Latch, 0, R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] latch
Has the sensor latch its current result (read it with "result latched").
Example: distance-sensor-cli --address 5 latch
)"},
    {"result", TCommand::Result, 1,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] result latched|last
Reads the latched or the last result and prints it in millimetres, counted
from the start of the measuring range; the sensor's out-of-range code 65535 is
printed as out of range, with the raw value. With --json: the raw value, the
millimetres (null when out of range) and outOfRange.
Example: distance-sensor-cli --address 5 result last
)"},
    {"stream", TCommand::Stream, 0,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] stream [--count N | --seconds S] [--csv FILE]
Starts the sensor's result stream and prints one line per sample: the local
time (ISO 8601 with milliseconds), seconds since the start, the raw value and
the millimetres from the start of the measuring range ("out-of-range" for
65535); with --json one object a line, "time", "seconds", "raw" and "mm"
(null for out of range). Stops after N samples, after S seconds, or on Ctrl-C, and leaves the
sensor not streaming; then reports samples, rate and frames lost on standard
error.

  --count N      stop after N samples
  --seconds S    stop after S seconds
  --csv FILE     also record the samples in FILE as CSV (header time,seconds,raw,mm;
                 millimetres empty for out of range), as the window records them
Example: distance-sensor-cli --address 5 stream --count 100
)"},
    {"send", TCommand::Send, 1,
     R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--timeout MS] send REQUEST
Sends REQUEST to the sensor as the window's traffic page does: written as it
stands after the sensor's address ("LR", "R06", "W0664"); the tool adds "#",
the address and the carriage return, and waits for the answer as for any
request. Prints what came back, control characters shown ("!01LR25000
").
Exit 2 when nothing came within --timeout. "ST" is refused: use stream.
Example: distance-sensor-cli --address 5 send R06
)"},
    {"commission", TCommand::Commission, 1,
     R"(Usage: distance-sensor-cli [--port P] [--timeout MS] commission PLAN
Commissions the bus plan PLAN (JSON) position by position, from the first one
not commissioned yet. For each it asks you to connect that position's sensor
alone and reads one line from standard input: Enter goes on, s skips the
position, r redoes the previous one, q stops. It then opens the port anew,
finds the sensor at any address and speed, refuses a sensor whose serial
number is already in the plan, writes the position's parameter file (if any)
with the position's address and the plan's speed, saves to FLASH, reads back
and compares, and records the sensor's serial number and the time in PLAN,
which is saved after every position. Exit 0 when every position is done.
Example: distance-sensor-cli --port COM1 commission line-3.json
)"},
    {"verify", TCommand::Verify, 1,
     R"(Usage: distance-sensor-cli [--port P] [--timeout MS] [--json] verify PLAN
Finds every address of the bus plan PLAN at the plan's speed, checks the serial
number recorded there and, where the position names a parameter file, the
parameters (address and speed left out). Prints one line per position:
position, address, expected and found serial number, parameters equal or which
differ (with --json one object a line). Exit 0 only when all match, 1 otherwise,
naming on standard error each position that does not match and how.
Example: distance-sensor-cli --port COM1 verify line-3.json
)"},
    {"plan", TCommand::Plan, 2,
     R"(Usage: distance-sensor-cli [--port P] plan new PLAN [--baud N] [--from-scan [--upper N] [--bauds LIST] [--delay MS]]
       distance-sensor-cli plan add PLAN --address A --label TEXT [--parameters FILE]
Makes the bus plan that commission and verify take. "plan new" writes the plan
PLAN, which must not exist yet: without positions, or with --from-scan one
position a sensor that a scan finds (as scan asks, with its --upper, --bauds
and --delay), none commissioned, labels empty. The plan's speed is --baud, else
the speed most of the sensors found answer at, else 115200. "plan add" adds a
position at the end of PLAN: the address A (decimal, or hexadecimal after 0x),
the label TEXT and, with --parameters, the parameter file that commission
writes into its sensor (the plan names it relative to its own folder). A plan
is saved only when it passes the check of commission (its speed, no address
twice, every parameter file loads); else it stays as it was (exit 3). Prints
the plan's positions.

  --from-scan        one position a sensor found on the port
  --label TEXT       where the position's sensor sits
  --parameters FILE  the position's parameter file
Example: distance-sensor-cli --port COM1 plan new line-3.json --from-scan --upper 30
         distance-sensor-cli plan add line-3.json --address 12 --label "belt 3 left" --parameters good.json
)"},
    {"monitor", TCommand::Monitor, -1,
     R"(Usage: distance-sensor-cli [--port P] [--baud N] [--json] monitor [--addresses LIST | PLAN...] [OPTIONS]
Polls every sensor of a bus round-robin for its last result, as fast as the
line allows (or each at most once every --interval), and prints one line a
reading: the time (UTC, ISO 8601 with milliseconds), the port, the address,
the raw value, the millimetres from the start of the range ("out-of-range"
for 65535) and the sensor's label; with --json one JSON object a line. A
sensor that misses several polls in a row is marked silent and asked again
every second without holding up the others; a slow sensor's reply time is
learnt and waited for.
Stops after --count readings, after --seconds, or on Ctrl-C; then reports each
sensor's readings, rate, minimum, maximum, mean and errors on standard error.
Exit 2 when no sensor answered at all.

The bus: --addresses on --port at --baud (without --baud the speed is found by
asking the sensors at the five speeds); repeat --port, each followed by its own
--addresses, for more lines. Or bus plans, one line each, at the plan's speed,
on the plan's "port" (a plan without one takes --port). Each line is polled on
a thread of its own.

  --addresses LIST  the sensors' addresses as --address takes them, separated
                    by commas
  --interval MS     poll each sensor at most once every MS milliseconds
  --reply-timeout MS  wait at least MS milliseconds beyond the wire for an
                    answer (default 20; never less than a search waits)
  --count N         stop after N readings (of all sensors)
  --seconds S       stop after S seconds
  --csv FILE        also record the readings in FILE as CSV (header
                    time,seconds,address,label,raw,mm), as the window records
                    a stream
  --mqtt URL        publish to an MQTT broker, mqtt://HOST[:PORT]/PREFIX or
                    mqtts://HOST[:PORT]/PREFIX (TLS): each reading as JSON to
                    PREFIX/<address>/reading (the address in decimal), the
                    sensor's state retained to PREFIX/<address>/status
                    (online, silent; offline when the tool ends or dies); with
                    several lines PREFIX/<line>/<address>/..., <line> the
                    port's name or the plan's file name. The user and the
                    password come from DS_MQTT_USERNAME and DS_MQTT_PASSWORD.
                    Readings made while the broker is away are dropped
  --mqtt-ca FILE    the certificate authorities that mqtts:// trusts (PEM)
  --mqtt-qos N      0 (default) or 1 for the readings
Example: distance-sensor-cli --port COM1 --baud 115200 monitor --addresses 1,2,3
         --mqtt mqtt://localhost/plant/line1
)"},
};

// Throws on every call, and [[noreturn]] tells the compiler so: callers put it last in a switch
// case, or last in a function that returns a value, with no break or return after it. The message
// should be a phrase without a full stop, since "; see distance-sensor-cli --help" follows it.
[[noreturn]] void Usage(const QString& message)
{
    // arg works on the literal alone, before the two are joined, so a "%1" that the user typed and
    // the message quotes is left as it is.
    throw ECliError(kBadUsage, message + QStringLiteral("; see %1 --help").arg(kProgram));
}

// Commands that fall to default make ParseCommandLine refuse --json. Its message lists the same
// commands by hand and has to change with this switch. --list-ports also takes --json, but returns
// before this is asked.
bool PrintsJson(TCommand command)
{
    switch (command) {
    case TCommand::Scan:
    case TCommand::Read:
    case TCommand::Diff:
    case TCommand::Defaults:
    case TCommand::Result:
    case TCommand::Stream:
    case TCommand::Verify:
    case TCommand::Monitor:
        return true;
    default:
        return false;
    }
}

// Both parsers get this list, which is what allows a general option on either side of the command.
// A value name such as "P" makes an option take a value; without one it is a switch. The
// descriptions are empty because the help texts are written by hand. The list is built once, at
// the first call.
const QList<QCommandLineOption>& GlobalOptions()
{
    static const QList<QCommandLineOption> options = {
        {"port", "", "P"},  {"address", "", "A"}, {"baud", "", "N"}, {"json", ""},          {"timeout", "", "MS"},
        {"list-ports", ""}, {{"h", "help"}, ""},  {"version", ""},   {"trace", "", "FILE"},
    };
    return options;
}

// Shared by scan and plan, since "plan new --from-scan" takes the same settings.
QList<QCommandLineOption> ScanOptions() { return {{"upper", "", "N"}, {"bauds", "", "LIST"}, {"delay", "", "MS"}}; }

// Decides what the second parser knows: an option not listed for the command fails as unknown
// before its value is looked at. A name added here also needs code that reads it, in
// TakeCommandOptions or a function below it, or it would be accepted and ignored.
QList<QCommandLineOption> CommandOptions(TCommand command)
{
    switch (command) {
    case TCommand::Scan:
        return ScanOptions();
    case TCommand::Plan:
        return ScanOptions() +
               QList<QCommandLineOption>{{"from-scan", ""}, {"label", "", "TEXT"}, {"parameters", "", "FILE"}};
    case TCommand::Read:
        return {{"out", "", "FILE"}};
    case TCommand::Write:
        return {{"with-address", ""}, {"with-speed", ""}};
    case TCommand::Diff:
        return {{"with-address", ""}, {"with-speed", ""}, {"all", ""}};
    case TCommand::Stream:
        return {{"count", "", "N"}, {"seconds", "", "S"}, {"csv", "", "FILE"}};
    case TCommand::Monitor:
        return {{"addresses", "", "LIST"}, {"interval", "", "MS"},  {"reply-timeout", "", "MS"},
                {"count", "", "N"},        {"seconds", "", "S"},    {"csv", "", "FILE"},
                {"mqtt", "", "URL"},       {"mqtt-ca", "", "FILE"}, {"mqtt-qos", "", "N"}};
    default:
        return {};
    }
}

// Both limits are included. Working in 64 bits lets a number too large for the callers' 32-bit
// fields be compared and refused here; they narrow the result only after this check. "--timeout
// 3600001" is refused with the limits 1 and 3600000 in the message.
qint64 Whole(const QString& option, const QString& text, qint64 minimum, qint64 maximum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < minimum || value > maximum)
        Usage(QStringLiteral("--%1: '%2' is not a whole number from %3 to %4")
                  .arg(option, text)
                  .arg(minimum)
                  .arg(maximum));
    return value;
}

// Accepts only a rate listed by regmap::UartSpeedRates, so the speeds allowed follow the register
// map and the message can name them all. 9601 is a number but not in the list, and is refused just
// like a word.
std::int32_t Baud(const QString& option, const QString& text)
{
    const std::vector<std::int32_t> rates = regmap::UartSpeedRates();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || std::find(rates.begin(), rates.end(), value) == rates.end())
        Usage(QStringLiteral("--%1: '%2' is not one of %3").arg(option, text, RatesText(rates)));
    return value;
}

// Returns the address or throws: Usage ends the refused cases, so none runs on into the next. The
// option's name serves only the message; MonitorLines passes "addresses" for the items of its
// list.
int Address(const QString& text, const char* option = "address")
{
    const protocol::TParsedAddress parsed = protocol::ParseAddress(text);
    switch (parsed.problem) {
    case protocol::TAddressProblem::None:
        return parsed.address;
    case protocol::TAddressProblem::Empty:
        Usage(QStringLiteral("--%1: no address given").arg(option));
    // The parsed result still holds a number for this problem, so the message can offer both
    // correct spellings. Hexadecimal without 0x is not simply accepted, as a text like 10 could
    // then mean ten or sixteen.
    case protocol::TAddressProblem::NotDecimal:
        Usage(QStringLiteral("--%1: '%2' is hexadecimal without 0x; write %3 (decimal) or %4")
                  .arg(option, text)
                  .arg(parsed.address)
                  .arg(protocol::HexAddress(parsed.address)));
    case protocol::TAddressProblem::NotANumber:
    case protocol::TAddressProblem::OutOfRange:
        break;
    }
    Usage(QStringLiteral("--%1: '%2' is not an address from 1 to 255: write it in decimal (10) or in "
                         "hexadecimal after 0x (0x0A)")
              .arg(option, text));
}

// Runs first on the options before the command, then on those after it. Only options set in the
// given parser are written, so the second run keeps earlier values unless an option is repeated:
// "--address 5 read --address 7" ends with 7. --json can only be switched on, not off again.
void TakeGlobals(const QCommandLineParser& parser, TCliOptions& options)
{
    if (parser.isSet("port")) {
        options.port = parser.value("port");
        if (options.port.isEmpty())
            Usage(QStringLiteral("--port: no port named"));
    }
    if (parser.isSet("address")) {
        options.address = Address(parser.value("address"));
        // Kept beside the address because a given 1 looks the same as the default 1. "plan new"
        // refuses the option by this flag and "plan add" demands it.
        options.addressGiven = true;
    }
    if (parser.isSet("baud"))
        options.baud = Baud("baud", parser.value("baud"));
    if (parser.isSet("json"))
        options.json = true;
    // Stores the name and tests it in one condition. The assignment runs only when the option is
    // set, so the second run does not clear a name taken by the first. --out, --parameters, --mqtt
    // and --mqtt-ca use the same form.
    if (parser.isSet("trace") && (options.trace = parser.value("trace")).isEmpty())
        Usage(QStringLiteral("--trace: no file named"));
    if (parser.isSet("timeout"))
        options.timeoutMs = std::int32_t(Whole("timeout", parser.value("timeout"), 1, 3600000));
}

// An option not given leaves its field as it was, so the defaults of TCliOptions stand.
void TakeScanOptions(const QCommandLineParser& parser, TCliOptions& options)
{
    if (parser.isSet("upper"))
        options.upper = int(Whole("upper", parser.value("upper"), 1, 255));
    if (parser.isSet("delay"))
        options.delayMs = int(Whole("delay", parser.value("delay"), 0, 1000));
    // Keeps the order typed, which is the order a scan asks in, and drops repeats: "115200,
    // 9600,115200" adds 115200 and then 9600. An empty item, as after the comma in "9600,", is no
    // number and is refused by Baud.
    if (parser.isSet("bauds"))
        for (const QString& text : parser.value("bauds").split(u',')) {
            const std::int32_t rate = Baud("bauds", text.trimmed());
            if (std::find(options.bauds.begin(), options.bauds.end(), rate) == options.bauds.end())
                options.bauds.push_back(rate);
        }
}

// Which of `names` (options without their dashes) are given, as "--a, --b".
QString GivenOptions(const QCommandLineParser& parser, const QStringList& names)
{
    // The result is empty when none is given, which callers use as their test. Pass only names
    // declared for this parser, as Qt prints a warning for one it does not know.
    QStringList given;
    for (const QString& name : names)
        if (parser.isSet(name))
            given << QStringLiteral("--") + name;
    return given.join(QStringLiteral(", "));
}

// Needs the action and the plan's file in arguments, which the count of 2 in kCommands ensures.
// Options that belong to the other action are refused by name instead of being ignored.
void TakePlanOptions(const QCommandLineParser& parser, const QStringList& arguments, TCliOptions& options)
{
    if (arguments[0] != u"new" && arguments[0] != u"add")
        Usage(QStringLiteral("plan: '%1' is neither new nor add").arg(arguments[0]));
    options.planAction = arguments[0] == u"new" ? TPlanAction::New : TPlanAction::Add;
    options.file = arguments[1];
    if (options.planAction == TPlanAction::New) {
        QString wrong = GivenOptions(parser, {"label", "parameters"});
        // --address is a general option and may stand before the word plan, where this parser does
        // not see it. It is therefore tested through options, which TakeGlobals has filled from
        // both places; --baud is tested the same way for "plan add".
        if (options.addressGiven)
            wrong += (wrong.isEmpty() ? "" : ", ") + QStringLiteral("--address");
        if (!wrong.isEmpty())
            Usage(QStringLiteral("plan new: %1 only with plan add").arg(wrong));
        options.fromScan = parser.isSet("from-scan");
        // Without a scan these three would have no effect, so they are refused, all of them named
        // in one message.
        if (const QString wrong = GivenOptions(parser, {"upper", "bauds", "delay"});
            !wrong.isEmpty() && !options.fromScan)
            Usage(QStringLiteral("plan new: %1 only with --from-scan").arg(wrong));
        TakeScanOptions(parser, options);
        return;
    }
    QString wrong = GivenOptions(parser, {"from-scan", "upper", "bauds", "delay"});
    if (options.baud)
        wrong += (wrong.isEmpty() ? "" : ", ") + QStringLiteral("--baud");
    if (!wrong.isEmpty())
        Usage(QStringLiteral("plan add: %1 only with plan new").arg(wrong));
    // Without this test the default address would go into the plan unnoticed.
    if (!options.addressGiven)
        Usage(QStringLiteral("plan add: --address A is missing: the position's address"));
    // Asks only whether --label was given, not what it holds: an empty label passes, while an
    // empty --parameters is refused because it names no file.
    if (!parser.isSet("label"))
        Usage(QStringLiteral("plan add: --label TEXT is missing: where the position's sensor sits"));
    options.label = parser.value("label");
    if (parser.isSet("parameters") && (options.parameters = parser.value("parameters")).isEmpty())
        Usage(QStringLiteral("--parameters: no file named"));
}

// The lines of monitor from the arguments in their order: each --port opens a line, each
// --addresses gives its sensors to the --port before it (or to COM1, or to the one --port
// given, when none came before); the plans are lines of their own.
std::vector<TMonitorLine> MonitorLines(const QStringList& all, const QStringList& plans, const QString& port)
{
    // "--port COM1 monitor --addresses 1,2 --port COM3 --addresses 7" gives COM1 with 1 and 2,
    // then COM3 with 7. QCommandLineParser can list the values of each option, but not how the two
    // options alternate, hence this walk over the raw arguments.
    std::vector<TMonitorLine> lines;
    std::optional<QString> portBefore;  // the --port that no --addresses followed yet
    // Recognises both spellings, "--port COM3" and "--port=COM3". For the first it also moves i on
    // to the value, so that the loop does not examine the value as an option. An option at the
    // very end without its value has already been refused by the parsers.
    const auto valueOf = [&](qsizetype& i, const QString& name) -> std::optional<QString> {
        const QString option = QStringLiteral("--") + name;
        if (all[i] == option)
            return i + 1 < all.size() ? std::optional(all[++i]) : std::nullopt;
        if (all[i].startsWith(option + u'='))
            return all[i].mid(option.size() + 1);
        return std::nullopt;
    };
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (const std::optional<QString> named = valueOf(i, "port")) {
            portBefore = *named;
        } else if (const std::optional<QString> list = valueOf(i, "addresses")) {
            // Without this test a second list would fall back to `port`, which holds the last
            // --port of the whole command line, and its sensors would be polled on a line nobody
            // named for them.
            if (!portBefore && !lines.empty())
                Usage(QStringLiteral("monitor: each --addresses after the first needs a --port of its own before it"));
            TMonitorLine line;
            // After the test above, only the first --addresses can reach the fallback. When no
            // --port was given at all, that is the default port.
            line.port = portBefore.value_or(port);
            for (const QString& text : list->split(u','))
                line.addresses.push_back(Address(text.trimmed(), "addresses"));
            lines.push_back(line);
            portBefore.reset();
        }
    }
    // A --port still waiting here has no sensors to poll. With plans it is no mistake: no
    // --addresses can be present then, and the plans get their port from `port`.
    if (portBefore && plans.isEmpty())
        Usage(QStringLiteral("monitor: --port %1 has no --addresses after it").arg(*portBefore));
    // A plan's line carries its path and no addresses, and every plan gets the same port; by the
    // help text it counts for a plan that names none itself.
    for (const QString& plan : plans)
        lines.push_back({port, {}, plan});
    return lines;
}

void TakeMonitorOptions(const QCommandLineParser& parser, const QStringList& arguments, TCliOptions& options)
{
    // The two sides are equal when addresses and plans are both given and when neither is, so one
    // comparison catches both mistakes. It also ensures that MonitorLines returns at least one
    // line.
    if (parser.isSet("addresses") == !arguments.isEmpty())
        Usage(QStringLiteral("monitor: give either --addresses or bus plans"));
    if (parser.isSet("interval"))
        options.intervalMs = std::int32_t(Whole("interval", parser.value("interval"), 0, 3600000));
    if (parser.isSet("reply-timeout"))
        options.replyTimeoutMs = std::int32_t(Whole("reply-timeout", parser.value("reply-timeout"), 0, 60000));
    if (parser.isSet("mqtt") && (options.mqtt = parser.value("mqtt")).isEmpty())
        Usage(QStringLiteral("--mqtt: no broker named"));
    if (parser.isSet("mqtt-ca") && (options.mqttCa = parser.value("mqtt-ca")).isEmpty())
        Usage(QStringLiteral("--mqtt-ca: no file named"));
    if (parser.isSet("mqtt-qos"))
        options.mqttQos = int(Whole("mqtt-qos", parser.value("mqtt-qos"), 0, 1));
}

// Call it only after the command is set, the arguments are counted and TakeGlobals has run for
// both parsers: the cases index arguments[0] directly, and plan reads addressGiven and baud.
// Commands without options or arguments of their own, such as flash and latch, end in default.
void TakeCommandOptions(const QCommandLineParser& parser, const QStringList& arguments, TCliOptions& options)
{
    switch (options.command) {
    case TCommand::Scan:
        TakeScanOptions(parser, options);
        return;
    case TCommand::Plan:
        TakePlanOptions(parser, arguments, options);
        return;
    case TCommand::Read:
        if (parser.isSet("out") && (options.out = parser.value("out")).isEmpty())
            Usage(QStringLiteral("--out: no file named"));
        return;
    case TCommand::Commission:
    case TCommand::Verify:
        options.file = arguments[0];
        return;
    case TCommand::Write:
    case TCommand::Diff:
        options.file = arguments[0];
        // Filled alike for write and diff, so that diff shows what a write with the same switches
        // would change.
        options.scope = {parser.isSet("with-address"), parser.isSet("with-speed"), std::nullopt};
        // --all is declared for diff alone, so the parser is asked about it only there.
        options.all = options.command == TCommand::Diff && parser.isSet("all");
        return;
    case TCommand::Power:
        if (arguments[0] != u"on" && arguments[0] != u"off")
            Usage(QStringLiteral("power: '%1' is neither on nor off").arg(arguments[0]));
        options.on = arguments[0] == u"on";
        return;
    case TCommand::Send: {
        // ParseTypedRequest judges the text and the switch only words its verdict. The request is
        // stored before the verdict is looked at, but a refused one does not get out, as Usage
        // throws and the options are not returned.
        const operations::TTypedRequest request = operations::ParseTypedRequest(arguments[0]);
        options.request = request.command;
        switch (request.problem) {
        case operations::TTypedProblem::None:
            return;
        case operations::TTypedProblem::Empty:
            Usage(QStringLiteral("send: no request given"));
        case operations::TTypedProblem::NotAscii:
            Usage(QStringLiteral("send: '%1' holds a character other than printable ASCII (no blanks)")
                      .arg(arguments[0]));
        case operations::TTypedProblem::Framed:
            Usage(
                QStringLiteral("send: write the request without \"#\" and the address, as in LR; the tool adds them"));
        case operations::TTypedProblem::TooLong:
            Usage(
                QStringLiteral("send: the request is longer than %1 characters").arg(operations::kLongestTypedRequest));
        case operations::TTypedProblem::Stream:
            Usage(QStringLiteral("send: a stream started by hand would be taken for replies; use stream"));
        }
        return;
    }
    case TCommand::Result:
        if (arguments[0] != u"latched" && arguments[0] != u"last")
            Usage(QStringLiteral("result: '%1' is neither latched nor last").arg(arguments[0]));
        options.latched = arguments[0] == u"latched";
        return;
    case TCommand::Monitor:
        TakeMonitorOptions(parser, arguments, options);
        // monitor shares --count, --seconds and --csv with stream, and CommandOptions declares the
        // three for both, so running on into the next case is intended.
        [[fallthrough]];
    case TCommand::Stream:
        if (parser.isSet("count") && parser.isSet("seconds"))
            Usage(QStringLiteral("%1: --count and --seconds exclude each other")
                      .arg(options.command == TCommand::Stream ? "stream" : "monitor"));
        if (parser.isSet("count"))
            options.count = Whole("count", parser.value("count"), 1, std::numeric_limits<qint32>::max());
        if (parser.isSet("seconds")) {
            bool ok = false;
            const double seconds = parser.value("seconds").toDouble(&ok);
            if (!ok || !(seconds > 0 && seconds <= 1e7))
                Usage(
                    QStringLiteral("--seconds: '%1' is not a number of seconds above 0").arg(parser.value("seconds")));
            options.seconds = seconds;
        }
        if (parser.isSet("csv")) {
            options.csv = parser.value("csv");
            if (options.csv.isEmpty())
                Usage(QStringLiteral("--csv: no file named"));
        }
        return;
    default:
        return;
    }
}

}  // namespace

// Keeps the text twice: as UTF-8 for what(), so that a handler of std::exception can show it, and
// as a QString for code that catches ECliError itself.
ECliError::ECliError(int exitCode, const QString& message)
    : std::runtime_error(message.toStdString()), exitCode_(exitCode), message_(message)
{}

QString GeneralHelp() { return QString::fromUtf8(kGeneralHelp); }

// The arguments must begin with the program's name, as QCoreApplication::arguments gives them.
// --version and --help return early with helpText filled and the command not set; otherwise the
// values taken have passed their checks on return. The order of the tests decides what wins when
// several are given: --version, then --list-ports, then --help.
TCliOptions ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions(GlobalOptions());
    // Ends the general options at the first word that is no option; that word and everything after
    // it come back untouched as positional arguments. Otherwise this parser would meet options
    // such as --upper, which it does not know, and refuse the line.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments))
        Usage(parser.errorText());

    TCliOptions options;
    QStringList rest = parser.positionalArguments();
    // Comes before any value is checked, so --version also works beside a --baud that would be
    // refused.
    if (parser.isSet("version")) {
        options.helpText = QStringLiteral("%1 %2\n").arg(kProgram, QString::fromUtf8(kBuildVersion));
        return options;
    }
    // A command in the shape of an option. It returns before TakeGlobals, so --json is the only
    // other general option that counts here.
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
        options.helpText = GeneralHelp();
        return options;
    }
    // Runs before the help test below, so "--baud 5 scan --help" is refused for its speed, while
    // "scan --baud 5 --help" prints the help: the options after the command are taken only later.
    TakeGlobals(parser, options);

    const QString name = rest.takeFirst();
    const auto spec = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [&](const TCommandSpec& s) { return name == QLatin1String(s.name); });
    if (spec == std::end(kCommands))
        Usage(QStringLiteral("'%1' is no command").arg(name));

    // The command's own options, and the general ones given after it.
    QCommandLineParser command;
    // This parser keeps Qt's default mode, so options and arguments may be mixed: "write FILE
    // --with-speed" and "write --with-speed FILE" mean the same.
    command.addOptions(GlobalOptions());
    command.addOptions(CommandOptions(spec->command));
    // parse skips its first entry as the program's name, so one is put in front; without it the
    // command's first argument would be lost.
    if (!command.parse(QStringList{kProgram} + rest))
        Usage(command.errorText() + QStringLiteral(" (%1)").arg(name));
    // Asked before the arguments are counted, so "write --help" works without a FILE. "--help
    // write" gives the same text.
    if (parser.isSet("help") || command.isSet("help")) {
        options.helpText = QString::fromUtf8(spec->help);
        return options;
    }
    // The second parser knows --list-ports as a general option and lets it pass, so it has to be
    // refused here.
    if (command.isSet("list-ports"))
        Usage(QStringLiteral("--list-ports takes no command"));
    const QStringList positionals = command.positionalArguments();
    if (spec->positionals >= 0 && positionals.size() != spec->positionals)
        Usage(positionals.size() < spec->positionals
                  ? QStringLiteral("%1: an argument is missing").arg(name)
                  : QStringLiteral("%1: '%2' is too much").arg(name, positionals.last()));
    options.command = spec->command;
    // Has to run before the --json test and TakeCommandOptions, which need the values from both
    // sides of the command: "--json flash" and "flash --json" are both refused.
    TakeGlobals(command, options);
    if (options.json && !PrintsJson(options.command))
        Usage(QStringLiteral(
                  "%1 prints no JSON (--json serves scan, read, defaults, diff, result, stream, verify and monitor)")
                  .arg(name));
    TakeCommandOptions(command, positionals, options);
    // Comes last because it needs the port settled by both runs of TakeGlobals and the check in
    // TakeMonitorOptions. It gets the full argument list, as the first --port may stand before the
    // word monitor.
    if (options.command == TCommand::Monitor)
        options.lines = MonitorLines(arguments, positionals, options.port);
    return options;
}

}  // namespace cli
