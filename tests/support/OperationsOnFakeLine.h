#pragma once
// The operations on a fake line, as the tests of the workers build them: headless views
// (or a test's own kind of them), the operations and a worker's context; what the line
// delivers goes through the operations' receive handling on the window's thread; the line
// has a run state of its own.

#include "operations/HeadlessViews.h"
#include "operations/Operations.h"
#include "platform/Thread.h"
#include "protocol/RunState.h"
#include "tests/support/FakeLine.h"

#include <QCoreApplication>
#include <QTest>

template <class TViews = operations::THeadlessViews>
class TOperationsOnFakeLine {
public:
    protocol::TRunState state;
    TFakeLine line;
    TViews views;
    operations::TOperations operations{line, state, views.Views()};
    operations::TOperationContext context{line, state, views.Views()};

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
    bool Settled(int limitMs) const
    {
        return QTest::qWaitFor([this] { return platform::TThread::LiveThreads() == 0 && operations.CanStart(); },
                               limitMs);
    }
};
