/*
 * Holds a chat message's values and announces changes to part of them. A setter either writes its
 * field directly or hands it to assign(), which compares, stores, and returns true only for a
 * different value. The signal goes out after the store, so a slot that reads the getter already
 * sees the new value. Copying takes another route: both copy operations go through copyValues(),
 * which writes the fields and emits nothing.
 */
#include "cache/messagemodel.h"

#include "cache/modelsetter.h"

#include <QDebug>

namespace tivoraSDK {

using modelsetter::assign;

MessageModel::MessageModel(QObject *parent)
    : QObject(parent)
{}

MessageModel::~MessageModel()
{
    qDebug() << "MessageModel::~MessageModel()";
}

// QObject cannot be copied, so the base is built afresh: the source's parent, connections and
// object name stay behind and only the message values are taken over.
MessageModel::MessageModel(const MessageModel &other)
    : QObject(nullptr)
{
    copyValues(other);
}

MessageModel &MessageModel::operator=(const MessageModel &other)
{
    // Self-assignment would only copy each field onto itself. Otherwise this object takes the
    // values but keeps its own parent and connections.
    if (this != &other)
        copyValues(other);
    return *this;
}

// The one list of fields behind both copy operations. A field added to the class but not here
// would keep its default in a copy and its old value after an assignment.
void MessageModel::copyValues(const MessageModel &other)
{
    m_localMsgId = other.m_localMsgId;
    m_msgId = other.m_msgId;
    m_conversationId = other.m_conversationId;
    m_from = other.m_from;
    m_to = other.m_to;
    m_msgType = other.m_msgType;
    m_msgTime = other.m_msgTime;
    m_msgContent = other.m_msgContent;
    m_msgBody = other.m_msgBody;
    m_isSyncMsg = other.m_isSyncMsg;
    m_msgState = other.m_msgState;
    m_toUserIds = other.m_toUserIds;
    m_localFilePath = other.m_localFilePath;
    m_senderName = other.m_senderName;
    m_senderPhoto = other.m_senderPhoto;
    m_isReaded = other.m_isReaded;
    m_processValue = other.m_processValue;
    m_msgTimeFormatted = other.m_msgTimeFormatted;
    m_isShowMsgTimeFormatted = other.m_isShowMsgTimeFormatted;
    m_isSelfMsg = other.m_isSelfMsg;
    m_chatMode = other.m_chatMode;
    m_chatType = other.m_chatType;
    m_thumbnailFilePath = other.m_thumbnailFilePath;
}

void MessageModel::setLocalMsgId(const QString &localMsgId)
{
    m_localMsgId = localMsgId;
}

void MessageModel::setMsgId(const QString &msgId)
{
    m_msgId = msgId;
}

void MessageModel::setConversationId(const QString &conversationId)
{
    m_conversationId = conversationId;
}

void MessageModel::setFrom(int from)
{
    if (assign(m_from, from))
        emit fromChanged(m_from);
}

void MessageModel::setTo(int to)
{
    m_to = to;
}

void MessageModel::setMsgType(MsgTypeClass::MsgType msgType)
{
    m_msgType = msgType;
}

void MessageModel::setMsgTime(qint64 msgTime)
{
    m_msgTime = msgTime;
}

void MessageModel::setMsgContent(const QString &msgContent)
{
    if (assign(m_msgContent, msgContent))
        emit msgContentChanged(m_msgContent);
}

void MessageModel::setMsgBody(const QJsonObject &msgBody)
{
    // QJsonObject compares by content, so a body rebuilt with the same keys and values counts as
    // equal and stays silent.
    if (assign(m_msgBody, msgBody))
        emit msgBodyChanged(m_msgBody);
}

void MessageModel::setIsSyncMsg(bool isSyncMsg)
{
    m_isSyncMsg = isSyncMsg;
}

void MessageModel::setMsgState(MsgStateClass::MsgState msgState)
{
    // The signal's parameter is an int, so the enum value is converted: a change from 1 to -1
    // reaches the slots as -1.
    if (assign(m_msgState, msgState))
        emit msgStateChanged(m_msgState);
}

void MessageModel::setToUserIds(const QList<int> &toUserIds)
{
    m_toUserIds = toUserIds;
}

void MessageModel::setLocalFilePath(const QString &localFilePath)
{
    // Triggers nothing by itself. When a slot of a notifying value such as msgState reads this
    // path, the path has to be set before that value.
    m_localFilePath = localFilePath;
}

void MessageModel::setSenderName(const QString &senderName)
{
    if (assign(m_senderName, senderName))
        emit senderNameChanged(m_senderName);
}

void MessageModel::setSenderPhoto(const QString &senderPhoto)
{
    if (assign(m_senderPhoto, senderPhoto))
        emit senderPhotoChanged(m_senderPhoto);
}

void MessageModel::setIsReaded(bool isReaded)
{
    m_isReaded = isReaded;
}

void MessageModel::setProcessValue(int processValue)
{
    // The value is not clamped. Starting at 0, the calls 40, 40, 41 emit twice, since the second
    // 40 equals the stored one.
    if (assign(m_processValue, processValue))
        emit processValueChanged(m_processValue);
}

void MessageModel::setMsgTimeFormatted(const QString &msgTimeFormatted)
{
    if (assign(m_msgTimeFormatted, msgTimeFormatted))
        emit msgTimeFormattedChanged(m_msgTimeFormatted);
}

void MessageModel::setIsShowMsgTimeFormatted(bool isShowMsgTimeFormatted)
{
    if (assign(m_isShowMsgTimeFormatted, isShowMsgTimeFormatted))
        emit isShowMsgTimeFormattedChanged(m_isShowMsgTimeFormatted);
}

void MessageModel::setIsSelfMsg(bool isSelfMsg)
{
    if (assign(m_isSelfMsg, isSelfMsg))
        emit isSelfMsgChanged(m_isSelfMsg);
}

void MessageModel::setChatMode(ChatModeClass::ChatMode chatMode)
{
    if (assign(m_chatMode, chatMode))
        emit chatModeChanged(m_chatMode);
}

void MessageModel::setChatType(ChatTypeClass::ChatType chatType)
{
    if (assign(m_chatType, chatType))
        emit chatTypeChanged(m_chatType);
}

void MessageModel::setThumbnailFilePath(const QString &thumbnailFilePath)
{
    if (assign(m_thumbnailFilePath, thumbnailFilePath))
        emit thumbnailFilePathChanged(m_thumbnailFilePath);
}

} // namespace tivoraSDK
