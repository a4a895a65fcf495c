/*
 * Checks a command typed by hand and sends an accepted one to the launch's sensor, then waits for
 * the gate.
 */
#include "operations/workers/TypedRequestWorker.h"

#include <algorithm>

namespace operations {

using protocol::TDevice;

TTypedRequest ParseTypedRequest(const QString& text)
{
    const QString trimmed = text.trimmed();
    TTypedRequest request{trimmed.toLatin1(), TTypedProblem::None};
    // The first test that fails names the problem, so their order counts: "R 06" is NotAscii for
    // its inner blank, and "#ST" is Framed, not Stream.
    if (trimmed.isEmpty())
        request.problem = TTypedProblem::Empty;
    else if (!std::all_of(trimmed.begin(), trimmed.end(),
                          [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; }))
        request.problem = TTypedProblem::NotAscii;
    else if (trimmed.contains(u'#'))
        request.problem = TTypedProblem::Framed;
    else if (trimmed.size() > kLongestTypedRequest)
        request.problem = TTypedProblem::TooLong;
    else if (trimmed == u"ST")
        request.problem = TTypedProblem::Stream;
    return request;
}

void TTypedRequestWorker::Execute()
{
    if (SendStep([this](TDevice& device) { return device.SendTyped(Gate(), Link(), command_); }))
        WaitStep();
}

}  // namespace operations
