/*
 * Builds scan requests and sorts replies by address and command. RequestKeyOf and AnswerKeyOf
 * reduce a request and a reply to the same kind of key through KeyOfCommand, so that the two can
 * be matched by comparing numbers; key 0 means no command was recognised. AnswerAddress checks the
 * head of a reply, and OverlappedScanAnswer builds on it to tell a damaged scan answer from a
 * whole one.
 */
#include "protocol/WireProtocol.h"

#include "platform/NumberText.h"

#include <algorithm>

namespace protocol {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;  // not a hex digit: counts as 0
}

}  // namespace

int HexPairValue(QByteArrayView text)
{
    // Missing characters count as 0: "7" gives 0x70, an empty text 0.
    const int high = text.size() > 0 ? HexDigit(text[0]) : 0;
    const int low = text.size() > 1 ? HexDigit(text[1]) : 0;
    return high * 16 + low;
}

QByteArray AddressText(std::int32_t number) { return platform::IntToHexBytes(number, 2); }

QByteArray RegisterText(std::uint8_t number) { return platform::IntToHexBytes(number, 2); }

QByteArray ScanRequest(std::int32_t number) { return "#" + AddressText(number) + "R01\r"; }

std::chrono::microseconds WireTime(std::size_t characters, std::int32_t baud)
{
    constexpr std::int64_t kBitsPerCharacter = 10;
    const std::int64_t bits = std::int64_t(characters) * kBitsPerCharacter;
    // Rounded up, so the result is never shorter than the transmission: 9 characters at 19200 baud
    // are 90 bits, 4687.5 µs, returned as 4688. A baud rate below 1 counts as 1, which avoids
    // dividing by zero.
    return std::chrono::microseconds((bits * 1000000 + std::max(1, baud) - 1) / std::max(1, baud));
}

std::chrono::microseconds LateAnswerWindow(std::int32_t baud, std::size_t answerLength)
{
    return kAllowedTurnaround + WireTime(answerLength, baud);
}

bool IsScanAnswer(QByteArrayView piece, QByteArrayView address)
{
    const QByteArray whole = "!" + address.toByteArray() + "R01" + address.toByteArray() + "\r";
    // Bytes after the CR are tolerated, since only the start is compared.
    return address.size() == 2 && piece.startsWith(whole);
}

TRequestKey KeyOfCommand(QByteArrayView command)
{
    // A register's command goes with its number; the others are two letters.
    const qsizetype length =
        std::min<qsizetype>(command.size(), command.startsWith('R') || command.startsWith('W') ? 3 : 2);
    // Packed from the last character back, so the first lands in the low byte, where KeyText
    // starts reading: "FR" gives 0x5246.
    TRequestKey key = 0;
    for (qsizetype i = length - 1; i >= 0; --i)
        key = key << 8 | static_cast<std::uint8_t>(command[i]);
    return key;
}

TRequestKey RequestKeyOf(QByteArrayView request)
{
    if (request.size() < 4 || request[0] != '#')
        return 0;
    return KeyOfCommand(request.sliced(3));
}

TRequestKey AnswerKeyOf(QByteArrayView reply)
{
    if (AnswerAddress(reply).isEmpty())
        return 0;
    // After "%" and the address comes the model, not a command, so the key is fixed.
    if (reply[0] == '%')
        return KeyOfCommand("ID");
    return KeyOfCommand(reply.sliced(3));
}

QByteArray KeyText(TRequestKey key)
{
    QByteArray text;
    for (; key != 0; key >>= 8)
        text += char(key & 0xFF);
    return text;
}

bool OverlappedScanAnswer(QByteArrayView piece, QByteArrayView next)
{
    const QByteArrayView address = AnswerAddress(piece);
    if (address.isEmpty())
        return false;
    // "!", the address, "R01", the address again, CR.
    const QByteArray whole = "!" + address.toByteArray() + "R01" + address.toByteArray() + "\r";
    // At full length, any differing character marks the answer as garbled.
    if (piece.size() == whole.size())
        return piece != whole;
    // A shorter piece counts only when the next one starts with the same address, as in "!01R"
    // before "!01R0101".
    return piece.size() < whole.size() && AnswerAddress(next) == address;
}

QByteArrayView AnswerAddress(QByteArrayView text)
{
    auto isHexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (text.size() < 3 || (text[0] != '!' && text[0] != '%') || !isHexDigit(text[1]) || !isHexDigit(text[2]))
        return {};
    // A view into the caller's text, valid only as long as that text is.
    return text.sliced(1, 2);
}

}  // namespace protocol
