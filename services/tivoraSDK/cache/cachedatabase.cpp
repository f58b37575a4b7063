/*
 * Opens SQLite cache files with owner-only permissions, runs schema and seed statements on them,
 * and holds the per-user handle that changes with the account. The free functions work on the
 * wrapper's own connection and take no lock, so a caller sharing that connection must already hold
 * the handle's mutex. The order is bind(), then open() under the mutex, then the table check,
 * creation and seeding.
 */
#include "cachedatabase.h"

#include "sdklog.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tivoraSDK::cachedb {

bool openOwnerOnly(TVDatabase *database)
{
    // A handle passes null here before its first bind and after a bind without a userIdMd5.
    if (!database)
        return false;
    if (database->isOpen() && database->getHandle().isOpen())
        return true;

    const QString path = database->getDatabaseFilePath();
    // Without O_TRUNC an existing database keeps its content. Failure here is only logged; the
    // result still comes from database->open() below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        logFailure("cachedb::openOwnerOnly", QStringLiteral("cannot create %1: %2").arg(path, qt_error_string(errno)));
    } else {
        // The mode given to open() counts only for a file it creates, so an existing one gets 0600
        // here.
        if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
            logFailure("cachedb::openOwnerOnly",
                       QStringLiteral("cannot restrict %1 to its owner: %2").arg(path, qt_error_string(errno)));
        ::close(fd);
    }
    return database->open();
}

bool execStatement(TVDatabase *database, const QString &sql, QSqlError *error)
{
    QSqlQuery query(database->getHandle());
    if (query.exec(sql))
        return true;
    // The error is copied before the query goes away; on success the caller's object is left
    // untouched.
    if (error)
        *error = query.lastError();
    return false;
}

bool holdsTables(TVDatabase *database, const QStringList &tables, const char *owner)
{
    QStringList marks;
    // One placeholder per name: three tables give "?,?,?", and the names are bound in the same
    // order below.
    for (int i = 0; i < tables.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery query(database->getHandle());
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master where type='table' and name in (%1)")
                      .arg(marks.join(QLatin1Char(','))));
    for (const QString &table : tables)
        query.addBindValue(table);
    if (!query.exec()) {
        logFailure(owner, QStringLiteral("检验表是否存在，执行错误:%1").arg(query.lastError().text()));
        return false;
    }
    const int count = query.next() ? query.value(0).toInt() : 0;
    qDebug() << owner << "::checkDbIsValid count:" << count;
    // Names must be distinct: a list of three with one repeated counts at most 2 and answers
    // false. The comparison with sqlite_master is also case-sensitive.
    return count == tables.size();
}

bool createTable(TVDatabase *database, const QString &createTable, const QStringList &indexes)
{
    QSqlError error;
    if (!execStatement(database, createTable, &error)) {
        logFailure("cachedb::createTable",
                   QStringLiteral("TVDatabase: create table error! %1 sql: %2").arg(error.text(), createTable));
        return false;
    }
    for (const QString &index : indexes) {
        if (!execStatement(database, index, &error))
            qWarning().noquote() << "TVDatabase: create table index error!" << error.text() << "sql:" << index;
    }
    return true;
}

void insertSeedRows(TVDatabase *database, const QStringList &inserts)
{
    QSqlDatabase &handle = database->getHandle();
    // If no transaction can be started, the rows are still inserted, each committed on its own.
    // Inside one, a key conflict undoes only its own statement, so later rows go on.
    const bool inTransaction = handle.transaction();
    for (int i = 0; i < inserts.size(); ++i) {
        qDebug() << "INSERT INTO sqlList at :" << i;
        execStatement(database, inserts.at(i));
    }
    if (inTransaction && !handle.commit()) {
        logFailure("cachedb::insertSeedRows",
                   QStringLiteral("seed rows not committed: %1").arg(handle.lastError().text()));
        // Ends the transaction that the failed commit may have left open, so that later statements
        // do not run inside it.
        handle.rollback();
    }
}

void logFailure(const char *function, const QString &text)
{
    qWarning().noquote() << function << text;
    // File and line are those of this function for every caller, so the function argument is what
    // identifies the failing step.
    TivoraLog::instance()->log(__FILE__, function, __LINE__, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_SDK_VERSION), QStringLiteral("0000"), text);
}

UserDatabaseHandle::UserDatabaseHandle(const char *ownerName, const QString &folder, const QString &name)
    : m_ownerName(ownerName)
    , m_folder(folder)
    , m_name(name)
{}

UserDatabaseHandle::~UserDatabaseHandle()
{
    // Takes no lock: all users of the handle must be finished before it is destroyed.
    TVDatabase::releaseDatabase(m_database);
}

// Must not be called with mutex() held: the QMutex is not recursive, so the lock below would block
// for good.
void UserDatabaseHandle::bind()
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    qDebug().noquote() << QStringLiteral("%1::init TivoraGlobal->getCurrentAccount().userIdMd5:").arg(m_ownerName)
                       << account.userIdMd5;

    TVDatabase *next = nullptr;
    if (account.userIdMd5.isEmpty()) {
        logFailure(m_ownerName, QStringLiteral("%1::init: the current account has no userIdMd5; no %2 database is "
                                               "bound until the next login")
                                    .arg(QLatin1String(m_ownerName), m_folder));
    } else {
        next = TVDatabase::getDatabase(TivoraInfrastructure::getDatabasePath(), account.userIdMd5, m_folder, m_name);
    }

    TVDatabase *previous = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        previous = m_database;
        m_database = next;
        // Counts a bind to null as well, so a changed number does not prove that a database is
        // present.
        ++m_generation;
    }
    // Nobody reaches the previous handle any more: every user of it held the lock taken above.
    TVDatabase::releaseDatabase(previous);
}

bool UserDatabaseHandle::fileExists() const
{
    return m_database && QFileInfo::exists(m_database->getDatabaseFilePath());
}

bool UserDatabaseHandle::open()
{
    return openOwnerOnly(m_database);
}

} // namespace tivoraSDK::cachedb
