// A commissioning run on the caller's terms: the reply time-out the caller set (the
// command line's --timeout, a test's short one) holds through the run.

#include "operations/Commissioning.h"
#include "protocol/RunState.h"
#include "tests/support/FakeLine.h"

#include <QTest>

using namespace operations;
using namespace protocol;

class TestCommissioningRun : public QObject {
    Q_OBJECT

private slots:
    void keepsTheCallersTimeout()
    {
        TFakeLine line;
        TRunState state;
        state.replyTimeout = 1234;
        {
            TBusCommissioning run(line, state, [] {});
            QCOMPARE(state.replyTimeout, 1234);
        }
        QCOMPARE(state.replyTimeout, 1234);
    }
};

QTEST_MAIN(TestCommissioningRun)
#include "test_commissioning_run.moc"
