#include "link/PortClaim.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ds_link {

namespace {

// Where programs keep the UUCP lock files of serial ports.
constexpr const char* kLockFolders[] = {"/var/lock",        "/run/lock",       "/etc/locks",
                                        "/var/spool/locks", "/var/spool/uucp", "/tmp"};

// A live process holds the port by a lock file "LCK..NAME" (NAME: the path after /dev/,
// its slashes as underscores), whose first line is its process number.
bool LockedByAnother(const QString& path)
{
    QString name = path.startsWith(QStringLiteral("/dev/")) ? path.mid(5) : QFileInfo(path).fileName();
    name.replace(u'/', u'_');
    for (const char* folder : kLockFolders) {
        QFile lock(QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool number = false;
        const pid_t pid = pid_t(lock.readLine(32).trimmed().toLongLong(&number));
        if (number && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
            return true;
    }
    return false;
}

}  // namespace

int ClaimPort(const QString& path, TOpenFailure& failure)
{
    if (LockedByAnother(path)) {
        failure = TOpenFailure::InUse;
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure = errno == ENOENT   ? TOpenFailure::Missing
                  : errno == EBUSY  ? TOpenFailure::InUse
                  : errno == EACCES ? (QFileInfo(path).isWritable() ? TOpenFailure::InUse : TOpenFailure::Denied)
                  : errno == EPERM  ? TOpenFailure::Denied
                                    : TOpenFailure::Other;
        return -1;
    }
    // Held by another instance of this program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        failure = TOpenFailure::InUse;
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    failure = TOpenFailure::None;
    return fd;
}

void ReleasePort(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);  // and the lock with it
}

}  // namespace ds_link
