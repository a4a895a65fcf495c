/*
 * Holds the help texts as raw string literals, one for the whole tool and one for each command,
 * and no logic. Each begins right after the opening parenthesis and ends with a newline, so it
 * prints without a blank first line. The include is needed: it declares the constants extern, and
 * without that a const at namespace scope would be visible to this file alone. Ranges and option
 * names are repeated by hand, so they have to change together with the parser's checks.
 */
#include "cli/CliHelp.h"

namespace cli::help {

// A raw literal ends at the first closing parenthesis followed directly by a double quote, so that
// pair must not occur inside any of these texts. The two address examples name the same sensor: 10
// in decimal is 0x0A.
const char* const kGeneral = R"(Usage: distance-sensor-cli [OPTIONS] COMMAND [COMMAND OPTIONS]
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
  monitor [PLAN...]    poll every sensor of one or more buses (MQTT, Modbus TCP)
  plan new|add PLAN    make a bus plan, from a scan or position by position

Exit codes: 0 done; 1 a difference found; 2 the sensor did not answer or the
port failed; 3 bad usage or a bad file; 4 (monitor) an outlet refused for
good: the broker refused the credentials, TLS failed, another gateway
publishes on the topics, or no broker accepted the monitor within --mqtt-wait. Messages go to standard error.
Numbers are read and written with "." whatever the locale.
)";

// The ranges are those TakeScanOptions enforces: 1 to 255 for --upper, 0 to 1000 for --delay. By
// this text the defaults mean up to 255 x 5 = 1275 requests before any identification, while the
// example needs 30 x 2 = 60.
const char* const kScan = R"(Usage: distance-sensor-cli [--port P] [--json] scan [--upper N] [--bauds LIST] [--delay MS]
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
)";

// The forms differ in where the parameters go: printed lines, a printed parameter file, or the
// file named by --out. The option parser refuses an empty --out name, so it cannot stand for
// printing.
const char* const kRead = R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] read [--out FILE]
Reads the sensor's 28 registers and prints its parameters, or the parameter
file with --json, or writes the parameter file FILE.

  --out FILE     write the parameter file FILE (replaced whole, or left as it was)
Example: distance-sensor-cli --address 5 read --out good-sensor.json
)";

// Registers 01 and 05 stay the sensor's own by default: a file read from sensor 5 and written to
// sensor 7 leaves it at address 7. With --with-address it would answer at 5 afterwards, so the
// tool has to follow it there for the reading back.
const char* const kWrite =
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
)";

// Exit 1 means a difference here and not a failure, so scripts must tell it from 2 and 3. The two
// --with switches fill the same scope field as for write, so a diff and a write given the same
// switches speak of the same parameters.
const char* const kDiff =
    R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] diff FILE [--all] [--with-address] [--with-speed]
Reads the sensor and prints each parameter that a write of FILE would change,
the file's value beside the sensor's; with --json an array of objects with
"parameter", "file", "sensor" and "differs". Exit 0 when there is none, 1 when
there are. The address and the speed count only with --with-address /
--with-speed, as the ticks of the window's comparison.

  --all           every parameter compared, each line after "differs" or
                  "equal": the rows of the window's comparison table
Example: distance-sensor-cli --address 7 diff good-sensor.json
)";

// The usage line has --json because the parameters read back are printed. The lines of flash,
// power and latch leave it out, and the option parser refuses it for them.
const char* const kDefaults = R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] defaults
Has the sensor restore its default parameters, then reads and prints them.
Example: distance-sensor-cli --address 5 defaults
)";

// Saving is a step of its own: the text of write names no save to FLASH, while that of commission
// includes one. The three texts have to agree if that changes.
const char* const kFlash = R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] flash
Has the sensor save its parameters in its FLASH, where they outlast a power cut.
Example: distance-sensor-cli --address 5 flash
)";

// TakeCommandOptions compares the word exactly, case included, so "ON" is refused as neither on
// nor off.
const char* const kPower = R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] power on|off
Switches the sensor on or off.
Example: distance-sensor-cli --address 5 power off
)";

// Sends the reader on to "result latched", so that argument of result has to keep its name.
const char* const kLatch = R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] latch
Has the sensor latch its current result (read it with "result latched").
Example: distance-sensor-cli --address 5 latch
)";

// 65535 is a code and not a distance, so it is not to be converted to millimetres. A program
// reading the JSON has to test outOfRange, or millimetres for null, before it calculates with the
// value.
const char* const kResult =
    R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--json] result latched|last
Reads the latched or the last result and prints it in millimetres, counted
from the start of the measuring range; the sensor's out-of-range code 65535 is
printed as out of range, with the raw value. With --json: the raw value, the
millimetres (null when out of range) and outOfRange.
Example: distance-sensor-cli --address 5 result last
)";

// The bar between --count and --seconds is a rule the option parser enforces: both together are
// refused. Out of range takes another form in each output: a word in the printed lines, null in
// JSON, an empty field in the CSV.
const char* const kStream =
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
)";

// In a raw literal the \r of the sample answer stays a backslash and a letter, which is what the
// reader should see. In an ordinary string literal it would become a carriage return.
const char* const kSend = R"(Usage: distance-sensor-cli [--port P] [--address A] [--baud N] [--timeout MS] send REQUEST
Sends REQUEST to the sensor as the window's traffic page does: written as it
stands after the sensor's address ("LR", "R06", "W0664"); the tool adds "#",
the address and the carriage return, and waits for the answer for the line's
reply window (--timeout, 1000 ms unless given). Prints what came back, control
characters shown ("!01LR25000\r"). No answer counts no time-out against the
sensor. Exit 2 when nothing came within the window, when the answer was cut
off (no carriage return) or came from another address. "ST" is refused: use
stream.
Example: distance-sensor-cli --address 5 send R06
)";

// The order described matters: the serial number is checked against the plan before anything is
// written, so a sensor left connected from an earlier position is refused instead of getting a
// second address. Saving PLAN after every position lets a stopped run go on where it ended.
const char* const kCommission = R"(Usage: distance-sensor-cli [--port P] [--timeout MS] commission PLAN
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
)";

// Address and speed stay out of the parameter comparison because commissioning takes them from the
// plan and not from the position's file; comparing them would report differences on a bus that
// matches its plan.
const char* const kVerify = R"(Usage: distance-sensor-cli [--port P] [--timeout MS] [--json] verify PLAN
Finds every address of the bus plan PLAN at the plan's speed, checks the serial
number recorded there and, where the position names a parameter file, the
parameters (address and speed left out). Prints one line per position:
position, address, expected and found serial number, parameters equal or which
differ (with --json one object a line). Exit 0 only when all match, 1 otherwise,
naming on standard error each position that does not match and how.
Example: distance-sensor-cli --port COM1 verify line-3.json
)";

// The speed is chosen in the order --baud, commonest speed found, 115200: three sensors at 9600
// and one at 19200 give 9600, and a plan made without a scan gives 115200. TakePlanOptions refuses
// the options of one action when they are given with the other.
const char* const kPlan =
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
)";

// The example uses --mqtt though the list of options lacks it: as cli/CliHelp.h says, outlet
// options are added before a command's example. The example therefore has to stay at the end of
// the text, behind the options.
const char* const kMonitor =
    R"(Usage: distance-sensor-cli [--port P] [--baud N] [--json] monitor [--addresses LIST | PLAN...] [OPTIONS]
Polls every sensor of a bus round-robin for its last result, as fast as the
line allows (or each at most once every --interval), and prints one line a
reading: the time (UTC, ISO 8601 with milliseconds), the port, the address,
the raw value, the millimetres from the start of the range ("out-of-range"
for 65535) and the sensor's label; with --json one JSON object a line. A
sensor that misses several polls in a row is marked silent and asked again
every second without holding up the others; a slow sensor's reply time is
learnt and waited for.
Stops after --count readings, after --seconds (counted from the first poll),
or on Ctrl-C; then reports each sensor's readings printed, rate, minimum,
maximum, mean, errors (time-outs, late, malformed), reply time and speed on
standard error. Exit 2 when no sensor
answered at all (with --count: within --timeout); exit 4 when an outlet
refused for good (see --mqtt); exit 3 when the recording or the trace could
not be written whole.

The bus: --addresses on --port at --baud (without --baud each sensor's speed
is found by asking it at the five speeds, and each is polled at its own);
repeat --port, each followed by its own --addresses, for more lines. Or bus
plans, one line each, at the plan's speed, on the plan's "port" (a plan
without one takes --port). Each line is polled on a thread of its own. Or all
of it in a configuration file (--config), as a service runs it
(distance-sensor-monitor@.service).

  --addresses LIST  the sensors' addresses as --address takes them, separated
                    by commas
  --config FILE     the lines, the interval and the outlets from FILE (JSON,
                    "format": "distance-sensor-monitor"; see README)
  --interval MS     poll each sensor at most once every MS milliseconds
  --reply-timeout MS  wait at least MS milliseconds beyond the wire for an
                    answer (default 20; never less than a search waits)
  --count N         stop after N readings (of all sensors)
  --seconds S       stop after S seconds
  --csv FILE        also record the readings in FILE as CSV (header
                    time,seconds,address,label,raw,mm), as the window records
                    a stream
Example: distance-sensor-cli --port COM1 --baud 115200 monitor --addresses 1,2,3
         --mqtt mqtt://localhost/plant/line1
)";

}  // namespace cli::help
