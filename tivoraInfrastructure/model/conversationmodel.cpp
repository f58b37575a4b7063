/*
 * Holds the state of one conversation and reports its changes on up to three levels. Each setter
 * ignores an equal value and stores a new one before emitting. Plain values have one signal with
 * the new value; those a list row follows are also sent with the conversation id and end in
 * emitRowValue(). That reports on the model itself and, while m_followedByList is set, on one
 * object shared by all models, so a list can follow its rows through a single connection.
 */
#include "model/conversationmodel.h"

#include <QDebug>

// The shared object is built on the first call, once even if several threads call at the same
// time, and lives until the process ends. Callers get a pointer they must not delete.
ConversationRowValues *ConversationModel::rowValues()
{
    static ConversationRowValues values;
    return &values;
}

// The argument names which value changed, not its content, so receivers read the content from the
// model. The setter must therefore have stored it before calling this.
void ConversationModel::emitRowValue(RowValue value)
{
    emit rowValueChanged(m_conversationId, value);
    // The flag keeps models that no list follows from waking the listeners of the shared object.
    // Passing this as well as the id lets a receiver tell apart two models that hold the same
    // conversation.
    if (m_followedByList)
        emit rowValues()->rowValueChanged(this, m_conversationId, value);
}

ConversationModel::ConversationModel(QObject *parent)
    : QObject(parent)
{}

ConversationModel::~ConversationModel() {}

QString ConversationModel::getConversationId() const
{
    return m_conversationId;
}

QString ConversationModel::getLocalMsgId() const
{
    return m_localMsgId;
}

int ConversationModel::getMsgState() const
{
    return m_msgState;
}

QString ConversationModel::getLastMessage() const
{
    return m_lastMessage;
}

QDateTime ConversationModel::getLastMessageTime() const
{
    return m_lastMessageTime;
}

int ConversationModel::getUnreadCount() const
{
    return m_unreadCount;
}

ChatModeClass::ChatMode ConversationModel::getChatMode() const
{
    return m_chatMode;
}

ChatTypeClass::ChatType ConversationModel::getChatType() const
{
    return m_chatType;
}

QString ConversationModel::getItemId() const
{
    return m_itemId;
}

QDateTime ConversationModel::getTopTime() const
{
    return m_topTime;
}

int ConversationModel::getDoNotDisturb() const
{
    return m_doNotDisturb;
}

QString ConversationModel::getLastMessageSenderName() const
{
    return m_lastMessageSenderName;
}

QString ConversationModel::getLastMessageSenderUserId() const
{
    return m_lastMessageSenderUserId;
}

// The caller gets its own copy: editing it leaves the model as it is until it is handed back
// through setDraftMessage().
QJsonObject ConversationModel::getDraftMessage() const
{
    return m_draftMessage;
}

QString ConversationModel::getConversationName() const
{
    return m_conversationName;
}

QString ConversationModel::getConversationPhoto() const
{
    return m_conversationPhoto;
}

bool ConversationModel::getIsShowTop() const
{
    return m_isShowTop;
}

bool ConversationModel::getIsAtMsg() const
{
    return m_isAtMsg;
}

void ConversationModel::setConversationName(QString conversationName)
{
    if (m_conversationName == conversationName)
        return;
    m_conversationName = conversationName;
    emit conversationNameChanged(conversationName);
}

void ConversationModel::setConversationPhoto(QString conversationPhoto)
{
    if (m_conversationPhoto == conversationPhoto)
        return;
    m_conversationPhoto = conversationPhoto;
    emit conversationPhotoChanged(conversationPhoto);
}

// The signals that carry an id use the one stored when they fire, so set the id before the other
// values, or listeners receive the previous one.
void ConversationModel::setConversationId(QString conversationId)
{
    if (m_conversationId == conversationId)
        return;
    m_conversationId = conversationId;
    emit conversationIdChanged(conversationId);
}

void ConversationModel::setLocalMsgId(QString localMsgId)
{
    if (m_localMsgId == localMsgId)
        return;
    m_localMsgId = localMsgId;
    emit localMsgIdChanged(localMsgId);
    emit localMsgIdChanged(m_conversationId, localMsgId);
    emitRowValue(LocalMsgIdValue);
}

void ConversationModel::setMsgState(int msgState)
{
    if (m_msgState == msgState)
        return;
    m_msgState = msgState;
    emit msgStateChanged(msgState);
}

// Text, time, sender and state of the last message are set by separate calls, so a slot run by the
// first of them may still read the previous message's sender or time.
void ConversationModel::setLastMessage(QString lastMessage)
{
    if (m_lastMessage == lastMessage)
        return;
    m_lastMessage = lastMessage;
    emit lastMessageChanged(lastMessage);
}

// Going from 3 to 5 stores 5, emits unreadCountChanged(5), then the form with the id, then
// rowValueChanged with UnreadCountValue. The later steps use members again, so a directly
// connected slot must not delete the model.
void ConversationModel::setUnreadCount(int unreadCount)
{
    if (m_unreadCount == unreadCount)
        return;
    m_unreadCount = unreadCount;
    emit unreadCountChanged(unreadCount);
    emit unreadCountChanged(m_conversationId, unreadCount);
    emitRowValue(UnreadCountValue);
}

void ConversationModel::setChatMode(ChatModeClass::ChatMode chatMode)
{
    if (m_chatMode == chatMode)
        return;
    m_chatMode = chatMode;
    emit chatModeChanged(chatMode);
}

void ConversationModel::setChatType(ChatTypeClass::ChatType chatType)
{
    if (m_chatType == chatType)
        return;
    m_chatType = chatType;
    emit chatTypeChanged(chatType);
}

void ConversationModel::setLastMessageTime(QDateTime lastMessageTime)
{
    if (m_lastMessageTime == lastMessageTime)
        return;
    m_lastMessageTime = lastMessageTime;
    emit lastMessageTimeChanged(lastMessageTime);
}

void ConversationModel::setItemId(QString itemId)
{
    if (m_itemId == itemId)
        return;
    m_itemId = itemId;
    emit itemIdChanged(itemId);
}

void ConversationModel::setTopTime(QDateTime topTime)
{
    // QDateTime compares moments, so the same moment given in another time zone counts as
    // unchanged and the stored value keeps its zone.
    if (m_topTime == topTime)
        return;
    m_topTime = topTime;
    emit topTimeChanged(topTime);
    emit topTimeChanged(m_conversationId, topTime);
    emitRowValue(TopTimeValue);
}

// Kept as a number, so a step between two non-zero values, 1 to 2, is reported as a change too.
void ConversationModel::setDoNotDisturb(int doNotDisturb)
{
    if (m_doNotDisturb == doNotDisturb)
        return;
    m_doNotDisturb = doNotDisturb;
    emit doNotDisturbChanged(doNotDisturb);
    emit doNotDisturbChanged(m_conversationId, doNotDisturb);
    emitRowValue(DoNotDisturbValue);
}

void ConversationModel::setLastMessageSenderName(QString lastMessageSenderName)
{
    if (m_lastMessageSenderName == lastMessageSenderName)
        return;
    m_lastMessageSenderName = lastMessageSenderName;
    emit lastMessageSenderNameChanged(lastMessageSenderName);
}

void ConversationModel::setLastMessageSenderUserId(QString lastMessageSenderUserId)
{
    if (m_lastMessageSenderUserId == lastMessageSenderUserId)
        return;
    m_lastMessageSenderUserId = lastMessageSenderUserId;
    emit lastMessageSenderUserIdChanged(lastMessageSenderUserId);
}

void ConversationModel::setDraftMessage(QJsonObject draftMessage)
{
    // Compares the whole content, nested values included; the order in which keys were inserted
    // makes no difference.
    if (m_draftMessage == draftMessage)
        return;
    m_draftMessage = draftMessage;
    emit draftMessageChanged(m_conversationId, draftMessage);
    emitRowValue(DraftMessageValue);
}

// Separate from the top time: neither setter updates the other, so a caller that changes both
// makes two calls.
void ConversationModel::setIsShowTop(bool isShowTop)
{
    if (m_isShowTop == isShowTop)
        return;
    m_isShowTop = isShowTop;
    emit isShowTopChanged(isShowTop);
}

void ConversationModel::setIsAtMsg(bool isAtMsg)
{
    if (m_isAtMsg == isAtMsg)
        return;
    m_isAtMsg = isAtMsg;
    emit isAtMsgChanged(isAtMsg);
    emit isAtMsgChanged(m_conversationId, isAtMsg);
    // Comes last, when the flag is stored, so a list reacting to it reads the new state through
    // getIsAtMsg().
    emitRowValue(IsAtMsgValue);
}
