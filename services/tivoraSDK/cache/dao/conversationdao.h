#pragma once

#include "chatmsgentity.h"
#include "conversationentity.h"
#include "conversationview.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QMap>
#include <QString>

// A received message as saveReceivedChatMsgs takes it: the rows as converted, and what the store found of an
// earlier delivery of its server id.
struct ReceivedChatMsg
{
    ConversationEntity conversation;
    ChatMsgEntity chatMsg;
    QString earlierId;
    QString earlierContent;
};

// The Conversation table of the logged-in user's message database, and the ChatMsg writes that must change
// together with a conversation row. Every operation holds the message database's mutex for its whole run;
// multi-statement writers run in one transaction and leave nothing behind when a statement fails.
// Unread counts and last messages are stored exactly as the caller computed them.
class TIVORASDK_EXPORT ConversationDao
{
public:
    ConversationDao();

    // Every conversation joined with its setting (a conversation without one has an invalid topTime and flags
    // 0), in the database's order.
    const QList<ConversationView> &getConversationList();
    // One conversation row; without a row the member keeps what it held.
    const ConversationEntity &getConversationEntity(const QString &conversationId);
    // Writes the conversation row and the message row in one transaction.
    bool saveChatMsg(const ConversationEntity &conversation, const ChatMsgEntity &chatMsg);
    // Received messages from first on, in their order, in one transaction that holds the message database and
    // nothing else. Each message's statements are a savepoint of their own: when a message with its server id is
    // stored already, the new row takes that row's local id (so it replaces it) and the conversation points to
    // it, earlierId and earlierContent then being that row's local id and content (empty when there was none);
    // one the store refuses undoes only itself, and the messages after it are not written. Answers how many
    // messages from first on were stored: all when every one was, 0 when the transaction could not be begun or
    // its commit was refused (then nothing of the list is stored; reported).
    int saveReceivedChatMsgs(QList<ReceivedChatMsg> &messages, int first = 0);
    // Writes the conversation rows (in key order), then the messages; a message already stored (same local or
    // server id) is kept as it was.
    bool saveChatMsgList(const QMap<QString, ConversationEntity> &conversations, const QList<ChatMsgEntity> &chatMsgs);
    // Gives a local message its server id and time and the state 1 (sending).
    bool updateMsgId(const QString &localId, const QString &msgId, qint64 msgTime);
    // Resets the conversation's unread count and sets the read flag of its messages from oldIsReaded to
    // isReaded.
    bool updateMsgReadState(const QString &conversationId, int isReaded, int oldIsReaded);
    // Sets the state of the message with that server id.
    bool updateSingleMsgState(const QString &msgId, int msgState);
    // Sets the state of the message with that local id (one that has no server id yet, such as a message whose
    // sending failed before it got one).
    bool updateLocalMsgState(const QString &localId, int msgState);
    // Deletes the conversation row and all its messages (its setting row stays).
    bool deleteAllMsg(const QString &conversationId);

private:
    QList<ConversationView> m_conversationList;
    ConversationEntity m_conversationEntity;
};
