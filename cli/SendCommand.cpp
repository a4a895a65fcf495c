#include "cli/SendCommand.h"

#include "cli/CliOutput.h"
#include "cli/SensorSession.h"
#include "link/TrafficText.h"

namespace cli {

using operations::TOperationEnded;

int SendRequest(TSensorSession& session)
{
    const QByteArray& command = session.Options().request;
    operations::TOperations& operations = session.Operations();
    session.RunOperation([&](TOperationEnded ended) { return operations.SendTyped(command, std::move(ended)); });
    const QByteArray& reply = operations.TypedReply();
    if (reply.isEmpty())
        throw ECliError(kNoAnswer,
                        QStringLiteral("%1 did not answer %2").arg(session.Sensor(), QString::fromLatin1(command)));
    Print(ds_link::VisibleText(reply));
    return kSuccess;
}

}  // namespace cli
