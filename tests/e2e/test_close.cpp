// Closing the window while an operation runs ends the process cleanly; a SIGTERM or a
// SIGINT closes it as the close button does, its settings saved.

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Starts the CLOSE_CHILD program as a separate process and judges it from outside, by how it exits
// and by what it leaves on disk. Its first argument picks the scenario: a search, a waiting
// command, or a signal run that also gets a settings path. The signal run waits for the child to
// report its window before sending anything.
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
        // A crash and a nonzero exit code are separate failures, so both are checked.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void signalClosesTheWindowWithItsSettingsSaved_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalClosesTheWindowWithItsSettingsSaved()
    {
        QFETCH(int, signal);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("settings.ini");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(CLOSE_CHILD, {"signal", path});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // The macro evaluates this expression again on each try, so output arriving in pieces adds
        // up until it contains the word.
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("shown"), 30000);
        // With no file before the signal, the values read below must have been written while
        // closing.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QSettings saved(path, QSettings::IniFormat);
        QCOMPARE(saved.value("folders/log").toString(), QString("/srv/signal"));
        QVERIFY(saved.contains("window/geometry"));
    }
};

// The windows belong to the child, so this process needs no GUI application.
QTEST_GUILESS_MAIN(TestClose)
#include "test_close.moc"
