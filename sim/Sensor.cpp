/*
 * Plays one sensor as a state machine: a command goes in, and an Outcome comes back with the
 * reply, a speed change to make after it, or word that a stream began. Handle() tries the fixed
 * commands first, then register reads and writes. Three register sets carry the state: registers_
 * is in force, flash_ is what PowerCycle() loads and defaults_ is what DF restores. LR, FX and the
 * stream frames take their value from Measure(), while MakeFrame() moves a recording forward.
 */
#include "sim/Sensor.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <stdexcept>

namespace sim::detail {

namespace {

constexpr char kCr = '\r';
constexpr std::string_view kCrText = "\r";

// The pieces one after the other (GCC 12 warns, wrongly, of overlapping copies in chains
// of string additions that start with a literal).
std::string Join(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (std::string_view piece : pieces)
        text += piece;
    return text;
}
// Column widths of the identification reply. With separators, serial number and carriage return it
// comes to 39 characters.
constexpr std::size_t kModelWidth = 10;
constexpr int kNearWidth = 6;
constexpr int kRangeWidth = 7;
constexpr unsigned kMaxSerial = 9999999;

// Factory defaults of the registers other than 01 (address) and 05 (speed).
constexpr std::array<std::pair<int, int>, 26> kDefaults{{
    {0x02, 0x01},                              // on at power-up
    {0x03, 0x01},                              // analog output on
    {0x04, 0x00}, {0x06, 0x64}, {0x07, 0x00},  // measuring period 10.0 ms
    {0x08, 0x01},                              // output period factor: one result per period
    {0x09, 0xE8}, {0x0A, 0x03},                // 1000 ms without a result allowed
    {0x0B, 0x00}, {0x0C, 0x01},                // no averaging
    {0x0D, 0x00}, {0x0E, 0x00},                // background suppression off
    {0x0F, 0x32},                              // laser brightness 50
    {0x11, 0x00}, {0x12, 0x00},                // analog low limit 0
    {0x13, 0x50}, {0x14, 0xC3},                // analog high limit 50000
    {0x15, 0x00},                              // discrete outputs off
    {0x16, 0x10}, {0x17, 0x27},                // 10000
    {0x18, 0x20}, {0x19, 0x4E},                // 20000
    {0x1A, 0x30}, {0x1B, 0x75},                // 30000
    {0x1C, 0x40}, {0x1D, 0x9C},                // 40000
}};

Outcome Say(std::string reply)
{
    Outcome outcome;
    outcome.reply = std::move(reply);
    return outcome;
}

// Gives nothing for empty text or a character that is not a hex digit; letters may be of either
// case.
std::optional<int> HexValue(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int low = 0;  // only the last two digits matter for the low byte
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        // Masking at each step keeps long input from overflowing: 1FF goes 01, 1F, FF.
        low = (low * 16 + digit) & 0xFF;
    }
    return low;
}

std::optional<int> RegisterNumber(std::string_view digits)
{
    if (digits.size() != 2)
        return std::nullopt;
    auto reg = HexValue(digits);
    if (!reg || !IsRegister(*reg))
        return std::nullopt;
    return reg;
}

// A non-negative number in exactly `width` characters, zero-filled, with as
// many decimals (2, 1 or 0) as fit.
std::string FixedWidth(double value, int width, const char* what)
{
    // Rejects NaN and infinity, which snprintf would spell as words.
    if (std::isfinite(value) && value >= 0) {
        // Decimals are given up only when the text is too long: at width 6, 12.5 gives 012.50,
        // 1250 gives 1250.0 and 123456 stays 123456.
        for (int decimals = 2; decimals >= 0; --decimals) {
            char text[64];
            int n = std::snprintf(text, sizeof text, "%0*.*f", width, decimals, value);
            if (n == width)
                return text;
        }
    }
    throw std::invalid_argument(std::string(what) + " does not fit in " + std::to_string(width) + " characters");
}

}  // namespace

// Callers index a Registers array with the numbers this lets through; 1D is its last slot.
bool IsRegister(int reg) { return (reg >= 0x01 && reg <= 0x0F) || (reg >= 0x11 && reg <= 0x1D); }

Registers DefaultRegisters(int address, int baud)
{
    Registers regs{};
    for (auto [reg, value] : kDefaults)
        regs[reg] = static_cast<std::uint8_t>(value);
    regs[0x01] = static_cast<std::uint8_t>(address);
    regs[0x05] = static_cast<std::uint8_t>(CodeFromBaud(baud));
    return regs;
}

std::string HexByte(int value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string RawText(int raw)
{
    // The mask makes the text five digits for any int; -1 comes out as 65535.
    char text[8];
    std::snprintf(text, sizeof text, "%05d", raw & 0xFFFF);
    return text;
}

std::string IdReply(int address, const std::string& model, double nearLimit, double range, unsigned serial)
{
    // Checked on the whole model, even the part cut off below, as a carriage return ends the
    // reply.
    if (model.find(kCr) != std::string::npos)
        throw std::invalid_argument("model holds a carriage return");
    if (serial > kMaxSerial)
        throw std::invalid_argument("serial number has more than 7 digits");
    std::string paddedModel = model.substr(0, kModelWidth);
    paddedModel.resize(kModelWidth, ' ');
    // Seven digits and the terminator fill this exactly, hence the limit on serial above.
    char serialText[8];
    std::snprintf(serialText, sizeof serialText, "%07u", serial);
    return Join({"%", HexByte(address), paddedModel, " ", FixedWidth(nearLimit, kNearWidth, "near limit"), " ",
                 FixedWidth(range, kRangeWidth, "range"), "   ", serialText, kCrText});
}

double TargetPosition(const Motion& motion, Clock::duration elapsed)
{
    const auto cycle = std::chrono::duration_cast<Clock::duration>(motion.cycle);
    // A target that stands still. This also keeps the remainder below from dividing by zero.
    if (cycle.count() <= 0 || motion.lowRaw == motion.highRaw)
        return motion.lowRaw;
    auto t = (elapsed + std::chrono::duration_cast<Clock::duration>(motion.phase)) % cycle;
    // The remainder takes the sign of the dividend, so a negative phase can leave it below zero.
    if (t.count() < 0)
        t += cycle;
    const double f = static_cast<double>(t.count()) / static_cast<double>(cycle.count());
    // Both shapes start the cycle at lowRaw, reach highRaw halfway and return. From 1000 to 3000,
    // an eighth into the cycle, the triangle has u = 0.25 and gives 1500; the cosine has u = 0.146
    // and gives about 1293.
    const double u = motion.shape == MotionShape::Triangle ? (f < 0.5 ? 2 * f : 2 - 2 * f)
                                                           : (1 - std::cos(2 * std::numbers::pi * f)) / 2;
    return motion.lowRaw + (motion.highRaw - motion.lowRaw) * u;
}

Sensor::Sensor(const SensorConfig& config, Clock::time_point epoch)
    : fixedRaw(config.fixedRaw), motion(config.motion), faults(config.faults), epoch_(epoch), model_(config.model),
      nearLimit_(config.nearLimit), range_(config.range), serial_(config.serial), baud_(config.baud)
{
    if (config.address < 0 || config.address > 0xFF)
        throw std::invalid_argument("address out of 00..FF");
    if (CodeFromBaud(config.baud) == 0)
        throw std::invalid_argument("baud is not a sensor speed");
    if (config.fixedRaw && (*config.fixedRaw < 0 || *config.fixedRaw > 0xFFFF))
        throw std::invalid_argument("fixed raw value out of 0..65535");
    if (config.streamPeriod)
        streamPeriod = *config.streamPeriod;
    if (config.turnaround)
        turnaround = *config.turnaround;
    if (config.replay && !config.replay->empty()) {
        replay_ = config.replay;
        // After its last frame, one mean gap and the recording again.
        const Clock::duration last = replay_->back().at;
        // Frames at 0, 10 and 20 ms have a mean gap of 10 ms, so the cycle is 30 ms. A single
        // frame has no gap to average, and the test avoids dividing by zero.
        replayCycle_ = replay_->size() > 1 ? last + last / Clock::rep(replay_->size() - 1) : Clock::duration{};
    }
    defaults_ = DefaultRegisters(config.address, config.baud);
    for (auto [reg, value] : config.registers) {
        // 01 and 05 come from the configured address and baud alone, so the list cannot contradict
        // them.
        if (!IsRegister(reg) || reg == 0x01 || reg == 0x05)
            throw std::invalid_argument("register " + HexByte(reg) + " has no default to set");
        if (value < 0 || value > 0xFF)
            throw std::invalid_argument("register value out of 00..FF");
        defaults_[reg] = static_cast<std::uint8_t>(value);
    }
    // Set before IdText(), which takes the address from registers_.
    registers_ = defaults_;
    IdText();  // validates the identification fields
    flash_ = defaults_;
    powered = registers_[0x02] == 1;
}

void Sensor::SetAddress(int address) { registers_[0x01] = static_cast<std::uint8_t>(address); }

// Changes the speed and register 05 together, unlike a W05 request, which leaves the speed to
// Outcome::baudAfter.
void Sensor::SetBaud(int baud)
{
    if (CodeFromBaud(baud) == 0)
        throw std::invalid_argument("baud is not a sensor speed");
    baud_ = baud;
    registers_[0x05] = static_cast<std::uint8_t>(CodeFromBaud(baud));
}

// Keeps the low byte of value. Writing 05 here does not change baud_, nor does writing 02 change
// powered.
bool Sensor::SetRegister(int reg, int value)
{
    if (!IsRegister(reg))
        return false;
    registers_[reg] = static_cast<std::uint8_t>(value);
    return true;
}

std::string Sensor::IdText() const { return IdReply(Address(), model_, nearLimit_, range_, serial_); }

Outcome Sensor::Handle(std::string_view command, Clock::time_point now)
{
    const std::string a = AddressText();
    auto fixed = [&](std::string_view letters) { return Say(Join({"!", a, letters, kCrText})); };

    const bool reads =
        command == "ID" || command == "FR" || command == "LR" || (command.size() == 3 && command[0] == 'R');
    // With this fault set, a read request gets the content of the one register, whatever it asked
    // for: with 5, LR is answered like R05. A number that is no register leaves the request
    // unanswered.
    if (faults.readsAnsweredByRegister > 0 && reads)
        return HandleRead(Join({"R", HexByte(faults.readsAnsweredByRegister)})).value_or(Outcome{});
    if (command == "ON") {
        powered = true;
        return fixed(command);
    }
    if (command == "OF") {
        powered = false;
        return fixed(command);
    }
    if (command == "ID")
        return Say(IdText());
    if (command == "ST") {
        streaming = true;  // the first frame is the answer
        Outcome outcome;
        outcome.streamStarted = true;
        return outcome;
    }
    if (command == "SB") {
        streaming = false;
        return fixed(command);
    }
    if (command == "FR")
        return Say(Join({"!", a, "FR", RawText(latchedRaw), kCrText}));
    if (command == "LR")
        return Say(Join({"!", a, "LR", RawText(Measure(now)), kCrText}));
    if (command == "FX") {
        latchedRaw = Measure(now);
        return fixed(command);
    }
    // flash_ is untouched, so without a later FL a power cycle undoes this.
    if (command == "DF") {
        const auto address = registers_[0x01];
        const auto speed = registers_[0x05];
        registers_ = defaults_;  // the line settings stay, so the sensor can still be reached
        registers_[0x01] = address;
        registers_[0x05] = speed;
        return fixed(command);
    }
    if (command == "FL") {
        flash_ = registers_;
        return fixed(command);
    }
    if (auto read = HandleRead(command))
        return *read;
    if (auto write = HandleWrite(command))
        return *write;
    // An unknown or malformed command gets silence.
    return {};
}

std::optional<Outcome> Sensor::HandleRead(std::string_view command) const
{
    if (command.size() != 3 || command[0] != 'R')
        return std::nullopt;
    auto reg = RegisterNumber(command.substr(1));
    if (!reg)
        return std::nullopt;
    // The register digits are echoed as they came; the value is in upper case.
    return Say(Join({"!", AddressText(), "R", command.substr(1), HexByte(registers_[*reg]), kCrText}));
}

std::optional<Outcome> Sensor::HandleWrite(std::string_view command)
{
    // At least four characters: W, two register digits and one or more value digits, of which the
    // last two count.
    if (command.size() < 4 || command[0] != 'W')
        return std::nullopt;
    auto reg = RegisterNumber(command.substr(1, 2));
    auto value = HexValue(command.substr(3));
    if (!reg || !value)
        return std::nullopt;
    // Stored before the reply is built, so a write to 01 is answered from the new address.
    registers_[*reg] = static_cast<std::uint8_t>(*value);
    Outcome out = Say(Join({"!", AddressText(), "W", command.substr(1, 2), HexByte(*value), kCrText}));
    // baud_ stays as it is, so the reply can still go out at the old speed. A value that is no
    // speed code is stored without a speed change.
    if (*reg == 0x05 && BaudFromCode(*value) != 0)
        out.baudAfter = BaudFromCode(*value);
    return out;
}

// Precedence runs from laser off through fixed value and recording to motion. Nothing is advanced,
// so measuring between frames does not disturb a recording.
int Sensor::Measure(Clock::time_point now) const
{
    if (!powered)
        return kOutOfRangeRaw;  // laser off
    if (fixedRaw)
        return *fixedRaw;
    if (replay_)
        return (*replay_)[replayNext_].raw;
    const double position = TargetPosition(motion, now - epoch_);
    // Written as a negated range so that NaN counts as out of range too.
    if (!(position >= 0 && position <= kFullScaleRaw))
        return kOutOfRangeRaw;
    return static_cast<int>(std::lround(position));
}

std::string Sensor::MakeFrame(Clock::time_point now)
{
    // Measured before replayNext_ moves, so the frame carries the value whose time ReplayDue()
    // gave.
    std::string frame = Join({"!", RawText(Measure(now)), kCrText});
    ++framesMade_;
    if (replay_ && ++replayNext_ == replay_->size()) {
        replayNext_ = 0;
        ++replayPlays_;
    }
    // Spoils one digit and keeps the length: !01234 becomes !01Z34.
    if (faults.badFrameEvery > 0 && framesMade_ % static_cast<std::uint64_t>(faults.badFrameEvery) == 0)
        frame[3] = 'Z';
    return frame;
}

Clock::duration Sensor::StreamPeriod(std::optional<Clock::duration> lineDefault) const
{
    if (streamPeriod)
        return *streamPeriod;
    if (lineDefault)
        return *lineDefault;
    // Low byte in 06, high byte in 07. The defaults 64 and 00 with factor 1 give 100 tenths, or
    // 10000 microseconds.
    const int tenthsOfMs = registers_[0x06] + 256 * registers_[0x07];
    return std::chrono::microseconds(100LL * tenthsOfMs * registers_[0x08]);
}

void Sensor::RestartReplay(Clock::time_point start)
{
    replayStart_ = start;
    replayNext_ = 0;
    replayPlays_ = 0;
}

Clock::time_point Sensor::ReplayDue() const
{
    // Reckoned from the start and not from the previous frame, so delays do not add up. With a 30
    // ms cycle, the frame at 10 ms is due 70 ms after the start in the third play.
    return replayStart_ + replayPlays_ * replayCycle_ + (*replay_)[replayNext_].at;
}

void Sensor::PowerCycle()
{
    // Register changes not saved with FL are lost here. Fixed value, motion, faults and the place
    // in a recording survive.
    registers_ = flash_;
    // When flash holds no speed code in 05, the sensor keeps its present speed.
    if (int baud = BaudFromCode(registers_[0x05]))
        baud_ = baud;
    powered = registers_[0x02] == 1;
    streaming = false;
    latchedRaw = 0;
}

}  // namespace sim::detail
