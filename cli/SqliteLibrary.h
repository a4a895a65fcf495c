#pragma once
// libsqlite3, loaded when the monitor's spool is first opened instead of at every start of
// the program: only `monitor` with an outlet uses it.

#include <QString>

#include <sqlite3.h>

namespace cli {

// The library's functions that the spool calls, by their names without "sqlite3_".
struct TSqlite {
    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_close) close = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_reset) reset = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_bind_blob) bind_blob = nullptr;
    decltype(&::sqlite3_bind_int) bind_int = nullptr;
    decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&::sqlite3_column_blob) column_blob = nullptr;
    decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&::sqlite3_column_int64) column_int64 = nullptr;
    decltype(&::sqlite3_last_insert_rowid) last_insert_rowid = nullptr;
};

// Loads the library, once (any thread); what went wrong, empty when it is there.
QString LoadSqlite();
// The library's functions, once LoadSqlite() has succeeded.
const TSqlite& Sqlite();

}  // namespace cli
