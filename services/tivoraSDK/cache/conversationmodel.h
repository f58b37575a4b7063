/*
 * Declares the observable object behind one row of the conversation list, joining the last
 * message, the unread count, the settings and an unsent draft. Callers write through the slots,
 * and views follow the properties and their signals. Four values, the message id, unread count,
 * top time and do-not-disturb, have two signal overloads: a plain one for listeners of this row
 * and one with the conversation id for listeners of many rows. QObject cannot be copied and this
 * class adds no assignment of its own, so rows are passed by pointer.
 */
#pragma once

#include "model/enumclasses.h"
#include "tivorasdk_global.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace tivoraSDK {

// One row of the conversation list. The chat mode (1 one-to-one, 2 group) and chat type (0 ordinary, 3 the
// file helper) are the library's own numbers, held in the infrastructure's enum types. Setters announce a
// change only; the conversation's own id comes first in the two-argument signals.
class TIVORASDK_EXPORT ConversationModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ getConversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(QString localMsgId READ getLocalMsgId WRITE setLocalMsgId NOTIFY localMsgIdChanged)
    Q_PROPERTY(int msgState READ getMsgState WRITE setMsgState NOTIFY msgStateChanged)
    Q_PROPERTY(QString lastMessage READ getLastMessage WRITE setLastMessage NOTIFY lastMessageChanged)
    Q_PROPERTY(QDateTime lastMessageTime READ getLastMessageTime WRITE setLastMessageTime NOTIFY lastMessageTimeChanged)
    Q_PROPERTY(int unreadCount READ getUnreadCount WRITE setUnreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(ChatModeClass::ChatMode chatMode READ getChatMode WRITE setChatMode NOTIFY chatModeChanged)
    Q_PROPERTY(ChatTypeClass::ChatType chatType READ getChatType WRITE setChatType NOTIFY chatTypeChanged)
    Q_PROPERTY(int itemId READ getItemId WRITE setItemId NOTIFY itemIdChanged)
    Q_PROPERTY(QDateTime topTime READ getTopTime WRITE setTopTime NOTIFY topTimeChanged)
    Q_PROPERTY(int doNotDisturb READ getDoNotDisturb WRITE setDoNotDisturb NOTIFY doNotDisturbChanged)
    Q_PROPERTY(QString lastMessageSenderName READ getLastMessageSenderName WRITE setLastMessageSenderName NOTIFY
                   lastMessageSenderNameChanged)
    Q_PROPERTY(int lastMessageSenderUserId READ getLastMessageSenderUserId WRITE setLastMessageSenderUserId NOTIFY
                   lastMessageSenderUserIdChanged)
    Q_PROPERTY(QJsonObject draftMessage READ getDraftMessage WRITE setDraftMessage NOTIFY draftMessageChanged)

public:
    // Leaves the conversation id empty; fill it in before connecting listeners that depend on the
    // id in the signals.
    explicit ConversationModel(QObject *parent = nullptr);

    // The getters are const and return by value, so reading a row neither changes it nor sends a
    // signal.
    QString getConversationId() const { return m_conversationId; }
    QString getLocalMsgId() const { return m_localMsgId; }
    int getMsgState() const { return m_msgState; }
    QString getLastMessage() const { return m_lastMessage; }
    QDateTime getLastMessageTime() const { return m_lastMessageTime; }
    int getUnreadCount() const { return m_unreadCount; }
    ChatModeClass::ChatMode getChatMode() const { return m_chatMode; }
    ChatTypeClass::ChatType getChatType() const { return m_chatType; }
    int getItemId() const { return m_itemId; }
    QDateTime getTopTime() const { return m_topTime; }
    int getDoNotDisturb() const { return m_doNotDisturb; }
    QString getLastMessageSenderName() const { return m_lastMessageSenderName; }
    int getLastMessageSenderUserId() const { return m_lastMessageSenderUserId; }
    QJsonObject getDraftMessage() const { return m_draftMessage; }

public slots:
    // As slots these can be connected directly to signals or called by name through the
    // meta-object system, besides the ordinary call.
    void setConversationId(const QString &conversationId);
    void setLocalMsgId(const QString &localMsgId);
    void setMsgState(int msgState);
    void setLastMessage(const QString &lastMessage);
    void setLastMessageTime(const QDateTime &lastMessageTime);
    void setUnreadCount(int unreadCount);
    void setChatMode(ChatModeClass::ChatMode chatMode);
    void setChatType(ChatTypeClass::ChatType chatType);
    void setItemId(int itemId);
    void setTopTime(const QDateTime &topTime);
    void setDoNotDisturb(int doNotDisturb);
    void setLastMessageSenderName(const QString &lastMessageSenderName);
    void setLastMessageSenderUserId(int lastMessageSenderUserId);
    void setDraftMessage(const QJsonObject &draftMessage);

signals:
    void conversationIdChanged(QString conversationId);
    // The name is overloaded, so a connect with member function pointers has to choose a form, for
    // example with qOverload<QString> or qOverload<QString, QString>. The bare
    // &ConversationModel::localMsgIdChanged is ambiguous and does not compile.
    void localMsgIdChanged(QString localMsgId);
    void localMsgIdChanged(QString conversationId, QString localMsgId);
    void msgStateChanged(int msgState);
    void lastMessageChanged(QString lastMessage);
    void lastMessageTimeChanged(QDateTime lastMessageTime);
    void unreadCountChanged(int unreadCount);
    // The id comes before the count. With the id "a" and a count going from 0 to 5, the plain form
    // carries 5 and this one carries "a" and 5.
    void unreadCountChanged(QString conversationId, int unreadCount);
    void chatModeChanged(ChatModeClass::ChatMode chatMode);
    void chatTypeChanged(ChatTypeClass::ChatType chatType);
    void itemIdChanged(int itemId);
    void topTimeChanged(QDateTime topTime);
    void topTimeChanged(QString conversationId, QDateTime topTime);
    void doNotDisturbChanged(int doNotDisturb);
    void doNotDisturbChanged(QString conversationId, int doNotDisturb);
    void lastMessageSenderNameChanged(QString lastMessageSenderName);
    void lastMessageSenderUserIdChanged(int lastMessageSenderUserId);
    // The id comes first here too, so a slot that takes a single argument would receive the id and
    // not the draft.
    void draftMessageChanged(QString conversationId, QJsonObject draftMessage);

private:
    QString m_conversationId;
    QString m_localMsgId;
    int m_msgState = 0;
    QString m_lastMessage;
    // A default QDateTime is invalid, so code that sorts or formats this time has to expect a row
    // that has none yet.
    QDateTime m_lastMessageTime;
    int m_unreadCount = 0;
    // 0 is neither one-to-one (1) nor group (2), so a new row has no usable mode until setChatMode
    // is called. The explicit cast is needed because C++ does not turn an int into an enum by
    // itself.
    ChatModeClass::ChatMode m_chatMode = ChatModeClass::ChatMode(0);
    // Here 0 is already a real value, the ordinary chat, so setting that type on a new row sends
    // no signal.
    ChatTypeClass::ChatType m_chatType = ChatTypeClass::ChatType(0);
    int m_itemId = 0;
    // Invalid until set, like the last message time; check isValid() before comparing it.
    QDateTime m_topTime;
    int m_doNotDisturb = 0;
    QString m_lastMessageSenderName;
    int m_lastMessageSenderUserId = 0;
    // Starts as an empty object, so isEmpty() tells whether the row holds a draft.
    QJsonObject m_draftMessage;
};

} // namespace tivoraSDK
