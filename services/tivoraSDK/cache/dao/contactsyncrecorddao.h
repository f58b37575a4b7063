#pragma once

#include "contactsyncrecordentity.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QString>

class TVDatabase;
class TivoraContactDatabase;
namespace tivoraSDK {
class tivoraMsgDatabase;
}

// Reads the ContactSyncRecord tables: per kind of incrementally synchronised data, the server time of its last
// synchronisation. Item names: "myGroupLastUpdateTime", "contactLastUpdateTime", "strangerLastUpdateTime" and
// "myBlackLastUpdateTime" in the contact database, "myMsgItemSetLastUpdateTime" in the message database. The
// list saves of the stores stamp them; this class only reads, under the lock of the database it reads.
class TIVORASDK_EXPORT ContactSyncRecordDao
{
public:
    ContactSyncRecordDao();

    // Appends every record of the given database (the list is not emptied first). The current handle of the
    // contact or message database is read under that database's lock; any other handle is taken to be the
    // caller's own.
    const QList<ContactSyncRecordEntity> &getContactSyncRecordList(TVDatabase *database);
    // Appends every record of the owner's current database, under its lock.
    const QList<ContactSyncRecordEntity> &getContactSyncRecordList(TivoraContactDatabase *owner);
    const QList<ContactSyncRecordEntity> &getContactSyncRecordList(tivoraSDK::tivoraMsgDatabase *owner);
    // Empties the list and fills it from the contact database.
    const QList<ContactSyncRecordEntity> &getContactSyncRecordList();
    // The time stored for the item (exact, case-sensitive match), or an empty text. An empty list is first
    // filled from the contact database; later calls search what was read then.
    QString getLastTimeByItemName(const QString &itemName);

private:
    template<typename Owner> bool readIfOwned(Owner *owner, TVDatabase *database);
    void readRecords(TVDatabase *database);

    QList<ContactSyncRecordEntity> m_contactSyncRecordList;
};
