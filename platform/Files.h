#pragma once
// Files as the tool writes and reads them. A file saved whole (a parameter file, a bus
// plan, a picture, a saved traffic log) is written to a new file beside the old one, which
// it replaces only once it is whole and on the disk; on any failure the old file stays as
// it was. A file written as it goes (a recording, a trace) starts with its header at once
// and takes whole records only: a failing write cuts it back to its last whole record and
// stops it. A failure names the file and the system's reason as a code, which each face
// words in its own language.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;
class QFile;

namespace platform {

// Why the system refused a file.
enum class TFileReason { NoSpace, Quota, TooLarge, Denied, ReadOnly, NotFound, IsFolder, InputOutput, Other };

struct TFileFailure {
    QString path;
    TFileReason reason = TFileReason::Other;
    QString systemText;  // the system's own words (English where it has them); for Other
};

// One file saved whole: Open(), write to Device(), Commit(). Not committed, the new file
// is thrown away when this object goes.
class TFileSaver {
public:
    explicit TFileSaver(const QString& path);
    ~TFileSaver();
    TFileSaver(const TFileSaver&) = delete;
    TFileSaver& operator=(const TFileSaver&) = delete;

    bool Open();
    // Open once Open() succeeded; every write reaches the system at once.
    QIODevice& Device();
    bool Write(const QByteArray& bytes);
    // The new file in the old one's place once it is whole and on the disk; false with
    // Failure() otherwise, the old file left as it was. `whole` false (a writer that
    // failed on its own) throws the new file away as well.
    bool Commit(bool whole = true);
    const std::optional<TFileFailure>& Failure() const { return failure_; }

private:
    class TDevice;
    void Fail(int error);

    QString path_;
    std::unique_ptr<TDevice> device_;
    std::optional<TFileFailure> failure_;
};

// `contents` saved whole at `path`; the failure, none when saved.
std::optional<TFileFailure> SaveFile(const QString& path, const QByteArray& contents);

// A file written as it goes, a record at a time: each Append() hands whole records, ending
// with `separator`. Single-threaded; the caller guards it.
class TRecordFile {
public:
    TRecordFile();
    ~TRecordFile();
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    // Creates or empties the file and writes `header` to it at once; false with Failure().
    bool Open(const QString& path, const QByteArray& header, char separator = '\n');
    // False once closed, or when the write fails: the file then keeps every whole record
    // written before, is closed, and Failure() tells why.
    bool Append(const QByteArray& records);
    void Close();
    bool IsOpen() const;
    QString Path() const { return path_; }
    const std::optional<TFileFailure>& Failure() const { return failure_; }

private:
    void Fail(int error);

    std::unique_ptr<QFile> file_;
    QString path_;
    char separator_ = '\n';
    std::optional<TFileFailure> failure_;
};

// A whole file of at most `limit` bytes.
struct TFileContents {
    QByteArray bytes;
    bool tooLarge = false;  // larger than the limit: `bytes` is empty
    std::optional<TFileFailure> failure;
};
TFileContents ReadFile(const QString& path, qint64 limit);

}  // namespace platform
