#pragma once
// The request gate and the address-scan request.

#include <QByteArray>

#include <cstdint>

class TLinkPort;

// One atomic exchange of ReplyReady: when the gate was open, it is closed and the text
// goes to the line (true); otherwise nothing is sent (false). Whether the line took all
// bytes is not looked at: an unwritten request is ended by the operation's time-out.
bool SendRequest(TLinkPort& link, const QByteArray& text);

// The address-scan request for a number: "#", the number in hex, "R01", CR.
QByteArray ScanRequest(std::int32_t number);
