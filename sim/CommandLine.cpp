/*
 * Turns command-line words into the setup of a simulated line and its sensors, and holds the help
 * text and the escape notation for bytes. ParseCommandLine walks the arguments once and hands a
 * --sensor value to ParseSensorSpec, which cuts it into pairs and lets ApplySensorKey store each
 * in a SensorConfig that starts from the defaults. The number parsers take the whole text or
 * refuse it. Bad input found here leaves through Fail as an exception, so no half-filled result
 * reaches the caller.
 */
#include "sim/CommandLine.h"

#include "sim/Profile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace sim {

namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::invalid_argument(message); }

// from_chars skips no blanks and knows no "+" or "0x" prefix, so " 5", "+5" and "0x1F" are
// refused. A minus sign is taken, which leaves the range check to the caller.
long long ParseInteger(std::string_view text, int base, std::string_view what)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end pointer must reach the end of the text: "12ab" converts to 12 but stops at the "a"
    // and fails. A number too large for long long comes back as an error code, not as a wrapped
    // value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        Fail("bad " + std::string(what) + ": '" + std::string(text) + "'");
    return value;
}

double ParseReal(std::string_view text, std::string_view what)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; isfinite keeps them away from later arithmetic such
    // as the rounding to microseconds.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        Fail("bad " + std::string(what) + ": '" + std::string(text) + "'");
    return value;
}

// Fractions of a millisecond survive, rounded to the nearest microsecond: "0.5" gives 500 us.
std::chrono::microseconds ParseMilliseconds(std::string_view text, std::string_view what)
{
    const double ms = ParseReal(text, what);
    if (ms < 0)
        Fail(std::string(what) + " must not be negative");
    return std::chrono::microseconds(std::llround(ms * 1000));
}

std::size_t ParseCount(std::string_view text, std::string_view what)
{
    const long long value = ParseInteger(text, 10, what);
    // Checked before the cast, which would turn -1 into the largest std::size_t.
    if (value < 0)
        Fail(std::string(what) + " must not be negative: '" + std::string(text) + "'");
    return static_cast<std::size_t>(value);
}

// "1D" gives 29. A single digit will do as well: "5" gives 5.
int ParseByteHex(std::string_view text, std::string_view what)
{
    const long long value = ParseInteger(text, 16, what);
    if (value < 0 || value > 0xFF)
        Fail(std::string(what) + " out of 00..FF: '" + std::string(text) + "'");
    return static_cast<int>(value);
}

// Stores one pair; a key given twice keeps the later value, and an unknown key is an error.
// cycle-ms and phase-ms are cut to whole milliseconds by duration_cast, so 2.7 becomes 2, while
// the other times keep their microseconds. Register keys are matched by length and prefix:
// reg1D=05 stores registers[29] = 5. silent and garbled may stand alone: an empty value switches
// them on, and a number switches them off only if it is 0.
void ApplySensorKey(SensorConfig& config, std::string_view key, std::string_view value)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (key == "addr")
        config.address = ParseByteHex(value, "address");
    else if (key == "baud")
        config.baud = static_cast<int>(ParseInteger(value, 10, "baud"));
    else if (key == "model")
        config.model = Unescape(value);
    else if (key == "near")
        config.nearLimit = ParseReal(value, "near limit");
    else if (key == "range")
        config.range = ParseReal(value, "range");
    else if (key == "serial")
        config.serial = static_cast<unsigned>(ParseInteger(value, 10, "serial number"));
    else if (key == "fixed")
        config.fixedRaw = static_cast<int>(ParseInteger(value, 10, "fixed raw value"));
    else if (key == "low")
        config.motion.lowRaw = ParseReal(value, "low");
    else if (key == "high")
        config.motion.highRaw = ParseReal(value, "high");
    else if (key == "cycle-ms")
        config.motion.cycle = duration_cast<milliseconds>(ParseMilliseconds(value, "cycle"));
    else if (key == "phase-ms")
        config.motion.phase = duration_cast<milliseconds>(ParseMilliseconds(value, "phase"));
    else if (key == "shape") {
        if (value == "triangle")
            config.motion.shape = MotionShape::Triangle;
        else if (value == "sine")
            config.motion.shape = MotionShape::Sine;
        else
            Fail("bad shape: '" + std::string(value) + "'");
    } else if (key == "period-ms")
        config.streamPeriod = ParseMilliseconds(value, "stream period");
    else if (key == "turnaround-ms")
        config.turnaround = ParseMilliseconds(value, "turnaround");
    else if (key.size() == 5 && key.substr(0, 3) == "reg")
        config.registers[ParseByteHex(key.substr(3), "register")] = ParseByteHex(value, "register value");
    else if (key == "silent")
        config.faults.silent = value.empty() || ParseInteger(value, 10, "silent") != 0;
    else if (key == "delay-ms")
        config.faults.replyDelay = ParseMilliseconds(value, "delay");
    else if (key == "piece")
        config.faults.pieceBytes = ParseCount(value, "piece");
    else if (key == "piece-pause-ms")
        config.faults.piecePause = ParseMilliseconds(value, "piece pause");
    else if (key == "noise-before")
        config.faults.noiseBefore = Unescape(value);
    else if (key == "noise-after")
        config.faults.noiseAfter = Unescape(value);
    else if (key == "bad-frame-every")
        config.faults.badFrameEvery = static_cast<int>(ParseInteger(value, 10, "bad-frame-every"));
    else if (key == "reads-answered-by")
        config.faults.readsAnsweredByRegister = ParseByteHex(value, "register");
    else if (key == "garbled")
        config.faults.garbled = value.empty() || ParseInteger(value, 10, "garbled") != 0;
    else
        Fail("unknown sensor key: '" + std::string(key) + "'");
}

}  // namespace

// Commas split the spec before any value is unescaped, which is why a comma inside a text has to
// be written \x2C. An empty spec gives a sensor with all defaults.
SensorConfig ParseSensorSpec(std::string_view spec)
{
    SensorConfig config;
    while (!spec.empty()) {
        const std::size_t comma = spec.find(',');
        const std::string_view item = spec.substr(0, comma);
        // The test for npos is needed: npos + 1 wraps to 0, and substr(0) would hand back the same
        // text forever.
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
        // Doubled and trailing commas are skipped: "addr=01,,baud=9600," sets two keys.
        if (item.empty())
            continue;
        // The first "=" splits, so a text may hold more of them: noise-after=a=b gives "a=b". An
        // item without "=" is a key with an empty value.
        const std::size_t equals = item.find('=');
        ApplySensorKey(config, item.substr(0, equals),
                       equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
    }
    return config;
}

// The addresses must differ, or both sensors would answer one request. What is not set here, such
// as the speed, comes from SensorConfig's initializers. HelpText describes this pair in words and
// has to change along with it.
std::vector<SensorConfig> DefaultSensors()
{
    SensorConfig first;
    first.address = 0x01;
    first.model = "LDS-300";
    first.nearLimit = 30;
    first.range = 300;
    first.serial = 1234567;

    SensorConfig second;
    second.address = 0x02;
    second.model = "LDS-1000";
    second.nearLimit = 50;
    second.range = 1000;
    second.serial = 7654321;
    second.motion.shape = MotionShape::Sine;
    second.motion.cycle = std::chrono::milliseconds(30000);
    return {first, second};
}

// Options apply from left to right: a repeated --log keeps its last value, while --sensor and
// --profile add up in their order. --help and --version only set a flag, so the arguments after
// them are still parsed and can still throw.
CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Steps i past the value so that the loop does not take it for an option; a branch may
        // therefore call this only once. `option` still refers to the option's own text
        // afterwards. The next argument is taken whatever it looks like: "--log --help" sets
        // logPath to "--help".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                Fail(option + " needs a value");
            return args[++i];
        };
        if (option == "--help" || option == "-h")
            result.help = true;
        else if (option == "--version")
            result.version = true;
        else if (option == "--sensor")
            result.sensors.push_back(ParseSensorSpec(value()));
        else if (option == "--profile")
            result.sensors.push_back(SensorFromProfile(value()));
        else if (option == "--no-pacing")
            result.line.pacing = false;
        else if (option == "--turnaround-ms")
            result.line.turnaround = ParseMilliseconds(value(), "turnaround");
        else if (option == "--overlap")
            result.line.overlapBytes = ParseCount(value(), "overlap");
        else if (option == "--stream-period-ms")
            result.line.streamPeriod = ParseMilliseconds(value(), "stream period");
        else if (option == "--vanish-after-ms")
            result.vanishAfter =
                std::chrono::duration_cast<std::chrono::milliseconds>(ParseMilliseconds(value(), "vanish time"));
        else if (option == "--replay")
            result.replay = ReplayFromCsv(value());
        else if (option == "--log")
            result.logPath = value();
        else
            Fail("unknown option: '" + option + "' (see --help)");
    }
    // One --profile is enough to keep the default sensors out.
    if (result.sensors.empty())
        result.sensors = DefaultSensors();
    // Done after the loop so that --replay also reaches sensors named after it, and the default
    // ones.
    if (result.replay)
        for (SensorConfig& sensor : result.sensors)
            sensor.replay = result.replay;
    return result;
}

// The raw string keeps backslashes as typed, so \r is shown as two characters. The defaults are
// written out by hand: a change in Config.h, say of the 20000 ms cycle, has to be repeated here.
std::string HelpText()
{
    return R"(Usage: sensor-sim [options]
Plays laser distance sensors on a pseudo-terminal. Prints the slave's path on
its first line (use it as SENSOR_PORTS=<path>) and runs until SIGINT/SIGTERM.

Options:
  --sensor SPEC          add a sensor (repeatable); SPEC is key=value pairs
                         separated by commas, e.g.
                         --sensor addr=01,baud=115200,model=LDS-300,near=30,range=300,serial=1234567
  --profile FILE         add a sensor from a parameter file (repeatable): its
                         identification and registers as read, its address
                         and speed from registers 01 and 05
  --no-pacing            take requests in and write replies at once instead of
                         at the line's pace (10 bits a character)
  --turnaround-ms MS     quiet line before a sensor replies (default 1)
  --overlap BYTES        sensors answering one request overlap: each later reply starts
                         BYTES bytes into the one before (two sensors on one address)
  --stream-period-ms MS  stream period of every sensor without its own
                         (default: from registers 06/07 and 08; 0 = line rate)
  --vanish-after-ms MS   close the port after MS (the tool's reads then fail)
  --replay FILE.csv      every sensor's stream plays this recording of the tool
                         ("Запись в файл…", or distance-sensor-cli stream --csv):
                         its raw values at their recorded times, then again;
                         give the recorded sensor's near= and range= with --sensor
  --log FILE             log every request received ('-' = standard error)
  --help                 show this text
  --version              show the version and the commit it was built from

Sensor keys:
  addr=HH                address, hexadecimal 00..FF (default 01)
  baud=N                 9600, 19200, 38400, 57600 or 115200 (default 115200)
  model=TEXT             up to 10 characters (default LDS-300)
  near=MM  range=MM      near limit and measuring range in mm (default 30, 300)
  serial=N               up to 7 digits (default 1234567)
  regHH=VV               default value of register HH (hex), not 01 or 05
  fixed=RAW              every measurement reads RAW (0..65535)
  low=RAW high=RAW       the target moves between these raw positions
                         (default 0 and 50000; outside 0..50000 reads 65535)
  shape=triangle|sine    its motion (default triangle)
  cycle-ms=MS phase-ms=MS  time of one cycle (default 20000) and its shift
  period-ms=MS           stream period of this sensor (0 = line rate)
  turnaround-ms=MS       this sensor's quiet line before it replies
                         (default: --turnaround-ms)
Fault keys:
  silent                 the sensor hears nothing and sends nothing
  delay-ms=MS            slow replies
  piece=N piece-pause-ms=MS  replies in pieces of N bytes with pauses
  noise-before=TEXT noise-after=TEXT  noise around every reply
  bad-frame-every=N      every N-th stream frame carries a bad digit
  reads-answered-by=HH   every read is answered with the reply to register HH
  garbled                replies arrive garbled, as at a wrong speed
Texts may hold \r, \n, \\ and \xHH (a comma is \x2C).

Without --sensor or --profile: sensor 01 (LDS-300, 30/300 mm) and sensor 02
(LDS-1000, 50/1000 mm), both at 115200 baud.
)";
}

// An unknown or cut-off escape fails rather than passing through: "\q" and "\x4" are errors.
std::string Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stands for itself.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == '\\')
            out += '\\';
        else if (c == 'x' && i + 2 < text.size()) {
            // Here i is on the "x" and the digits are the next two characters: "\x2C" gives 44,
            // the comma. Adding 2 leaves i on the last digit, and the loop's own step moves past
            // it.
            out += static_cast<char>(ParseByteHex(text.substr(i + 1, 2), "escape"));
            i += 2;
        } else
            Fail("bad escape in '" + std::string(text) + "'");
    }
    return out;
}

// Unescape turns the result back into the same bytes, which is why the backslash itself is
// doubled. Commas stay as they are, so a result that holds one cannot go into a --sensor value
// unchanged.
std::string Escape(std::string_view bytes)
{
    std::string out;
    // The loop variable must be unsigned: where char is signed, bytes from 0x80 up would be
    // negative and print as FFFFFF80 instead of 80.
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            // Backslash, "x", two digits and the closing zero make exactly five.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace sim
