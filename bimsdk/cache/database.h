#pragma once

// Thin object layer over the engine's SQLCipher connections.
//
// Opening, keying, preparing, beginning a transaction and stepping through rows throw database_error;
// executing, binding, resetting, finishing, committing and rolling back hand the SQLite result code back
// to the caller. A connection and its statements are used by one thread at a time.
//
// A connection keeps the statements it prepared: a statement object that ends gives its prepared statement back
// (reset, bindings cleared), and the next statement object of the same text on that connection takes it instead
// of preparing the text again.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Brevanto::IM {

class database;

// Open flags, with the SQLite values.
enum DatabaseOpenFlags : int
{
    kOpenReadOnly = 1,
    kOpenReadWrite = 2,
    kOpenCreate = 4,
    kOpenReadWriteCreate = kOpenReadWrite | kOpenCreate,
};

// A result code other than OK, ROW and DONE that SQLite gave on a connection, with SQLite's own text for it, read
// when it happened (a rollback that follows would replace the connection's text with its own).
struct DatabaseFailure
{
    int code = 0; // SQLite's extended result code (13 "database or disk is full", 778 a write's I/O error); 0: none
    std::string text;

    explicit operator bool() const { return code != 0; }
};

class database_error : public std::runtime_error
{
public:
    explicit database_error(const char *message);
    explicit database_error(const std::string &message);
    // The connection's current SQLite error text.
    explicit database_error(const database &db);
};

class database
{
public:
    // Opens the file when the name is not empty; throws database_error "can't connect database" on failure.
    explicit database(const std::string &fileName = std::string(), const std::string &poolName = std::string(),
                      int flags = kOpenReadWriteCreate, const char *vfs = nullptr);
    ~database();
    database(const database &) = delete;
    database &operator=(const database &) = delete;

    // Applies the passphrase; throws database_error when SQLCipher refuses it. A wrong passphrase is only
    // noticed by the first statement that reads the file.
    void key(const char *passphrase);
    void key(const std::string &passphrase);

    // Runs the text without a row callback; returns the SQLite result code, never throws.
    int execute(const char *sql);
    int execute(const std::string &sql) { return execute(sql.c_str()); }

    // Closes the connection; on success the handle becomes empty. Returns the SQLite result code.
    int disconnect();

    bool connected() const { return m_handle != nullptr; }
    const std::string &poolName() const { return m_poolName; }
    // The connection's current SQLite error text.
    std::string errorMessage() const;
    // The first failure of a step, an execute, a prepare or a begin, commit or rollback on this connection since the
    // last call (or since it opened); the call forgets it.
    DatabaseFailure takeFailure();

    sqlite3 *handle() const { return m_handle; }

    // A number no other connection of the process has, for caches kept per connection.
    std::uint64_t serial() const { return m_serial; }
    // Rows inserted, updated or deleted in the table through this connection since it opened, rolled back ones
    // included (a row that REPLACE removes is not counted; the row it inserts is).
    std::uint64_t writesTo(const char *table) const;
    // Rows inserted, updated or deleted through this connection since it opened, in every table; unlike
    // writesTo, it also counts a table emptied at once by a DELETE without WHERE.
    long long totalChanges() const;
    // PRAGMA data_version: changes when another connection commits to the file. -1 when it cannot be read.
    long long dataVersion();
    // The most parameters one statement may have on this connection, as the library in use allows (999 in older
    // builds of SQLite, 32766 in newer ones); 0 without a connection.
    int variableLimit() const;

    // Statements kept for reuse at most; the one given back longest ago is finalized first.
    static constexpr size_t kKeptStatements = 64;

private:
    friend class statement;
    friend class command;
    friend class query;
    friend class transaction;

    struct KeptStatement
    {
        std::string sql;
        sqlite3_stmt *stmt = nullptr;
    };

    // A kept statement of this text, or a new one; throws database_error when the text does not prepare.
    sqlite3_stmt *takeStatement(const char *sql);
    // Resets the statement, clears its bindings and keeps it; returns the reset's code (that of the last step).
    int giveBack(sqlite3_stmt *stmt);
    // Runs a one-step statement (BEGIN, COMMIT, ROLLBACK) through the kept statements; never throws.
    int runKept(const char *sql) noexcept;
    void finalizeKept();
    static void onRowWritten(void *self, int operation, const char *database, const char *table, long long rowid);
    // Keeps the failure rc stands for, unless one is kept already: the first failure is the cause of what follows.
    void noteFailure(int rc) noexcept;

    sqlite3 *m_handle = nullptr;
    std::string m_poolName;
    std::uint64_t m_serial = 0;
    std::vector<KeptStatement> m_kept; // most recently given back last
    std::vector<std::pair<std::string, std::uint64_t>> m_writes;
    DatabaseFailure m_failure;
};

class statement
{
public:
    // Prepares the whole text; throws database_error on failure. A null text leaves the statement unprepared.
    statement(database &db, const char *sql);
    statement(database &db, const std::string &sql)
        : statement(db, sql.c_str())
    {}
    virtual ~statement();
    statement(const statement &) = delete;
    statement &operator=(const statement &) = delete;

    // Parameters are numbered from 1. Texts are copied by SQLite; a null C string binds NULL.
    int bind(int index, const std::string &value);
    int bind(int index, const char *value);
    int bind(int index, int value);
    int bind(int index, long value);
    int bind(int index, long long value);

    int reset();
    // Finalizes the statement; it becomes unprepared.
    int finish();

protected:
    database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// A statement run for its effect.
class command : public statement
{
public:
    using statement::statement;

    // Steps once: 0 when the statement completed, otherwise the step's own code (100 when it yields a row).
    // Throws database_error when the statement's text no longer prepares.
    int execute();
};

// A statement whose rows are read.
class query : public statement
{
public:
    using statement::statement;

    // The current row; valid until the next step. Columns are numbered from 0.
    class rows
    {
    public:
        explicit rows(sqlite3_stmt *stmt)
            : m_stmt(stmt)
        {}
        template<typename T> T get(int column) const;

    private:
        sqlite3_stmt *m_stmt;
    };

    class iterator
    {
    public:
        iterator(query *owner, int rc)
            : m_query(owner)
            , m_rc(rc)
        {}
        // Steps again; throws database_error unless the step gives a row or completes.
        iterator &operator++();
        rows operator*() const;
        bool operator==(const iterator &other) const { return m_rc == other.m_rc; }
        bool operator!=(const iterator &other) const { return m_rc != other.m_rc; }

    private:
        query *m_query;
        int m_rc;
    };

    // Steps once; throws database_error unless the step gives a row or completes.
    iterator begin();
    iterator end();

    int column_count() const;
    // UTF-8 name of a result column.
    const char *column_name(int index) const;

private:
    int step();
};

template<> int query::rows::get<int>(int column) const;
template<> long query::rows::get<long>(int column) const;
template<> long long query::rows::get<long long>(int column) const;
// A NULL column reads as the empty string.
template<> std::string query::rows::get<std::string>(int column) const;

class transaction
{
public:
    // Executes "BEGIN IMMEDIATE" when reserve is set, "BEGIN" otherwise; throws database_error on failure.
    explicit transaction(database &db, bool commitOnDestroy = false, bool reserve = false);
    // When neither committed nor rolled back: "COMMIT" if commitOnDestroy is set, otherwise "ROLLBACK".
    ~transaction();
    transaction(const transaction &) = delete;
    transaction &operator=(const transaction &) = delete;

    int commit();
    int rollback();

private:
    database *m_db;
    bool m_commitOnDestroy;
};

// Doubles every single quote, for free text formatted into an SQL literal.
std::string escapeSqlQuotes(const std::string &text);

} // namespace Brevanto::IM
