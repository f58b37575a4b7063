/*
 * Reads and writes the black list in the contact database. The helpers at the top fix the column
 * list, the insert statement and the conversion between row and entity, and the DAO methods
 * combine them with the shared read and write macros. Values are bound to placeholders, and only
 * table and column names are put into the SQL text. The two getters return references to members
 * of the DAO, so their results live no longer than it does.
 */
#include "blacklistdao.h"

#include "cache/cachetables.h"
#include "cache/tivoracontactdatabase.h"
#include "daoutil.h"

#include <QDebug>

using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;
using T = BlacklistTable;

namespace {

QString blacklistColumns()
{
    return daoutil::columns({T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnDelFlag});
}

QString blacklistInsert()
{
    // The 4 has to equal the number of names in blacklistColumns. OR REPLACE deletes a row that
    // conflicts on a unique key and inserts the new one, so a save sets the whole row.
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(T::TableName, blacklistColumns(), daoutil::placeholders(4));
}

QVariantList blacklistValues(const BlacklistEntity &b)
{
    // Binding goes by position, so this order has to match blacklistColumns; swapping name and
    // photo would store each in the other's column without an error.
    return {b.userId(), daoutil::text(b.userName()), daoutil::text(b.userPhoto()), b.delFlag()};
}

BlacklistEntity readBlacklist(const QSqlQuery &query)
{
    BlacklistEntity b;
    // Values are looked up by name, so the SELECT has to include these columns. A NULL number
    // reads as 0 and a NULL text as an empty string.
    b.setUserId(query.value(T::ColumnUserId).toInt());
    b.setUserName(query.value(T::ColumnUserName).toString());
    b.setUserPhoto(query.value(T::ColumnUserPhoto).toString());
    b.setDelFlag(query.value(T::ColumnDelFlag).toInt());
    return b;
}

} // namespace

BlacklistDao::BlacklistDao() = default;

bool BlacklistDao::deleteBlacklist(int userId)
{
    return TVSDK_DAO_WRITE_SHORT(
        TivoraContactDatabase::instance(), "BlacklistDao::deleteBlacklist", "BlacklistDao::deleteBlacklist error:",
        QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(T::TableName, T::ColumnUserId), QVariantList{userId});
}

const BlacklistEntity &BlacklistDao::getBlacklist(int userId)
{
    TVSDK_DAO_READ(
        TivoraContactDatabase::instance(), "BlacklistDao::getBlacklist", &daoutil::reportShortError,
        "BlacklistDao::getBlacklist error:",
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(blacklistColumns(), T::TableName, T::ColumnUserId),
        QVariantList{userId}, [this](const QSqlQuery &query) { m_blacklistEntity = readBlacklist(query); });
    // A later call can overwrite this member, so copy the entity if it is needed beyond that.
    return m_blacklistEntity;
}

const QList<BlacklistEntity> &BlacklistDao::getBlacklistList()
{
    qDebug() << "BlacklistDao::getBlacklist";
    TVSDK_DAO_READ(
        TivoraContactDatabase::instance(), "BlacklistDao::getBlacklistList", &daoutil::reportShortError,
        "BlacklistDao::getBlacklist error:",
        QStringLiteral("SELECT %1 FROM %2 order by %3").arg(blacklistColumns(), T::TableName, T::ColumnUserName),
        QVariantList(), [this](const QSqlQuery &query) { m_blacklistList.append(readBlacklist(query)); });
    return m_blacklistList;
}

bool BlacklistDao::saveBlacklist(const BlacklistEntity &entity)
{
    return TVSDK_DAO_WRITE_SHORT(TivoraContactDatabase::instance(), "BlacklistDao::saveBlacklist",
                                 "BlacklistDao::saveBlacklist error:", blacklistInsert(), blacklistValues(entity));
}

bool BlacklistDao::saveBlacklistList(const QList<BlacklistEntity> &list, const ContactSyncRecordEntity &syncRecord)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    // The lock object lives to the end of the method, so it outlasts the write that uses its
    // handle.
    if (!lock.open())
        return false;
    const bool committed =
        TVSDK_DAO_WRITE_LIST(lock.handle(), "BlacklistDao::saveBlacklistList", &daoutil::reportShortError,
                             "BlacklistDao::saveBlacklistList error:", blacklistInsert(), list, blacklistValues,
                             daoutil::syncStamp("BlacklistDao::saveBlacklistList error2:", syncRecord));
    // An empty list still goes through the write call with its sync stamp, yet the result is
    // false. A caller cannot take false as proof that the write failed.
    return committed && !list.isEmpty();
}
