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
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(T::TableName, blacklistColumns(), daoutil::placeholders(4));
}

QVariantList blacklistValues(const BlacklistEntity &b)
{
    return {b.userId(), daoutil::text(b.userName()), daoutil::text(b.userPhoto()), b.delFlag()};
}

BlacklistEntity readBlacklist(const QSqlQuery &query)
{
    BlacklistEntity b;
    b.setUserId(query.value(T::ColumnUserId).toInt());
    b.setUserName(query.value(T::ColumnUserName).toString());
    b.setUserPhoto(query.value(T::ColumnUserPhoto).toString());
    b.setDelFlag(query.value(T::ColumnDelFlag).toInt());
    return b;
}

// Runs a read of the Blacklist table and hands each row to take(); a failure is reported under getBlacklist's
// name, as every read of this table is.
template<typename Take> void readRows(const QString &sql, const QVariantList &values, Take take)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.database()) {
        qDebug() << "BlacklistDao::getBlacklist _db is null";
        return;
    }
    if (!lock.open())
        return;
    QSqlQuery query(lock.handle());
    query.setForwardOnly(true);
    if (!daoutil::run(query, sql, values)) {
        TVSDK_DAO_REPORT_SHORT("BlacklistDao::getBlacklist", "BlacklistDao::getBlacklist error:", query.lastError());
        return;
    }
    while (query.next())
        take(readBlacklist(query));
}

} // namespace

BlacklistDao::BlacklistDao() = default;

bool BlacklistDao::deleteBlacklist(int userId)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query, QStringLiteral("DELETE FROM %1 WHERE %2 = ? ").arg(T::TableName, T::ColumnUserId),
                      {userId})) {
        TVSDK_DAO_REPORT_SHORT("BlacklistDao::deleteBlacklist",
                               "BlacklistDao::deleteBlacklist error:", query.lastError());
        return false;
    }
    return true;
}

const BlacklistEntity &BlacklistDao::getBlacklist(int userId)
{
    bool found = false;
    readRows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(blacklistColumns(), T::TableName, T::ColumnUserId),
             {userId}, [this, &found](const BlacklistEntity &row) {
                 if (!found)
                     m_blacklistEntity = row;
                 found = true;
             });
    return m_blacklistEntity;
}

const QList<BlacklistEntity> &BlacklistDao::getBlacklistList()
{
    qDebug() << "BlacklistDao::getBlacklist";
    readRows(QStringLiteral("SELECT %1 FROM %2 order by %3").arg(blacklistColumns(), T::TableName, T::ColumnUserName),
             {}, [this](const BlacklistEntity &row) { m_blacklistList.append(row); });
    return m_blacklistList;
}

bool BlacklistDao::saveBlacklist(const BlacklistEntity &entity)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query, blacklistInsert(), blacklistValues(entity))) {
        TVSDK_DAO_REPORT_SHORT("BlacklistDao::saveBlacklist", "BlacklistDao::saveBlacklist error:", query.lastError());
        return false;
    }
    return true;
}

bool BlacklistDao::saveBlacklistList(const QList<BlacklistEntity> &list, const ContactSyncRecordEntity &syncRecord)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    const bool committed =
        TVSDK_DAO_WRITE_LIST(lock.handle(), "BlacklistDao::saveBlacklistList", &daoutil::reportShortError,
                             "BlacklistDao::saveBlacklistList error:", blacklistInsert(), list, blacklistValues,
                             daoutil::syncStamp("BlacklistDao::saveBlacklistList error2:", syncRecord));
    return committed && !list.isEmpty();
}
