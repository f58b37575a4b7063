/*
 * Loads SQLCipher at run time and hands out its functions as a table of pointers. sqliteApi asks
 * loadedLibrary for the one shared result, and the first such call opens the library and fills the
 * table through resolve. The outcome is fixed from then on, success or failure, and callers get
 * either a complete table or null.
 */
#include "bimsdk/cache/sqlitelibrary.h"

#include "bimsdk/enginelog.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace Brevanto::IM {

namespace {

const char *const kSqlCipherLibrary = "libsqlcipher.so.0";

// The api may be partly filled when ok is false, which is why sqliteApi tests ok and never passes
// such a table on.
struct LoadedLibrary
{
    SqliteApi api;
    bool ok = false;
    std::string error;
};

// Fn is deduced from the table's field, so the cast takes the signature that sqlite3.h declares.
// Nothing checks that the name belongs to that field: a mismatched pair would compile and call the
// wrong function.
template<typename Fn> bool resolve(void *handle, const char *name, Fn &target, std::string &error)
{
    void *symbol = ::dlsym(handle, name);
    if (!symbol) {
        error = std::string("missing symbol ") + name + " in " + kSqlCipherLibrary;
        return false;
    }
    target = reinterpret_cast<Fn>(symbol);
    return true;
}

LoadedLibrary &loadedLibrary()
{
    static LoadedLibrary loaded;
    static std::once_flag once;
    // A failed load is not tried again: the lambda returns normally in that case too, so call_once
    // counts as done.
    std::call_once(once, [] {
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so no other SQLite in the process
        // binds to them and none of them replaces a symbol another module resolves.
        void *handle = ::dlopen(kSqlCipherLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char *why = ::dlerror();
            loaded.error = why ? why : std::string("cannot load ") + kSqlCipherLibrary;
            return;
        }
        SqliteApi &a = loaded.api;
        std::string &e = loaded.error;
        // The chain stops at the first missing symbol. If sqlite3_key were absent, open_v2 and
        // close would be set, ok would stay false and error would name sqlite3_key.
        loaded.ok =
            resolve(handle, "sqlite3_open_v2", a.open_v2, e) && resolve(handle, "sqlite3_close", a.close, e) &&
            resolve(handle, "sqlite3_key", a.key, e) && resolve(handle, "sqlite3_file_control", a.file_control, e) &&
            resolve(handle, "sqlite3_errmsg", a.errmsg, e) &&
            resolve(handle, "sqlite3_extended_errcode", a.extended_errcode, e) &&
            resolve(handle, "sqlite3_exec", a.exec, e) && resolve(handle, "sqlite3_prepare_v2", a.prepare_v2, e) &&
            resolve(handle, "sqlite3_finalize", a.finalize, e) && resolve(handle, "sqlite3_reset", a.reset, e) &&
            resolve(handle, "sqlite3_clear_bindings", a.clear_bindings, e) &&
            resolve(handle, "sqlite3_sql", a.sql, e) && resolve(handle, "sqlite3_update_hook", a.update_hook, e) &&
            resolve(handle, "sqlite3_total_changes", a.total_changes, e) &&
            resolve(handle, "sqlite3_step", a.step, e) && resolve(handle, "sqlite3_bind_text", a.bind_text, e) &&
            resolve(handle, "sqlite3_bind_int", a.bind_int, e) &&
            resolve(handle, "sqlite3_bind_int64", a.bind_int64, e) &&
            resolve(handle, "sqlite3_column_count", a.column_count, e) &&
            resolve(handle, "sqlite3_column_name", a.column_name, e) &&
            resolve(handle, "sqlite3_column_int", a.column_int, e) &&
            resolve(handle, "sqlite3_column_int64", a.column_int64, e) &&
            resolve(handle, "sqlite3_column_text", a.column_text, e) &&
            resolve(handle, "sqlite3_column_bytes", a.column_bytes, e) &&
            resolve(handle, "sqlite3_libversion", a.libversion, e) &&
            resolve(handle, "sqlite3_wal_hook", a.wal_hook, e) &&
            resolve(handle, "sqlite3_wal_checkpoint_v2", a.wal_checkpoint_v2, e) &&
            resolve(handle, "sqlite3_progress_handler", a.progress_handler, e) &&
            resolve(handle, "sqlite3_limit", a.limit, e);
        // The handle stays open for the life of the process: connections may outlive any single user of it.
    });
    if (!loaded.ok) {
        // Every open fails with "can't connect database"; say once why.
        static std::once_flag reported;
        std::call_once(reported, [] { BIMLOG_ERROR("cannot use SQLCipher: %s", loaded.error.c_str()); });
    }
    return loaded;
}

} // namespace

const SqliteApi *sqliteApi()
{
    LoadedLibrary &loaded = loadedLibrary();
    return loaded.ok ? &loaded.api : nullptr;
}

} // namespace Brevanto::IM
