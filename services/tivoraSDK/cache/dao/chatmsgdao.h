#pragma once

#include "chatmsgentity.h"
#include "tivorasdk_global.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The ChatMsg table of the logged-in user's message database. Every operation holds the message database's
// mutex for its whole run, so it must not be called by code that holds it.
//
// Results stay in the object: list reads empty and refill m_chatMsgList; single-row reads overwrite
// m_chatMsgEntity only when a row is found (a fresh object's empty id means "not found").
//
// Message states: -1 failed, 1 being sent, 2 file still to be fetched, 3 settled, 4 media with its thumbnail.
// A message without a server id (empty msgId) is stored with MsgId NULL, so any number of them can exist beside
// each other; it reads back with an empty msgId.
class TIVORASDK_EXPORT ChatMsgDao
{
public:
    ChatMsgDao();
    ChatMsgDao(const ChatMsgDao &other) = default;
    ChatMsgDao &operator=(const ChatMsgDao &other) = default;
    ~ChatMsgDao();

    // Inserts the row, replacing a row with the same local id or the same server id.
    bool saveChatMsg(const ChatMsgEntity &chatMsg);
    bool deleteChatMsg(const QString &localId);
    // Deletes the message with the server id msgId and stores its retract notice, in one transaction.
    bool retractChatMsg(const QString &msgId, const ChatMsgEntity &chatMsg);
    // Messages sent again: deletes the message localId and stores chatMsg (its copy under a new local id), in
    // one transaction.
    bool replaceChatMsg(const QString &localId, const ChatMsgEntity &chatMsg);
    // Gives the message localId the state msgState and stores chatMsg (its notice) beside it, in one
    // transaction. The state is an int: tivoraSDK's failed state -1 is no enumerator of MsgStateClass::MsgState.
    bool toMsgStateChatMsg(const QString &localId, int msgState, const ChatMsgEntity &chatMsg);
    // Renames the sender in every message the user sent, or only in those of one group.
    bool updateMsgSenderName(const int &userId, const QString &senderName);
    bool updateGroupMsgSenderName(const int &userId, const QString &senderName, const int &groupId);
    // Where a downloaded message file was put: the LocalFilePath of the message localId.
    bool updateLocalFilePath(const QString &localId, const QString &localFilePath);
    // Turns every message left in flight (states 1 and 2) into a failed one (-1).
    bool updateMsgStateToFail();

    const ChatMsgEntity &getChatMsg(const QString &msgId);
    // Whether a message with the server id is stored (the answer of getChatMsg without reading the row).
    bool isStored(const QString &msgId);
    // The same for many server ids in one look-up: those of them that are stored. Empty ids are never stored.
    // When the look-up fails, none is taken for stored and the failure is reported once for each id, as
    // isStored would have.
    QSet<QString> storedOf(const QStringList &msgIds);
    const ChatMsgEntity &getChatMsgById(const QString &localId);
    // The newest count messages of the conversation, newest first (a negative count: all).
    QList<ChatMsgEntity> &getChatMsgList(const QString &conversationId, int count);
    // The newest page × 10 messages, newest first.
    QList<ChatMsgEntity> &getChatMsgListPagedata(const QString &conversationId, const int &page);
    // The number of pages of ten; 0 when the count cannot be read.
    int getChatMsgPageTotal(const QString &conversationId);
    // Settled messages (states 3 and 4), oldest first; type 1 images and videos, 2 files, other values all
    // kinds; a valid date limits them to that local day.
    QList<ChatMsgEntity> &getChatHistoryMsgList(const QString &conversationId, int type, QDate date);
    // The conversation's "addGroupNotice" messages, newest first.
    QList<ChatMsgEntity> &getGroupNoticeMsgList(const QString &conversationId);
    // Unread messages per conversation id; conversations without any are absent.
    QHash<QString, int> getUnreadMsgCount();

private:
    // Deletes the rows whose column holds key and stores chatMsg, in one transaction.
    bool deleteAndSave(const char *function, const QString &column, const QString &key, const ChatMsgEntity &chatMsg);
    // Runs a list read into m_chatMsgList (emptied first); whereAndOrder follows "FROM ChatMsg".
    QList<ChatMsgEntity> &readList(const char *function, const QString &whereAndOrder, const QVariantList &values);

    QList<ChatMsgEntity> m_chatMsgList;
    ChatMsgEntity m_chatMsgEntity;
    int m_lastLimit = 0;
};
