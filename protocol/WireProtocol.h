#pragma once
// The request gate and the address-scan request.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

class TLinkPort;

// One atomic exchange of ReplyReady: when the gate was open, it is closed and the text
// goes to the line (true); otherwise nothing is sent (false). Whether the line took all
// bytes is not looked at: an unwritten request is ended by the operation's time-out.
bool SendRequest(TLinkPort& link, const QByteArray& text);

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
