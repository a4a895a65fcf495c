#pragma once
// A small file system of a test's own, to fill up: a tmpfs mounted on a temporary folder
// where the test may mount one (as root, in CI), unmounted when it goes. Elsewhere it is
// not mounted and Why() says so, for QSKIP.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

class TSmallDisk {
public:
    explicit TSmallDisk(int kilobytes)
    {
        if (::geteuid() != 0) {
            why_ = QStringLiteral("a full disk needs a tmpfs of its own, which only root may mount here");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder_.path()});
        mounted_ = mount.waitForFinished(20000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!mounted_)
            why_ = QStringLiteral("mount -t tmpfs failed: ") + QString::fromLocal8Bit(mount.readAllStandardError());
    }
    ~TSmallDisk()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {folder_.path()});
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool IsMounted() const { return mounted_; }
    QString Why() const { return why_; }
    QString Path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    // Fills the disk, then gives back `leave` bytes (in whole pages).
    bool Fill(qint64 leave = 0)
    {
        QFile filler(Path(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size()) {}
        return filler.resize(std::max<qint64>(0, filler.size() - leave));
    }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString why_;
};
