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
// Multi-statement writers wrap their statements in a Transaction, which rolls back unless committed. The
// helpers below hold that shape once: TVSDK_DAO_READ and TVSDK_DAO_COUNT for reads, TVSDK_DAO_WRITE for one
// statement, TVSDK_DAO_WRITE_ALL for statements that stand or fall together, TVSDK_DAO_WRITE_LIST for a list
// saved with its synchronisation time.

#include "cache/cachedatabase.h"
#include "contactsyncrecordentity.h"
#include "tvdatabase.h"

#include <QDebug>
#include <QList>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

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
// The same on the connection's kept query for the text (TVDatabase::keptQuery), for statements run for every
// message: compiled once per connection. query is the kept one, also on failure (for its error); a reading
// statement is finish()ed before the lock is released.
bool runKept(TVDatabase *database, const QString &sql, const QVariantList &values, QSqlQuery *&query);

// A statement binding a list ("in (?,...)") may have no more parameters than the SQLite library the driver uses
// allows (sqlite3_limit: 999 in the older builds, 32766 in newer ones). runWithList runs such a statement once per
// slice of the list's distinct values (500 at most), so that a value named twice acts once, as in one "in (...)"; the
// caller holds the database's lock and, for a write, a Transaction around it, so that the slices stand or fall
// together.

// The most parameters one statement may have on the driver's open connection; 999 when the library cannot be asked.
int variableLimit(const QSqlDriver *driver);

// Runs sqlFor(n) (a text whose list has n marks) once per slice of the distinct values, binding the leading values,
// the slice and then the trailing values, and hands every row of a reading statement to take. False at the first
// statement that fails (query holds its error); true without a statement for an empty list.
bool runWithList(QSqlQuery &query, const std::function<QString(int n)> &sqlFor, const QVariantList &leading,
                 const QVariantList &values, const QVariantList &trailing,
                 const std::function<void(const QSqlQuery &)> &take = {});

// User or group ids given as decimal texts, as the values of an "in (?,...)" list. When one of them is not a
// number, values stays empty, the refusal is reported under the function's name and the answer is false, so
// the caller can fail before any statement. An empty list gives an empty "in ()", which matches nothing.
bool idValues(const QList<QString> &ids, QVariantList &values, const char *function);

// The detailed report: "<head>, type:%1,nativeErrorCode:%2,text:%3" to the Qt debug stream and, as an error
// with the title "0000", to the suite's log under the given function name.
void reportError(const char *file, int line, const char *function, const QString &head, const QSqlError &error);
// The short report: "<head>" and the error text, to the same two places.
void reportShortError(const char *file, int line, const char *function, const QString &head, const QSqlError &error);

// A message of the store's own (a connection that stays closed), to the same two places.
void reportText(const char *file, int line, const char *function, const QString &message);

// reportError or reportShortError.
using Report = void (*)(const char *file, int line, const char *function, const QString &head, const QSqlError &error);

#define TVSDK_DAO_REPORT(function, head, error)                                                                        \
    tivoraSDK::daoutil::reportError(__FILE__, __LINE__, (function), QStringLiteral(head), (error))
#define TVSDK_DAO_REPORT_SHORT(function, head, error)                                                                  \
    tivoraSDK::daoutil::reportShortError(__FILE__, __LINE__, (function), QStringLiteral(head), (error))
#define TVSDK_DAO_REPORT_TEXT(function, message)                                                                       \
    tivoraSDK::daoutil::reportText(__FILE__, __LINE__, (function), (message))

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

// A read on a connection whose database lock the caller holds: hands each row to take(query), in the order
// the statement yields them. False, with nothing taken, when the statement fails (reported with report()
// under its head).
template<typename Take>
bool readEach(const char *file, int line, DatabaseLock &lock, const char *function, Report report, const char *head,
              const QString &sql, const QVariantList &values, Take take)
{
    QSqlQuery query(lock.handle());
    query.setForwardOnly(true);
    if (!run(query, sql, values)) {
        report(file, line, function, QString::fromLatin1(head), query.lastError());
        return false;
    }
    while (query.next())
        take(static_cast<const QSqlQuery &>(query));
    return true;
}

// The same under the owner's lock, taken here. Without a database (no user bound yet: a warning) or when the
// connection does not open, it runs nothing and answers false.
template<typename Owner, typename Take>
bool readEach(const char *file, int line, Owner *owner, const char *function, Report report, const char *head,
              const QString &sql, const QVariantList &values, Take take)
{
    DatabaseLock lock(owner);
    if (!lock.database()) {
        qWarning() << function << "_db is null";
        return false;
    }
    return lock.open() && readEach(file, line, lock, function, report, head, sql, values, take);
}

#define TVSDK_DAO_READ(lockOrOwner, function, report, head, sql, values, ...)                                          \
    tivoraSDK::daoutil::readEach(__FILE__, __LINE__, (lockOrOwner), (function), (report), (head), (sql), (values),     \
                                 __VA_ARGS__)

// The count a "SELECT count(*) ..." gives under the owner's lock; 0 when it cannot be read.
template<typename Owner>
int countOnce(const char *file, int line, Owner *owner, const char *function, const char *head, const QString &sql,
              const QVariantList &values)
{
    int count = 0;
    readEach(file, line, owner, function, &reportError, head, sql, values,
             [&count](const QSqlQuery &query) { count = query.value(0).toInt(); });
    return count;
}

#define TVSDK_DAO_COUNT(owner, function, head, sql, values)                                                            \
    tivoraSDK::daoutil::countOnce(__FILE__, __LINE__, (owner), (function), (head), (sql), (values))

// One write statement under the owner's lock: opens the connection, runs the statement and reports a failure
// with report() under the caller's position. True when it ran.
template<typename Owner>
bool writeOnce(Owner *owner, const char *file, int line, const char *function, Report report, const QString &head,
               const QString &sql, const QVariantList &values)
{
    DatabaseLock lock(owner);
    if (!lock.open())
        return false;
    QSqlQuery query(lock.handle());
    if (run(query, sql, values))
        return true;
    report(file, line, function, head, query.lastError());
    return false;
}

// Reports in the detailed form.
#define TVSDK_DAO_WRITE(owner, function, head, sql, values)                                                            \
    tivoraSDK::daoutil::writeOnce((owner), __FILE__, __LINE__, (function), &tivoraSDK::daoutil::reportError,           \
                                  QStringLiteral(head), (sql), (values))
// Reports in the short form.
#define TVSDK_DAO_WRITE_SHORT(owner, function, head, sql, values)                                                      \
    tivoraSDK::daoutil::writeOnce((owner), __FILE__, __LINE__, (function), &tivoraSDK::daoutil::reportShortError,      \
                                  QStringLiteral(head), (sql), (values))

// One statement of a writeAll() sequence and the head of its failure report. A step made by listStep() binds a
// list of values (runWithList): sql is then unused, values are its leading values.
struct Step
{
    const char *head;
    QString sql;
    QVariantList values;
    std::function<QString(int n)> listSql = {};
    QVariantList list = {};
};

inline Step listStep(const char *head, std::function<QString(int n)> sqlFor, const QVariantList &leading,
                     const QVariantList &list)
{
    return Step{head, QString(), leading, std::move(sqlFor), list};
}

// Statements that stand or fall together: run in order in one transaction under the owner's lock. The first
// failure is reported in the detailed form under its step's head and rolls back what ran before it. True when
// committed.
template<typename Owner>
bool writeAll(Owner *owner, const char *file, int line, const char *function, const QList<Step> &steps)
{
    DatabaseLock lock(owner);
    if (!lock.open())
        return false;
    Transaction transaction(lock.handle(), function);
    if (!transaction.isActive())
        return false;
    QSqlQuery query(lock.handle());
    for (const Step &step : steps) {
        const bool ran = step.listSql ? runWithList(query, step.listSql, step.values, step.list, {})
                                      : run(query, step.sql, step.values);
        if (!ran) {
            reportError(file, line, function, QString::fromLatin1(step.head), query.lastError());
            return false;
        }
    }
    return transaction.commit();
}

#define TVSDK_DAO_WRITE_ALL(owner, function, ...)                                                                      \
    tivoraSDK::daoutil::writeAll((owner), __FILE__, __LINE__, (function), __VA_ARGS__)

// The sync-time stamp that ends the list saves of synchronised data: sets the record's time on its item of the
// ContactSyncRecord table of the database written. It only updates: each database is created with the rows of
// its items, so an unknown item changes nothing and still succeeds.
Step syncStamp(const char *head, const ContactSyncRecordEntity &record);

// A list save on a connection whose database lock the caller holds: every row with rowSql and then the last
// step (the list's stamp), in one transaction, so a synchronisation of any length costs one commit and is
// stored whole or not at all. The first failure is reported with report() under its head and rolls back; true
// when committed.
template<typename Entity, typename ValuesOf>
bool writeList(const char *file, int line, QSqlDatabase &handle, const char *function, Report report,
               const char *rowHead, const QString &rowSql, const QList<Entity> &rows, ValuesOf valuesOf,
               const Step &last)
{
    Transaction transaction(handle, function);
    if (!transaction.isActive())
        return false;
    QSqlQuery query(handle);
    for (const Entity &row : rows) {
        if (!run(query, rowSql, valuesOf(row))) {
            report(file, line, function, QString::fromLatin1(rowHead), query.lastError());
            return false;
        }
    }
    if (!run(query, last.sql, last.values)) {
        report(file, line, function, QString::fromLatin1(last.head), query.lastError());
        return false;
    }
    return transaction.commit();
}

#define TVSDK_DAO_WRITE_LIST(handle, function, report, rowHead, rowSql, rows, valuesOf, last)                          \
    tivoraSDK::daoutil::writeList(__FILE__, __LINE__, (handle), (function), (report), (rowHead), (rowSql), (rows),     \
                                  (valuesOf), (last))

} // namespace tivoraSDK::daoutil
