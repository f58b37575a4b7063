#pragma once

// Pieces shared by the three cache databases (application, contact, message): opening a file that only its
// owner may read, running schema statements with their errors kept, and the per-user handle that the contact
// and message databases bind to the logged-in user's files.

#include "tvdatabase.h"

#include <QMutex>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace tivoraSDK::cachedb {

// Opens the wrapper. A missing file is first created empty with mode 0600 (SQLite takes an empty file as a new
// database and gives its journal the same mode); an existing one is restricted to its owner. True when open.
bool openOwnerOnly(TVDatabase *database);

// Runs one statement on the wrapper's connection; on failure *error (when given) receives the query's error.
bool execStatement(TVDatabase *database, const QString &sql, QSqlError *error = nullptr);

// True when every named table exists; a failing count query is logged (as a table check that could not run)
// and answers false. owner names the database in the trace.
bool holdsTables(TVDatabase *database, const QStringList &tables, const char *owner);

// Creates one table and then its indexes. A failing CREATE TABLE is logged and skips the indexes; a failing
// index is logged only (the table is usable without it). True when the table statement succeeded.
bool createTable(TVDatabase *database, const QString &createTable, const QStringList &indexes);

// Inserts seed rows in one transaction. A row whose key exists already fails on that key and keeps the stored
// values, so the results are not looked at.
void insertSeedRows(TVDatabase *database, const QStringList &inserts);

// Logs a failure of a database step through the suite's log (title "0000") and the Qt warning stream.
void logFailure(const char *function, const QString &text);

// The handle of one of the logged-in user's databases (<database folder>/<userIdMd5>/<folder>/<name>.db) and
// the lock that serialises every statement sequence on it. The threads of the library share the one
// connection under that lock; bind() swaps in the current user's file under the same lock, so a statement
// never runs on a handle that is being released.
class UserDatabaseHandle
{
public:
    UserDatabaseHandle(const char *ownerName, const QString &folder, const QString &name);
    ~UserDatabaseHandle();
    UserDatabaseHandle(const UserDatabaseHandle &) = delete;
    UserDatabaseHandle &operator=(const UserDatabaseHandle &) = delete;

    QMutex *mutex() { return &m_mutex; }
    // The bound wrapper, or null; read it only while holding mutex().
    TVDatabase *database() const { return m_database; }

    // Binds the current account's file and closes and releases the previous one. Without a userIdMd5 nothing
    // is bound (every account would share one folder) and later statements fail until the next bind.
    void bind();

    // The calls below expect mutex() to be held.
    bool fileExists() const;
    bool open();
    // Counts the binds, so that an owner can tell a newly bound file from one it has already prepared.
    quint64 generation() const { return m_generation; }

private:
    const char *m_ownerName;
    QString m_folder;
    QString m_name;
    QMutex m_mutex;
    TVDatabase *m_database = nullptr;
    quint64 m_generation = 0;
};

} // namespace tivoraSDK::cachedb
