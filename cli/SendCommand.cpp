/*
 * Sends one typed request through the session and judges the reply in steps: none at all, cut off,
 * or from another address. The reply is printed before the last two checks, so the user sees it
 * even when the command then fails.
 */
#include "cli/SendCommand.h"

#include "cli/CliOutput.h"
#include "cli/SensorSession.h"
#include "link/TrafficText.h"
#include "protocol/WireProtocol.h"

namespace cli {

using operations::TOperationEnded;

namespace {

// A note for a request in lower case, which no sensor takes.
QString CapitalsNote(const QByteArray& command)
{
    // The request "lr" gets a note naming "LR"; one already in capitals gets none, so the message
    // ends without it.
    return command == command.toUpper() ? QString()
                                        : QStringLiteral(" (the sensor's commands are capitals: %1)")
                                              .arg(QString::fromLatin1(command.toUpper()));
}

}  // namespace

int SendRequest(TSensorSession& session)
{
    const QByteArray& command = session.Options().request;
    operations::TOperations& operations = session.Operations();
    // Set before the request goes out, so that this wait uses it: --timeout if given, otherwise
    // 1000 ms.
    operations.SetReplyWindow(std::chrono::milliseconds(session.Options().timeoutMs.value_or(1000)));
    session.RunOperation([&](TOperationEnded ended) { return operations.SendTyped(command, std::move(ended)); });
    const QByteArray& reply = operations.TypedReply();
    const QString request = QString::fromLatin1(command);
    const QString window = QStringLiteral("%1 ms").arg(operations.ReplyWindow().count());
    if (reply.isEmpty())
        throw ECliError(kNoAnswer, QStringLiteral("no answer to %1 from %2 within %3%4")
                                       .arg(request, session.Sensor(), window, CapitalsNote(command)));
    Print(ds_link::VisibleText(reply));
    // What came is printed whatever it is; only a whole answer of this sensor's succeeds.
    const QByteArray own = "!" + protocol::AddressText(session.Found().address);
    // "!01LR25000" without its carriage return fails here, although its start is right.
    if (!reply.endsWith('\r'))
        throw ECliError(
            kNoAnswer,
            QStringLiteral("the answer to %1 was cut off: no carriage return within %2").arg(request, window));
    if (!reply.startsWith(own))
        throw ECliError(kNoAnswer, QStringLiteral("the answer to %1 is not from %2").arg(request, session.Sensor()));
    return kSuccess;
}

}  // namespace cli
