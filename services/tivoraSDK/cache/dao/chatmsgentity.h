/*
 * Carries one chat message between its users and ChatMsgDao as plain values, with no checks and no
 * database access. ChatMsgDao fills it when reading and takes all its fields when saving, so
 * whoever saves must set each field that matters. Getters return copies, which Qt's implicit
 * sharing keeps cheap, and changing an entity has no effect on the stored row until it is saved.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QString>
#include <QtGlobal>

#include <utility>

// One row of the ChatMsg table of the message database. msgTime is in milliseconds since the epoch;
// from and to are user ids; an empty msgId is a message the server has not numbered (yet).
class TIVORASDK_EXPORT ChatMsgEntity
{
public:
    ChatMsgEntity() = default;
    ChatMsgEntity(const ChatMsgEntity &other) = default;
    ChatMsgEntity &operator=(const ChatMsgEntity &other) = default;
    // Traces "~ChatMsgEntity"; the class is copied, never moved.
    ~ChatMsgEntity();

    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString msgId() const { return m_msgId; }
    // Taken by value and moved into place, so a temporary argument is handed over without another
    // copy.
    void setMsgId(QString msgId) { m_msgId = std::move(msgId); }
    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString &conversationId) { m_conversationId = conversationId; }
    int groupId() const { return m_groupId; }
    void setGroupId(int groupId) { m_groupId = groupId; }
    int from() const { return m_from; }
    void setFrom(int from) { m_from = from; }
    int to() const { return m_to; }
    void setTo(int to) { m_to = to; }
    QString msgType() const { return m_msgType; }
    void setMsgType(const QString &msgType) { m_msgType = msgType; }
    qint64 msgTime() const { return m_msgTime; }
    void setMsgTime(const qint64 &msgTime) { m_msgTime = msgTime; }
    QString msgContent() const { return m_msgContent; }
    void setMsgContent(const QString &msgContent) { m_msgContent = msgContent; }
    QString msgBody() const { return m_msgBody; }
    void setMsgBody(const QString &msgBody) { m_msgBody = msgBody; }
    bool isSyncMsg() const { return m_isSyncMsg; }
    void setIsSyncMsg(bool isSyncMsg) { m_isSyncMsg = isSyncMsg; }
    int msgState() const { return m_msgState; }
    void setMsgState(int msgState) { m_msgState = msgState; }
    QString toUserIds() const { return m_toUserIds; }
    void setToUserIds(const QString &toUserIds) { m_toUserIds = toUserIds; }
    QString localFilePath() const { return m_localFilePath; }
    void setLocalFilePath(const QString &localFilePath) { m_localFilePath = localFilePath; }
    QString senderName() const { return m_senderName; }
    void setSenderName(const QString &senderName) { m_senderName = senderName; }
    QString senderPhoto() const { return m_senderPhoto; }
    void setSenderPhoto(const QString &senderPhoto) { m_senderPhoto = senderPhoto; }
    bool isReaded() const { return m_isReaded; }
    void setIsReaded(bool isReaded) { m_isReaded = isReaded; }

private:
    QString m_id;
    QString m_msgId;
    QString m_conversationId;
    int m_groupId = 0;
    int m_from = 0;
    int m_to = 0;
    QString m_msgType;
    // Needs 64 bits: present-day times are around 1,700,000,000,000 ms, while an int ends at
    // 2,147,483,647.
    qint64 m_msgTime = 0;
    QString m_msgContent;
    QString m_msgBody;
    bool m_isSyncMsg = false;
    // The default 0 is none of the states ChatMsgDao selects by: such a row is missing from the
    // history and is not turned into a failed one either.
    int m_msgState = 0;
    QString m_toUserIds;
    QString m_localFilePath;
    QString m_senderName;
    QString m_senderPhoto;
    // ChatMsgDao::getUnreadMsgCount counts the rows where this flag is 0, so a message meant to
    // count as read must be set so before saving.
    bool m_isReaded = false;
};
