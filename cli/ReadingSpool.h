#pragma once
// The monitor's store-and-forward spool: what an outlet could not hand over yet (the broker
// away, a message not yet acknowledged), in order, in an SQLite file that outlives the
// process, so that a later run sends what an earlier one left. Bounded by the size of what
// it holds: past it, the oldest go and are counted. It also remembers the retained topics
// its owner published, so that a later run can clear those it no longer publishes.
// Safe from any thread (one connection, guarded).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cli {

// The spool's path for one in memory alone (--spool none): what the process ends with is lost.
inline const QString kSpoolInMemory = QStringLiteral("none");

class TReadingSpool {
public:
    struct TEntry {
        std::int64_t id = 0;
        QByteArray topic;
        QByteArray payload;
    };

    // Opens the file, or makes it and its folder (kSpoolInMemory: none); throws ECliError
    // (bad usage) when it cannot.
    TReadingSpool(const QString& path, std::int64_t limitBytes);
    ~TReadingSpool();
    TReadingSpool(const TReadingSpool&) = delete;
    TReadingSpool& operator=(const TReadingSpool&) = delete;

    // In one transaction, in order, each given its id; the oldest dropped past the limit. On
    // disk when it returns.
    void Add(std::vector<TEntry>& entries);
    // At most `most` entries after `after`, oldest first.
    std::vector<TEntry> Next(std::int64_t after, int most);
    void Remove(const std::vector<std::int64_t>& ids);

    std::int64_t Queued() const;
    std::int64_t Dropped() const;
    // Held when it was opened: left by an earlier run.
    std::int64_t LeftBefore() const { return leftBefore_; }
    // A failure of the file after it opened, empty while there is none.
    QString Failure() const;

    // The retained topics published, as the last run left them.
    std::set<QByteArray> RetainedTopics();
    void SetRetainedTopics(const std::set<QByteArray>& topics);

private:
    bool Run(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);
    void Fail(const char* what);

    mutable std::mutex mutex_;  // guards everything below
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* next_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    std::map<std::int64_t, std::int64_t> sizes_;  // of each entry held, by id
    std::int64_t bytes_ = 0;
    std::int64_t limit_ = 0;
    std::int64_t dropped_ = 0;
    std::int64_t leftBefore_ = 0;
    QString failure_;
};

// "100M" and the like: bytes, with k, M or G (powers of 1024); none when it is not a size.
std::optional<std::int64_t> ParseSize(const QString& text);

}  // namespace cli
