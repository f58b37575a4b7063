#pragma once

#include "cachedatabase.h"
#include "tivorasdk_global.h"

#include <QMutex>
#include <QObject>

class TVDatabase;

namespace tivoraSDK {

// The logged-in user's message database, <database folder>/<userIdMd5>/Msg/tvmsg.db: chat messages, the
// conversation list, conversation settings, the settings' synchronisation time and system notifications.
//
// After a login: init(), checkDbIsValid(), and createCacheDb() when the check fails. The stores lock mutex()
// for a whole operation and take database() only while holding it; they never close or delete it. Every
// opening of a newly bound file also brings its schema to version 1.0.4 (the SysNotify table), so each user's
// file gets it, whatever the shared version record says.
class TIVORASDK_EXPORT tivoraMsgDatabase : public QObject
{
    Q_OBJECT
public:
    static tivoraMsgDatabase *instance();
    ~tivoraMsgDatabase() override;

    // Binds the current account's file (closing and releasing the previous user's); does not open it.
    void init();
    // True when the file exists, opens, holds ChatMsg, Conversation and ConversationSetting, and is at 1.0.4.
    bool checkDbIsValid();
    // Creates the tables, indexes and seed row that are missing and upgrades to 1.0.4; false when the file
    // does not open, a table cannot be created or the upgrade fails.
    bool createCacheDb();
    // Adds SysNotify and its index in one transaction; running it again changes nothing.
    bool upgradeToVersion_1_0_4();
    bool open();

    QMutex *mutex();
    TVDatabase *database();

private:
    tivoraMsgDatabase();
    bool openLocked();
    bool upgradeLocked();

    cachedb::UserDatabaseHandle m_handle;
    quint64 m_upgradedGeneration = 0;
};

} // namespace tivoraSDK
