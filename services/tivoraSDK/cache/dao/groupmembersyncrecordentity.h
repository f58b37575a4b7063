#pragma once

#include "tivorasdk_global.h"

#include <QString>

// One row of the GroupMemberSyncRecord table of the contact database: the last member synchronisation
// time of one group.
class TIVORASDK_EXPORT GroupMemberSyncRecordEntity
{
public:
    int groupId() const { return m_groupId; }
    void setGroupId(const int &groupId) { m_groupId = groupId; }
    const QString &syncDateTime() const { return m_syncDateTime; }
    void setSyncDateTime(const QString &syncDateTime) { m_syncDateTime = syncDateTime; }

private:
    int m_groupId = 0;
    QString m_syncDateTime;
};
