#pragma once

#include "tivorasdk_global.h"

#include <QString>

// One row of a ContactSyncRecord table (contact and message databases): the server time of the last
// synchronisation of one kind of data, as text exactly as the server sent it.
class TIVORASDK_EXPORT ContactSyncRecordEntity
{
public:
    const QString &itemName() const { return m_itemName; }
    void setItemName(const QString &itemName) { m_itemName = itemName; }
    const QString &syncDateTime() const { return m_syncDateTime; }
    void setSyncDateTime(const QString &syncDateTime) { m_syncDateTime = syncDateTime; }

private:
    QString m_itemName;
    QString m_syncDateTime;
};
