#pragma once

#include "cache/dao/chatmsgentity.h"
#include "cache/dao/conversationentity.h"
#include "model/enumclasses.h"
#include "packet/messagepackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>

#include <memory>
#include <vector>

namespace tivoraSDK {
class MessageModel;
}

namespace Tivora::IM {

// Chat messages: their handling and the user's total of unread messages in ordinary friend and group chats.
// The Client owns the one instance; the total is read and changed from any thread.
class TIVORASDK_EXPORT TivoraMessageManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int unreadMsgCount READ getUnreadMsgCount WRITE setUnreadMsgCount NOTIFY unreadMsgCountChanged)
public:
    // Where the client stands in the pull of offline messages.
    enum DownLoadOfflineMsgState
    {
        DownLoading = 0,      // ask for the next page
        DownLoadLastPage = 1, // the last page arrived and is about to be replayed
        DownLoadFinished = 2, // the last page was replayed
    };
    Q_ENUM(DownLoadOfflineMsgState)

    explicit TivoraMessageManager(QObject *parent = nullptr);

    // Asks the IM server for a page of offline messages after the last received time (1200 a page while
    // downloading; the closing states ask for none). False, with an error record, when no message id could be
    // had: then nothing is sent.
    bool getOfflineMessageRequest(DownLoadOfflineMsgState state);

    // The total of unread messages.
    int getUnreadMsgCount();
    // Moves the total by a signed amount in one step, never below 0, and announces a change. Every change that
    // counts messages in or out goes through here, so two threads counting at once lose nothing. Returns the
    // new total.
    int addUnreadMsgCount(int amount);

    // Chat messages pushed while connected, in their order (the receive queue's thread): stored in one commit,
    // then each confirmed and handed to the runtime cache; a retraction among them is handled in its place. A
    // message the store refused gets no receipt (logged), and those after it are stored in a commit of their own.
    void saveOnlineMessages(const QList<QJsonObject> &records);
    // The chat messages of an offline page that follow one another, in their order, each with "readStatus" added
    // (the IM thread): stored in one commit, then shown, never confirmed; a retraction among them is handled in
    // its place. Answers how many from the front were stored or handed on; when that is fewer than all, the
    // next one could not be stored (logged), nor any after it: the received time must not move past it.
    // With spent, what the stored messages held is handed to it instead of being released here, for the caller to
    // release once its next request is on its way.
    int saveOfflineMessages(const QList<QJsonObject> &records, std::vector<std::shared_ptr<void>> *spent = nullptr);
    // The server's answer to a chat message this user sent (the IM thread): accepted, the message becomes final;
    // refused, it fails with a notice of why; a retraction's answer replaces the retracted message. No receipt.
    void responseImCallbackReceiveMessage(const MessagePacket &packet);
    // A pushed read-state notice (1031): the named conversation is read here too, unless it is the answer to
    // this device's own notice; confirmed either way.
    void ReceivedSyncMsgStatus(const SyncMsgStatusPackage &packet);
    // Sets a conversation read here and tells the server and the user's other devices (1031). Nothing is sent
    // when no message id could be had.
    void sendSyncMsgStatus(const QString &itemKey, ChatModeClass::ChatMode chatMode, int id);
    // Sends a stored message again under a new local id and time: the copy replaces the stored row, the host is
    // told to drop the old entry (removeMessage) and the copy goes to the send queue. An unknown id does nothing.
    void resendMessage(const QString &localId);
    // Fetches the thumbnail and the file of a stored media message again (state 2); other kinds are left alone.
    void receiveAgainMessage(const QString &localId);
    // The same for the file only, and only for a message the cache shows.
    void receiveAgainDownloadFile(const QString &localId);
    // Sets the conversation read, deletes it with all its messages and announces deletedConversationMessage.
    void deleteConversationMessage(const QString &conversationId);

public slots:
    // Stores the total when it differs from the stored one and announces it.
    void setUnreadMsgCount(int unreadMsgCount);

signals:
    void getOfflineMessageResponse(GetMessageResponsePacket packet);
    void dataInitProgressBarValue(int value, QString text);
    void msgDataInitOver();
    void receiveOfflineMessage(QList<MessagePacket> messagePackets);
    void downfileDoneCallback(QJsonObject jsonObject);
    void toMsgStateChatMsg(int chatType, QString localId, int msgState, ChatMsgEntity chatMsgEntity);
    void removeMessage(QString conversationId, QString localId);
    void deletedConversationMessage(QJsonObject jsonObject);
    void unreadMsgCountChanged(int unreadMsgCount);

private:
    friend class MessageConversionProbe;
    // Turns a chat message into the conversation and message records the store keeps. Stores nothing.
    void messagePacketToEntity(const MessagePacket &messagePacket, ConversationEntity &conversationEntity,
                               ChatMsgEntity &chatMsgEntity);
    // Sets the conversation's stored messages read and, for a friend or file-assistant conversation, takes its
    // unread messages off the total.
    void setConversationMsgToReaded(const QString &conversationId);
    // Converts a received message and marks it read when its conversation is open; false for a retraction,
    // which is handed to its own path here.
    bool convertReceivedMessage(const MessagePacket &packet, const QJsonObject &jsonObject,
                                ConversationEntity &conversationEntity, ChatMsgEntity &chatMsgEntity, bool online,
                                bool *isOpen);
    // The records of a received message's store: the replaced earlier delivery, online the store itself, and a
    // refusal. newId and newContent are the message's local id and content before the store.
    void reportReceivedMessage(const MessagePacket &packet, const ChatMsgEntity &chatMsgEntity, const QString &newId,
                               const QString &newContent, const QString &earlierId, const QString &earlierContent,
                               bool saved, bool online);
    struct ReceivedRun;
    // Stores a converted run from its front in one commit and writes each message's records. Answers, for the
    // messages from the front, whether each was stored: online a refused message is passed over and those after
    // it are stored in another commit; offline the run ends at it (the answer ends with its false).
    QList<bool> storeReceivedRun(ReceivedRun &run, bool online);
    // Confirms a stored online message, syncs its read state when its conversation is open and shows it: its
    // thumbnail, a group the cache does not know, the runtime cache.
    void showOnlineMessage(const MessagePacket &packet, const ConversationEntity &conversationEntity,
                           ChatMsgEntity &chatMsgEntity, bool isOpen);
    // Shows a stored offline message: its thumbnail, a group the cache does not know, the runtime cache.
    void showOfflineMessage(const MessagePacket &packet, const ConversationEntity &conversationEntity,
                            ChatMsgEntity &chatMsgEntity);
    // The state of a message where the host shows it, set on the cache's thread; a message not shown is added
    // when addWhenNotShown.
    void setShownMsgState(const ChatMsgEntity &chatMsgEntity, MsgStateClass::MsgState msgState,
                          const ConversationEntity &conversationEntity, bool addWhenNotShown);
    // A retraction inside a chat message: the retracted message, when its sender sent it in this conversation,
    // is replaced by a notice. Only the online one (isOffline false) is confirmed.
    void receiveRetractMessage(const MessagePacket &packet, bool isOffline);
    // Reads a stored media message for a new download and stores it with state 2; false for another kind or
    // when it is not stored.
    static bool markForDownloadAgain(const QString &localId, const char *function, ChatMsgEntity &message);
    // Queues a model's thumbnail, then its file.
    static void queueDownloadAgain(tivoraSDK::MessageModel *model);
    // A model of the manager's own for a stored message the cache does not show.
    tivoraSDK::MessageModel *detachedMessageModel(const ChatMsgEntity &message);

    QMutex m_mutex;
    int m_unreadMsgCount = 0;
};

} // namespace Tivora::IM
