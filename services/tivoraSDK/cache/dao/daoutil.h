#pragma once

// What every store of the cache databases shares. Statement texts carry only the table and column names of
// cachetables.h; every value (ids, names, times, limits) is bound, so a quote or a "%2" in a value can never
// change what a statement does.
//
// A store operation:
//   DatabaseLock lock(tivoraSDK::tivoraMsgDatabase::instance());   // the database's mutex, for the whole call
//   if (!lock.open()) return false;
//   QSqlQuery query(lock.handle());
//   if (!daoutil::run(query, sql, {values...})) { TVSDK_DAO_REPORT("Dao::method", "Dao::method error", query);
//   ...
// Multi-statement writers wrap their statements in a Transaction, which rolls back unless committed.

#include "cache/cachedatabase.h"
#include "tvdatabase.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace tivoraSDK::daoutil {

// "A,B,C".
QString columns(const QStringList &names);
// "?,?,?" with n marks.
QString placeholders(int n);

// A text value; a null QString is bound as '' like an empty one, never as SQL NULL.
QVariant text(const QString &value);
// A text value that is SQL NULL when empty (columns under a unique index where "no value" must not collide).
QVariant textOrNull(const QString &value);

// Prepares the statement, binds the values in order and executes it. True when it ran.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values = {});

// The detailed report: "<head>, type:%1,nativeErrorCode:%2,text:%3" to the Qt debug stream and, as an error
// with the title "0000", to the suite's log under the given function name.
void reportError(const char *file, int line, const char *function, const QString &head, const QSqlError &error);
// The short report: "<head>" and the error text, to the same two places.
void reportShortError(const char *file, int line, const char *function, const QString &head, const QSqlError &error);

#define TVSDK_DAO_REPORT(function, head, error)                                                                        \
    tivoraSDK::daoutil::reportError(__FILE__, __LINE__, (function), QStringLiteral(head), (error))
#define TVSDK_DAO_REPORT_SHORT(function, head, error)                                                                  \
    tivoraSDK::daoutil::reportShortError(__FILE__, __LINE__, (function), QStringLiteral(head), (error))

// Holds a cache database's mutex for the life of the object and hands out the database bound at the time of
// locking. Works with any owner that has mutex() and database() (the contact and message databases).
class DatabaseLock
{
public:
    template<typename Owner>
    explicit DatabaseLock(Owner *owner)
        : m_locker(owner->mutex())
        , m_database(owner->database())
    {}
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    // Null before the database's first init() or while no user is bound.
    TVDatabase *database() const { return m_database; }
    // Opens the connection (a no-op when it is open); false without a database or when it does not open.
    bool open() { return m_database && cachedb::openOwnerOnly(m_database); }
    QSqlDatabase &handle() { return m_database->getHandle(); }

private:
    QMutexLocker m_locker;
    TVDatabase *m_database;
};

// One write statement under the owner's lock: opens the connection, runs the statement and reports a failure
// in the detailed form under the caller's position. True when it ran.
template<typename Owner>
bool writeOnce(Owner *owner, const char *file, int line, const char *function, const QString &head, const QString &sql,
               const QVariantList &values)
{
    DatabaseLock lock(owner);
    if (!lock.open())
        return false;
    QSqlQuery query(lock.handle());
    if (run(query, sql, values))
        return true;
    reportError(file, line, function, head, query.lastError());
    return false;
}

#define TVSDK_DAO_WRITE(owner, function, head, sql, values)                                                            \
    tivoraSDK::daoutil::writeOnce((owner), __FILE__, __LINE__, (function), QStringLiteral(head), (sql), (values))

// A transaction on a connection that rolls back when it ends without a successful commit(), so no return path
// leaves the shared connection inside a transaction.
class Transaction
{
public:
    // A transaction that cannot be begun is reported under the function's name; check isActive().
    Transaction(QSqlDatabase &handle, const char *function);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }
    // Commits; a refused commit is rolled back. True when committed.
    bool commit();
    void rollback();

private:
    QSqlDatabase &m_handle;
    bool m_active = false;
};

} // namespace tivoraSDK::daoutil
