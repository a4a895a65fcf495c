// Closing the window while an operation runs ends the process cleanly.

#include <QProcess>
#include <QTest>

class TestClose : public QObject {
    Q_OBJECT

private slots:
    void closingMidOperationExitsCleanly_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("in the middle of a search") << "search";
        QTest::newRow("while a command waits for its reply") << "operation";
    }
    void closingMidOperationExitsCleanly()
    {
        QFETCH(QString, mode);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(CLOSE_CHILD, {mode});
        QVERIFY(child.waitForStarted());
        // Far less than the 20 s an abandoned reply would take.
        QVERIFY(child.waitForFinished(15000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestClose)
#include "test_close.moc"
