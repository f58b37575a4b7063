#include "bimsdk/cache/database.h"

#include "bimsdk/cache/sqlitelibrary.h"

#include <cstring>

namespace Brevanto::IM {

namespace {

const char *const kCannotConnect = "can't connect database";

const SqliteApi &api()
{
    const SqliteApi *loaded = sqliteApi();
    if (!loaded)
        throw database_error(kCannotConnect);
    return *loaded;
}

// Entry points for paths that must not throw; null when the library is not there (no handle can exist then).
const SqliteApi *apiOrNull()
{
    return sqliteApi();
}

} // namespace

database_error::database_error(const char *message)
    : std::runtime_error(message ? message : "")
{}

database_error::database_error(const std::string &message)
    : std::runtime_error(message)
{}

database_error::database_error(const database &db)
    : std::runtime_error(db.errorMessage())
{}

// ---- database ----

database::database(const std::string &fileName, const std::string &poolName, int flags, const char *vfs)
{
    if (fileName.empty())
        return;
    const SqliteApi &sqlite = api();
    sqlite3 *handle = nullptr;
    if (sqlite.open_v2(fileName.c_str(), &handle, flags, vfs) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; release it.
        if (handle)
            sqlite.close(handle);
        throw database_error(kCannotConnect);
    }
    m_handle = handle;
    m_poolName = poolName;
}

database::~database()
{
    if (m_handle)
        disconnect();
}

void database::key(const char *passphrase)
{
    key(std::string(passphrase ? passphrase : ""));
}

void database::key(const std::string &passphrase)
{
    if (!m_handle)
        throw database_error(kCannotConnect);
    if (api().key(m_handle, passphrase.data(), static_cast<int>(passphrase.size())) != SQLITE_OK)
        throw database_error(*this);
}

int database::execute(const char *sql)
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite || !sql)
        return SQLITE_MISUSE;
    return sqlite->exec(m_handle, sql, nullptr, nullptr, nullptr);
}

int database::disconnect()
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return SQLITE_OK;
    const int rc = sqlite->close(m_handle);
    if (rc == SQLITE_OK)
        m_handle = nullptr;
    return rc;
}

std::string database::errorMessage() const
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return kCannotConnect;
    const char *text = sqlite->errmsg(m_handle);
    return text ? text : "";
}

// ---- statement ----

statement::statement(database &db, const char *sql)
    : m_db(db)
{
    if (!sql)
        return;
    if (!db.handle())
        throw database_error(kCannotConnect);
    const SqliteApi &sqlite = api();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite.prepare_v2(db.handle(), sql, static_cast<int>(std::strlen(sql)), &stmt, nullptr) != SQLITE_OK) {
        if (stmt)
            sqlite.finalize(stmt);
        throw database_error(db);
    }
    m_stmt = stmt;
}

statement::~statement()
{
    finish();
}

int statement::bind(int index, const std::string &value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

int statement::bind(int index, const char *value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_text(m_stmt, index, value, -1, SQLITE_TRANSIENT);
}

int statement::bind(int index, int value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_int(m_stmt, index, value);
}

int statement::bind(int index, long value)
{
    return bind(index, static_cast<long long>(value));
}

int statement::bind(int index, long long value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value));
}

int statement::reset()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->reset(m_stmt);
}

int statement::finish()
{
    if (!m_stmt)
        return SQLITE_OK;
    const int rc = apiOrNull()->finalize(m_stmt);
    m_stmt = nullptr;
    return rc;
}

// ---- command ----

int command::execute()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    const int rc = apiOrNull()->step(m_stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// ---- query ----

int query::step()
{
    if (!m_stmt)
        throw database_error(kCannotConnect);
    const int rc = apiOrNull()->step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw database_error(m_db);
    return rc;
}

query::iterator query::begin()
{
    return iterator(this, step());
}

query::iterator query::end()
{
    return iterator(this, SQLITE_DONE);
}

query::iterator &query::iterator::operator++()
{
    m_rc = m_query->step();
    return *this;
}

query::rows query::iterator::operator*() const
{
    return rows(m_query->m_stmt);
}

int query::column_count() const
{
    return m_stmt ? apiOrNull()->column_count(m_stmt) : 0;
}

const char *query::column_name(int index) const
{
    return m_stmt ? apiOrNull()->column_name(m_stmt, index) : nullptr;
}

template<> int query::rows::get<int>(int column) const
{
    return apiOrNull()->column_int(m_stmt, column);
}

template<> long long query::rows::get<long long>(int column) const
{
    return static_cast<long long>(apiOrNull()->column_int64(m_stmt, column));
}

template<> long query::rows::get<long>(int column) const
{
    return static_cast<long>(get<long long>(column));
}

template<> std::string query::rows::get<std::string>(int column) const
{
    const SqliteApi *sqlite = apiOrNull();
    const unsigned char *text = sqlite->column_text(m_stmt, column);
    if (!text)
        return std::string();
    return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite->column_bytes(m_stmt, column)));
}

// ---- transaction ----

transaction::transaction(database &db, bool commitOnDestroy, bool reserve)
    : m_db(&db)
    , m_commitOnDestroy(commitOnDestroy)
{
    if (db.execute(reserve ? "BEGIN IMMEDIATE" : "BEGIN") != SQLITE_OK)
        throw database_error(db);
}

transaction::~transaction()
{
    if (!m_db)
        return;
    database *db = m_db;
    m_db = nullptr;
    db->execute(m_commitOnDestroy ? "COMMIT" : "ROLLBACK");
}

int transaction::commit()
{
    database *db = m_db;
    m_db = nullptr;
    return db ? db->execute("COMMIT") : SQLITE_MISUSE;
}

int transaction::rollback()
{
    database *db = m_db;
    m_db = nullptr;
    return db ? db->execute("ROLLBACK") : SQLITE_MISUSE;
}

// ---- helpers ----

std::string escapeSqlQuotes(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

} // namespace Brevanto::IM
