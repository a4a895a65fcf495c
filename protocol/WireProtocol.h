#pragma once
// The texts of the wire: addresses, the address-scan request and the scan answers.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace protocol {

// First two characters as a pair of hexadecimal digits, 0..255.
int HexPairValue(QByteArrayView text);

// The text of a number as an address: upper-case hex, at least two digits.
QByteArray AddressText(std::int32_t number);

// The address-scan request for a number: "#", the number in hex, "R01", CR.
QByteArray ScanRequest(std::int32_t number);

// The address an answer carries: the two characters after its leading "!" (or "%", the
// identification reply), when both are upper-case hexadecimal digits. Empty for anything
// else: noise, an echoed request, a lone "!".
QByteArrayView AnswerAddress(QByteArrayView text);

// Whether a scan answer at an address (`piece`, cut before the next "!") is garbled as two
// answers at once garble it: of an answer's full length with a bad character, or cut
// short by a second "!" that starts `next`, an answer from the same address.
bool OverlappedScanAnswer(QByteArrayView piece, QByteArrayView next);

}  // namespace protocol
