/*
 * Carries the values of one conversation between the database code and its callers. The setters
 * store what they are given without checking it or deriving other fields, so keeping the last
 * message, its time, its state and localMsgId consistent is up to whoever fills the object.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QString>
#include <QtGlobal>

// One row of the Conversation table of the message database. lastMessageTime is in milliseconds since
// the epoch; chatMode is 1 one-to-one or 2 group, chatType 0 an ordinary chat or 3 the file helper.
class TIVORASDK_EXPORT ConversationEntity
{
public:
    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    int userId() const { return m_userId; }
    void setUserId(const int &userId) { m_userId = userId; }
    // Returned by reference, here and for userPhoto and lastMessage: it is valid only while the
    // entity lives and changes with the next set call.
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    const QString &userPhoto() const { return m_userPhoto; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    // The local id of a message row. When a received message is stored over an earlier delivery,
    // ConversationDao changes this to the earlier row's id.
    QString localMsgId() const { return m_localMsgId; }
    void setLocalMsgId(const QString &localMsgId) { m_localMsgId = localMsgId; }
    const QString &lastMessage() const { return m_lastMessage; }
    void setLastMessage(const QString &lastMessage) { m_lastMessage = lastMessage; }
    // Needs 64 bits: a 32-bit int counts milliseconds for less than 25 days.
    qint64 lastMessageTime() const { return m_lastMessageTime; }
    void setLastMessageTime(const qint64 &lastMessageTime) { m_lastMessageTime = lastMessageTime; }
    int lastMessageState() const { return m_lastMessageState; }
    void setLastMessageState(int lastMessageState) { m_lastMessageState = lastMessageState; }
    int unreadCount() const { return m_unreadCount; }
    void setUnreadCount(int unreadCount) { m_unreadCount = unreadCount; }
    int chatMode() const { return m_chatMode; }
    void setChatMode(int chatMode) { m_chatMode = chatMode; }
    int chatType() const { return m_chatType; }
    void setChatType(int chatType) { m_chatType = chatType; }

private:
    QString m_id;
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    QString m_localMsgId;
    QString m_lastMessage;
    qint64 m_lastMessageTime = 0;
    int m_lastMessageState = 0;
    int m_unreadCount = 0;
    int m_chatMode = 0;
    int m_chatType = 0;
};
