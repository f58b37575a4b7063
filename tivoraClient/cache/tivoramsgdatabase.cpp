/*
 * Holds the one handle on the current account's message database and adds the SysNotify table to
 * it. init() makes the handle once the account is known and has to run again when the account
 * changes; without a handle, opening and upgrading return false. The upgrade takes the mutex
 * itself, while the other methods take no lock and leave that to callers who borrow mutex().
 */
#include "cache/tivoramsgdatabase.h"

#include "log/tivoralog.h"
#include "tivorainfrastructure.h"
#include "tvdatabase.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

// IF NOT EXISTS, here and in the index statement, lets the upgrade run again when the tables were
// made but the new version number could not be stored.
const char *const kSysNotifyTableSql =
    "CREATE TABLE IF NOT EXISTS SysNotify (Id VARCHAR (36) PRIMARY KEY UNIQUE, MsgId VARCHAR (36), UserId INTEGER, "
    "GroupId INTEGER, SysNotifyType INTEGER, SysNotifyTime INTEGER, SysNotifyContent VARCHAR, SysNotifyBody "
    "VARCHAR, DisableTime INTEGER, ParentType INTEGER, ParentTypeName VARCHAR, ReportType INTEGER, ReportTypeName "
    "VARCHAR, IsReaded BOOLEAN)";
const char *const kSysNotifyIndexSql =
    "CREATE INDEX IF NOT EXISTS idx_sysnotify_time ON SysNotify (SysNotifyTime DESC)";

} // namespace

tivoraMsgDatabase::tivoraMsgDatabase(QObject *parent)
    : QObject(parent)
{}

tivoraMsgDatabase::~tivoraMsgDatabase()
{
    release();
}

tivoraMsgDatabase *tivoraMsgDatabase::instance()
{
    static tivoraMsgDatabase *const self = new tivoraMsgDatabase;
    return self;
}

void tivoraMsgDatabase::init()
{
    // The old handle is given back first; overwriting the pointer would lose it.
    release();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    m_database = TVDatabase::getDatabase(TivoraInfrastructure::getDatabasePath(), account.userIdMd5,
                                         QStringLiteral("Msg"), QStringLiteral("TVMsg"));
}

TVDatabase *tivoraMsgDatabase::database()
{
    return m_database;
}

QMutex *tivoraMsgDatabase::mutex()
{
    return &m_mutex;
}

bool tivoraMsgDatabase::open()
{
    return m_database && m_database->open();
}

bool tivoraMsgDatabase::openIfExists()
{
    // Existence is tested first because opening a missing SQLite file would create it.
    if (!m_database || !QFileInfo::exists(m_database->getDatabaseFilePath()))
        return false;
    return m_database->open();
}

void tivoraMsgDatabase::release()
{
    TVDatabase::releaseDatabase(m_database);
    m_database = nullptr;
}

bool tivoraMsgDatabase::upgradeToVersion()
{
    if (!open())
        return false;
    return upgradeToVersion_1_0_4();
}

bool tivoraMsgDatabase::upgradeToVersion_1_0_4()
{
    // QMutex is not recursive, so a caller must not hold mutex() already.
    QMutexLocker locker(&m_mutex);
    if (!m_database) {
        TVLOG_ERROR(QStringLiteral("tivoraMsgDatabase::upgradeToVersion"),
                    QStringLiteral("tivoraMsgDatabase::upgradeToVersion_1_0_4: the message database is not set up"));
        return false;
    }
    if (!m_database->open())
        return false;

    QSqlDatabase &handle = m_database->getHandle();
    handle.transaction();
    // The table comes first because the index refers to it. Each query is destroyed at the end of
    // its pass, before the commit.
    for (const char *statement : {kSysNotifyTableSql, kSysNotifyIndexSql}) {
        QSqlQuery query(handle);
        if (!query.exec(QLatin1String(statement))) {
            const QString error = query.lastError().text();
            qDebug() << "tivoraMsgDatabase::upgradeToVersion_1_0_4:" << error;
            handle.rollback();
            TVLOG_ERROR(QStringLiteral("tivoraMsgDatabase::upgradeToVersion"), error);
            return false;
        }
    }
    if (!handle.commit()) {
        TVLOG_ERROR(QStringLiteral("tivoraMsgDatabase::upgradeToVersion"), handle.lastError().text());
        return false;
    }
    return true;
}
