/*
 * Holds the table of commands, which drives the parsing, the help and the run of each. An entry
 * carries the command's options, its number of arguments, a function that does the work and, where
 * needed, one that checks and stores the input. These Take functions run after the parser has
 * counted the arguments and stored the general options, so they index arguments without a check
 * and may read options. They report wrong input through Usage and rely on it not returning. The
 * outlets' options come from OutletKinds, which feeds the option list, the help text and the
 * parsed requests alike.
 */
#include "cli/CommandTable.h"

#include "cli/CliCommission.h"
#include "cli/CliFiles.h"
#include "cli/CliHelp.h"
#include "cli/MonitorCommand.h"
#include "cli/MonitorConfig.h"
#include "cli/ParameterCommands.h"
#include "cli/PlanCommands.h"
#include "cli/ResultCommands.h"
#include "cli/ScanCommands.h"
#include "cli/SendCommand.h"
#include "cli/SensorSession.h"
#include "cli/StreamCommand.h"
#include "operations/workers/TypedRequestWorker.h"

#include <algorithm>
#include <limits>

namespace cli {

namespace {

// The help's column of the options' texts.
constexpr int kHelpColumn = 20;

// Which of `names` (options without their dashes) are given, as "--a, --b".
QString GivenOptions(const QCommandLineParser& parser, const QStringList& names)
{
    // Each name must be declared for this parser: Qt warns about an unknown one and answers false.
    // The result is empty when none is given, which the callers use as their test.
    QStringList given;
    for (const QString& name : names)
        if (parser.isSet(name))
            given << QStringLiteral("--") + name;
    return given.join(QStringLiteral(", "));
}

void TakeScanOptions(const QCommandLineParser& parser, TCliOptions& options)
{
    if (parser.isSet("upper"))
        options.upper = int(WholeOption("upper", parser.value("upper"), 1, 255));
    if (parser.isSet("delay"))
        options.delayMs = int(WholeOption("delay", parser.value("delay"), 0, 1000));
    // The rates keep the order they were typed in and a repeated one is dropped: "9600,
    // 57600,9600" gives 9600 and 57600.
    if (parser.isSet("bauds"))
        for (const QString& text : parser.value("bauds").split(u',')) {
            const std::int32_t rate = BaudOption("bauds", text.trimmed());
            if (std::find(options.bauds.begin(), options.bauds.end(), rate) == options.bauds.end())
                options.bauds.push_back(rate);
        }
}

void TakeScan(const QCommandLineParser& parser, const QStringList&, const QStringList&, TCliOptions& options)
{
    TakeScanOptions(parser, options);
}

// Options that serve only the other form, new or add, are refused by name instead of being
// ignored. The table asks for two arguments, so arguments[1] exists.
void TakePlan(const QCommandLineParser& parser, const QStringList& arguments, const QStringList&, TCliOptions& options)
{
    if (arguments[0] != u"new" && arguments[0] != u"add")
        Usage(QStringLiteral("plan: '%1' is neither new nor add").arg(arguments[0]));
    options.planAction = arguments[0] == u"new" ? TPlanAction::New : TPlanAction::Add;
    options.file = arguments[1];
    if (options.planAction == TPlanAction::New) {
        QString wrong = GivenOptions(parser, {"label", "parameters"});
        // --address is a general option and may stand before the command, where this parser does
        // not see it; addressGiven covers both places. With --label given too, the text becomes
        // "--label, --address".
        if (options.addressGiven)
            wrong += (wrong.isEmpty() ? "" : ", ") + QStringLiteral("--address");
        if (!wrong.isEmpty())
            Usage(QStringLiteral("plan new: %1 only with plan add").arg(wrong));
        options.fromScan = parser.isSet("from-scan");
        if (const QString wrong = GivenOptions(parser, {"upper", "bauds", "delay"});
            !wrong.isEmpty() && !options.fromScan)
            Usage(QStringLiteral("plan new: %1 only with --from-scan").arg(wrong));
        // Without --from-scan the check above has refused the scan options, so this then changes
        // nothing.
        TakeScanOptions(parser, options);
        return;
    }
    QString wrong = GivenOptions(parser, {"from-scan", "upper", "bauds", "delay"});
    if (options.baud)
        wrong += (wrong.isEmpty() ? "" : ", ") + QStringLiteral("--baud");
    if (!wrong.isEmpty())
        Usage(QStringLiteral("plan add: %1 only with plan new").arg(wrong));
    if (!options.addressGiven)
        Usage(QStringLiteral("plan add: --address A is missing: the position's address"));
    if (!parser.isSet("label"))
        Usage(QStringLiteral("plan add: --label TEXT is missing: where the position's sensor sits"));
    options.label = parser.value("label");
    if (parser.isSet("parameters") && (options.parameters = parser.value("parameters")).isEmpty())
        Usage(QStringLiteral("--parameters: no file named"));
}

void TakeRead(const QCommandLineParser& parser, const QStringList&, const QStringList&, TCliOptions& options)
{
    if (parser.isSet("out") && (options.out = parser.value("out")).isEmpty())
        Usage(QStringLiteral("--out: no file named"));
}

void TakeFile(const QCommandLineParser&, const QStringList& arguments, const QStringList&, TCliOptions& options)
{
    options.file = arguments[0];
}

// Serves write and diff, which share the scope options. --all is declared for diff alone, so the
// command is tested first: asking write's parser for it would make Qt print a warning.
void TakeWrite(const QCommandLineParser& parser, const QStringList& arguments, const QStringList&, TCliOptions& options)
{
    options.file = arguments[0];
    options.scope = {parser.isSet("with-address"), parser.isSet("with-speed"), std::nullopt};
    options.all = options.command == TCommand::Diff && parser.isSet("all");
}

void TakePower(const QCommandLineParser&, const QStringList& arguments, const QStringList&, TCliOptions& options)
{
    if (arguments[0] != u"on" && arguments[0] != u"off")
        Usage(QStringLiteral("power: '%1' is neither on nor off").arg(arguments[0]));
    options.on = arguments[0] == u"on";
}

void TakeSend(const QCommandLineParser&, const QStringList& arguments, const QStringList&, TCliOptions& options)
{
    const operations::TTypedRequest request = operations::ParseTypedRequest(arguments[0]);
    options.request = request.command;
    // The cases after None need no break only because Usage throws; if it returned, control would
    // fall into the next message.
    switch (request.problem) {
    case operations::TTypedProblem::None:
        return;
    case operations::TTypedProblem::Empty:
        Usage(QStringLiteral("send: no request given"));
    case operations::TTypedProblem::NotAscii:
        Usage(QStringLiteral("send: '%1' holds a character other than printable ASCII (no blanks)").arg(arguments[0]));
    case operations::TTypedProblem::Framed:
        Usage(QStringLiteral("send: write the request without \"#\" and the address, as in LR; the tool adds them"));
    case operations::TTypedProblem::TooLong:
        Usage(QStringLiteral("send: the request is longer than %1 characters").arg(operations::kLongestTypedRequest));
    case operations::TTypedProblem::Stream:
        Usage(QStringLiteral("send: a stream started by hand would be taken for replies; use stream"));
    }
}

void TakeResult(const QCommandLineParser&, const QStringList& arguments, const QStringList&, TCliOptions& options)
{
    if (arguments[0] != u"latched" && arguments[0] != u"last")
        Usage(QStringLiteral("result: '%1' is neither latched nor last").arg(arguments[0]));
    options.latched = arguments[0] == u"latched";
}

void TakeStream(const QCommandLineParser& parser, const QStringList&, const QStringList&, TCliOptions& options)
{
    if (parser.isSet("count") && parser.isSet("seconds"))
        Usage(QStringLiteral("%1: --count and --seconds exclude each other")
                  .arg(options.command == TCommand::Stream ? "stream" : "monitor"));
    if (parser.isSet("count"))
        options.count = WholeOption("count", parser.value("count"), 1, std::numeric_limits<qint32>::max());
    if (parser.isSet("seconds")) {
        bool ok = false;
        const double seconds = parser.value("seconds").toDouble(&ok);
        if (!ok || !(seconds > 0 && seconds <= 1e7))
            Usage(QStringLiteral("--seconds: '%1' is not a number of seconds above 0").arg(parser.value("seconds")));
        options.seconds = seconds;
    }
    if (parser.isSet("csv")) {
        options.csv = parser.value("csv");
        if (options.csv.isEmpty())
            Usage(QStringLiteral("--csv: no file named"));
    }
}

// The lines of monitor from the arguments in their order: each --port opens a line, each
// --addresses gives its sensors to the --port before it (or to COM1, or to the one --port
// given, when none came before); the plans are lines of their own.
std::vector<TMonitorLine> MonitorLines(const QStringList& all, const QStringList& plans, const QString& port)
{
    // The parser cannot tell which --port came before which --addresses, so the raw arguments are
    // walked again. "--port COM3 --addresses 10,12 --port COM4 --addresses 5" gives COM3 with 10
    // and 12, then COM4 with 5.
    std::vector<TMonitorLine> lines;
    std::optional<QString> portBefore;  // the --port that no --addresses followed yet
    // Gives the option's value in either spelling, "--port COM3" or "--port=COM3". In the first, i
    // moves on to the value, so the loop does not take the value for an option.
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
            // portBefore is cleared once a line has taken it. The first list may do without a
            // --port and fall back to `port`; a second may not, as its sensors would land on that
            // fallback port unnoticed.
            if (!portBefore && !lines.empty())
                Usage(QStringLiteral("monitor: each --addresses after the first needs a --port of its own before it"));
            TMonitorLine line;
            line.port = portBefore.value_or(port);
            for (const QString& text : list->split(u','))
                line.addresses.push_back(AddressOption(text.trimmed(), "addresses"));
            lines.push_back(line);
            portBefore.reset();
        }
    }
    // A port still waiting here has no sensors to ask. With plans it is no mistake, since their
    // lines take `port`.
    if (portBefore && plans.isEmpty())
        Usage(QStringLiteral("monitor: --port %1 has no --addresses after it").arg(*portBefore));
    for (const QString& plan : plans)
        lines.push_back({port, {}, plan});
    return lines;
}

// Each outlet asked for by its kind's first option, with the kind's other options given.
void TakeOutlets(const QCommandLineParser& parser, TCliOptions& options)
{
    // A kind's first option asks for the outlet and carries its value, passed through url where
    // the kind has one. The others are handed on as text under their names. A kind without options
    // cannot be asked for here.
    for (const TOutletKind& kind : OutletKinds()) {
        if (kind.options.empty() || !parser.isSet(kind.options.front().name))
            continue;
        const QString value = parser.value(kind.options.front().name);
        TOutletRequest request{kind.url ? kind.url(value) : value, {}};
        for (std::size_t i = 1; i < kind.options.size(); ++i)
            if (parser.isSet(kind.options[i].name))
                request.options[kind.options[i].name] = parser.value(kind.options[i].name);
        options.outlets.push_back(std::move(request));
    }
}

void TakeMonitor(const QCommandLineParser& parser, const QStringList& arguments, const QStringList& all,
                 TCliOptions& options)
{
    // The file is to be the one source of the sensors, the interval and the outlets, so those
    // given here as well are gathered first and named in one message.
    if (parser.isSet("config")) {
        QStringList elsewhere;
        if (parser.isSet("addresses") || !arguments.isEmpty())
            elsewhere << QStringLiteral("the sensors");
        if (parser.isSet("interval"))
            elsewhere << QStringLiteral("--interval");
        for (const TOutletKind& kind : OutletKinds())
            for (const TOutletKind::TOption& option : kind.options)
                if (parser.isSet(option.name))
                    elsewhere << QStringLiteral("--") + option.name;
        if (!elsewhere.isEmpty())
            Usage(QStringLiteral("monitor --config: %1 in the configuration file only").arg(elsewhere.join(", ")));
        if (parser.value("config").isEmpty())
            Usage(QStringLiteral("--config: no file named"));
        // The file is loaded before TakeStream, so that --count, --seconds and --csv from the
        // command line have the last word. The return then skips MonitorLines, which builds
        // options.lines from the arguments.
        LoadMonitorConfig(parser.value("config"), options);
        TakeStream(parser, arguments, all, options);
        return;
    }
    // Equal means both or neither: lists and plans together give true and true, a bare monitor
    // false and false. Exactly one of them passes.
    if (parser.isSet("addresses") == !arguments.isEmpty())
        Usage(QStringLiteral("monitor: give either --addresses or bus plans"));
    if (parser.isSet("interval"))
        options.intervalMs = std::int32_t(WholeOption("interval", parser.value("interval"), 0, 3600000));
    if (parser.isSet("reply-timeout"))
        options.replyTimeoutMs = std::int32_t(WholeOption("reply-timeout", parser.value("reply-timeout"), 0, 60000));
    TakeOutlets(parser, options);
    TakeStream(parser, arguments, all, options);
    options.lines = MonitorLines(all, arguments, options.port);
}

// Answers for the table's entries with TPortUse::Sensor; the others hold nullptr there. They are
// functions because for two commands the answer depends on the options: read says yes with --out
// or --json, defaults with --json alone.
bool Always(const TCliOptions&) { return true; }
bool Never(const TCliOptions&) { return false; }
bool ReadIdentity(const TCliOptions& options) { return !options.out.isEmpty() || options.json; }
bool DefaultsIdentity(const TCliOptions& options) { return options.json; }

// The link as commission and verify take it: opened anew for each sensor, given back to the
// operations after.
template <int (*Command)(const TCliOptions&, ds_link::TPort&, protocol::TRunState&, const std::function<void()>&,
                         const std::function<void()>&)>
int OnOwnPort(TCommandRun& run)
{
    // Commission and Verify share one signature, so the template makes the table's function for
    // each. The lambdas hold session by reference and may be called only while it lives.
    TSensorSession& session = run.session;
    return Command(
        session.Options(), session.Link(), session.State(), [&session] { session.OpenPort(); },
        [&session] { session.ReceiveForOperations(); });
}

// One list for scan and plan, matching what TakeScanOptions reads. The descriptions stay empty
// since the help has texts of its own; the value name is what makes an option take a value.
QList<QCommandLineOption> ScanOptions() { return {{"upper", "", "N"}, {"bauds", "", "LIST"}, {"delay", "", "MS"}}; }

// An option's line in a help text: "  --mqtt-qos N      0 (default) or 1", its later lines
// indented as far.
QString OptionHelp(const TOutletKind::TOption& option)
{
    // "  --mqtt-qos N" has 14 characters, is padded to 18 and gets two blanks, so the text begins
    // after 20. A head of 18 still fits; one of 19 puts the text on the next line, which keeps at
    // least two blanks between them.
    QString head = QStringLiteral("  --") + option.name;
    if (!option.valueName.isEmpty())
        head += u' ' + option.valueName;
    // A name too long for the column has its text on the lines below.
    head = head.size() > kHelpColumn - 2 ? head + u'\n' + QString(kHelpColumn, u' ')
                                         : head.leftJustified(kHelpColumn - 2) + QStringLiteral("  ");
    QString text = option.help;
    text.replace(u'\n', u'\n' + QString(kHelpColumn, u' '));
    return head + text + u'\n';
}

}  // namespace

const std::vector<TCommandEntry>& Commands()
{
    // Built on the first call and kept from then on, so the pointers FindCommand returns stay
    // valid. The entries are filled by position: after the options come whether the outlets'
    // options are accepted and whether --json is. The flag before the help text is true for write
    // and diff, whose functions dereference run.file. A nullptr after the help text means nothing
    // needs checking beyond the number of arguments; monitor's -1 lifts even that check.
    static const std::vector<TCommandEntry> commands = {
        {"scan", TCommand::Scan, 0, ScanOptions(), false, true, TPortUse::Open, nullptr, false, help::kScan, TakeScan,
         [](TCommandRun& run) { return Scan(run.session); }},
        {"read",
         TCommand::Read,
         0,
         {{"out", "", "FILE"}},
         false,
         true,
         TPortUse::Sensor,
         ReadIdentity,
         false,
         help::kRead,
         TakeRead,
         [](TCommandRun& run) { return ReadParameters(run.session); }},
        {"write",
         TCommand::Write,
         1,
         {{"with-address", ""}, {"with-speed", ""}},
         false,
         false,
         TPortUse::Sensor,
         Never,
         true,
         help::kWrite,
         TakeWrite,
         [](TCommandRun& run) { return WriteParameters(run.session, *run.file); }},
        {"defaults",
         TCommand::Defaults,
         0,
         {},
         false,
         true,
         TPortUse::Sensor,
         DefaultsIdentity,
         false,
         help::kDefaults,
         nullptr,
         [](TCommandRun& run) { return RestoreDefaults(run.session); }},
        {"diff",
         TCommand::Diff,
         1,
         {{"with-address", ""}, {"with-speed", ""}, {"all", ""}},
         false,
         true,
         TPortUse::Sensor,
         Never,
         true,
         help::kDiff,
         TakeWrite,
         [](TCommandRun& run) { return DiffParameters(run.session, *run.file); }},
        {"flash",
         TCommand::Flash,
         0,
         {},
         false,
         false,
         TPortUse::Sensor,
         Never,
         false,
         help::kFlash,
         nullptr,
         [](TCommandRun& run) { return SaveToFlash(run.session); }},
        {"power",
         TCommand::Power,
         1,
         {},
         false,
         false,
         TPortUse::Sensor,
         Never,
         false,
         help::kPower,
         TakePower,
         [](TCommandRun& run) { return SwitchPower(run.session); }},
        {"latch",
         TCommand::Latch,
         0,
         {},
         false,
         false,
         TPortUse::Sensor,
         Never,
         false,
         help::kLatch,
         nullptr,
         [](TCommandRun& run) { return LatchResult(run.session); }},
        {"result",
         TCommand::Result,
         1,
         {},
         false,
         true,
         TPortUse::Sensor,
         Always,
         false,
         help::kResult,
         TakeResult,
         [](TCommandRun& run) { return ReadResult(run.session); }},
        {"stream",
         TCommand::Stream,
         0,
         {{"count", "", "N"}, {"seconds", "", "S"}, {"csv", "", "FILE"}},
         false,
         true,
         TPortUse::Sensor,
         Always,
         false,
         help::kStream,
         TakeStream,
         [](TCommandRun& run) { return Stream(run.session); }},
        {"send",
         TCommand::Send,
         1,
         {},
         false,
         false,
         TPortUse::Sensor,
         Never,
         false,
         help::kSend,
         TakeSend,
         [](TCommandRun& run) { return SendRequest(run.session); }},
        {"commission",
         TCommand::Commission,
         1,
         {},
         false,
         false,
         TPortUse::Own,
         nullptr,
         false,
         help::kCommission,
         TakeFile,
         OnOwnPort<Commission>},
        {"verify",
         TCommand::Verify,
         1,
         {},
         false,
         true,
         TPortUse::Own,
         nullptr,
         false,
         help::kVerify,
         TakeFile,
         OnOwnPort<Verify>},
        {"monitor",
         TCommand::Monitor,
         -1,
         {{"addresses", "", "LIST"},
          {"config", "", "FILE"},
          {"interval", "", "MS"},
          {"reply-timeout", "", "MS"},
          {"count", "", "N"},
          {"seconds", "", "S"},
          {"csv", "", "FILE"}},
         true,
         true,
         TPortUse::Own,
         nullptr,
         false,
         help::kMonitor,
         TakeMonitor,
         [](TCommandRun& run) { return Monitor(run.session.Options()); }},
        {"plan", TCommand::Plan, 2,
         ScanOptions() +
             QList<QCommandLineOption>{{"from-scan", ""}, {"label", "", "TEXT"}, {"parameters", "", "FILE"}},
         false, false, TPortUse::Own, nullptr, false, help::kPlan, TakePlan,
         [](TCommandRun& run) { return MakePlan(run.session); }},
    };
    return commands;
}

// Gives nullptr for a command without an entry, such as ListPorts, which the parser accepts
// without the table.
const TCommandEntry* FindCommand(TCommand command)
{
    for (const TCommandEntry& entry : Commands())
        if (entry.command == command)
            return &entry;
    return nullptr;
}

// The match is exact, capitals included: "Scan" finds nothing.
const TCommandEntry* FindCommand(const QString& name)
{
    for (const TCommandEntry& entry : Commands())
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

const QList<QCommandLineOption>& GlobalOptions()
{
    // Both parsers get these, for the options before the command and after it. A command's or an
    // outlet's option must not repeat a name from here, because QCommandLineParser refuses a
    // second option of the same name.
    static const QList<QCommandLineOption> options = {
        {"port", "", "P"},  {"address", "", "A"}, {"baud", "", "N"}, {"json", ""},          {"timeout", "", "MS"},
        {"list-ports", ""}, {{"h", "help"}, ""},  {"version", ""},   {"trace", "", "FILE"},
    };
    return options;
}

QList<QCommandLineOption> CommandOptions(const TCommandEntry& entry)
{
    // A copy, so the table's own list does not grow with each call.
    QList<QCommandLineOption> options = entry.options;
    if (entry.outlets)
        for (const TOutletKind& kind : OutletKinds())
            for (const TOutletKind::TOption& option : kind.options)
                options.append(option.valueName.isEmpty()
                                   ? QCommandLineOption(option.name, QString())
                                   : QCommandLineOption(option.name, QString(), option.valueName));
    return options;
}

QString CommandHelp(const TCommandEntry& entry)
{
    QString text = QString::fromUtf8(entry.help);
    if (!entry.outlets)
        return text;
    QString outlets;
    for (const TOutletKind& kind : OutletKinds())
        for (const TOutletKind::TOption& option : kind.options)
            outlets += OptionHelp(option);
    // The outlets' lines go between the newline and "Example:", hence the + 1: for a match at 40
    // they are inserted at 41, on lines of their own directly above the example. A help text
    // without an example gets them at its end.
    const qsizetype example = text.indexOf(QStringLiteral("\nExample:"));
    return text.insert(example < 0 ? text.size() : example + 1, outlets);
}

}  // namespace cli
