#pragma once

#include "cachedatabase.h"
#include "tivorasdk_global.h"

#include <QMutex>
#include <QObject>

class TVDatabase;

// The logged-in user's contact database, <database folder>/<userIdMd5>/Contact/tvcontact.db: friends, groups
// and their members, fans and followed users, the black list, strangers, friend applications and the
// synchronisation times of the incremental contact download.
//
// After a login: init(), checkDbIsValid(), and createCacheDb() when the check fails. The stores lock mutex()
// for a whole operation and take database() only while holding it; they never close or delete it.
class TIVORASDK_EXPORT TivoraContactDatabase : public QObject
{
    Q_OBJECT
public:
    static TivoraContactDatabase *instance();
    ~TivoraContactDatabase() override;

    // Binds the current account's file (closing and releasing the previous user's); does not open it.
    void init();
    // True when the file exists, opens and holds the nine tables the stores need (GroupMemberSyncRecord is not
    // counted).
    bool checkDbIsValid();
    // Creates the tables, indexes and seed rows that are missing; false when the file does not open or a table
    // cannot be created. Index failures are logged only.
    bool createCacheDb();
    bool open();

    QMutex *mutex();
    TVDatabase *database();

private:
    TivoraContactDatabase();

    tivoraSDK::cachedb::UserDatabaseHandle m_handle;
};
