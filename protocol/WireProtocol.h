#pragma once
// The request gate and the way requests reach the serial link.

#include <QByteArray>

#include <cstdint>
#include <functional>

// Where requests are written: the window connects this to its serial link; tests to a
// recorder. Called on worker threads.
using TSendText = std::function<void(const QByteArray& text)>;
void SetSendText(TSendText send);
void SendText(const QByteArray& text);

// One atomic exchange of ReplyReady: when the gate was open, it is closed and the text
// goes to the link (true); otherwise nothing is sent (false).
bool SendRequest(const QByteArray& text);

// The address-scan request for a number: "#", the number in hex, "R01", CR.
QByteArray ScanRequest(std::int32_t number);
