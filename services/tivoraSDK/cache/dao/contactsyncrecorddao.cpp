/*
 * Collects the stored synchronisation times into one list that the object keeps and searches. All
 * the reads end in readRecords, which takes no lock and only appends; the methods before it choose
 * the database and hold its mutex where they know the owner. Reading two databases one after the
 * other therefore gathers both sets of records, and only the overload without arguments starts
 * from an empty list.
 */
#include "contactsyncrecorddao.h"

#include "cache/cachetables.h"
#include "cache/tivoracontactdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "daoutil.h"

#include <QDebug>
#include <QMutexLocker>

using T = ContactSyncRecordTable;

ContactSyncRecordDao::ContactSyncRecordDao() = default;

// The handle is compared while the mutex is held, and the mutex stays held through the read. A
// false answer releases it and means that nothing was read.
template<typename Owner> bool ContactSyncRecordDao::readIfOwned(Owner *owner, TVDatabase *database)
{
    QMutexLocker locker(owner->mutex());
    if (owner->database() != database)
        return false;
    readRecords(database);
    return true;
}

const QList<ContactSyncRecordEntity> &ContactSyncRecordDao::getContactSyncRecordList(TVDatabase *database)
{
    if (!database) {
        qWarning() << "ContactSyncRecordDao::getContactSyncRecordList _db is null";
        return m_contactSyncRecordList;
    }
    // The message database is asked only when the contact database does not own the handle, and
    // the first mutex is released by then, so the two are never held together here.
    if (!readIfOwned(TivoraContactDatabase::instance(), database) &&
        !readIfOwned(tivoraSDK::tivoraMsgDatabase::instance(), database))
        readRecords(database);
    return m_contactSyncRecordList;
}

const QList<ContactSyncRecordEntity> &ContactSyncRecordDao::getContactSyncRecordList(TivoraContactDatabase *owner)
{
    // A null database needs no check here, since readRecords turns it away.
    tivoraSDK::daoutil::DatabaseLock lock(owner);
    readRecords(lock.database());
    return m_contactSyncRecordList;
}

const QList<ContactSyncRecordEntity> &
ContactSyncRecordDao::getContactSyncRecordList(tivoraSDK::tivoraMsgDatabase *owner)
{
    tivoraSDK::daoutil::DatabaseLock lock(owner);
    readRecords(lock.database());
    return m_contactSyncRecordList;
}

const QList<ContactSyncRecordEntity> &ContactSyncRecordDao::getContactSyncRecordList()
{
    m_contactSyncRecordList.clear();
    qDebug() << "ContactSyncRecordDao::getContactSyncRecordList";
    return getContactSyncRecordList(TivoraContactDatabase::instance());
}

// A list that is still empty after the read is read again on the next call. With duplicate names
// the first record wins.
QString ContactSyncRecordDao::getLastTimeByItemName(const QString &itemName)
{
    if (m_contactSyncRecordList.isEmpty())
        getContactSyncRecordList();
    // qAsConst keeps the loop from detaching, and so copying, a list whose data is shared.
    for (const ContactSyncRecordEntity &record : qAsConst(m_contactSyncRecordList)) {
        if (record.itemName() == itemName)
            return record.syncDateTime();
    }
    return QString();
}

void ContactSyncRecordDao::readRecords(TVDatabase *database)
{
    if (!database) {
        qWarning() << "ContactSyncRecordDao::getContactSyncRecordList _db is null";
        return;
    }
    qDebug() << "ContactSyncRecordDao::getContactSyncRecordList _db is not null";
    // The connection is used as the database's preparation left it; a closed one fails here and is reported.
    QSqlQuery query(database->getHandle());
    // Must be set before the query runs; the rows are read once, from first to last.
    query.setForwardOnly(true);
    if (tivoraSDK::daoutil::run(
            query,
            QStringLiteral("SELECT %1,%2 FROM %3 ").arg(T::ColumnItemName, T::ColumnSyncDateTime, T::TableName))) {
        while (query.next()) {
            ContactSyncRecordEntity record;
            record.setItemName(query.value(T::ColumnItemName).toString());
            record.setSyncDateTime(query.value(T::ColumnSyncDateTime).toString());
            m_contactSyncRecordList.append(record);
        }
    } else {
        TVSDK_DAO_REPORT_SHORT("ContactSyncRecordDao::getContactSyncRecordList",
                               "ContactSyncRecordDao::getContactSyncRecordList error:", query.lastError());
    }
    qDebug() << "ContactSyncRecordDao::getContactSyncRecordList sql:" << query.lastQuery();
}
