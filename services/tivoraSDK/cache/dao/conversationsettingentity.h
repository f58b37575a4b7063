/*
 * Carries one conversation's setting between the database code and its callers, storing values
 * unchecked. A default-built object describes an unpinned conversation with all flags 0, the same
 * picture the conversation list gives for a conversation without a setting row.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

// One row of the ConversationSetting table of the message database: the user's choices for one
// conversation. delFlag 1 marks a deleted setting.
class TIVORASDK_EXPORT ConversationSettingEntity
{
public:
    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    int userId() const { return m_userId; }
    void setUserId(const int &userId) { m_userId = userId; }
    int msgItemId() const { return m_msgItemId; }
    void setMsgItemId(const int &msgItemId) { m_msgItemId = msgItemId; }
    // An invalid QDateTime means not pinned, so test isValid() before comparing or sorting by it.
    QDateTime topTime() const { return m_topTime; }
    void setTopTime(const QDateTime &topTime) { m_topTime = topTime; }
    int doNotDisturb() const { return m_doNotDisturb; }
    void setDoNotDisturb(int doNotDisturb) { m_doNotDisturb = doNotDisturb; }
    int endChat() const { return m_endChat; }
    void setEndChat(int endChat) { m_endChat = endChat; }
    // Deletion is only a mark here; reading a single setting does not filter on it, so callers
    // have to check it.
    int delFlag() const { return m_delFlag; }
    void setDelFlag(int delFlag) { m_delFlag = delFlag; }
    int itemType() const { return m_itemType; }
    void setItemType(int itemType) { m_itemType = itemType; }

private:
    QString m_id;
    int m_userId = 0;
    int m_msgItemId = 0;
    QDateTime m_topTime;
    int m_doNotDisturb = 0;
    int m_endChat = 0;
    int m_delFlag = 0;
    int m_itemType = 0;
};
