/*
 * Keeps the queue in an SQLite table and mirrors its ids and sizes in the map sizes_, so that
 * counting, finding the oldest entry and checking the limit need no query. The constructor
 * rebuilds the mirror from the table; afterwards Add and Remove change table, map and bytes_
 * together under the mutex. A reader takes entries with Next, which leaves them stored, and
 * deletes them with Remove once they are done with. Errors after opening do not throw: the first
 * is kept for Failure().
 */
#include "cli/ReadingSpool.h"

#include "cli/CliError.h"
#include "cli/SqliteLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

// Each entry's cost beyond its topic and payload, roughly as SQLite stores it.
constexpr std::int64_t kEntryOverhead = 16;

}  // namespace

TReadingSpool::TReadingSpool(const QString& path, std::int64_t limitBytes) : limit_(limitBytes)
{
    const auto refuse = [&](const QString& why) {
        throw ECliError(kBadUsage, QStringLiteral("--spool: cannot use %1: %2").arg(path, why));
    };
    // The library has to be loaded before the first call through Sqlite(); refuse throws, so
    // nothing below runs after an error.
    if (const QString error = LoadSqlite(); !error.isEmpty())
        refuse(error);
    const bool inMemory = path == kSpoolInMemory;
    if (!inMemory && !QDir().mkpath(QFileInfo(path).absolutePath()))
        refuse(QStringLiteral("cannot make its folder"));
    if (Sqlite().open_v2(inMemory ? ":memory:" : QFile::encodeName(path).constData(), &db_,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails: it holds the error text
        // and must still be closed. The text is copied first, because closing frees it. A null
        // handle means there was no memory for one.
        const QString why = QString::fromUtf8(db_ ? Sqlite().errmsg(db_) : "out of memory");
        Sqlite().close(db_);
        db_ = nullptr;
        refuse(why);
    }
    // Waits up to 2000 ms for a lock held by another connection before a statement fails as busy.
    Sqlite().busy_timeout(db_, 2000);
    // Ids only ever grow (AUTOINCREMENT), also past a spool emptied, so that the order of
    // the ids is the order of the readings.
    // WAL: a commit is on disk for a process killed after it; the machine's crash may lose
    // the last ones (synchronous NORMAL), which costs far less at every batch.
    if (!Run("PRAGMA journal_mode=WAL") || !Run("PRAGMA synchronous=NORMAL") ||
        !Run("CREATE TABLE IF NOT EXISTS spool (id INTEGER PRIMARY KEY AUTOINCREMENT, topic BLOB NOT NULL, payload "
             "BLOB NOT NULL)") ||
        !Run("CREATE TABLE IF NOT EXISTS retained (topic BLOB PRIMARY KEY)")) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed here, after its message is copied.
        const QString why = QString::fromUtf8(Sqlite().errmsg(db_));
        Sqlite().close(db_);
        db_ = nullptr;
        refuse(why);
    }
    // Sizes are counted as in Add, so a reopened spool weighs the same as before. The limit is not
    // applied here: a spool left larger than limitBytes is trimmed by the first Add that has
    // entries.
    sqlite3_stmt* sizes = Prepare("SELECT id, length(topic) + length(payload) FROM spool ORDER BY id");
    while (sizes && Sqlite().step(sizes) == SQLITE_ROW) {
        const std::int64_t size = Sqlite().column_int64(sizes, 1) + kEntryOverhead;
        sizes_.emplace_hint(sizes_.end(), Sqlite().column_int64(sizes, 0), size);
        bytes_ += size;
    }
    Sqlite().finalize(sizes);
    leftBefore_ = std::int64_t(sizes_.size());
    insert_ = Prepare("INSERT INTO spool (topic, payload) VALUES (?, ?)");
    next_ = Prepare("SELECT id, topic, payload FROM spool WHERE id > ? ORDER BY id LIMIT ?");
    remove_ = Prepare("DELETE FROM spool WHERE id = ?");
    if (!insert_ || !next_ || !remove_)
        refuse(QString::fromUtf8(Sqlite().errmsg(db_)));
}

TReadingSpool::~TReadingSpool()
{
    for (sqlite3_stmt* statement : {insert_, next_, remove_})
        Sqlite().finalize(statement);
    Sqlite().close(db_);
}

bool TReadingSpool::Run(const char* sql) { return Sqlite().exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

sqlite3_stmt* TReadingSpool::Prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    return Sqlite().prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK ? statement : nullptr;
}

// Keeps the first failure only, as later ones are often its consequences. It reads the
// connection's latest error, so call it before another SQLite call replaces that, and with the
// mutex held.
void TReadingSpool::Fail(const char* what)
{
    if (failure_.isEmpty())
        failure_ = QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(Sqlite().errmsg(db_)));
}

void TReadingSpool::Add(std::vector<TEntry>& entries)
{
    if (entries.empty())
        return;
    // The lock spans the whole batch: the prepared statements, the open transaction and
    // last_insert_rowid belong to the one connection, and another thread's call in between would
    // mix them up.
    std::lock_guard lock(mutex_);
    Run("BEGIN");
    for (TEntry& entry : entries) {
        // SQLITE_STATIC makes SQLite use the bytes in place without a copy, so the entry must stay
        // unchanged until its step is done.
        Sqlite().bind_blob(insert_, 1, entry.topic.constData(), int(entry.topic.size()), SQLITE_STATIC);
        Sqlite().bind_blob(insert_, 2, entry.payload.constData(), int(entry.payload.size()), SQLITE_STATIC);
        if (Sqlite().step(insert_) != SQLITE_DONE)
            Fail("cannot add to the spool");
        Sqlite().reset(insert_);
        // A topic of 20 bytes with a payload of 100 counts as 136.
        const std::int64_t size = entry.topic.size() + entry.payload.size() + kEntryOverhead;
        entry.id = Sqlite().last_insert_rowid(db_);
        sizes_.emplace_hint(sizes_.end(), entry.id, size);
        bytes_ += size;
    }
    // Trimming shares the transaction with the inserts, so both reach the disk together. The map
    // is ordered by id, so begin() is the oldest. An entry larger than the whole limit pushes out
    // everything before it and then itself.
    while (bytes_ > limit_ && !sizes_.empty()) {
        const auto oldest = sizes_.begin();
        Sqlite().bind_int64(remove_, 1, oldest->first);
        Sqlite().step(remove_);
        Sqlite().reset(remove_);
        bytes_ -= oldest->second;
        sizes_.erase(oldest);
        ++dropped_;
    }
    if (!Run("COMMIT"))
        Fail("cannot write the spool");
}

// The bound is exclusive: with ids 5, 6 and 8 held, after = 5 and most = 2 give 6 and 8. Passing
// the last id received continues from there, and 0 starts at the oldest, since ids begin at 1.
std::vector<TReadingSpool::TEntry> TReadingSpool::Next(std::int64_t after, int most)
{
    std::vector<TEntry> entries;
    std::lock_guard lock(mutex_);
    Sqlite().bind_int64(next_, 1, after);
    Sqlite().bind_int(next_, 2, most);
    while (Sqlite().step(next_) == SQLITE_ROW) {
        TEntry entry;
        entry.id = Sqlite().column_int64(next_, 0);
        entry.topic =
            QByteArray(static_cast<const char*>(Sqlite().column_blob(next_, 1)), Sqlite().column_bytes(next_, 1));
        entry.payload =
            QByteArray(static_cast<const char*>(Sqlite().column_blob(next_, 2)), Sqlite().column_bytes(next_, 2));
        entries.push_back(std::move(entry));
    }
    // Ends the query even when the rows ran out early, so that it holds no read lock and can be
    // bound again.
    Sqlite().reset(next_);
    return entries;
}

void TReadingSpool::Remove(const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return;
    std::lock_guard lock(mutex_);
    Run("BEGIN");
    for (const std::int64_t id : ids) {
        // The map decides what is still held. Skipping an id that is gone keeps its size from
        // being subtracted from bytes_ twice.
        const auto held = sizes_.find(id);
        if (held == sizes_.end())
            continue;  // dropped meanwhile
        Sqlite().bind_int64(remove_, 1, id);
        Sqlite().step(remove_);
        Sqlite().reset(remove_);
        bytes_ -= held->second;
        sizes_.erase(held);
    }
    if (!Run("COMMIT"))
        Fail("cannot write the spool");
}

std::int64_t TReadingSpool::Queued() const
{
    std::lock_guard lock(mutex_);
    return std::int64_t(sizes_.size());
}

std::int64_t TReadingSpool::Dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

QString TReadingSpool::Failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

std::set<QByteArray> TReadingSpool::RetainedTopics()
{
    std::set<QByteArray> topics;
    std::lock_guard lock(mutex_);
    sqlite3_stmt* select = Prepare("SELECT topic FROM retained");
    while (select && Sqlite().step(select) == SQLITE_ROW)
        topics.insert(
            QByteArray(static_cast<const char*>(Sqlite().column_blob(select, 0)), Sqlite().column_bytes(select, 0)));
    Sqlite().finalize(select);
    return topics;
}

void TReadingSpool::SetRetainedTopics(const std::set<QByteArray>& topics)
{
    // The old list is replaced as a whole in one transaction, so a process killed midway leaves
    // the earlier list; an empty set clears it.
    std::lock_guard lock(mutex_);
    Run("BEGIN");
    Run("DELETE FROM retained");
    sqlite3_stmt* insert = Prepare("INSERT OR IGNORE INTO retained (topic) VALUES (?)");
    for (const QByteArray& topic : topics) {
        Sqlite().bind_blob(insert, 1, topic.constData(), int(topic.size()), SQLITE_STATIC);
        Sqlite().step(insert);
        Sqlite().reset(insert);
    }
    Sqlite().finalize(insert);
    if (!Run("COMMIT"))
        Fail("cannot write the spool");
}

std::optional<std::int64_t> ParseSize(const QString& text)
{
    QString number = text.trimmed();
    std::int64_t unit = 1;
    if (!number.isEmpty()) {
        const QChar last = number.back().toUpper();
        // The power of 1024 becomes a shift by ten bits each: "100M" gives 100 * 2^20 = 104857600.
        // With "10MB" the last letter is no unit, the text stays whole and fails as a number.
        const int power = last == u'K' ? 1 : last == u'M' ? 2 : last == u'G' ? 3 : 0;
        if (power > 0) {
            number.chop(1);
            unit = std::int64_t(1) << (10 * power);
        }
    }
    bool ok = false;
    const qint64 value = number.toLongLong(&ok, 10);
    // Dividing the cap of 2^50 by the unit tests the product without computing it, so the
    // multiplication below cannot overflow: "1048576G" is just accepted, "1048577G" is refused.
    // Zero, negative and empty sizes give none.
    if (!ok || value <= 0 || value > (std::int64_t(1) << 50) / unit)
        return std::nullopt;
    return value * unit;
}

}  // namespace cli
