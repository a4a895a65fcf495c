#pragma once
// The texts of the wire: addresses, the address-scan request and the scan answers.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace protocol {

// A byte for every register number a request can carry (two hexadecimal digits, 00..FF),
// indexed by that number. Which of them a sensor has is the register map's.
using TRegisterBytes = std::array<std::uint8_t, 0x100>;
// The register's number as requests and replies carry it: "06", "1D".
QByteArray RegisterText(std::uint8_t number);

// First two characters as a pair of hexadecimal digits, 0..255.
int HexPairValue(QByteArrayView text);

// The text of a number as an address: upper-case hex, at least two digits.
QByteArray AddressText(std::int32_t number);

// The address-scan request for a number: "#", the number in hex, "R01", CR.
QByteArray ScanRequest(std::int32_t number);
constexpr std::size_t kScanAnswerLength = 9;  // "!", the address, "R01", the address, CR

// The time characters take on the wire at `baud`: 10 bits each.
std::chrono::microseconds WireTime(std::size_t characters, std::int32_t baud);
// The quiet line a sensor is allowed before it answers.
constexpr std::chrono::milliseconds kAllowedTurnaround{10};
// How long after the line has carried a request its answer may still begin and end: the
// allowed turnaround and the answer's own time on the wire. A search waits this long for
// late answers; a poller never gives up on an answer sooner.
std::chrono::microseconds LateAnswerWindow(std::int32_t baud, std::size_t answerLength = kScanAnswerLength);
// Whether `piece` begins with the well-formed answer to the scan request for `address`:
// "!", the address, "R01", the address again (register 01 holds it), CR.
bool IsScanAnswer(QByteArrayView piece, QByteArrayView address);

// Which request a text asks or answers, up to its register: "R06", "W01", "LR", "ID",
// packed in a number; 0 for none. The first character a byte, the next ones above it.
using TRequestKey = std::uint32_t;
// Of a request: "#", the address, the command, CR.
TRequestKey RequestKeyOf(QByteArrayView request);
// Of a reply: "!", the address and the command it answers ("%" and the address answer "ID").
TRequestKey AnswerKeyOf(QByteArrayView reply);
// The key of a command as the requests write it: "R06", "ID".
TRequestKey KeyOfCommand(QByteArrayView command);
// The key's characters: "R06".
QByteArray KeyText(TRequestKey key);

// The address an answer carries: the two characters after its leading "!" (or "%", the
// identification reply), when both are upper-case hexadecimal digits. Empty for anything
// else: noise, an echoed request, a lone "!".
QByteArrayView AnswerAddress(QByteArrayView text);

// Whether a scan answer at an address (`piece`, cut before the next "!") is garbled as two
// answers at once garble it: of an answer's full length with a bad character, or cut
// short by a second "!" that starts `next`, an answer from the same address.
bool OverlappedScanAnswer(QByteArrayView piece, QByteArrayView next);

}  // namespace protocol
