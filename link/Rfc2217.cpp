/*
 * Speaks the client side of Telnet COM port control without doing any input or output: it returns
 * the bytes to send and takes in the bytes received. Greeting() opens the negotiation, Receive()
 * strips Telnet sequences from the data and lets Negotiate() add replies to `answer`, which the
 * caller has to send. The option states set by those two are shared, and the builders of settings,
 * line and purge commands return nothing until Agreed() holds.
 */
#include "link/Rfc2217.h"

#include <initializer_list>

namespace ds_link {

namespace {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;

// COM port control commands, client to server.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
// The server's answers carry the command plus this.
constexpr std::uint8_t kServerAnswer = 100;

// The values down to kRtsOff all travel in kSetControl, one value to a command; kPurgeBoth goes
// with kPurgeData.
constexpr std::uint8_t kNoFlowControl = 1;
constexpr std::uint8_t kXonXoff = 2;
constexpr std::uint8_t kHardwareFlowControl = 3;
constexpr std::uint8_t kDtrOn = 8;
constexpr std::uint8_t kDtrOff = 9;
constexpr std::uint8_t kRtsOn = 11;
constexpr std::uint8_t kRtsOff = 12;
constexpr std::uint8_t kPurgeBoth = 3;

QByteArray Bytes(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray out;
    for (const std::uint8_t byte : bytes)
        out += char(byte);
    return out;
}

QByteArray Verb(std::uint8_t verb, std::uint8_t option) { return Bytes({TTelnetComPort::kIac, verb, option}); }

// Counts on the enumerators running upward from db5BITS as 0: db8BITS, as 3, gives 8.
std::uint8_t DataSize(TComPortDataBits bits) { return std::uint8_t(5 + int(bits)); }

std::uint8_t Parity(TComPortParity parity) { return std::uint8_t(1 + int(parity)); }  // NONE 1 .. SPACE 5

// A switch, because the protocol's numbers do not follow length: 2 is two stop bits and 3 is one
// and a half.
std::uint8_t StopSize(TComPortStopBits bits)
{
    switch (bits) {
    case sb2BITS:
        return 2;
    case sb1HALFBITS:
        return 3;
    case sb1BITS:
        break;
    }
    return 1;
}

// Hardware handshaking wins when both kinds are set, as only one value can be sent.
std::uint8_t FlowControl(const TCommPortSettings& s)
{
    if (s.hwHandshaking == hhRTSCTS)
        return kHardwareFlowControl;
    return s.swHandshaking == shXONXOFF ? kXonXoff : kNoFlowControl;
}

}  // namespace

QByteArray TTelnetComPort::Greeting()
{
    offered_ = true;
    // Marked as asked here so that the server's agreement is taken as a reply and not answered
    // again. Binary is asked for in both directions, since Telnet settles each one separately.
    us_[kComPortOption] = us_[kBinary] = TState::Asked;
    him_[kBinary] = him_[kSuppressGoAhead] = TState::Asked;
    return Verb(kWill, kComPortOption) + Verb(kWill, kBinary) + Verb(kDo, kBinary) + Verb(kDo, kSuppressGoAhead);
}

QByteArray TTelnetComPort::Command(std::uint8_t command, QByteArrayView value)
{
    // Only the value is escaped; the framing IAC bytes must stay single to be read as commands.
    return Bytes({kIac, kSb, kComPortOption, command}) + Escape(value) + Bytes({kIac, kSe});
}

QByteArray TTelnetComPort::LineSettings(const TCommPortSettings& s) const
{
    if (!Agreed())
        return {};
    const auto baud = std::uint32_t(BaudRateOf(s.speed));
    // The rate goes as four bytes, highest first: 9600 is 0x2580 and becomes 00 00 25 80.
    const char rate[] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
    auto one = [](std::uint8_t value) { return QByteArray(1, char(value)); };
    return Command(kSetBaudRate, QByteArrayView(rate, 4)) + Command(kSetDataSize, one(DataSize(s.dataBits))) +
           Command(kSetParity, one(Parity(s.parity))) + Command(kSetStopSize, one(StopSize(s.stopBits))) +
           Command(kSetControl, one(FlowControl(s)));
}

QByteArray TTelnetComPort::ControlLines(bool dtr, bool rts) const
{
    if (!Agreed())
        return {};
    return Command(kSetControl, QByteArray(1, char(dtr ? kDtrOn : kDtrOff))) +
           Command(kSetControl, QByteArray(1, char(rts ? kRtsOn : kRtsOff)));
}

QByteArray TTelnetComPort::Purge() const
{
    return Agreed() ? Command(kPurgeData, QByteArray(1, char(kPurgeBoth))) : QByteArray();
}

// Doubles each IAC so that the receiver reads it as data: 1, 255, 2 becomes 1, 255, 255, 2.
QByteArray TTelnetComPort::Escape(QByteArrayView data)
{
    QByteArray escaped;
    escaped.reserve(data.size());
    for (const char c : data) {
        escaped += c;
        if (std::uint8_t(c) == kIac)
            escaped += c;
    }
    return escaped;
}

QByteArray TTelnetComPort::Receive(QByteArrayView bytes, QByteArray& answer)
{
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = std::uint8_t(c);
        // The parser's state lives in members, so a sequence cut off at the end of one delivery
        // goes on with the next.
        switch (parse_) {
        case TParse::Data:
            if (byte == kIac)
                parse_ = TParse::Iac;
            else
                data += c;
            break;
        case TParse::Iac:
            if (byte == kIac) {
                data += c;
                parse_ = TParse::Data;
            } else if (byte >= kWill) {
                verb_ = byte;
                parse_ = TParse::Option;
            } else {
                parse_ = byte == kSb ? TParse::Sub : TParse::Data;  // other commands carry nothing
                sub_.clear();
            }
            break;
        case TParse::Option:
            Negotiate(verb_, byte, answer);
            parse_ = TParse::Data;
            break;
        case TParse::Sub:
            if (byte == kIac)
                parse_ = TParse::SubIac;
            else
                sub_ += c;
            break;
        case TParse::SubIac:
            if (byte == kSe) {
                // Of the server's answers and notifications only the speed's is needed.
                const std::uint8_t speedAnswer = kSetBaudRate + kServerAnswer;
                // Adds 1 when the comparison holds, otherwise 0. The size is tested first because
                // a subnegotiation may be empty; a speed answer has 1 + 100 = 101 as its second
                // byte.
                speedAnswers_ +=
                    sub_.size() >= 2 && std::uint8_t(sub_[0]) == kComPortOption && std::uint8_t(sub_[1]) == speedAnswer;
                parse_ = TParse::Data;
            } else {
                // A doubled IAC is one byte of content; another byte after IAC is dropped and the
                // subnegotiation goes on.
                if (byte == kIac)
                    sub_ += c;
                parse_ = TParse::Sub;
            }
            break;
        }
    }
    return data;
}

// Each request is answered only when it changes the option's state, so that two sides
// never echo each other's answers forever (RFC 1143).
void TTelnetComPort::Negotiate(std::uint8_t verb, std::uint8_t option, QByteArray& answer)
{
    const bool ours = option == kComPortOption || option == kBinary;   // what this side performs
    const bool his = option == kBinary || option == kSuppressGoAhead;  // what the server may perform
    // One side's state asked on or off; `yes` and `no` are the verbs that side answers with.
    const auto respond = [&](TState& state, bool performs, bool on, std::uint8_t yes, std::uint8_t no) {
        // Switching off is always accepted, but confirmed only if the option was on; a refusal of
        // our own request just ends it.
        if (!on) {
            if (state == TState::Yes)
                answer += Verb(no, option);
            state = TState::No;
        } else if (performs && state != TState::Yes) {
            // From Asked, the server's agreement turns the option on silently; from No, the
            // request is the server's own and gets a yes. A repeat in state Yes adds nothing.
            if (state == TState::No)
                answer += Verb(yes, option);
            state = TState::Yes;
        } else if (!performs) {
            // An option not performed is refused at each request, and its state stays as it was.
            answer += Verb(no, option);
        }
    };
    switch (verb) {
    case kDo:
    case kDont:
        respond(us_[option], ours, verb == kDo, kWill, kWont);
        break;
    case kWill:
    case kWont:
        respond(him_[option], his, verb == kWill, kDo, kDont);
        break;
    }
}

}  // namespace ds_link
