/*
 * Creates, checks and upgrades the schema of the message database through a UserDatabaseHandle
 * that is bound to one account's file at a time. The functions in the unnamed namespace assemble
 * statements; createCacheDb() runs them table by table, while upgradeLocked() makes SysNotify in a
 * transaction of its own. Methods with the Locked suffix expect the handle's mutex to be held
 * already. The handle's generation ties a finished upgrade to one bound file: openLocked()
 * upgrades when the stored number differs, and checkDbIsValid() passes only when both agree.
 */
#include "tivoramsgdatabase.h"

#include "cachetables.h"
#include "sdklog.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace tivoraSDK {

namespace {

// IF NOT EXISTS lets the upgrade run again on a file that has the table. It does not compare
// columns, so a column added to this text would not reach such a file.
const QString kSysNotifyTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS SysNotify (Id VARCHAR (36) PRIMARY KEY UNIQUE, MsgId VARCHAR (36), UserId INTEGER, "
    "GroupId INTEGER, SysNotifyType INTEGER, SysNotifyTime INTEGER, SysNotifyContent VARCHAR, SysNotifyBody VARCHAR, "
    "DisableTime INTEGER, ParentType INTEGER, ParentTypeName VARCHAR, ReportType INTEGER, ReportTypeName VARCHAR, "
    "IsReaded BOOLEAN)");
const QString kSysNotifyIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sysnotify_time ON SysNotify (SysNotifyTime DESC)");

// The statement is filled in two halves because the placeholders run from %1 to %9: the first
// takes the table name and eight columns, the second starts again at %1 with nine more, which
// makes seventeen columns. Both arg() calls finish before the halves are joined, so their numbers
// do not mix.
QString chatMsgTable()
{
    using T = ChatMsgTable;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 VARCHAR (36) PRIMARY KEY UNIQUE,%3 VARCHAR (36) ,%4 "
                          "VARCHAR, %5 INTEGER, %6 INTEGER, %7 INTEGER, %8 VARCHAR, %9 INTEGER, ")
               .arg(T::TableName, T::ColumnId, T::ColumnMsgId, T::ColumnConversationId, T::ColumnGroupId, T::ColumnFrom,
                    T::ColumnTo, T::ColumnMsgType, T::ColumnMsgTime) +
           QStringLiteral("%1 VARCHAR, %2 VARCHAR, %3 BOOLEAN, %4 VARCHAR, %5 VARCHAR, %6 VARCHAR, %7 VARCHAR, %8 "
                          "INTEGER,%9 BOOLEAN);")
               .arg(T::ColumnMsgContent, T::ColumnMsgBody, T::ColumnIsSyncMsg, T::ColumnToUserIds,
                    T::ColumnLocalFilePath, T::ColumnSenderName, T::ColumnSenderPhoto, T::ColumnMsgState,
                    T::ColumnIsReaded);
}

// The unique index makes the database refuse a second row with the same MsgId even when its
// primary key differs.
QStringList chatMsgIndexes()
{
    using T = ChatMsgTable;
    return {QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ChatMsg_Index_MsgId ON %1 ( %2 )")
                .arg(T::TableName, T::ColumnMsgId),
            QStringLiteral("CREATE INDEX  IF NOT EXISTS ChatMsg_Index_ConversationId ON %1 ( %2 )")
                .arg(T::TableName, T::ColumnConversationId),
            QStringLiteral("CREATE INDEX  IF NOT EXISTS ChatMsg_Index_MsgTime ON %1 ( %2 )")
                .arg(T::TableName, T::ColumnMsgTime)};
}

QString conversationTable()
{
    using T = ConversationTable;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 VARCHAR (30) PRIMARY KEY UNIQUE,%3 INTEGER,%4 VARCHAR "
                          "(30), %5 VARCHAR (100), %6 VARCHAR (36), %7 VARCHAR (100), %8 INTEGER, %9 INTEGER, ")
               .arg(T::TableName, T::ColumnId, T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto,
                    T::ColumnLocalMsgId, T::ColumnLastMessage, T::ColumnLastMessageTime, T::ColumnLastMessageState) +
           QStringLiteral("%1 INTEGER, %2 INTEGER, %3 INTEGER);")
               .arg(T::ColumnUnreadCount, T::ColumnChatMode, T::ColumnChatType);
}

QStringList conversationIndexes()
{
    using T = ConversationTable;
    return {QStringLiteral("CREATE UNIQUE INDEX  IF NOT EXISTS Conversation_Index_ConversationId ON %1 ( %2 )")
                .arg(T::TableName, T::ColumnId),
            QStringLiteral("CREATE INDEX  IF NOT EXISTS Conversation_Index_MsgTime ON %1 ( %2 )")
                .arg(T::TableName, T::ColumnLastMessageTime)};
}

QString conversationSettingTable()
{
    using T = ConversationSettingTable;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 VARCHAR (30) PRIMARY KEY UNIQUE,%3 INTEGER,%4 INTEGER, "
                          "%5 DATETIME, %6 INTEGER, %7 INTEGER, %8 INTEGER, %9 INTEGER);")
        .arg(T::TableName, T::ColumnId, T::ColumnUserId, T::ColumnMsgItemId, T::ColumnTopTime, T::ColumnDoNotDisturb,
             T::ColumnEndChat, T::ColumnDelFlag, T::ColumnItemType);
}

QStringList conversationSettingIndexes()
{
    using T = ConversationSettingTable;
    return {QStringLiteral("CREATE UNIQUE INDEX  IF NOT EXISTS ConversationSetting_Index_ConversationId ON %1 ( %2 )")
                .arg(T::TableName, T::ColumnId)};
}

QString syncRecordTable()
{
    using T = ContactSyncRecordTable;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 VARCHAR (30) PRIMARY KEY,%3 VARCHAR (30));")
        .arg(T::TableName, T::ColumnItemName, T::ColumnSyncDateTime);
}

// A plain INSERT: when the row exists, the primary key on the item name refuses a second one, so a
// time already stored is not reset to the empty string.
QString syncRecordSeed()
{
    using T = ContactSyncRecordTable;
    return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('myMsgItemSetLastUpdateTime', '');")
        .arg(T::TableName, T::ColumnItemName, T::ColumnSyncDateTime);
}

} // namespace

tivoraMsgDatabase *tivoraMsgDatabase::instance()
{
    // Lives until the process ends; the stores may run on other threads up to then.
    static tivoraMsgDatabase *const database = new tivoraMsgDatabase;
    return database;
}

tivoraMsgDatabase::tivoraMsgDatabase()
    : m_handle("tivoraMsgDatabase", QStringLiteral("Msg"), QStringLiteral("TVMsg"))
{}

tivoraMsgDatabase::~tivoraMsgDatabase() = default;

void tivoraMsgDatabase::init()
{
    m_handle.bind();
}

bool tivoraMsgDatabase::checkDbIsValid()
{
    QMutexLocker locker(m_handle.mutex());
    // The file test comes first, so a missing file fails the check without an attempt to open it.
    if (!m_handle.fileExists() || !openLocked())
        return false;

    if (!cachedb::holdsTables(
            m_handle.database(),
            {ChatMsgTable::TableName, ConversationTable::TableName, ConversationSettingTable::TableName},
            "tivoraMsgDatabase"))
        return false;
    qInfo() << "check msg db is pass!";
    // openLocked() reports success even when the upgrade failed; this comparison is what turns
    // such a failure into a failed check.
    return m_upgradedGeneration == m_handle.generation();
}

bool tivoraMsgDatabase::createCacheDb()
{
    QMutexLocker locker(m_handle.mutex());
    // Opens the handle directly instead of through openLocked(), so the upgrade runs once, at the
    // end, and its result reaches the caller.
    if (!m_handle.open())
        return false;

    TVDatabase *database = m_handle.database();
    bool created = cachedb::createTable(database, chatMsgTable(), chatMsgIndexes());
    // The call stands left of && so that this table is still attempted after an earlier one
    // failed; the flag keeps the earlier failure.
    created = cachedb::createTable(database, conversationTable(), conversationIndexes()) && created;
    created = cachedb::createTable(database, conversationSettingTable(), conversationSettingIndexes()) && created;
    if (cachedb::createTable(database, syncRecordTable(), {})) {
        qDebug() << "create table ContactSyncRecord2 is  succeed! ";
        cachedb::insertSeedRows(database, {syncRecordSeed()});
    } else {
        created = false;
    }
    // The upgrade is also on the left and runs even when a table could not be created.
    return upgradeLocked() && created;
}

bool tivoraMsgDatabase::upgradeToVersion_1_0_4()
{
    QMutexLocker locker(m_handle.mutex());
    return m_handle.open() && upgradeLocked();
}

bool tivoraMsgDatabase::open()
{
    QMutexLocker locker(m_handle.mutex());
    return openLocked();
}

QMutex *tivoraMsgDatabase::mutex()
{
    return m_handle.mutex();
}

TVDatabase *tivoraMsgDatabase::database()
{
    return m_handle.database();
}

// Needs the mutex held. True means that the file is open, not that it is at 1.0.4.
bool tivoraMsgDatabase::openLocked()
{
    if (!m_handle.open())
        return false;
    // A file bound since the last upgrade (another user's, or an older one) is brought to 1.0.4 once; a failure
    // is logged and retried at the next opening.
    if (m_upgradedGeneration != m_handle.generation())
        upgradeLocked();
    return true;
}

// Needs the mutex held and the handle open, since the database pointer is used unchecked.
bool tivoraMsgDatabase::upgradeLocked()
{
    QSqlDatabase &handle = m_handle.database()->getHandle();
    // The error arrives as a copy taken before the rollback, so the logged text is that of the
    // failing step and not of the rollback.
    const auto fail = [&](const QSqlError &error) {
        qDebug().noquote() << "tivoraMsgDatabase::upgradeToVersion_1_0_4:" + error.text();
        handle.rollback();
        TivoraLog::instance()->log(__FILE__, "tivoraMsgDatabase::upgradeToVersion_1_0_4", __LINE__, TivoraLog::Error,
                                   QStringLiteral("-"), QStringLiteral("-"), QStringLiteral(TIVORA_SDK_VERSION),
                                   QStringLiteral("tivoraMsgDatabase::upgradeToVersion"), error.text());
        return false;
    };

    if (!handle.transaction())
        return fail(handle.lastError());
    QSqlQuery query(handle);
    if (!query.exec(kSysNotifyTable))
        return fail(query.lastError());
    if (!query.exec(kSysNotifyIndex))
        return fail(query.lastError());
    query.finish();
    if (!handle.commit())
        return fail(handle.lastError());
    // Recorded only after the commit; every failing path leaves the old number, which makes the
    // next openLocked() try again.
    m_upgradedGeneration = m_handle.generation();
    return true;
}

} // namespace tivoraSDK
