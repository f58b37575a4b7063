#pragma once

// One row of the conversation list, held by value and tied to the conversation's ConversationModel.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

class ConversationModel;

struct ConversationItem
{
    QString conversationId; // the key of every lookup
    QDateTime topTime;      // when the conversation was pinned
    bool isShowTop = false;
    int chatMode = 0; // ChatModeClass: 0 single, 1 group, 2 space, 3 robot
    int chatType = 0; // ChatTypeClass: 0 friend, 1 stranger, 2 temporary, 3 file helper
    QString itemId;   // peer user id or group id
    QString itemName;
    QString itemTrueName; // the name without a remark
    QString itemPhoto;
    QString lastMesssageId;
    QString lastMessage; // preview text
    QDateTime lastMessageTime;
    QString lastMessageSenderName;
    QString lastMessageSenderUserId;
    int unreadCount = 0;
    ConversationModel *conversationModel = nullptr; // not owned; set in every row of a list
    bool isDoNotDisturb = false;
    QJsonObject draftMessage;
    bool isAtMy = false;
};

Q_DECLARE_METATYPE(ConversationItem)
Q_DECLARE_METATYPE(QList<ConversationItem>)
Q_DECLARE_METATYPE(const ConversationItem *)
