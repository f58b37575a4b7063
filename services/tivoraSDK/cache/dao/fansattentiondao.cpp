/*
 * Reads and saves the FansAttention rows of the contact database. Both directions share one column
 * list: the select names it, the insert binds its values in the same order, and the reader fetches
 * each field by column name. A read adds to the object's own list and hands out a reference to it,
 * while a save keeps the lock from the first row to the closing time stamp.
 */
#include "fansattentiondao.h"

#include "cache/cachetables.h"
#include "cache/tivoracontactdatabase.h"
#include "daoutil.h"

#include <QDebug>

using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;
using T = FansAttentionTable;

namespace {

QString fansAttentionColumns()
{
    return daoutil::columns({T::ColumnUserId, T::ColumnUserName, T::ColumnUserPhoto, T::ColumnAttentionType,
                             T::ColumnAttentionStatus, T::ColumnAttentionTime});
}

// Binding goes by position, so the order must follow fansAttentionColumns() and the count must
// match the six marks of the insert. Swapping type and status here would store each in the other's
// column without an error.
QVariantList fansAttentionValues(const FansAttentionEntity &f)
{
    return {f.userId(),        daoutil::text(f.userName()), daoutil::text(f.userPhoto()),
            f.attentionType(), f.attentionStatus(),         f.attentionTime()};
}

} // namespace

FansAttentionDao::FansAttentionDao() = default;

const QList<FansAttentionEntity> &FansAttentionDao::getFansAttentionList()
{
    qDebug() << "FansAttentionDao::getFansAttentionList";
    TVSDK_DAO_READ(
        TivoraContactDatabase::instance(), "FansAttentionDao::getFansAttentionList", &daoutil::reportShortError,
        "FansAttentionDao::getFansAttentionList error:",
        QStringLiteral("SELECT %1 FROM %2 order by %3").arg(fansAttentionColumns(), T::TableName, T::ColumnUserName),
        QVariantList(), [this](const QSqlQuery &query) {
            FansAttentionEntity f;
            f.setUserId(query.value(T::ColumnUserId).toInt());
            f.setUserName(query.value(T::ColumnUserName).toString());
            f.setUserPhoto(query.value(T::ColumnUserPhoto).toString());
            f.setAttentionType(query.value(T::ColumnAttentionType).toInt());
            f.setAttentionStatus(query.value(T::ColumnAttentionStatus).toInt());
            f.setAttentionTime(query.value(T::ColumnAttentionTime).toDateTime());
            m_fansAttentionList.append(f);
        });
    // This refers to the member, so a later call on the same object also changes what an earlier
    // caller still looks at.
    return m_fansAttentionList;
}

bool FansAttentionDao::saveFansAttentionList(const QList<FansAttentionEntity> &list,
                                             const ContactSyncRecordEntity &syncRecord)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    const bool committed = TVSDK_DAO_WRITE_LIST(
        lock.handle(), "FansAttentionDao::saveFansAttentionList", &daoutil::reportShortError,
        "FansAttentionDao::saveFansAttentionList error:",
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
            .arg(T::TableName, fansAttentionColumns(), daoutil::placeholders(6)),
        list, fansAttentionValues, daoutil::syncStamp("FansAttentionDao::saveFansAttentionList error2:", syncRecord));
    return committed && !list.isEmpty();
}
