#pragma once
// ser2net (Debian's package) started for a test on 127.0.0.1 at a free port, in front of
// a device: a network serial server in raw TCP or RFC 2217 mode. Its YAML configuration
// is written to a folder of its own.

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class TSer2net {
public:
    enum class TMode { RawTcp, Rfc2217 };

    static QString Program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                               QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
    }

    ~TSer2net() { Stop(); }

    // True once it takes connections.
    bool Start(const QString& device, TMode mode)
    {
        port_ = FreePort();
        const QString accepter = QStringLiteral("%1tcp,127.0.0.1,%2")
                                     .arg(mode == TMode::Rfc2217 ? QStringLiteral("telnet(rfc2217),") : QString())
                                     .arg(port_);
        const QString config = QStringLiteral("%YAML 1.1\n---\n"
                                              "connection: &sensors\n"
                                              "    accepter: %1\n"
                                              "    connector: serialdev,%2,115200n81,local\n"
                                              "    options:\n"
                                              "        kickolduser: true\n")
                                   .arg(accepter, device);
        const QString path = folder_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return false;
        file.close();
        // -d: stay in the foreground, -u: no UUCP lock files.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(Program(), {QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-c"), path});
        if (!process_.waitForStarted(20000))
            return false;
        address_ = QStringLiteral("%1://127.0.0.1:%2").arg(mode == TMode::Rfc2217 ? "rfc2217" : "tcp").arg(port_);
        return QTest::qWaitFor([this] { return process_.state() == QProcess::Running && Listening(); }, 20000);
    }

    // Ends it: the connection to it breaks.
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(20000))
            process_.kill();
        process_.waitForFinished(20000);
    }

    QString Address() const { return address_; }
    QString Output() { return QString::fromLocal8Bit(process_.readAll()); }

private:
    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    bool Listening() const
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        const bool connected = socket.waitForConnected(1000);
        socket.abort();
        return connected;
    }

    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
    QString address_;
};
