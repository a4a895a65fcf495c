// A commissioning run on the caller's terms: the reply time-out the caller set (the
// command line's --timeout, a test's short one) holds through the run.

#include "operations/Commissioning.h"
#include "protocol/SharedState.h"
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
        ReplyTimeout = 1234;
        {
            TBusCommissioning run(line, [] {});
            QCOMPARE(ReplyTimeout, 1234);
        }
        QCOMPARE(ReplyTimeout, 1234);
        ReplyTimeout = kReplyTimeout;
    }
};

QTEST_MAIN(TestCommissioningRun)
#include "test_commissioning_run.moc"
