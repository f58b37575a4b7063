#pragma once

#include "blacklistentity.h"
#include "contactsyncrecordentity.h"
#include "tivorasdk_global.h"

#include <QList>

// The Blacklist table of the logged-in user's contact database: one row per user the account holder has
// blacklisted. Removal deletes the row; DelFlag is stored as given and never looked at.
//
// Every operation holds the contact database's mutex for its whole run, so it must not be called by code that
// holds it. Failures are reported in the short form.
class TIVORASDK_EXPORT BlacklistDao
{
public:
    BlacklistDao();

    // Removes the user's row; true also when there is none.
    bool deleteBlacklist(int userId);
    // The user's row; without one the held entity stays as it was (a fresh object's userId 0 means "not
    // stored").
    const BlacklistEntity &getBlacklist(int userId);
    // Appends every row, by user name, to what the list holds already: a second call on the same object lists
    // every row twice. Without a usable database the list stays as it was.
    const QList<BlacklistEntity> &getBlacklistList();
    // Inserts the row, replacing the user's stored row.
    bool saveBlacklist(const BlacklistEntity &entity);
    // Writes every row and then stamps syncRecord's time on its item, in one transaction. True when committed
    // with at least one row; an empty list still stamps the time and answers false.
    bool saveBlacklistList(const QList<BlacklistEntity> &list, const ContactSyncRecordEntity &syncRecord);

private:
    QList<BlacklistEntity> m_blacklistList;
    BlacklistEntity m_blacklistEntity;
};
