#pragma once

#include "model/sysnotifymodel.h"
#include "tivorasdk_global.h"

#include <QList>

// The SysNotify table of the logged-in user's message database: the system notifications pushed to the user.
// Both operations hold the message database's mutex for their whole run.
class TIVORASDK_EXPORT SysNotifyDao
{
public:
    SysNotifyDao();

    // Every stored notification, in the database's order; empty when nothing can be read.
    QList<SysNotifyModel> getSysNotifyModelList();
    // Inserts the notification or replaces the stored one with the same id. The time is stored in milliseconds
    // since the epoch and reads back as a local time.
    bool saveSysNotify(const SysNotifyModel &model);
};
