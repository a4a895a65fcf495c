/*
 * Fills one table of function pointers from libsqlite3 on the first call of LoadSqlite, and hands
 * it out through Sqlite. The pointers are null until then, so LoadSqlite must have returned an
 * empty text before one is called.
 */
#include "cli/SqliteLibrary.h"

#include "cli/RuntimeLibrary.h"

#include <mutex>

namespace cli {

namespace {

TSqlite functions;
QString loadError;

QString Load()
{
    // Never unloaded (a QLibrary leaves the library loaded when it goes): a spool may live
    // to the end of the process.
    static QLibrary library(QStringLiteral("sqlite3"), 0);
    if (!library.load())
        return QStringLiteral("the spool needs libsqlite3 (Debian: libsqlite3-0): %1").arg(library.errorString());
    TSqlite& f = functions;
    // Stops at the first function that is not found, so the library's error text below is about
    // that one. Those resolved before it stay in the table, so a filled pointer alone does not
    // prove success.
    const bool all =
        Resolve(library, "sqlite3_open_v2", f.open_v2) && Resolve(library, "sqlite3_close", f.close) &&
        Resolve(library, "sqlite3_errmsg", f.errmsg) && Resolve(library, "sqlite3_busy_timeout", f.busy_timeout) &&
        Resolve(library, "sqlite3_exec", f.exec) && Resolve(library, "sqlite3_prepare_v2", f.prepare_v2) &&
        Resolve(library, "sqlite3_step", f.step) && Resolve(library, "sqlite3_reset", f.reset) &&
        Resolve(library, "sqlite3_finalize", f.finalize) && Resolve(library, "sqlite3_bind_blob", f.bind_blob) &&
        Resolve(library, "sqlite3_bind_int", f.bind_int) && Resolve(library, "sqlite3_bind_int64", f.bind_int64) &&
        Resolve(library, "sqlite3_column_blob", f.column_blob) &&
        Resolve(library, "sqlite3_column_bytes", f.column_bytes) &&
        Resolve(library, "sqlite3_column_int64", f.column_int64) &&
        Resolve(library, "sqlite3_last_insert_rowid", f.last_insert_rowid);
    if (!all)
        return QStringLiteral("the spool needs libsqlite3 3.7 or later (Debian: libsqlite3-0): %1")
            .arg(library.errorString());
    return {};
}

}  // namespace

QString LoadSqlite()
{
    static std::once_flag once;
    // Threads that come together wait for the one that loads. A failure is kept too: later calls
    // return the same text without another try.
    std::call_once(once, [] { loadError = Load(); });
    return loadError;
}

const TSqlite& Sqlite() { return functions; }

}  // namespace cli
