#include "protocol/ReplyDecoder.h"

#include "platform/NumberText.h"
#include "protocol/RequestGate.h"
#include "protocol/WireProtocol.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace protocol {

namespace {

constexpr int kFrameLength = 7;

// The 1-based copy of `length` characters at `position`, shortened at the end of the text.
QByteArrayView Copy(QByteArrayView text, qsizetype position, qsizetype length)
{
    const qsizetype start = position - 1;
    if (start >= text.size())
        return {};
    return text.sliced(start, std::min(length, text.size() - start));
}

// Whether `view` equals the concatenation of `parts`, without building it.
bool Equals(QByteArrayView view, std::initializer_list<QByteArrayView> parts)
{
    qsizetype at = 0;
    for (QByteArrayView part : parts) {
        if (at + part.size() > view.size() || view.sliced(at, part.size()) != part)
            return false;
        at += part.size();
    }
    return at == view.size();
}

std::int32_t ToInt(QByteArrayView field) { return platform::StrToInt(field.toByteArray()); }

qsizetype FixedReplyLength(QByteArrayView address) { return address.size() + 4; }

// The fixed replies: "!", the address, the command and CR, nothing before or after.
// True when `text` is one of them; its meaning goes into `content`.
bool DecodeFixedReply(QByteArrayView address, QByteArrayView text, TReplyContent& content)
{
    if (text.size() != FixedReplyLength(address))
        return false;
    if (Equals(text, {"!", address, "ON", "\r"}))
        content.power = true;
    else if (Equals(text, {"!", address, "OF", "\r"}))
        content.power = false;
    else if (Equals(text, {"!", address, "DF", "\r"}))
        content.defaultsRestored = true;
    else if (Equals(text, {"!", address, "FX", "\r"}))
        content.latched = true;
    else
        return false;
    return true;
}

// A result reply: "!", the address, FR or LR, five digits.
bool DecodeResult(TDevice& device, QByteArrayView text, const char* command, std::uint16_t& raw, double& value,
                  std::optional<TResult>& shown)
{
    if (!Equals(Copy(text, 1, 5), {"!", device.address, command}))
        return false;
    const std::int32_t number = ToInt(Copy(text, 6, 5));
    raw = static_cast<std::uint16_t>(number);
    value = ScaleRaw(raw, device.range);
    shown = TResult{raw, value};
    return true;
}

// "%", the address, the model, the near limit, the range and the serial number's seven
// digits; the CR follows.
constexpr qsizetype kIdentificationLength = 38;

// The identification data, taken whole or not at all: a reply cut short, a model with a
// control character in it, or numbers that are no numbers (two answers at once garble it
// so), leave the record as it was. A number that does not convert throws.
bool DecodeIdentification(TDevice& device, QByteArrayView text)
{
    if ((text.endsWith('\r') ? text.size() - 1 : text.size()) < kIdentificationLength)
        return false;
    const QByteArrayView model = Copy(text, 4, 10);
    const double nearLimit = WireStrToFloat(Copy(text, 15, 6));
    const double range = WireStrToFloat(Copy(text, 22, 7));
    const std::int32_t serialNumber = ToInt(Copy(text, 32, 7));
    if (!std::all_of(model.begin(), model.end(), [](char c) { return std::uint8_t(c) >= 0x20 && c != 0x7F; }))
        return false;
    device.model = model.toByteArray();
    device.nearLimit = nearLimit;
    device.range = range;
    device.serialNumber = serialNumber;
    return true;
}

bool IsHexPair(QByteArrayView text)
{
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    return text.size() == 2 && isHex(text[0]) && isHex(text[1]);
}

// A register reply ("!", the address, "R", the register's number in upper-case hex, its
// value), or the write echo of register 01. Stores the value under its number; returns the
// request it answers when its value is two hexadecimal digits, else 0 (a value of other
// characters still counts them as 0, and is stored).
TRequestKey DecodeRegister(TDevice& device, QByteArrayView text)
{
    const QByteArrayView head = Copy(text, 1, 6);
    const QByteArrayView address(device.address);
    const QByteArrayView value = Copy(text, 7, 2);
    auto isUpperHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    TRequestKey answered = 0;
    if (head.size() == address.size() + 4 && Equals(head.first(address.size() + 2), {"!", address, "R"}) &&
        isUpperHex(head[address.size() + 2]) && isUpperHex(head[address.size() + 3])) {
        device.registers[HexPairValue(head.last(2))] = static_cast<std::uint8_t>(HexPairValue(value));
        answered = AnswerKeyOf(head);
    }
    if (Equals(head, {"!", address, "W01"})) {
        device.registers[0x01] = static_cast<std::uint8_t>(HexPairValue(value));
        answered = AnswerKeyOf(head);
    }
    return IsHexPair(value) ? answered : 0;
}

// A fixed reply of the sensor may arrive between its frames (the reply to "ON" when a
// running stream is started again). It is taken as that reply and cut out into `rest`, so
// that the frames around it stay whole. Returns the text to cut frames from.
QByteArrayView CutFixedReplies(QByteArrayView address, QByteArrayView text, QByteArray& rest, TReplyContent& content)
{
    // A frame has a digit where a fixed reply has its CR, so most "!" are passed at once.
    const qsizetype length = FixedReplyLength(address);
    auto isFixedAt = [&](qsizetype mark) {
        return mark + length <= text.size() && text[mark + length - 1] == '\r' &&
               DecodeFixedReply(address, text.sliced(mark, length), content);
    };
    qsizetype mark = text.indexOf('!');
    while (mark >= 0 && !isFixedAt(mark))
        mark = text.indexOf('!', mark + 1);
    if (mark < 0)
        return text;
    rest.clear();
    qsizetype kept = 0;
    while (mark >= 0) {
        rest.append(text.sliced(kept, mark - kept));
        kept = mark + length;
        mark = text.indexOf('!', kept);
        while (mark >= 0 && !isFixedAt(mark))
            mark = text.indexOf('!', mark + 1);
    }
    rest.append(text.sliced(kept));
    return rest;
}

// Every complete frame of the text, one after the other.
void DecodeStream(TDevice& device, QByteArrayView text, bool fromSensor, TReplyContent& content)
{
    QByteArray rest;
    text = CutFixedReplies(device.address, text, rest, content);
    const qsizetype first = text.indexOf('!');
    if (first > 0)
        text = text.sliced(first);
    const int frames = CountFrames(text);
    text = text.first(std::min<qsizetype>(text.size(), qsizetype(frames) * kFrameLength));

    qsizetype from = 0;
    for (int i = 0; i < frames; ++i) {
        // Counted before the frame is read: a frame that fails still counts.
        const std::int32_t number = device.sampleCount.fetch_add(1) + 1;
        const std::int32_t raw = TakeFrame(text, from);
        content.samples.push_back({number, raw, SampleValue(device, raw, fromSensor)});
    }
}

}  // namespace

void TReplyContent::Clear()
{
    power.reset();
    defaultsRestored = false;
    latched = false;
    latchedValue.reset();
    lastValue.reset();
    samples.clear();
}

double ScaleRaw(double raw, double range) { return raw * range / double(kFullScaleRaw); }

double WireStrToFloat(QByteArrayView text)
{
    const QString field = QString::fromLatin1(text);
    return platform::StrToFloat(field, field.contains(QLatin1Char(',')) ? QChar(',') : QChar('.'));
}

int CountFrames(QByteArrayView text)
{
    // The text as it shrinks: the characters before `from` that remain hold no "!".
    qsizetype length = text.size();
    qsizetype from = 0;
    int count = 0;
    while (length > kFrameLength - 1) {
        const qsizetype mark = text.indexOf('!', from);
        if (mark < 0)
            break;
        const qsizetype removed = std::min<qsizetype>(kFrameLength, text.size() - mark);
        length -= removed;
        from = mark + removed;
        ++count;
    }
    return count;
}

std::int32_t TakeFrame(QByteArrayView text, qsizetype& from)
{
    const qsizetype mark = text.indexOf('!', from);
    std::int32_t raw = 0;
    const QByteArrayView digits = Copy(text, mark + 2, 5);
    if (mark < 0 || !platform::TryStrToInt(digits.data(), digits.size(), raw))
        throw EBadFrame(QString::fromLatin1(digits.data(), digits.size()));
    from = std::min<qsizetype>(text.size(), mark + kFrameLength);
    return raw;
}

double SampleValue(const TDevice& device, std::int32_t raw, bool fromSensor)
{
    double value = ScaleRaw(raw, device.range);
    if (fromSensor)
        value += device.nearLimit;
    return value;
}

int SampleDecimals(double range) { return range >= 100 ? 2 : range >= 10 ? 3 : 4; }

void DecodeReply(TRequestGate& gate, TDevice& device, const QByteArray& received, bool fromSensor,
                 TReplyContent& content)
{
    DecodeAnswer(device, received, fromSensor, content);
    gate.Open();
}

void DecodeAnswer(TDevice& device, const QByteArray& received, bool fromSensor, TReplyContent& content)
{
    content.Clear();
    const QByteArrayView text(received);
    const QByteArrayView address(device.address);

    // The checks do not exclude one another by order: each looks at the whole text. What
    // the text answered is noted on the record (before DecodeReply opens the gate); a text
    // that fails answers nothing.
    TRequestKey answered = 0;
    if (DecodeFixedReply(address, text, content))
        answered = AnswerKeyOf(text);
    if (DecodeResult(device, text, "FR", device.latchRaw, device.latchValue, content.latchedValue))
        answered = KeyOfCommand("FR");
    if (DecodeResult(device, text, "LR", device.lastRaw, device.lastValue, content.lastValue))
        answered = KeyOfCommand("LR");
    if (Equals(Copy(text, 1, 3), {"%", address}) && DecodeIdentification(device, text))
        answered = KeyOfCommand("ID");
    if (const TRequestKey read = DecodeRegister(device, text))
        answered = read;
    if (device.streaming.load())
        DecodeStream(device, text, fromSensor, content);
    device.answered.store(answered);
}

}  // namespace protocol
