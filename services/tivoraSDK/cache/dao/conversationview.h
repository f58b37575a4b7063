#pragma once

#include "conversationentity.h"
#include "conversationsettingentity.h"
#include "tivorasdk_global.h"

#include <QString>

// A conversation row joined with its setting row, as the conversation list reads them. Both bases keep their
// own id and userId; setId() and setUserId() write all three places, while setting an id through one base
// alone leaves the others as they are.
class TIVORASDK_EXPORT ConversationView : public ConversationEntity, public ConversationSettingEntity
{
public:
    QString id() const { return m_id; }
    void setId(const QString &id)
    {
        m_id = id;
        ConversationEntity::setId(id);
        ConversationSettingEntity::setId(id);
    }
    int userId() const { return m_userId; }
    void setUserId(const int &userId)
    {
        m_userId = userId;
        ConversationEntity::setUserId(userId);
        ConversationSettingEntity::setUserId(userId);
    }

private:
    QString m_id;
    int m_userId = 0;
};
