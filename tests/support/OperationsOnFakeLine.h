#pragma once
// The operations on a fake line, as the tests of the workers build them: headless views
// (or a test's own kind of them), the operations and a worker's context; what the line
// delivers goes through the operations' receive handling on the window's thread. Gone,
// it leaves the line unhooked, the registry empty and the request gate open.

#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "platform/Thread.h"
#include "protocol/Device.h"
#include "protocol/RequestGate.h"
#include "protocol/SharedState.h"
#include "tests/support/FakeLine.h"

#include <QCoreApplication>
#include <QTest>

// Runs last, once everything built on the shared state is gone.
struct TSharedStateReset {
    ~TSharedStateReset()
    {
        protocol::ClearDevices();
        protocol::OpenGate();
    }
};

template <class TViews = operations::THeadlessViews>
class TOperationsOnFakeLine : private TSharedStateReset {
public:
    TFakeLine line;
    TViews views;
    operations::TOperations operations{line, views.Views()};  // empties the registry
    operations::TOperationContext context{line, views.Views()};

    TOperationsOnFakeLine()
    {
        line.SetReceiver([this](const QByteArray& text) { operations.ReceiveData(text); });
    }
    ~TOperationsOnFakeLine()
    {
        line.answer = nullptr;
        line.SetReceiver(nullptr);
        QCoreApplication::sendPostedEvents();  // deliveries still queued hold the line
    }
    TOperationsOnFakeLine(const TOperationsOnFakeLine&) = delete;
    TOperationsOnFakeLine& operator=(const TOperationsOnFakeLine&) = delete;

    // Every worker has ended and no operation runs; false if that took longer than limitMs.
    // Wait for it before the fakes a worker uses go.
    static bool Settled(int limitMs)
    {
        return QTest::qWaitFor([] { return platform::TThread::LiveThreads() == 0 && !protocol::OperationBusy; },
                               limitMs);
    }
};
