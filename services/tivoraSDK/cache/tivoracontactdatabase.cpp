/*
 * Builds and opens the SQLite database of contacts, groups and their synchronisation times. The
 * functions at the top return the SQL text for one table and its index; createCacheDb() runs them
 * one after another on the connection of a shared handle and adds the seed rows for the sync
 * times. Unlike a connection opened per call, the handle's connection is shared, so the functions
 * here that use it take the handle's mutex first, and outside callers get both through mutex() and
 * database().
 */
#include "tivoracontactdatabase.h"

#include "cachetables.h"

#include <QDebug>
#include <QSqlError>

namespace {

// A table's CREATE text with the index statements that go with it. createCacheDb() hands both
// parts to cachedb::createTable().
struct TableStatements
{
    QString create;
    QStringList indexes;
};

// One unique index named <table>_Index_<column>, as every table here but GroupMember has.
QString uniqueIndex(const QString &indexName, const QString &table, const QString &column)
{
    // IF NOT EXISTS goes by the index name alone: when that name is taken, SQLite does nothing,
    // even if the table or column differs. A changed index therefore needs a new name or a drop of
    // the old one.
    return QStringLiteral("CREATE UNIQUE INDEX  IF NOT EXISTS %1 ON %2 ( %3 )").arg(indexName, table, column);
}

// Holds one row per user id. An existing file keeps the table it has, so a column added here also
// needs an ALTER TABLE for databases already stored.
TableStatements friendTable()
{
    using T = FriendTable;
    // Three pieces, each numbered from %1 again, are filled and then joined. The first two end in
    // a comma and the last closes the parenthesis. The names in each arg() have to follow the
    // order of the types in the text, or a column is declared with its neighbour's type.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 VARCHAR (30), %4 VARCHAR "
                           "(30), %5 VARCHAR (100), %6 VARCHAR (30), %7 INTEGER, %8 INTEGER, %9 DATETIME, ")
                    .arg(T::TableName, T::ColumnUserId, T::ColumnUserName, T::ColumnUserPinyinCode, T::ColumnUserPhoto,
                         T::ColumnUserRemark, T::ColumnRelationType, T::ColumnRelationDelType, T::ColumnCreateTime) +
                QStringLiteral("%1 INTEGER, %2 VARCHAR (30), %3 VARCHAR (30), %4 VARCHAR (30), %5 VARCHAR (30), %6 "
                               "DATETIME, %7 VARCHAR (30), %8 INTEGER, %9 INTEGER, ")
                    .arg(T::ColumnSex, T::ColumnProvince, T::ColumnCity, T::ColumnMobile, T::ColumnUserSign,
                         T::ColumnBirthday, T::ColumnFavorite, T::ColumnDelFlag, T::ColumnUserSource) +
                QStringLiteral("%1 INTEGER);").arg(T::ColumnSourceGroup),
            {uniqueIndex(QStringLiteral("Friend_Index_userId"), T::TableName, T::ColumnUserId)}};
}

TableStatements groupTable()
{
    using T = GroupTable;
    // SQLite does not enforce the lengths: a name longer than the 100 characters of VARCHAR (100)
    // is stored whole, so nothing is cut or refused here.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 INTEGER, %4 VARCHAR (100), "
                           "%5 VARCHAR (30), %6 VARCHAR (30), %7 VARCHAR (30), %8 INTEGER, %9 INTEGER, ")
                    .arg(T::TableName, T::ColumnGroupId, T::ColumnGroupOwnerId, T::ColumnGroupName, T::ColumnGroupPhoto,
                         T::ColumnGroupIntroduction, T::ColumnGroupLabel, T::ColumnGroupNumMember,
                         T::ColumnGroupFrozenStatus) +
                QStringLiteral("%1 DATETIME, %2 VARCHAR (30), %3 DATETIME, %4 INTEGER, %5 BOOLEAN, %6 INTEGER, %7 "
                               "INTEGER);")
                    .arg(T::ColumnGroupUnfrozenTime, T::ColumnGroupSecurityKey, T::ColumnGroupCreateTime,
                         T::ColumnJoinAuthType, T::ColumnIsDismiss, T::ColumnUserPower, T::ColumnDelFlag),
            {uniqueIndex(QStringLiteral("Group_Index_groupId"), T::TableName, T::ColumnGroupId)}};
}

TableStatements groupMemberTable()
{
    using T = GroupMemberTable;
    // The key is the pair of user and group, so neither column is a primary key by itself. User 7
    // can have one row for group 100 and one for group 200, while a second row for 7 and 100 is
    // refused.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER,%3 VARCHAR (30), %4 VARCHAR (100), %5 INTEGER, "
                       "%6 INTEGER, %7 INTEGER, %8 VARCHAR (30), %9 INTEGER, ")
                .arg(T::TableName, T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnGroupId,
                     T::ColumnAuditUserId, T::ColumnRecommendByUser, T::ColumnMemoInGroup, T::ColumnUserPower) +
            QStringLiteral("%1 DATETIME, %2 INTEGER, %3 VARCHAR (30), %4 VARCHAR (30), %5 VARCHAR (30), %6 "
                           "VARCHAR (30), %7 DATETIME, %8 VARCHAR (30), %9 INTEGER, ")
                .arg(T::ColumnCreateTime, T::ColumnSex, T::ColumnProvince, T::ColumnCity, T::ColumnMobile,
                     T::ColumnUserSign, T::ColumnBirthday, T::ColumnFavorite, T::ColumnDelFlag) +
            QStringLiteral("%1 INTEGER, %2 INTEGER,PRIMARY KEY(%3,%4));")
                .arg(T::ColumnUserSource, T::ColumnSourceGroup, T::ColumnUserId, T::ColumnGroupId),
        // Without "IF NOT EXISTS": it fails, logged only, on every run after the first.
        {QStringLiteral("CREATE UNIQUE INDEX GroupMember_Index_UserIdAndGroupId ON GroupMember (UserId, GroupId);")}};
}

// With the user id as key there is one row per user, so type, status and time describe the latest
// stored state and not a history.
TableStatements fansAttentionTable()
{
    using T = FansAttentionTable;
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 VARCHAR (30),%4 VARCHAR "
                           "(100),%5 INTEGER,%6 INTEGER,%7 DATETIME);")
                .arg(T::TableName, T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnAttentionType,
                     T::ColumnAttentionStatus, T::ColumnAttentionTime),
            {uniqueIndex(QStringLiteral("FansAttention_Index_UserId"), T::TableName, T::ColumnUserId)}};
}

// Blacklist and Stranger have the same shape.
TableStatements userListTable(const QString &table, const QString &userId, const QString &userName,
                              const QString &userPhoto, const QString &delFlag)
{
    // The index name is made from the table name because index names are shared by a whole SQLite
    // database. With one fixed name, IF NOT EXISTS would silently skip the index of the second
    // table.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 VARCHAR (30), %4 VARCHAR "
                           "(100), %5 INTEGER);")
                .arg(table, userId, userName, userPhoto, delFlag),
            {uniqueIndex(table + QStringLiteral("_Index_UserId"), table, userId)}};
}

// Keyed by a text, the item name, where the other tables use integer ids; each row holds the time
// of one item.
TableStatements syncRecordTable()
{
    using T = ContactSyncRecordTable;
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 VARCHAR (30) PRIMARY KEY UNIQUE,%3 VARCHAR (30));")
                .arg(T::TableName, T::ColumnItemName, T::ColumnSyncDateTime),
            {uniqueIndex(QStringLiteral("ContactSyncRecord_Index_itemName"), T::TableName, T::ColumnItemName)}};
}

QStringList syncRecordSeeds()
{
    using T = ContactSyncRecordTable;
    // For the second item the statement ends in VALUES ('contactLastUpdateTime', ''). These are
    // plain INSERTs on a primary key, so SQLite refuses one whose item is already stored, and that
    // item keeps its time.
    QStringList seeds;
    // The texts are keys of stored rows: renaming one would add a new row in existing files and
    // leave the old one, with its time, unused under the former name.
    for (const char *item :
         {"myGroupLastUpdateTime", "contactLastUpdateTime", "strangerLastUpdateTime", "myBlackLastUpdateTime"})
        seeds << QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('%4', '');")
                     .arg(T::TableName, T::ColumnItemName, T::ColumnSyncDateTime, QLatin1String(item));
    return seeds;
}

// One row per task id, so a task that is stored again has to update or replace its row.
TableStatements offLineMsgTaskTable()
{
    using T = OffLineMsgTaskTable;
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 DATETIME, %4 DATETIME, %5 "
                       "INTEGER);")
            .arg(T::TableName, T::ColumnTaskId, T::ColumnDataLastTime, T::ColumnExecuteTime, T::ColumnGetRecordCount),
        {uniqueIndex(QStringLiteral("OffLineMsgTask_Index_taskId"), T::TableName, T::ColumnTaskId)}};
}

// One row per applicant: a second application by the same user cannot stand beside the first, it
// has to update or replace it.
TableStatements newFriendApplyTable()
{
    using T = NewFriendApplyTable;
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE, %3 VARCHAR (100), %4 VARCHAR "
                           "(100), %5 INTEGER, %6 DATETIME, %7 VARCHAR (100), %8 INTEGER, %9 VARCHAR (30),")
                    .arg(T::TableName, T::ColumnApplyUserId, T::ColumnApplyUserName, T::ColumnApplyUserPhoto,
                         T::ColumnAuditStatus, T::ColumnApplyTime, T::ColumnFriendMemo, T::ColumnFriendSource,
                         T::ColumnApplyRemark) +
                QStringLiteral("%1 INTEGER, %2 VARCHAR (30), %3 VARCHAR (30), %4 VARCHAR (30), %5 VARCHAR (30), %6 "
                               "BOOLEAN);")
                    .arg(T::ColumnSex, T::ColumnProvince, T::ColumnCity, T::ColumnSourceGroup, T::ColumnSourceGroupName,
                         T::ColumnIsReaded),
            {uniqueIndex(QStringLiteral("NewFriendApply_Index_ApplyUserId"), T::TableName, T::ColumnApplyUserId)}};
}

// The per-group counterpart of syncRecordTable(): the key is a group id instead of an item name,
// and no rows are seeded for it.
TableStatements groupMemberSyncRecordTable()
{
    using T = GroupMemberSyncRecordTable;
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2 INTEGER PRIMARY KEY UNIQUE,%3 VARCHAR (30));")
                .arg(T::TableName, T::ColumnGroupId, T::ColumnSyncDateTime),
            {uniqueIndex(QStringLiteral("GroupMemberSyncRecord_Index_groupId"), T::TableName, T::ColumnGroupId)}};
}

} // namespace

TivoraContactDatabase *TivoraContactDatabase::instance()
{
    // Lives until the process ends; the stores may run on other threads up to then.
    static TivoraContactDatabase *const database = new TivoraContactDatabase;
    return database;
}

TivoraContactDatabase::TivoraContactDatabase()
    : m_handle("TivoraContactDatabase", QStringLiteral("Contact"), QStringLiteral("TVContact"))
{}

TivoraContactDatabase::~TivoraContactDatabase() = default;

void TivoraContactDatabase::init()
{
    m_handle.bind();
}

bool TivoraContactDatabase::checkDbIsValid()
{
    // Held until the function returns, because the table check below still uses the shared
    // connection.
    QMutexLocker locker(m_handle.mutex());
    // The file is looked for before the open, since SQLite by default creates a missing file and
    // the check would then leave an empty one behind.
    if (!m_handle.fileExists() || !m_handle.open())
        return false;

    if (!tivoraSDK::cachedb::holdsTables(m_handle.database(),
                                         {FriendTable::TableName, GroupTable::TableName, GroupMemberTable::TableName,
                                          FansAttentionTable::TableName, BlacklistTable::TableName,
                                          StrangerTable::TableName, ContactSyncRecordTable::TableName,
                                          OffLineMsgTaskTable::TableName, NewFriendApplyTable::TableName},
                                         "TivoraContactDatabase"))
        return false;
    qDebug() << "check contact db is pass!";
    return true;
}

// Can be run on an existing file, where the tables already present are kept. False means that the
// file did not open or that at least one table failed. No transaction is begun here, so the tables
// created before and after a failing one remain.
bool TivoraContactDatabase::createCacheDb()
{
    QMutexLocker locker(m_handle.mutex());
    if (!m_handle.open())
        return false;

    TVDatabase *database = m_handle.database();
    bool created = true;
    const auto create = [&](const TableStatements &table) {
        const bool ok = tivoraSDK::cachedb::createTable(database, table.create, table.indexes);
        // One failure keeps the result false while the later tables are still tried: outcomes of
        // true, false, true end as false.
        created = ok && created;
        // Handed back so that a step such as seeding can depend on this one table and not on the
        // overall result.
        return ok;
    };
    create(friendTable());
    create(groupTable());
    create(groupMemberTable());
    create(fansAttentionTable());
    // The names are passed in because each of the two tables has its own constants. They are all
    // strings, so the compiler would not notice two of them swapped; the order is user id, name,
    // photo, deletion flag.
    create(userListTable(BlacklistTable::TableName, BlacklistTable::ColumnUserId, BlacklistTable::ColumnUserName,
                         BlacklistTable::ColumnUserPhoto, BlacklistTable::ColumnDelFlag));
    create(userListTable(StrangerTable::TableName, StrangerTable::ColumnUserId, StrangerTable::ColumnUserName,
                         StrangerTable::ColumnUserPhoto, StrangerTable::ColumnDelFlag));
    // The seeds need this table only, so a failure of an earlier one does not hold them back.
    if (create(syncRecordTable())) {
        qDebug() << "create table ContactSyncRecord is  succeed! ";
        tivoraSDK::cachedb::insertSeedRows(database, syncRecordSeeds());
    }
    create(offLineMsgTaskTable());
    create(newFriendApplyTable());
    create(groupMemberSyncRecordTable());
    return created;
}

bool TivoraContactDatabase::open()
{
    // Locks by itself, so it is meant for a caller that does not hold mutex() yet; a QMutex is not
    // recursive by default, and locking it twice in one thread would block.
    QMutexLocker locker(m_handle.mutex());
    return m_handle.open();
}

QMutex *TivoraContactDatabase::mutex()
{
    return m_handle.mutex();
}

// Returns the shared connection without locking. A caller takes mutex() first and holds it for as
// long as it uses the connection, as the functions above do.
TVDatabase *TivoraContactDatabase::database()
{
    return m_handle.database();
}
