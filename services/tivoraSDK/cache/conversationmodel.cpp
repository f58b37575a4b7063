/*
 * Keeps the state of one conversation row and tells listeners about real changes. Each setter
 * stores through assign and stays silent when nothing changed. Some changes are also announced
 * together with the conversation id, so a listener connected to many rows can tell which one
 * spoke. That id is read from the object at that moment, so setConversationId belongs before the
 * setters that send it.
 */
#include "cache/conversationmodel.h"

#include "cache/modelsetter.h"

namespace tivoraSDK {

using modelsetter::assign;

ConversationModel::ConversationModel(QObject *parent)
    : QObject(parent)
{}

void ConversationModel::setConversationId(const QString &conversationId)
{
    // Changing the id sends this signal alone; values set earlier are not announced again under
    // the new id.
    if (assign(m_conversationId, conversationId))
        emit conversationIdChanged(m_conversationId);
}

void ConversationModel::setLocalMsgId(const QString &localMsgId)
{
    if (!assign(m_localMsgId, localMsgId))
        return;
    // The plain form goes out first, then the form with the id. A listener connected to both
    // overloads is called twice for one change.
    emit localMsgIdChanged(m_localMsgId);
    emit localMsgIdChanged(m_conversationId, m_localMsgId);
}

void ConversationModel::setMsgState(int msgState)
{
    if (assign(m_msgState, msgState))
        emit msgStateChanged(m_msgState);
}

void ConversationModel::setLastMessage(const QString &lastMessage)
{
    if (assign(m_lastMessage, lastMessage))
        emit lastMessageChanged(m_lastMessage);
}

void ConversationModel::setLastMessageTime(const QDateTime &lastMessageTime)
{
    if (assign(m_lastMessageTime, lastMessageTime))
        emit lastMessageTimeChanged(m_lastMessageTime);
}

void ConversationModel::setUnreadCount(int unreadCount)
{
    // Going from 2 to 3 sends both signals; setting 3 again ends here with none. The number is
    // stored as passed, and the caller does the counting.
    if (!assign(m_unreadCount, unreadCount))
        return;
    emit unreadCountChanged(m_unreadCount);
    emit unreadCountChanged(m_conversationId, m_unreadCount);
}

void ConversationModel::setChatMode(ChatModeClass::ChatMode chatMode)
{
    if (assign(m_chatMode, chatMode))
        emit chatModeChanged(m_chatMode);
}

void ConversationModel::setChatType(ChatTypeClass::ChatType chatType)
{
    if (assign(m_chatType, chatType))
        emit chatTypeChanged(m_chatType);
}

void ConversationModel::setItemId(int itemId)
{
    if (assign(m_itemId, itemId))
        emit itemIdChanged(m_itemId);
}

void ConversationModel::setTopTime(const QDateTime &topTime)
{
    if (!assign(m_topTime, topTime))
        return;
    // The member is already updated here, so slots of either overload can read the new time from
    // the getter, for instance to sort the list again.
    emit topTimeChanged(m_topTime);
    emit topTimeChanged(m_conversationId, m_topTime);
}

void ConversationModel::setDoNotDisturb(int doNotDisturb)
{
    if (!assign(m_doNotDisturb, doNotDisturb))
        return;
    emit doNotDisturbChanged(m_doNotDisturb);
    emit doNotDisturbChanged(m_conversationId, m_doNotDisturb);
}

void ConversationModel::setLastMessageSenderName(const QString &lastMessageSenderName)
{
    if (assign(m_lastMessageSenderName, lastMessageSenderName))
        emit lastMessageSenderNameChanged(m_lastMessageSenderName);
}

void ConversationModel::setLastMessageSenderUserId(int lastMessageSenderUserId)
{
    if (assign(m_lastMessageSenderUserId, lastMessageSenderUserId))
        emit lastMessageSenderUserIdChanged(m_lastMessageSenderUserId);
}

void ConversationModel::setDraftMessage(const QJsonObject &draftMessage)
{
    // The draft has one signal form, with the id in front; there is no plain overload as there is
    // for the top time.
    if (assign(m_draftMessage, draftMessage))
        emit draftMessageChanged(m_conversationId, m_draftMessage);
}

} // namespace tivoraSDK
