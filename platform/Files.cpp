#include "platform/Files.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform {

namespace {

// The error of the call that just failed; 0 where the system does not keep one in errno.
int LastError()
{
#ifdef Q_OS_UNIX
    return errno;
#else
    return 0;
#endif
}

TFileReason ReasonOf(int error)
{
    switch (error) {
    case ENOSPC:
        return TFileReason::NoSpace;
#ifdef EDQUOT
    case EDQUOT:
        return TFileReason::Quota;
#endif
    case EFBIG:
        return TFileReason::TooLarge;
    case EACCES:
    case EPERM:
        return TFileReason::Denied;
    case EROFS:
        return TFileReason::ReadOnly;
    case ENOENT:
    case ENOTDIR:
        return TFileReason::NotFound;
    case EISDIR:
        return TFileReason::IsFolder;
    case EIO:
        return TFileReason::InputOutput;
    default:
        return TFileReason::Other;
    }
}

// The system's words for `error`, untranslated where the C library can say so.
QString SystemText(int error, const QString& otherwise)
{
    if (error == 0)
        return otherwise;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* text = strerrordesc_np(error))
        return QString::fromLatin1(text);
#endif
    return QString::fromLocal8Bit(std::strerror(error));
}

TFileFailure FailureOf(const QString& path, int error, const QString& otherwise)
{
    return {path, ReasonOf(error), SystemText(error, otherwise)};
}

// Where the last whole record ends among the `written` first bytes of `records`.
qint64 WholeRecords(const QByteArray& records, qint64 written, char separator)
{
    const qsizetype last = records.lastIndexOf(separator, written - 1);
    return written > 0 && last >= 0 ? last + 1 : 0;
}

}  // namespace

// --- saved whole ------------------------------------------------------------------

// The new file, keeping the error of the first write that failed: QSaveFile tells a
// failing write by its result only, and a buffered one not at all (it would then commit
// an empty file), so every write goes to the system at once.
class TFileSaver::TDevice final : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    int writeError = 0;
    bool writeFailed = false;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        const qint64 written = QSaveFile::writeData(data, length);
        if (written != length && !writeFailed) {
            writeError = LastError();
            writeFailed = true;
        }
        return written;
    }
};

TFileSaver::TFileSaver(const QString& path) : path_(path), device_(std::make_unique<TDevice>(path)) {}

TFileSaver::~TFileSaver()
{
    if (device_->isOpen())
        device_->cancelWriting();
}

void TFileSaver::Fail(int error)
{
    if (!failure_)
        failure_ = FailureOf(path_, error, device_->errorString());
}

bool TFileSaver::Open()
{
    if (device_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    Fail(LastError());
    return false;
}

QIODevice& TFileSaver::Device() { return *device_; }

bool TFileSaver::Write(const QByteArray& bytes)
{
    return device_->isOpen() && !device_->writeFailed && device_->write(bytes) == bytes.size();
}

bool TFileSaver::Commit(bool whole)
{
    if (!device_->isOpen()) {
        Fail(0);
        return false;
    }
    if (device_->writeFailed || !whole) {
        Fail(device_->writeError);
        device_->cancelWriting();
        device_->commit();  // removes the new file
        return false;
    }
#ifdef Q_OS_UNIX
    // On the disk before it takes the old one's place: a disk that fills only now says so here.
    if (::fsync(device_->handle()) != 0 && errno != EINVAL) {
        Fail(errno);
        device_->cancelWriting();
        device_->commit();
        return false;
    }
#endif
    if (device_->commit())
        return true;
    Fail(LastError());
    return false;
}

std::optional<TFileFailure> SaveFile(const QString& path, const QByteArray& contents)
{
    TFileSaver saver(path);
    if (saver.Open()) {
        saver.Write(contents);
        saver.Commit();
    }
    return saver.Failure();
}

// --- written as it goes -------------------------------------------------------------

TRecordFile::TRecordFile() = default;

TRecordFile::~TRecordFile() = default;

void TRecordFile::Fail(int error) { failure_ = FailureOf(path_, error, file_ ? file_->errorString() : QString()); }

bool TRecordFile::Open(const QString& path, const QByteArray& header, char separator)
{
    Close();
    path_ = path;
    separator_ = separator;
    failure_.reset();
    file_ = std::make_unique<QFile>(path);
    // Unbuffered: a record is with the system once written, and a failing write shows at once.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        Fail(LastError());
        file_.reset();
        return false;
    }
    return Append(header);
}

bool TRecordFile::Append(const QByteArray& records)
{
    if (!IsOpen())
        return false;
    const qint64 start = file_->pos();
    const qint64 written = file_->write(records);
    if (written == records.size())
        return true;
    Fail(LastError());
    // Part of the last write may have reached the file: back to its last whole record.
    const qint64 reached = std::max<qint64>(0, file_->size() - start);
    file_->resize(start + WholeRecords(records, std::min<qint64>(reached, records.size()), separator_));
    file_->close();
    file_.reset();
    return false;
}

void TRecordFile::Close()
{
    if (file_)
        file_->close();
    file_.reset();
}

bool TRecordFile::IsOpen() const { return file_ && file_->isOpen(); }

// --- read ---------------------------------------------------------------------------

TFileContents ReadFile(const QString& path, qint64 limit)
{
    TFileContents contents;
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        contents.failure = FailureOf(path, LastError(), input.errorString());
        return contents;
    }
    if (input.size() > limit) {
        contents.tooLarge = true;
        return contents;
    }
    errno = 0;
    contents.bytes = input.read(limit + 1);
    if (input.error() != QFileDevice::NoError) {
        contents.failure = FailureOf(path, LastError(), input.errorString());
        contents.bytes.clear();
    } else if (contents.bytes.size() > limit) {
        contents.tooLarge = true;
        contents.bytes.clear();
    }
    return contents;
}

}  // namespace platform
