#pragma once
// The request gate: at most one request awaits its reply at any time.

#include <QByteArray>

#include <atomic>

namespace ds_link {
class TPort;
}  // namespace ds_link

namespace protocol {

// The gate is open: no request waits for its reply. Cleared by SendRequest in one atomic
// exchange; opened with OpenGate(), which also wakes waiting workers.
extern std::atomic<bool> ReplyReady;
void OpenGate();
bool IsReplyReady();

// One atomic exchange of ReplyReady: when the gate was open, it is closed and the text
// goes to the line (true); otherwise nothing is sent (false). Whether the line took all
// bytes is not looked at: an unwritten request is ended by the operation's time-out.
// `mayGoUnanswered`: a request that may well get no answer (typed by hand), written as the
// line's probes are (TPort::SendProbe), so that no answer counts as no time-out.
bool SendRequest(ds_link::TPort& link, const QByteArray& text, bool mayGoUnanswered = false);

}  // namespace protocol
