#include "bimsdk/cache/database.h"

#include "bimsdk/cache/sqlitelibrary.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Narrows an existing regular file (never a link) to its owner. By its path only: closing a descriptor of a file
// drops every lock this process holds on it, and other connections of this process may hold SQLite's.
void narrowToOwner(const std::string &path)
{
    struct stat status = {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::chmod(path.c_str(), status.st_mode & 0700);
}

// The database and its journals hold the user's messages: they are the user's alone. A database about to be
// created is made 0600 before SQLite opens it (its journals take the database's mode); existing ones are narrowed.
void keepPrivate(const std::string &fileName, int flags)
{
    if (fileName == ":memory:" || fileName.rfind("file:", 0) == 0)
        return;
    struct stat status = {};
    if ((flags & kOpenCreate) && ::lstat(fileName.c_str(), &status) != 0 && errno == ENOENT) {
        // A file that did not exist is open nowhere in this process.
        const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        narrowToOwner(fileName + suffix);
}

std::uint64_t nextConnectionSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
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
    keepPrivate(fileName, flags);
    sqlite3 *handle = nullptr;
    if (sqlite.open_v2(fileName.c_str(), &handle, flags, vfs) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; release it.
        if (handle)
            sqlite.close(handle);
        throw database_error(kCannotConnect);
    }
    m_handle = handle;
    m_poolName = poolName;
    m_serial = nextConnectionSerial();
    sqlite.update_hook(m_handle, &database::onRowWritten, this);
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
    finalizeKept();
    const int rc = sqlite->close(m_handle);
    if (rc == SQLITE_OK)
        m_handle = nullptr;
    return rc;
}

std::uint64_t database::writesTo(const char *table) const
{
    for (const auto &entry : m_writes) {
        if (entry.first == table)
            return entry.second;
    }
    return 0;
}

long long database::totalChanges() const
{
    const SqliteApi *sqlite = apiOrNull();
    return m_handle && sqlite ? sqlite->total_changes(m_handle) : -1;
}

void database::onRowWritten(void *self, int, const char *, const char *table, long long)
{
    // Called by SQLite inside the step that writes the row: only our own counters are touched here.
    auto &writes = static_cast<database *>(self)->m_writes;
    for (auto &entry : writes) {
        if (entry.first == table) {
            ++entry.second;
            return;
        }
    }
    writes.emplace_back(table, 1);
}

long long database::dataVersion()
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return -1;
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = takeStatement("PRAGMA data_version;");
    } catch (const database_error &) {
        return -1;
    }
    const long long version = sqlite->step(stmt) == SQLITE_ROW ? sqlite->column_int64(stmt, 0) : -1;
    giveBack(stmt);
    return version;
}

sqlite3_stmt *database::takeStatement(const char *sql)
{
    const size_t length = std::strlen(sql);
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->sql.size() == length && std::memcmp(it->sql.data(), sql, length) == 0) {
            sqlite3_stmt *stmt = it->stmt;
            m_kept.erase(std::next(it).base());
            return stmt;
        }
    }
    const SqliteApi &sqlite = api();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite.prepare_v2(m_handle, sql, static_cast<int>(length), &stmt, nullptr) != SQLITE_OK) {
        if (stmt)
            sqlite.finalize(stmt);
        throw database_error(*this);
    }
    return stmt;
}

int database::giveBack(sqlite3_stmt *stmt)
{
    const SqliteApi *sqlite = apiOrNull();
    const int rc = sqlite->reset(stmt);
    sqlite->clear_bindings(stmt);
    const char *text = sqlite->sql(stmt);
    if (!m_handle || !text) {
        sqlite->finalize(stmt);
        return rc;
    }
    for (const KeptStatement &kept : m_kept) {
        if (kept.sql == text) {
            // Two statement objects of the same text were alive at once; one prepared statement is enough.
            sqlite->finalize(stmt);
            return rc;
        }
    }
    if (m_kept.size() >= kKeptStatements) {
        sqlite->finalize(m_kept.front().stmt);
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({text, stmt});
    return rc;
}

int database::runKept(const char *sql) noexcept
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return SQLITE_MISUSE;
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = takeStatement(sql);
    } catch (const std::exception &) {
        return SQLITE_ERROR;
    }
    const int rc = sqlite->step(stmt);
    giveBack(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

void database::finalizeKept()
{
    const SqliteApi *sqlite = apiOrNull();
    for (const KeptStatement &kept : m_kept)
        sqlite->finalize(kept.stmt);
    m_kept.clear();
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
    m_stmt = db.takeStatement(sql);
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
    sqlite3_stmt *stmt = m_stmt;
    m_stmt = nullptr;
    return m_db.giveBack(stmt);
}

// ---- command ----

int command::execute()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    const SqliteApi *sqlite = apiOrNull();
    const int rc = sqlite->step(m_stmt);
    if (rc == SQLITE_ERROR) {
        // A kept statement whose text no longer prepares (a table dropped since) fails here rather than where it
        // was made: it throws as a fresh statement of that text would have.
        sqlite3_stmt *fresh = nullptr;
        const int prepared = sqlite->prepare_v2(m_db.handle(), sqlite->sql(m_stmt), -1, &fresh, nullptr);
        if (fresh)
            sqlite->finalize(fresh);
        if (prepared != SQLITE_OK)
            throw database_error(m_db);
    }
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
    if (db.runKept(reserve ? "BEGIN IMMEDIATE;" : "BEGIN;") != SQLITE_OK)
        throw database_error(db);
}

transaction::~transaction()
{
    if (!m_db)
        return;
    database *db = m_db;
    m_db = nullptr;
    db->runKept(m_commitOnDestroy ? "COMMIT;" : "ROLLBACK;");
}

int transaction::commit()
{
    database *db = m_db;
    m_db = nullptr;
    return db ? db->runKept("COMMIT;") : SQLITE_MISUSE;
}

int transaction::rollback()
{
    database *db = m_db;
    m_db = nullptr;
    return db ? db->runKept("ROLLBACK;") : SQLITE_MISUSE;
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
