#pragma once
// distance-sensor-cli run as a program for a test: its exit code and what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

struct TCliRun {
    int code = -1;  // -1: it crashed, or did not end within the limit (then killed)
    QString out;
    QString err;
};

inline TCliRun RunCli(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      int limitMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TCliRun run;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
