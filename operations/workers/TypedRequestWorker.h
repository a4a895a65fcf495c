#pragma once
// A request typed by hand, as a terminal sends it: what may be sent, and the worker that
// sends it.

#include "operations/workers/Worker.h"

#include <QByteArray>
#include <QString>

namespace operations {

// What is wrong with a text typed as a request.
enum class TTypedProblem {
    None,
    Empty,
    NotAscii,  // a character other than printable ASCII, a blank among them
    Framed,    // holds "#": the tool adds "#" and the address itself
    TooLong,   // longer than kLongestTypedRequest
    Stream,    // "ST": a stream started by hand would be taken for replies
};

inline constexpr int kLongestTypedRequest = 32;

struct TTypedRequest {
    QByteArray command;  // the text without the blanks around it
    TTypedProblem problem = TTypedProblem::None;
};

// The request a typed text ("LR", "R06", "W0664") stands for, after the sensor's address.
TTypedRequest ParseTypedRequest(const QString& text);

// TypedRequest: "#", the launch's sensor's address, the typed command and CR through the
// gate, then the wait for an answer. What came is told by the operations
// (TOperations::TypedReply).
class TTypedRequestWorker final : public TWorker {
public:
    explicit TTypedRequestWorker(const TOperationContext& context) : TWorker(context), command_(context.typed) {}

protected:
    void Execute() override;

private:
    const QByteArray command_;
};

}  // namespace operations
