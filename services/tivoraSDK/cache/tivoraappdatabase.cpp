/*
 * Creates, checks and versions the application's SQLite file. An operation on the file locks the
 * mutex, makes a fresh connection wrapper, opens it and leaves its release to a smart pointer.
 * init() lays down tables and seed rows, checkDbIsValid() only looks, and checkDbVersion()
 * compares the stored version with the current one and, for the one older version it knows,
 * upgrades the message database before it stores the new number.
 */
#include "tivoraappdatabase.h"

#include "cachedatabase.h"
#include "cachetables.h"
#include "tivorainfrastructure.h"
#include "tivoramsgdatabase.h"
#include "tvdatabase.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace tivoraSDK {

const QString TivoraAppDatabase::CurrentVersion = QStringLiteral("1.0.4");
const QString TivoraAppDatabase::Version_1_0_0_0 = QStringLiteral("1.0.0.0");

namespace {

// Lets unique_ptr end a connection through TVDatabase::releaseDatabase() instead of delete, on
// every early return too.
struct ReleaseDatabase
{
    void operator()(TVDatabase *database) const { TVDatabase::releaseDatabase(database); }
};
using DatabasePtr = std::unique_ptr<TVDatabase, ReleaseDatabase>;

// IF NOT EXISTS leaves the table of an existing file as it is, so a column added to this text
// reaches new files only.
QString appParametersTable()
{
    using T = AppParametersTable;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 VARCHAR (30), %4 VARCHAR "
                          "(100), %5 VARCHAR (30), %6 VARCHAR (200));")
        .arg(T::TableName, T::ColumnId, T::ColumnKeyName, T::ColumnKeyValue, T::ColumnGroupName, T::ColumnNote);
}

QStringList appParametersSeeds()
{
    using T = AppParametersTable;
    const QStringList templates = {
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (1, '', '', '', '');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (2, '', '', '', '');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (3, '', '', '', '');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (4, 'IsReceiveStrangerMsg', 'false', 'NULL', "
                       "'是否接收私信');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (5, 'IsPowerBoot', 'false', 'NULL', "
                       "'启动选项-是否开机启动');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (6, 'CacheDir', NULL, NULL, '缓存位置');"),
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (7, 'AppVersion', '%7', NULL, '数据库版本');"),
    };
    QStringList seeds;
    // The six names fill %1 to %6 in one call; the %7 of the last template is left standing for
    // the step after the loop.
    for (const QString &text : templates)
        seeds << text.arg(T::TableName, T::ColumnId, T::ColumnKeyName, T::ColumnKeyValue, T::ColumnGroupName,
                          T::ColumnNote);
    // Relies on the AppVersion row being the last template. With another row after it, the text
    // "%7" would be stored as the version.
    seeds.last() = seeds.last().arg(TivoraAppDatabase::CurrentVersion);
    return seeds;
}

QString loginRecordTable()
{
    using T = LoginRecordTable;
    // Built in two pieces, each numbered from %1 again and filled before the + joins them. The
    // first ends in a comma so that the second can go on with the column list.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 VARCHAR (100), %4 VARCHAR "
                          "(100), %5 VARCHAR (20), %6 INTEGER, %7 VARCHAR (500), %8 VARCHAR (50), %9 VARCHAR (50), ")
               .arg(T::TableName, T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnUserMobile,
                    T::ColumnUserSex, T::ColumnUserSign, T::ColumnUserArea, T::ColumnToken) +
           QStringLiteral("%1 DATETIME, %2 DATETIME);").arg(T::ColumnExpiryDate, T::ColumnLastLoginTime);
}

QString versionQuery()
{
    using T = AppParametersTable;
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'AppVersion'")
        .arg(T::ColumnKeyValue, T::TableName, T::ColumnKeyName);
}

} // namespace

TivoraAppDatabase *TivoraAppDatabase::instance()
{
    // Never deleted, so no thread can find it destroyed while the process exits.
    static TivoraAppDatabase *const database = new TivoraAppDatabase;
    return database;
}

TivoraAppDatabase::TivoraAppDatabase() = default;
TivoraAppDatabase::~TivoraAppDatabase() = default;

// A plain QMutex, which is not recursive: a thread that holds it and calls one of the locking
// operations of this class waits for itself.
QMutex *TivoraAppDatabase::mutex()
{
    return &m_mutex;
}

// Takes no lock, so it can be called with the mutex held, as the operations below do.
TVDatabase *TivoraAppDatabase::newDatabase()
{
    return new TVDatabase(TivoraInfrastructure::getDatabasePath(), QStringLiteral("TV"));
}

bool TivoraAppDatabase::checkDbIsValid()
{
    // Declared before the database and so destroyed after it: the connection is released while the
    // lock is still held.
    QMutexLocker locker(&m_mutex);
    DatabasePtr database(newDatabase());
    // The file is looked for first because SQLite by default creates a missing one on opening, and
    // a mere check would then leave an empty database behind.
    if (!QFileInfo::exists(database->getDatabaseFilePath()) || !cachedb::openOwnerOnly(database.get()))
        return false;

    if (!cachedb::holdsTables(database.get(), {AppParametersTable::TableName, LoginRecordTable::TableName},
                              "TivoraAppDatabase"))
        return false;
    qDebug() << "check app db is pass!";
    return true;
}

bool TivoraAppDatabase::init()
{
    qInfo() << "TivoraInfrastructure::getDatabasePath:" << TivoraInfrastructure::getDatabasePath();
    QMutexLocker locker(&m_mutex);
    DatabasePtr database(newDatabase());
    if (!cachedb::openOwnerOnly(database.get())) {
        cachedb::logFailure("TivoraAppDatabase::init",
                            QStringLiteral("open local cache db  failed! %1").arg(database->getDatabaseFilePath()));
        return false;
    }
    qDebug() << "open local cache db  succeed!";

    const bool parameters = cachedb::createTable(database.get(), appParametersTable(), {});
    if (parameters) {
        qInfo() << "create table AppParameters is  succeed!";
        // Needs the table, so it runs only when that is there. Its outcome does not enter the
        // result of init().
        cachedb::insertSeedRows(database.get(), appParametersSeeds());
    }
    // Tried even when the first table failed, so that one run covers both.
    const bool loginRecords = cachedb::createTable(database.get(), loginRecordTable(), {});
    if (!loginRecords)
        qWarning() << "create table LoginRecord is  failed!";
    return parameters && loginRecords;
}

QString TivoraAppDatabase::getDbVersion()
{
    QMutexLocker locker(&m_mutex);
    DatabasePtr database(newDatabase());
    const QString sql = versionQuery();
    qDebug() << "TivoraAppDatabase::getDbVersion sql:" << sql;
    if (!cachedb::openOwnerOnly(database.get())) {
        qDebug() << "TivoraAppDatabase::getDbVersion _db is not open";
        return QString();
    }
    // Declared after the connection and so destroyed before it; Qt requires that no query is left
    // on a connection when it is removed.
    QSqlQuery query(database->getHandle());
    if (!query.exec(sql)) {
        cachedb::logFailure("TivoraAppDatabase::getDbVersion",
                            QStringLiteral("TivoraAppDatabase::getDbVersion error:%1").arg(query.lastError().text()));
        return QString();
    }
    // A missing AppVersion row gives an empty string, the same answer as a failed open or query.
    return query.next() ? query.value(0).toString() : QString();
}

bool TivoraAppDatabase::setDbVersion(const QString &version)
{
    using T = AppParametersTable;
    QMutexLocker locker(&m_mutex);
    DatabasePtr database(newDatabase());
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 'AppVersion'")
                            .arg(T::TableName, T::ColumnKeyValue, T::ColumnKeyName);
    qDebug() << "TivoraAppDatabase::setDbVersion sql:" << sql << version;
    if (!cachedb::openOwnerOnly(database.get())) {
        qDebug() << "TivoraAppDatabase::setDbVersion _db is not open";
        return false;
    }
    QSqlQuery query(database->getHandle());
    query.prepare(sql);
    // The value is bound, so a quote in it cannot change the statement. Table and column names
    // cannot be bound in SQL and are put in through arg() instead.
    query.addBindValue(version);
    if (!query.exec()) {
        cachedb::logFailure("TivoraAppDatabase::setDbVersion",
                            QStringLiteral("TivoraAppDatabase::setDbVersion error:%1").arg(query.lastError().text()));
        return false;
    }
    return true;
}

// Takes no lock itself: getDbVersion() and setDbVersion() each take the mutex, and holding it here
// would block them for good.
bool TivoraAppDatabase::checkDbVersion()
{
    const QString version = getDbVersion();
    qDebug() << "TivoraAppDatabase::checkDbVersion currentVersion:" << version;
    // A new file ends here as well, since its seed row already holds the current version.
    if (version == CurrentVersion)
        return true;
    if (version == Version_1_0_0_0) {
        if (!tivoraMsgDatabase::instance()->upgradeToVersion_1_0_4()) {
            cachedb::logFailure("TivoraAppDatabase::checkDbVersion",
                                QStringLiteral("the message database could not be upgraded to %1").arg(CurrentVersion));
            return false;
        }
        if (!setDbVersion(CurrentVersion)) {
            cachedb::logFailure("TivoraAppDatabase::checkDbVersion",
                                QStringLiteral("the version %1 could not be stored").arg(CurrentVersion));
            return false;
        }
        return true;
    }
    // Nothing older than 1.0.0.0 exists, and a newer number would be another build's: either way the message
    // database got its tables when it was opened.
    qWarning() << "TivoraAppDatabase::checkDbVersion: unknown version" << version << "taken as" << CurrentVersion;
    return true;
}

} // namespace tivoraSDK
