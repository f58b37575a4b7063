#pragma once

// The engine reaches SQLCipher only through this table of entry points, resolved from a privately loaded copy
// of the library. Nothing in the engine links against or exports an SQLite symbol, so a host program that
// also uses the system SQLite (Qt's driver does) keeps each library on its own copy, in either load order.

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace Brevanto::IM {

struct SqliteApi
{
    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_close) close = nullptr;
    decltype(&::sqlite3_key) key = nullptr;
    decltype(&::sqlite3_file_control) file_control = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_extended_errcode) extended_errcode = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_reset) reset = nullptr;
    decltype(&::sqlite3_clear_bindings) clear_bindings = nullptr;
    decltype(&::sqlite3_sql) sql = nullptr;
    decltype(&::sqlite3_update_hook) update_hook = nullptr;
    decltype(&::sqlite3_total_changes) total_changes = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_bind_text) bind_text = nullptr;
    decltype(&::sqlite3_bind_int) bind_int = nullptr;
    decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&::sqlite3_column_count) column_count = nullptr;
    decltype(&::sqlite3_column_name) column_name = nullptr;
    decltype(&::sqlite3_column_int) column_int = nullptr;
    decltype(&::sqlite3_column_int64) column_int64 = nullptr;
    decltype(&::sqlite3_column_text) column_text = nullptr;
    decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&::sqlite3_libversion) libversion = nullptr;
    decltype(&::sqlite3_wal_hook) wal_hook = nullptr;
    decltype(&::sqlite3_wal_checkpoint_v2) wal_checkpoint_v2 = nullptr;
    decltype(&::sqlite3_progress_handler) progress_handler = nullptr;
    decltype(&::sqlite3_limit) limit = nullptr;
};

// The resolved entry points of the SQLCipher shared library, loaded on first use; null when the library or
// one of its symbols could not be loaded (logged once). Loading happens once per process and is thread-safe.
const SqliteApi *sqliteApi();

} // namespace Brevanto::IM
