/*
 * Turns incoming chat packets into rows of the local store and into signals for the runtime cache,
 * and carries retractions, resends, repeated downloads, read state and the offline pull. Received
 * records, pushed or pulled, take one path: each is converted, gathered into a run, stored
 * together with its neighbours and shown only afterwards. A retraction cuts the run, because the
 * message it names may be waiting in it. The cache's models are reached through signals or through
 * calls made on the cache's thread, while the unread total is shared between threads under a
 * mutex. On the paths that confirm a packet, the store is written first and the receipt follows.
 */
#include "client/tivoramessagemanager.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <limits>

#include "appstate.h"
#include "cache/contactmodel.h"
#include "cache/conversationmodel.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "cache/messagefiles.h"
#include "cache/messagemodel.h"
#include "cache/storehealth.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/receivedtime.h"
#include "client/tivorafilemanager.h"
#include "client/tivoragroupmanager.h"
#include "log/logtext.h"
#include "packet/messagebodies.h"
#include "sdklog.h"
#include "task/filedownloadqueue.h"
#include "task/messagesendqueue.h"
#include "task/queuesupport.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace Tivora::IM {

namespace {

// Nothing stops the manager's cache reads early but the application going.
const std::atomic<bool> kNeverStopping{false};

// The read should return values copied out of a model, not the model's pointer, since the pointer
// belongs to the cache's thread. With an optional as T, the default fallback is empty and reads
// the same as a model that is not there.
template<typename T, typename F> T readCache(F read, T fallback = T{})
{
    return tivoraSDK::readOnCacheThread<T>(read, fallback, kNeverStopping);
}

// Media whose thumbnail is fetched once the message is stored.
bool isMediaType(const QString &msgType)
{
    // The list is built once, on the first call, and matched exactly, case included. Audio is not
    // in it, so a voice message gets no thumbnail and is turned away by markForDownloadAgain.
    static const QStringList media{QStringLiteral("img"), QStringLiteral("gif"), QStringLiteral("video"),
                                   QStringLiteral("smallVideo"), QStringLiteral("file")};
    return media.contains(msgType);
}

// The notice shown for a message the server refused, by the answer's code.
QString refusalText(int code, const QString &error)
{
    // The listed codes get a fixed text; any other code shows the error text the answer carried,
    // unchanged. The result becomes the content of a notice row, so it is stored as well as shown.
    switch (code) {
    case 635:
        return QStringLiteral("对方还没回应你哦~再等一等");
    case 642:
        return QStringLiteral("对方已结束临时聊天");
    case 643:
        return QStringLiteral("对方拒绝接收陌生人消息");
    case 646:
        return QStringLiteral("你已结束临时聊天");
    case 648:
        return QStringLiteral("对方拒收您的消息哦！");
    case 649:
        return QStringLiteral("您被移除群聊");
    case 650:
        return QStringLiteral("该群已解散!");
    default:
        return error;
    }
}

// What a retraction record keeps of the message it replaced. A record already keeps what the first retraction
// replaced: nested again, each retraction would double the escapes of the kept body (30 of them made gigabytes).
QString retractRecordBody(const ChatMsgEntity &retracted)
{
    if (retracted.msgType() == QLatin1String("retract"))
        return retracted.msgBody();
    // The old body goes in as a string, not as a nested object, so its quotes are escaped:
    // {"text":"hi"} is kept as "{\"text\":\"hi\"}". Whoever reads the record has to parse twice to
    // reach the text.
    const QJsonObject body{{QStringLiteral("msgType"), retracted.msgType()},
                           {QStringLiteral("msgBody"), retracted.msgBody()},
                           {QStringLiteral("msgContent"), retracted.msgContent()},
                           {QStringLiteral("msgId"), retracted.msgId()}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Mode 1, own user 7 and peer 12 give "1__7__12". The own id is part of the key, so two accounts
// talking to the same peer have different conversations. Stored rows, models and incoming packets
// are matched by this text, so its form can't change without changing the stored keys too.
QString conversationKey(int chatMode, int ownId, int peerId)
{
    return QStringLiteral("%1__%2__%3").arg(chatMode).arg(ownId).arg(peerId);
}

// The conversation a chat message belongs to: the file assistant's, the other user's, or the group's; empty for
// another chat mode.
QString packetConversationId(const MessagePacket &packet, int own)
{
    // The chat type is tested before the mode, as in messagePacketToEntity. The key keeps the
    // packet's mode and names the own user twice: for user 7 in mode 1 it is "1__7__7". Both
    // functions must agree, because receiveRetractMessage compares this key with the stored one.
    if (packet.chatType() == 3)
        return conversationKey(packet.chatMode(), own, own);
    // Both directions lead to one conversation: for own user 7, a packet from 7 to 12 and one from
    // 12 to 7 both give "1__7__12".
    if (packet.chatMode() == 1)
        return conversationKey(1, own, packet.from() == own ? packet.to() : packet.from());
    if (packet.chatMode() == 2)
        return conversationKey(2, own, packet.to());
    return QString();
}

// A copy of what a group or member model shows, taken on the cache's thread so that the converting
// thread can use it without touching the model.
struct NameAndPhoto
{
    QString name;
    QString photo;
};

} // namespace

TivoraMessageManager::TivoraMessageManager(QObject *parent)
    : QObject(parent)
{}

// The result is a snapshot that another thread may outdate at once. To change the total by an
// amount use addUnreadMsgCount; reading here and writing back with setUnreadMsgCount could lose a
// change made in between.
int TivoraMessageManager::getUnreadMsgCount()
{
    QMutexLocker locker(&m_mutex);
    return m_unreadMsgCount;
}

// Stores the value as given; the bounds belong to addUnreadMsgCount. An unchanged value emits
// nothing. The signal is sent after the inner scope has released the mutex, so a directly
// connected slot may ask for the count again without blocking on its own thread.
void TivoraMessageManager::setUnreadMsgCount(int unreadMsgCount)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_unreadMsgCount == unreadMsgCount)
            return;
        m_unreadMsgCount = unreadMsgCount;
    }
    emit unreadMsgCountChanged(unreadMsgCount);
}

// Reads, adds and writes under one lock, so that two threads changing the total don't overwrite
// each other. The amount may be negative, and the total stops at 0: with 3 unread, adding -5 gives
// -2, which becomes 0. Returns the total after the bounds.
int TivoraMessageManager::addUnreadMsgCount(int amount)
{
    int total = 0;
    {
        QMutexLocker locker(&m_mutex);
        // The sum is made in 64 bits, so a total near the largest int can't overflow before qBound
        // cuts it back.
        const qint64 sum = qint64(m_unreadMsgCount) + amount;
        total = int(qBound<qint64>(0, sum, std::numeric_limits<int>::max()));
        // Nothing changed, for example when a negative amount meets a total already at 0, so no
        // signal is sent.
        if (total == m_unreadMsgCount)
            return total;
        m_unreadMsgCount = total;
    }
    // The local copy is emitted, not the member: the lock is gone and another thread may already
    // have moved the member on.
    emit unreadMsgCountChanged(total);
    return total;
}

// Fills both entities from one packet. The chat type and mode choose the conversation, its title
// and the sender; the ids, body, preview text and state are then set for all of them alike. The
// entities should come in newly made, because a name that isn't found or an unknown message type
// leaves its fields as they were. The group branch may wait for the cache's thread and read the
// database, so hold no lock that either needs.
void TivoraMessageManager::messagePacketToEntity(const MessagePacket &messagePacket,
                                                 ConversationEntity &conversationEntity, ChatMsgEntity &chatMsgEntity)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // The account keeps its id as text; toInt gives 0 when that text is not a number.
    const int own = account.userId.toInt();
    const Message message = messagePacket.data();
    const int from = messagePacket.from();
    const int to = messagePacket.to();

    conversationEntity.setLastMessageTime(messagePacket.time());
    conversationEntity.setChatMode(messagePacket.chatMode());
    conversationEntity.setChatType(messagePacket.chatType());
    qDebug() << "TivoraMessageManager::messagePacketToEntity chatMode:" << messagePacket.chatMode()
             << "chatType:" << messagePacket.chatType();

    // A message of the own user is read and synchronised; one received counts as unread.
    const auto markOwn = [&] {
        conversationEntity.setUnreadCount(0);
        // The own user's name and picture come from the account, so a message sent from another
        // device needs no lookup among friends or group members.
        chatMsgEntity.setSenderName(account.userName);
        chatMsgEntity.setSenderPhoto(account.userPhoto);
        chatMsgEntity.setIsSyncMsg(true);
        chatMsgEntity.setIsReaded(true);
    };
    const auto markReceived = [&] {
        chatMsgEntity.setIsSyncMsg(false);
        chatMsgEntity.setIsReaded(false);
        conversationEntity.setUnreadCount(1);
    };

    QString conversationId;
    // The file assistant is a conversation of the user with himself: fixed title and picture, no
    // unread count, and the message read from the start. This test must stay ahead of the mode
    // tests, which would otherwise take such a packet for an ordinary chat.
    if (messagePacket.chatType() == 3) {
        conversationId = conversationKey(messagePacket.chatMode(), own, own);
        conversationEntity.setUserId(own);
        conversationEntity.setUnreadCount(0);
        conversationEntity.setUserPhoto(QStringLiteral("qrc:/images/ico_file_helper.png"));
        conversationEntity.setUserName(QStringLiteral("文件小助手"));
        chatMsgEntity.setIsSyncMsg(true);
        chatMsgEntity.setIsReaded(true);
    } else if (messagePacket.chatMode() == 1) {
        const int peer = from == own ? to : from;
        conversationId = conversationKey(1, own, peer);
        conversationEntity.setUserId(peer);
        // The friends are copied so that the lookup needs no hold on the cache. The iterator found
        // points into this copy, which therefore has to outlive its last use further down the
        // branch.
        const QHash<int, FriendEntity> friends = TivoraRuntimeCache::instance()->friendEntityHashCopy();
        qDebug() << "TivoraMessageManager::messagePacketToEntity friendEntityHash->contains(messagePacket.from()):"
                 << friends.contains(from);
        const auto found = friends.constFind(peer);
        // A peer who is not among the friends leaves the title and picture unset; the message
        // still gets its conversation, whose key is made from ids alone.
        if (found != friends.constEnd()) {
            conversationEntity.setUserName(found->userName());
            conversationEntity.setUserPhoto(found->userPhoto());
        }
        if (from == own) {
            markOwn();
        } else {
            if (found != friends.constEnd()) {
                chatMsgEntity.setSenderName(found->userName());
                chatMsgEntity.setSenderPhoto(found->userPhoto());
            }
            markReceived();
            // Cleared here and filled again below with the preview text. For a type that has no
            // preview it stays empty.
            conversationEntity.setLastMessage(QString());
        }
    } else if (messagePacket.chatMode() == 2) {
        conversationId = conversationKey(2, own, to);
        conversationEntity.setUserId(to);
        // The group's title is taken from its model when the cache has one, which saves a database
        // read. The model is looked up and copied inside the read, so it isn't used outside the
        // cache's thread.
        const auto group = readCache<std::optional<NameAndPhoto>>([to](TivoraRuntimeCache *cache) {
            const tivoraSDK::GroupModel *model = cache->getGroupModel(to);
            return model ? std::optional<NameAndPhoto>(NameAndPhoto{model->getGroupName(), model->getGroupPhoto()})
                         : std::nullopt;
        });
        if (group) {
            conversationEntity.setUserName(group->name);
            conversationEntity.setUserPhoto(group->photo);
        } else {
            // Without a model the stored row supplies the title, and the signal hands that row to
            // the cache.
            GroupDao groupDao;
            const GroupEntity groupEntity = groupDao.getGroupEntityById(to);
            conversationEntity.setUserName(groupEntity.groupName());
            conversationEntity.setUserPhoto(groupEntity.groupPhoto());
            emit TivoraRuntimeCache::instance()->signal_updateGroupModel(groupEntity);
        }
        qDebug() << "TivoraMessageManager::messagePacketToEntity group:" << conversationEntity.userName()
                 << conversationEntity.userPhoto();
        if (from == own) {
            markOwn();
        } else {
            const auto member = readCache<std::optional<NameAndPhoto>>([to, from](TivoraRuntimeCache *cache) {
                const tivoraSDK::GroupMemberModel *model = cache->getGroupMemberModel(to, from);
                if (!model)
                    return std::optional<NameAndPhoto>();
                // The name a member carries in the group goes before the user name: with memo
                // "Ann, sales" and user name "Ann", the sender shows as "Ann, sales". The database
                // branch below follows the same order.
                const QString memo = model->getMemoInGroup();
                return std::optional<NameAndPhoto>(
                    NameAndPhoto{memo.isEmpty() ? model->getUserName() : memo, model->getUserPhoto()});
            });
            if (member) {
                chatMsgEntity.setSenderName(member->name);
                chatMsgEntity.setSenderPhoto(member->photo);
            } else {
                qDebug() << "TivoraMessageManager::messagePacketToEntity getGroupMemberModel is nullptr";
                GroupMemberDao memberDao;
                const GroupMemberEntity row = memberDao.getGroupMember(to, from);
                // A user id above 0 marks a row that was really found. Otherwise the sender's name
                // stays unset and the cache is told nothing.
                if (row.userId() > 0) {
                    chatMsgEntity.setSenderName(row.memoInGroup().isEmpty() ? row.userName() : row.memoInGroup());
                    chatMsgEntity.setSenderPhoto(row.userPhoto());
                    qDebug() << "TivoraMessageManager::messagePacketToEntity emit signal_setGroupMemberModel";
                    emit TivoraRuntimeCache::instance()->signal_setGroupMemberModel(row);
                }
            }
            qDebug() << "TivoraMessageManager::messagePacketToEntity member name:" << chatMsgEntity.senderName();
            markReceived();
        }
    }
    conversationEntity.setId(conversationId);

    // The local id is made here and is apart from the server's msgId. Both entities carry it, so
    // the conversation points at its last message. Converting the same packet twice gives two
    // local ids; a message received again has to be recognised by its msgId.
    const QString localId = QUuid::createUuid().toString();
    chatMsgEntity.setId(localId);
    conversationEntity.setLocalMsgId(localId);
    chatMsgEntity.setMsgId(messagePacket.id());
    qDebug() << "TivoraMessageManager::messagePacketToEntity MsgId:" << messagePacket.id();
    chatMsgEntity.setConversationId(conversationId);
    chatMsgEntity.setFrom(from);
    chatMsgEntity.setTo(to);
    chatMsgEntity.setMsgType(message.subType());
    chatMsgEntity.setMsgTime(conversationEntity.lastMessageTime());
    const QJsonObject body = message.bodyJsonObject();
    // The whole body is kept as compact JSON whatever the type, so a message without a preview
    // below still has its data in the store.
    chatMsgEntity.setMsgBody(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));

    if (conversationEntity.chatMode() == 2) {
        chatMsgEntity.setGroupId(to);
        // The ids the message is addressed to are joined into one text: 5 and 9 become "5,9". With
        // none, the field is left alone.
        if (!message.tokenIds().isEmpty()) {
            QStringList ids;
            for (int id : message.tokenIds())
                ids << QString::number(id);
            chatMsgEntity.setToUserIds(ids.join(QLatin1Char(',')));
        }
    }

    const QString type = message.subType();
    QString content;
    int state = 0;
    // A key that is missing or doesn't hold a string gives an empty text, so a card without a name
    // shows just its label.
    const auto text = [&body](const char *key) { return body.value(QLatin1String(key)).toString(); };
    // Each known type gets a preview and a first state: 3 for what is complete once received, 2
    // for the types isMediaType lists, whose file is still to be fetched. A new media type has to
    // be added in both places.
    if (type == QLatin1String("txt")) {
        content = text("text");
        state = 3;
    } else if (type == QLatin1String("userCard")) {
        content = QStringLiteral("[名片]%1").arg(text("name"));
        state = 3;
    } else if (type == QLatin1String("file")) {
        content = QStringLiteral("[文件]");
        state = 2;
    } else if (type == QLatin1String("img") || type == QLatin1String("gif")) {
        content = QStringLiteral("[图片]");
        state = 2;
    } else if (type == QLatin1String("audio")) {
        // The same preview is used in the conversation list, so its wording depends on who sent
        // the voice message.
        content = from == own ? QStringLiteral("你发送一条语音消息") : QStringLiteral("你收到一条语音消息");
        state = 3;
    } else if (type == QLatin1String("video") || type == QLatin1String("smallVideo")) {
        content = QStringLiteral("[视频]");
        state = 2;
    } else if (type == QLatin1String("addGroupNotice")) {
        content = QStringLiteral("[群公告]%1").arg(text("content"));
        state = 3;
    } else if (type == QLatin1String("foreignDyn")) {
        content = QStringLiteral("[链接]%1").arg(text("text"));
        state = 3;
    } else {
        // An unknown type leaves here with its ids and body set but without content, preview or
        // state. "shareDyn" is one of these: it is stored, and the show methods skip its signal.
        return;
    }
    chatMsgEntity.setMsgContent(content);
    conversationEntity.setLastMessage(content);
    chatMsgEntity.setMsgState(state);
}

// True means that the entities are ready to be stored. False means that the packet was a
// retraction, already handled here; the entities and *isOpen are then untouched, so callers set
// their flag to false beforehand.
bool TivoraMessageManager::convertReceivedMessage(const MessagePacket &packet, const QJsonObject &jsonObject,
                                                  ConversationEntity &conversationEntity, ChatMsgEntity &chatMsgEntity,
                                                  bool online, bool *isOpen)
{
    if (packet.data().subType() == QLatin1String("retract")) {
        // The flag is turned round, since receiveRetractMessage asks whether the packet is
        // offline; that decides whether it sends a receipt.
        receiveRetractMessage(packet, !online);
        return false;
    }
    messagePacketToEntity(packet, conversationEntity, chatMsgEntity);
    // An offline record says itself whether another device has read it.
    if (!online)
        chatMsgEntity.setIsReaded(jsonObject.value(QStringLiteral("readStatus")).toBool(false));
    *isOpen = false;
    // A message arriving in the conversation on screen is stored as read straight away. The flag
    // is raised only if it was still unread, so a message already marked read sets off no read
    // notice to the other devices.
    if (conversationEntity.id() == AppState::instance()->getCurrentConversationId() && !chatMsgEntity.isReaded()) {
        chatMsgEntity.setIsReaded(true);
        *isOpen = true;
    }
    return true;
}

// Writes the log for one message after its store attempt. The new id and content are passed
// separately because they were noted before the store, while the entity is the row as the store
// left it. The storehealth call stands behind the test of saved, so a stored message isn't
// reported there as refused.
void TivoraMessageManager::reportReceivedMessage(const MessagePacket &packet, const ChatMsgEntity &chatMsgEntity,
                                                 const QString &newId, const QString &newContent,
                                                 const QString &earlierId, const QString &earlierContent, bool saved,
                                                 bool online)
{
    // An earlier id means that the store already held a row for this message; the line ties the
    // local id of the new conversion to that of the earlier row.
    if (!earlierId.isEmpty() && !packet.id().isEmpty()) {
        const QString text =
            online ? QStringLiteral("TivoraMessageManager::receiveOnlineMessage update chatMsgEntity , "
                                    "chatMsgEntity.id:%1, oldChatMsgEntity.id:%2,oldChatMsgEntity.msgContent:%3,"
                                    "chatMsgEntity.msgContent:%4")
                         .arg(newId, earlierId, LogText::ofText(earlierContent), LogText::ofText(newContent))
                   : QStringLiteral("TivoraMessageManager::saveOfflineMessage update chatMsgEntity , "
                                    "chatMsgEntity.id:%1, oldChatMsgEntity.id:%2")
                         .arg(newId, earlierId);
        TVSDKLOG_INFO(QStringLiteral("1003"), text);
    }
    if (online)
        // In one pass: a content that holds a "%3" of its own must not take the place of the flag.
        TVSDKLOG_INFO(QStringLiteral("1003"),
                      QStringLiteral("TivoraMessageManager::saveOnlineMessage, msgId:%1, "
                                     "msgContent:%2,bl:%3,localId:%4")
                          .arg(packet.id(), LogText::ofText(chatMsgEntity.msgContent()),
                               saved ? QStringLiteral("1") : QStringLiteral("0"), chatMsgEntity.id()));
    // While the store fails, the first message refused is written down; the others are counted (see storehealth).
    if (!saved && tivoraSDK::storehealth::receivedRefused())
        TVSDKLOG_ERROR(QStringLiteral("1003"), QStringLiteral("Save Failed , msgId:%1, msgContent:%2")
                                                   .arg(packet.id(), LogText::ofText(chatMsgEntity.msgContent())));
}

// Received chat messages converted and waiting for their commit, with what their records and their showing need.
struct TivoraMessageManager::ReceivedRun
{
    // The lists run in parallel: index i means the same message in each of them. Add messages
    // through append alone, or the indexes drift apart.
    QList<ReceivedChatMsg> rows;
    // The packets as parsed: shared, a packet being an object that is costly to copy.
    QList<std::shared_ptr<const MessagePacket>> packets;
    QStringList newIds;      // each message's local id before the store
    QStringList newContents; // and its content
    QList<bool> open;        // each message's conversation was open: the message is read and synced

    // The reference is good while the run holds the packet; clear drops the run's share of it.
    const MessagePacket &packet(int i) const { return *packets.at(i); }
    void append(const std::shared_ptr<const MessagePacket> &packet, const ReceivedChatMsg &row, bool isOpen)
    {
        rows.append(row);
        packets.append(packet);
        // Noted now, because the store works on the rows themselves and a message it already knew
        // may come back changed.
        newIds.append(row.chatMsg.id());
        newContents.append(row.chatMsg.msgContent());
        open.append(isOpen);
    }
    // Assigning a new run also empties lists added later, and gives a run that was moved from a
    // known state again.
    void clear() { *this = ReceivedRun(); }
};

// Tells for each message tried, in order, whether it was stored. Online, with five messages of
// which the third is refused, the first call stores 2, a false is added, the next call starts at
// index 3 and stores 2: true, true, false, true, true. Offline, the result ends with the false and
// is shorter than the run. The loop comes to an end because each turn adds at least one entry.
QList<bool> TivoraMessageManager::storeReceivedRun(ReceivedRun &run, bool online)
{
    QList<bool> stored;
    ConversationDao dao;
    while (stored.size() < run.rows.size()) {
        // Starts at the first message without a result yet and returns how many were stored from
        // there on. A refused message has its entry too, so it isn't tried again in this run.
        const int count = dao.saveReceivedChatMsgs(run.rows, stored.size());
        if (count > 0)
            tivoraSDK::storehealth::receivedStored();
        for (int i = 0; i < count; ++i)
            stored.append(true);
        if (stored.size() == run.rows.size())
            break;
        // The message after those stored was refused (or the commit was, and it is the first of them).
        stored.append(false);
        // An offline pull counts its progress from the front of the page, so nothing behind a
        // refused message may be stored ahead of it. Pushed messages have no such count and go on.
        if (!online)
            break;
    }
    // The log is written once the storing is over, and only for messages that were tried; offline,
    // those behind the refused one get no line.
    for (int i = 0; i < stored.size(); ++i) {
        const ReceivedChatMsg &row = run.rows.at(i);
        reportReceivedMessage(run.packet(i), row.chatMsg, run.newIds.at(i), run.newContents.at(i), row.earlierId,
                              row.earlierContent, stored.at(i), online);
    }
    return stored;
}

// Handles pushed records in their order. With A, B, a retraction and C, the run A, B is stored and
// shown, then the retraction is carried out, and C forms a run of its own.
void TivoraMessageManager::saveOnlineMessages(const QList<QJsonObject> &records)
{
    ReceivedRun run;
    // Stores the converted run, then moves the received time to its newest stored message, confirms each stored
    // one and shows it; a message that could not be stored gets no receipt.
    const auto storeRun = [&] {
        if (run.rows.isEmpty())
            return;
        const QList<bool> stored = storeReceivedRun(run, true);
        // The received time never passes a message that could not be stored: the newest one before it counts.
        qint64 firstRefused = 0;
        // Finds the earliest time among the refused messages. Since 0 stands for none refused, a
        // refused message without a time counts as 1. With times 100, 110, 120 and 130 and the
        // third refused, the limit is 120.
        for (int i = 0; i < stored.size(); ++i) {
            const qint64 time = run.rows.at(i).chatMsg.msgTime();
            if (!stored.at(i) && (firstRefused == 0 || time < firstRefused))
                firstRefused = qMax<qint64>(time, 1);
        }
        // A second pass, because the records need not come in order of time: a refused one further
        // back may set an earlier limit. In the example the newest is 110; 130 was stored but lies
        // behind the refused 120 and doesn't count.
        qint64 newest = 0;
        for (int i = 0; i < stored.size(); ++i) {
            const qint64 time = run.rows.at(i).chatMsg.msgTime();
            if (stored.at(i) && (firstRefused == 0 || time < firstRefused))
                newest = qMax(newest, time);
        }
        tivoraSDK::ReceivedTime &received = tivoraSDK::ReceivedTime::instance();
        // The refusal is announced before the new time, so the received time knows its limit when
        // it is asked to move.
        if (firstRefused > 0)
            received.refused(firstRefused);
        received.reached(newest);
        // Showing also sends the receipt, so this loop comes after the received time has moved.
        // Refused messages are passed over and go unconfirmed and unshown.
        for (int i = 0; i < stored.size(); ++i) {
            if (stored.at(i))
                showOnlineMessage(run.packet(i), run.rows[i].conversation, run.rows[i].chatMsg, run.open.at(i));
        }
        // Without this the next retraction, or the end of the batch, would store and show the same
        // messages again.
        run.clear();
    };
    for (const QJsonObject &jsonObject : records) {
        qDebug() << "TivoraMessageManager::saveOnlineMessage";
        // The run shares this packet instead of copying it, and the share held here keeps the
        // reference below good even when storeRun empties the run.
        const auto parsed = std::make_shared<const MessagePacket>(jsonObject);
        const MessagePacket &packet = *parsed;
        // A retraction is handled in its place: after the messages before it are stored.
        if (packet.data().subType() == QLatin1String("retract"))
            storeRun();
        ReceivedChatMsg row;
        bool isOpen = false;
        if (convertReceivedMessage(packet, jsonObject, row.conversation, row.chatMsg, true, &isOpen))
            run.append(parsed, row, isOpen);
    }
    // Stores what came after the last retraction, or the whole batch when there was none. It does
    // nothing when the run is empty.
    storeRun();
}

// Expects a message that is already stored, as the receipt tells the server that it has arrived.
// The entity is changed when the thumbnail is fetched, so that the signal carries the new state.
void TivoraMessageManager::showOnlineMessage(const MessagePacket &packet, const ConversationEntity &conversationEntity,
                                             ChatMsgEntity &chatMsgEntity, bool isOpen)
{
    // Sent before the thumbnail is asked for, so a slow or failed download doesn't hold back the
    // receipt.
    Client::instance()->messageConfirmManager().sendMessageConfirm(packet.id());
    // The conversation is on screen and the message was stored as read, so the user's other
    // devices are told as well.
    if (isOpen)
        sendSyncMsgStatus(conversationEntity.id(), ChatModeClass::ChatMode(conversationEntity.chatMode()),
                          conversationEntity.userId());

    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    // A group the cache does not know yet is logged; the message is shown all the same, under the title the
    // conversion found.
    if (packet.chatMode() == 2 && !cache->isExistGroup(packet.to()))
        TVSDKLOG_ERROR(QStringLiteral("1003"),
                       QStringLiteral("group is not exist , groudId:%1, msgId:%2").arg(packet.to()).arg(packet.id()));
    const QString msgType = chatMsgEntity.msgType();
    if (isMediaType(msgType)) {
        if (Client::instance()->fileManager().downloadThumbnaiFileChatMsgEntity(chatMsgEntity)) {
            // The state in the entity follows the store: if the update fails, the message is shown
            // with the state it had.
            if (ConversationDao().updateSingleMsgState(packet.id(), 2))
                chatMsgEntity.setMsgState(2);
            // This signal takes the place of signal_addMessageModel, hence the return: going on
            // would announce the message twice.
            emit cache->signal_downloadMessageModel(conversationEntity, chatMsgEntity);
            return;
        }
        // Without its thumbnail the message is shown with a placeholder; the file is fetched on demand.
        TVSDKLOG_WARN(QStringLiteral("1003"),
                      QStringLiteral("thumbnail not fetched, shown without it, msgId:%1").arg(packet.id()));
    }
    if (msgType != QLatin1String("shareDyn"))
        emit cache->signal_addMessageModel(conversationEntity, chatMsgEntity);
}

// Returns how many records from the front are dealt with, so the caller knows where a broken page
// stopped. With A, B, a retraction and C, and B refused, the retraction forces the store, A alone
// counts and the result is 1; neither the retraction nor C is touched. When spent is given, it
// receives the finished runs, and the caller decides when their packets are freed.
int TivoraMessageManager::saveOfflineMessages(const QList<QJsonObject> &records,
                                              std::vector<std::shared_ptr<void>> *spent)
{
    // Each message is converted first, reading the contact database and the runtime cache as it needs to; the
    // converted run is then written holding the message database alone, in one commit, and only after that
    // shown. The message database is never held while another lock, a thread or the network is waited for.
    ReceivedRun run;
    int taken = 0;
    // Stores the converted run and shows what was stored; false when the run was not stored whole.
    const auto storeRun = [&] {
        if (run.rows.isEmpty())
            return true;
        const QList<bool> stored = storeReceivedRun(run, false);
        // The offline store stops at its first refusal, so the stored messages are the first ones
        // of the run and their number also serves as the end of the index loop.
        const int count = int(stored.count(true));
        for (int i = 0; i < count; ++i)
            showOfflineMessage(run.packet(i), run.rows[i].conversation, run.rows[i].chatMsg);
        taken += count;
        // Has to be worked out before the run is moved away below, after which the number of its
        // rows means nothing.
        const bool whole = count == run.rows.size();
        // A shared pointer to void hides the private type from the caller and still destroys it as
        // a ReceivedRun.
        if (spent)
            spent->push_back(std::make_shared<ReceivedRun>(std::move(run)));
        // Needed after the move as well, which leaves the lists in no promised state.
        run.clear();
        return whole;
    };
    for (const QJsonObject &jsonObject : records) {
        qDebug() << "TivoraMessageManager::saveOfflineMessage";
        const auto parsed = std::make_shared<const MessagePacket>(jsonObject);
        const MessagePacket &packet = *parsed;
        ReceivedChatMsg row;
        bool isOpen = false;
        // A retraction is handled in its place: after the messages before it are stored.
        if (packet.data().subType() == QLatin1String("retract")) {
            // Going on would carry out the retraction ahead of a message that isn't stored yet,
            // and would count it past that message.
            if (!storeRun())
                return taken;
        }
        // A retraction handled here counts as taken whether or not receiveRetractMessage accepted
        // it, so one that can't be applied doesn't stop the replay.
        if (!convertReceivedMessage(packet, jsonObject, row.conversation, row.chatMsg, false, &isOpen)) {
            ++taken;
            continue;
        }
        run.append(parsed, row, isOpen);
    }
    // The result isn't needed: taken has grown only by what was stored, which is what the caller
    // gets.
    storeRun();
    return taken;
}

// Shows one message of the offline pull. Unlike showOnlineMessage it sends no receipt and no read
// notice. For a group the cache doesn't know it asks the server, so it may wait for the network
// and must run after the commit, with no database held.
void TivoraMessageManager::showOfflineMessage(const MessagePacket &packet, const ConversationEntity &conversationEntity,
                                              ChatMsgEntity &chatMsgEntity)
{
    const QString msgType = chatMsgEntity.msgType();
    if (isMediaType(msgType)) {
        if (Client::instance()->fileManager().downloadThumbnaiFileChatMsgEntity(chatMsgEntity)) {
            // The state records whether the store took the 4; otherwise the entity gets -1. The
            // whole row is then saved, with whatever else the entity now holds, and the same
            // entity goes on to be shown.
            chatMsgEntity.setMsgState(ConversationDao().updateSingleMsgState(packet.id(), 4) ? 4 : -1);
            ChatMsgDao().saveChatMsg(chatMsgEntity);
        } else {
            qDebug() << "TivoraMessageManager::saveOfflineMessage thumbnail not fetched, msgId:" << packet.id();
        }
    }

    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    // Only chat type 0 needs its group or contact checked. Other types, the file assistant's among
    // them, go straight to the signal at the end.
    if (packet.chatType() == 0) {
        if (packet.chatMode() == 2 && !cache->isExistGroup(packet.to())) {
            const int groupId = packet.to();
            TVSDKLOG_ERROR(QStringLiteral("1003"),
                           QStringLiteral("TivoraMessageManager::saveOfflineMessage group is not exist , "
                                          "groudId:%1, msgId:%2")
                               .arg(groupId)
                               .arg(packet.id()));
            GroupEntity groupEntity;
            // The call waits for the server's answer, and a group id above 0 afterwards shows that
            // the group was found. In either case the message itself is still announced below.
            Client::instance()->groupManager().getJoinGroupInfoSync(groupId, groupEntity);
            if (groupEntity.groupId() > 0) {
                const int own = TivoraInfrastructure::instance()->getCurrentAccount().userId.toInt();
                // The power is set before the group is saved, so the store and the cache both see
                // the own user as owner.
                if (groupEntity.groupOwnerId() == own)
                    groupEntity.setUserPower(2);
                // The cache hears of the group only after it is stored, so it doesn't show one
                // that would be missing at the next start.
                if (GroupDao().saveGroup(groupEntity))
                    emit cache->signal_updateGroupModel(groupEntity);
                else
                    TVSDKLOG_ERROR(QStringLiteral("1003"),
                                   QStringLiteral("TivoraMessageManager::saveOfflineMessage group is not exist and "
                                                  "save fail , groudId:%1, msgId:%2")
                                       .arg(groupId)
                                       .arg(packet.id()));
            } else {
                TVSDKLOG_ERROR(QStringLiteral("1003"),
                               QStringLiteral("TivoraMessageManager::saveOfflineMessage group is not exist and "
                                              "server  is not exist too, groudId:%1, msgId:%2")
                                   .arg(groupId)
                                   .arg(packet.id()));
            }
        } else if (packet.chatMode() == 1) {
            const int own = TivoraInfrastructure::instance()->getCurrentAccount().userId.toInt();
            const int friendId = packet.from() == own ? packet.to() : packet.from();
            // The message of an unknown contact stays in the store but isn't announced to the
            // cache.
            if (!cache->isExistContact(friendId)) {
                TVSDKLOG_ERROR(QStringLiteral("1003"),
                               QStringLiteral("TivoraMessageManager::saveOfflineMessage friendId is not exist , "
                                              "friendId:%1, msgId:%2")
                                   .arg(friendId)
                                   .arg(packet.id()));
                return;
            }
            // Whether the contact can be shown is asked on the cache's thread, as the step that shows the message:
            // the replay does not wait for the cache to work through what is queued before it.
            if (msgType != QLatin1String("shareDyn"))
                cache->addContactMessageModel(friendId, conversationEntity, chatMsgEntity);
            return;
        }
    }
    // Reached by group messages, whether or not their group could be fetched, and by chat types
    // other than 0.
    if (msgType != QLatin1String("shareDyn"))
        emit cache->signal_addMessageModel(conversationEntity, chatMsgEntity);
}

// Settles a message of ours once the server has answered it. The answer's id finds the sent row; a
// sent retraction replaces the message it names or is marked failed, while any other message goes
// to state 3, or to -1 with a notice beside it. Wherever the row is found, the store is written
// first and the received time moves afterwards.
void TivoraMessageManager::responseImCallbackReceiveMessage(const MessagePacket &packet)
{
    qDebug() << "TivoraMessageManager::responseImCallbackReceiveMessage msgId:" << packet.id()
             << "code:" << packet.code();
    ChatMsgDao chatMsgDao;
    ChatMsgEntity sent = chatMsgDao.getChatMsg(packet.id());
    if (sent.id().isEmpty() || packet.id().isEmpty()) {
        // Nothing of ours carries this id: nothing to settle and nothing to show.
        TVSDKLOG_WARN(QStringLiteral("1003"),
                      QStringLiteral("TivoraMessageManager::responseImCallbackReceiveMessage unknown msgId:%1,code:%2")
                          .arg(packet.id())
                          .arg(packet.code()));
        return;
    }
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    const int chatMode = packet.chatMode();
    const int chatType = packet.chatType();

    if (sent.msgType() == QLatin1String("retract")) {
        if (packet.code() != 0) {
            // A refused retraction leaves the message in place; the retraction itself is marked failed.
            ConversationDao().updateSingleMsgState(packet.id(), -1);
            tivoraSDK::ReceivedTime::instance().reached(packet.time());
            TVSDKLOG_ERROR(QStringLiteral("1003"),
                           QStringLiteral("TivoraMessageManager.responseImCallbackReceiveMessage retract fail "
                                          "msgId:%1,code:%2,error:%3")
                               .arg(packet.id())
                               .arg(packet.code())
                               .arg(packet.error()));
            return;
        }
        RetractBody retractBody;
        retractBody.fromJson(QJsonDocument::fromJson(sent.msgBody().toUtf8()).object());
        const QString retractId = retractBody.retractId();
        // Read before retractChatMsg replaces the row: its content goes into the record, and its
        // local id is needed for the signal at the end.
        const ChatMsgEntity retracted = chatMsgDao.getChatMsg(retractId);
        ChatMsgEntity record = sent;
        record.setMsgState(3);
        record.setMsgBody(retractRecordBody(retracted));
        record.setMsgContent(QStringLiteral("您撤回了一条消息"));
        // The record takes the time of the message it replaces, not the time of the retraction.
        record.setMsgTime(retracted.msgTime());
        record.setIsReaded(true);
        if (!chatMsgDao.retractChatMsg(retractId, record))
            TVSDKLOG_ERROR(QStringLiteral("1003"),
                           QStringLiteral("TivoraMessageManager::responseImCallbackReceiveMessage "
                                          "chatMsgDao.retractChatMsg fail msgId:%1")
                               .arg(packet.id()));
        tivoraSDK::ReceivedTime::instance().reached(packet.time());
        // Models are found by local id, so the signal names the retracted message by that and not
        // by the id the server knows.
        emit cache->signal_retractMessage(retracted.id(), chatMode, chatType, record);
        return;
    }

    ConversationEntity conversationEntity;
    conversationEntity.setChatMode(chatMode);
    conversationEntity.setChatType(chatType);
    if (packet.code() != 0) {
        const int own = TivoraInfrastructure::instance()->getCurrentAccount().userId.toInt();
        // In a one-to-one chat the answer may run in either direction. For own user 7, from 7 to
        // 12 gives 12 through to, and from 12 to 7 gives 12 through from. For a group it is the
        // addressee.
        const int peer = (chatMode == 1 && packet.to() == own) ? packet.from() : packet.to();
        ChatMsgEntity notice;
        // The notice is a row made on this device alone: it has a local id and no server id, and
        // takes its time from the local clock. It is marked read, so it doesn't look like a new
        // message.
        notice.setId(QUuid::createUuid().toString());
        notice.setFrom(packet.from());
        notice.setTo(packet.to());
        notice.setMsgTime(QDateTime::currentMSecsSinceEpoch());
        notice.setIsReaded(true);
        notice.setMsgState(3);
        notice.setIsSyncMsg(false);
        notice.setMsgType(QStringLiteral("cmd"));
        notice.setConversationId(conversationKey(chatMode, own, peer));
        notice.setMsgContent(refusalText(packet.code(), packet.error()));
        // One call marks the sent message failed and hands over the notice that explains it.
        chatMsgDao.toMsgStateChatMsg(sent.id(), -1, notice);
        tivoraSDK::ReceivedTime::instance().reached(packet.time());
        conversationEntity.setId(notice.conversationId());
        emit cache->signal_addMessageModel(conversationEntity, notice);
        // The sent message shows as failed where the host shows it, not only in the store.
        setShownMsgState(sent, MsgStateClass::MsgState(-1), conversationEntity, false);
        TVSDKLOG_ERROR(QStringLiteral("1003"),
                       QStringLiteral("TivoraMessageManager.responseImCallbackReceiveMessage fail msgId:%1,code:%2,"
                                      "error:%3")
                           .arg(packet.id())
                           .arg(packet.code())
                           .arg(packet.error()));
        return;
    }

    if (ConversationDao().updateSingleMsgState(packet.id(), 3)) {
        // The copy in hand must carry the new state too, because setShownMsgState passes it to the
        // cache when no model is there yet.
        sent.setMsgState(3);
        setShownMsgState(sent, MsgStateClass::MsgState(3), conversationEntity, true);
    } else {
        TVSDKLOG_ERROR(QStringLiteral("1003"),
                       QStringLiteral("conversationDao.updateSingleMsgState fail msgId:%1").arg(packet.id()));
    }
    tivoraSDK::ReceivedTime::instance().reached(packet.time());
}

// Changes the state of a message's model on the cache's thread: at once when already running
// there, otherwise queued. The lambda holds copies, since it may run after the caller has
// returned. With addWhenNotShown, a message without a model is added; without it, nothing happens.
void TivoraMessageManager::setShownMsgState(const ChatMsgEntity &chatMsgEntity, MsgStateClass::MsgState msgState,
                                            const ConversationEntity &conversationEntity, bool addWhenNotShown)
{
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    QMetaObject::invokeMethod(
        cache,
        [cache, chatMsgEntity, msgState, conversationEntity, addWhenNotShown] {
            // Looked up inside the call and not before it, since the model may come or go while
            // the call waits in the queue.
            tivoraSDK::MessageModel *model = cache->getMessageModel(chatMsgEntity.conversationId(), chatMsgEntity.id());
            if (model) {
                model->setMsgState(msgState);
            } else if (addWhenNotShown) {
                qDebug() << "TivoraMessageManager::responseImCallbackReceiveMessage messageModel is nullptr";
                emit cache->signal_addMessageModel(conversationEntity, chatMsgEntity);
            }
        },
        Qt::AutoConnection);
}

// Replaces a stored message by the record of its retraction, for a packet sent by someone else or
// by the own user on another device. The checks come first and each leaves the message untouched;
// after them the store, the receipt and the signal follow in that order.
void TivoraMessageManager::receiveRetractMessage(const MessagePacket &packet, bool isOffline)
{
    RetractBody retractBody;
    retractBody.fromJson(packet.data().bodyJsonObject());
    const QString retractId = retractBody.retractId();
    ChatMsgDao chatMsgDao;
    // Starts as the retracted row and is turned into the record below, so it keeps the
    // conversation, the sender and the addressee without setting them again.
    ChatMsgEntity notice = chatMsgDao.getChatMsg(retractId);
    if (notice.id().isEmpty() || retractId.isEmpty()) {
        const QString text = QStringLiteral("TivoraMessageManager::receiveRetractMessage getChatMsg Failed , msgId:%1, "
                                            "retractId:%2")
                                 .arg(packet.id(), retractId);
        qDebug().noquote() << text;
        TVSDKLOG_ERROR(QStringLiteral("1003"), text);
        return;
    }
    // A record of a retraction stands for a message that is already gone, so it can't be retracted
    // in turn.
    if (notice.msgType() == QLatin1String("retract")) {
        TVSDKLOG_ERROR(QStringLiteral("1003"),
                       QStringLiteral("TivoraMessageManager::receiveRetractMessage refused , msgId:%1, retractId:%2 "
                                      "is a retraction itself")
                           .arg(packet.id(), retractId));
        return;
    }
    if (notice.msgType().contains(QLatin1String("addGroupNotice"))) {
        qDebug() << "Tivora::IM::TivoraMessageManager::receiveRetractMessage::AddGroupNotice";
        return;
    }
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const int own = account.userId.toInt();
    // Only the sender of a message may retract it, and only inside its own conversation.
    const QString conversationId = packetConversationId(packet, own);
    // In a group, user 12 can't remove a message of user 9: the conversation matches, but the
    // sender doesn't. A right message id sent through another conversation fails on the first
    // test.
    if (notice.conversationId() != conversationId || notice.from() != packet.from()) {
        TVSDKLOG_ERROR(QStringLiteral("1003"),
                       QStringLiteral("TivoraMessageManager::receiveRetractMessage refused , msgId:%1, retractId:%2, "
                                      "from:%3, conversationId:%4, message from:%5, message conversationId:%6")
                           .arg(packet.id(), retractId)
                           .arg(packet.from())
                           .arg(conversationId)
                           .arg(notice.from())
                           .arg(notice.conversationId()));
        return;
    }

    // Kept before the record gets an id of its own; the signal at the end needs the old one to
    // find the model on screen.
    const QString retractedLocalId = notice.id();
    // Must come before the type and the server id are changed: retractRecordBody reads both. With
    // the type already at "retract" it would return the plain body and lose the type and content.
    notice.setMsgBody(retractRecordBody(notice));
    notice.setId(QUuid::createUuid().toString());
    notice.setMsgTime(packet.time());
    notice.setMsgId(packet.id());
    notice.setMsgType(QStringLiteral("retract"));
    notice.setIsReaded(true);
    // The own user retracted the message on another device, so the text speaks to him and needs no
    // name.
    if (packet.from() == own) {
        notice.setMsgContent(QStringLiteral("您撤回了一条消息"));
    } else {
        const QHash<int, FriendEntity> friends = TivoraRuntimeCache::instance()->friendEntityHashCopy();
        const auto sender = friends.constFind(packet.from());
        if (packet.chatMode() == 1) {
            if (sender != friends.constEnd())
                notice.setMsgContent(QStringLiteral("对方撤回了一条消息"));
        } else {
            GroupMemberDao memberDao;
            const GroupMemberEntity member = memberDao.getGroupMember(packet.to(), packet.from());
            if (member.userId() >= 1) {
                QString name = member.memoInGroup().isEmpty() ? member.userName() : member.memoInGroup();
                // The remark the user gave a friend goes first, then the name in the group, then
                // the user name. With remark "Bo", group name "Robert K." and user name "rk", the
                // notice names "Bo".
                if (sender != friends.constEnd() && !sender->userRemark().isEmpty())
                    name = sender->userRemark();
                notice.setMsgContent(QStringLiteral("%1撤回了一条消息").arg(name));
            }
        }
    }
    // Without the record in the store there is no receipt and no change on screen.
    if (!chatMsgDao.retractChatMsg(retractId, notice))
        return;
    // Only a pushed retraction is confirmed here, and only once its record is stored.
    if (!isOffline) {
        qDebug().noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                           << "TivoraMessageManager::receiveRetractMessage messageConfirmManager true";
        Client::instance()->messageConfirmManager().sendMessageConfirm(packet.id());
    }
    emit TivoraRuntimeCache::instance()->signal_retractMessage(retractedLocalId, packet.chatMode(), packet.chatType(),
                                                               notice);
}

// Sends a stored message again as a new one: the copy gets a new local id and the present time,
// takes over the old row's place, and its model goes to the send queue. If the replacement fails,
// nothing is removed from the screen and nothing is sent.
void TivoraMessageManager::resendMessage(const QString &localId)
{
    qDebug() << "TivoraMessageManager::resendMessage localId:" << localId;
    ChatMsgDao chatMsgDao;
    ChatMsgEntity message = chatMsgDao.getChatMsgById(localId);
    if (message.id().isEmpty() || localId.isEmpty()) {
        qDebug() << "TivoraMessageManager::resendMessage no such message, localId:" << localId;
        return;
    }
    // The conversation is read while the message still names it; registerMessageModel needs it
    // along with the message.
    const ConversationEntity conversation = ConversationDao().getConversationEntity(message.conversationId());
    message.setId(QUuid::createUuid().toString());
    message.setMsgTime(QDateTime::currentMSecsSinceEpoch());
    message.setIsReaded(true);
    // The copy takes the place of the old row in one step: a failure keeps the old message as it was.
    const bool replaced = chatMsgDao.replaceChatMsg(localId, message);
    qDebug() << "TivoraMessageManager::resendMessage saveChatMsg bl:" << replaced;
    if (!replaced)
        return;
    // Carries the old local id, under which the message is still shown; the new copy appears
    // through the model registered below.
    emit removeMessage(message.conversationId(), localId);
    // The model is the cache's: it is made, and handed to the send queue, on the cache's thread.
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    QMetaObject::invokeMethod(
        cache,
        [cache, conversation, message] {
            if (tivoraSDK::MessageModel *model = cache->registerMessageModel(conversation, message))
                MessageSendQueue::instance()->pushMessage(model);
            else
                qDebug() << "TivoraMessageManager::resendMessage registerMessageModel is nullptr";
        },
        Qt::AutoConnection);
}

// Loads the row into message, sets it back to state 2 and saves it. False means that there is no
// such row, that its type has no file to fetch, or that the save failed; message has been
// overwritten all the same. The function name only labels the debug line.
bool TivoraMessageManager::markForDownloadAgain(const QString &localId, const char *function, ChatMsgEntity &message)
{
    ChatMsgDao chatMsgDao;
    message = chatMsgDao.getChatMsgById(localId);
    qDebug() << function << message.msgType();
    if (message.id().isEmpty() || !isMediaType(message.msgType()))
        return false;
    message.setMsgState(2);
    return chatMsgDao.saveChatMsg(message);
}

// Fetches the thumbnail and the file again. It starts on the cache's thread, where it looks for
// the model on screen; if there is none, it goes back to the manager's thread and uses a model
// made for the purpose.
void TivoraMessageManager::receiveAgainMessage(const QString &localId)
{
    ChatMsgEntity message;
    if (!markForDownloadAgain(localId, "TivoraMessageManager::receiveAgainMessage", message))
        return;
    // The manager may be destroyed while the calls wait in a queue; the guarded pointer then turns
    // null, where a captured this would dangle.
    QPointer<TivoraMessageManager> self(this);
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    QMetaObject::invokeMethod(
        cache,
        [self, cache, message] {
            tivoraSDK::MessageModel *model = cache->getMessageModel(message.conversationId(), message.id());
            qDebug() << "TivoraMessageManager::receiveAgainMessage:bl:" << (model == nullptr);
            if (model) {
                model->setMsgState(MsgStateClass::MsgState(2));
                queueDownloadAgain(model);
                return;
            }
            // Not shown: a model of the manager's own carries the downloads.
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, message] {
                        // Tested again, since time passes between the two calls. The model is made
                        // in this inner call because it becomes a child of the manager, and a
                        // QObject child has to be created in its parent's thread.
                        if (self)
                            queueDownloadAgain(self->detachedMessageModel(message));
                    },
                    Qt::AutoConnection);
        },
        Qt::AutoConnection);
}

// Uses nothing of the manager, so the lambda on the cache's thread can call it without the manager
// being alive. The thumbnail is queued ahead of the file.
void TivoraMessageManager::queueDownloadAgain(tivoraSDK::MessageModel *model)
{
    FileDownloadQueue::intance()->pushThumbnaiDownload(model);
    FileDownloadQueue::intance()->pushFileDownload(model);
    qDebug() << "TivoraMessageManager::receiveAgainMessage:download";
}

// Builds a model from a stored row without registering it with the cache. The manager is its
// parent and destroys it at the latest when it goes itself. The row must already be in state 2, as
// the model copies its state from there.
tivoraSDK::MessageModel *TivoraMessageManager::detachedMessageModel(const ChatMsgEntity &message)
{
    auto *model = new tivoraSDK::MessageModel(this);
    const QJsonObject body = QJsonDocument::fromJson(message.msgBody().toUtf8()).object();
    const int typeNumber = tivoraSDK::messagefiles::messageTypeNumber(message.msgType());
    model->setLocalMsgId(message.id());
    model->setMsgId(message.msgId());
    model->setConversationId(message.conversationId());
    model->setFrom(message.from());
    model->setTo(message.to());
    model->setMsgType(MsgTypeClass::MsgType(typeNumber));
    model->setMsgTime(message.msgTime());
    model->setMsgContent(message.msgContent());
    model->setMsgBody(body);
    model->setIsSyncMsg(message.isSyncMsg());
    model->setMsgState(MsgStateClass::MsgState(message.msgState()));
    model->setLocalFilePath(message.localFilePath());
    model->setSenderName(message.senderName());
    model->setSenderPhoto(message.senderPhoto());
    model->setIsSelfMsg(false);
    model->setIsReaded(message.isReaded());
    // For this type number the thumbnail path takes the "id" of the body; it is empty when the
    // body has none.
    if (typeNumber == 5)
        model->setThumbnailFilePath(body.value(QStringLiteral("id")).toString());
    return model;
}

// Fetches only the file, not the thumbnail, and only for a message that has a model in the cache.
// receiveAgainMessage is the one that also serves messages not shown.
void TivoraMessageManager::receiveAgainDownloadFile(const QString &localId)
{
    qDebug() << "TivoraMessageManager::receiveAgainDownloadFile localId:" << localId;
    ChatMsgEntity message;
    if (!markForDownloadAgain(localId, "TivoraMessageManager::receiveAgainDownloadFile", message))
        return;
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    QMetaObject::invokeMethod(
        cache,
        [cache, message] {
            if (tivoraSDK::MessageModel *model = cache->getMessageModel(message.conversationId(), message.id())) {
                model->setMsgState(MsgStateClass::MsgState(2));
                FileDownloadQueue::intance()->pushFileDownload(model);
            }
        },
        Qt::AutoConnection);
}

// Marks the conversation read before deleting its messages, so that its unread count is taken off
// the total. The signal is sent only when the delete succeeded.
void TivoraMessageManager::deleteConversationMessage(const QString &conversationId)
{
    setConversationMsgToReaded(conversationId);
    const bool deleted = ConversationDao().deleteAllMsg(conversationId);
    qDebug() << "TivoraMessageManager::deleteConversationMessage conversationDao.deleteAllMsg bl:" << deleted;
    if (deleted)
        emit deletedConversationMessage(
            QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("conversationId"), conversationId}});
}

void TivoraMessageManager::ReceivedSyncMsgStatus(const SyncMsgStatusPackage &packet)
{
    qDebug() << "TivoraMessageManager::ReceivedSyncMsgStatus syncMsgStatusPackage.reply:" << packet.reply();
    // A packet whose reply is 1 changes no conversation, but it still moves the received time and
    // is confirmed below.
    if (packet.reply() != 1) {
        const SyncMsgStatus status = packet.data();
        const int own = TivoraInfrastructure::instance()->getCurrentAccount().userId.toInt();
        // A partner id other than 0 names a one-to-one chat; with 0 the notice is about the group.
        // For own user 7, partner 12 gives "1__7__12", and partner 0 with group 30 gives
        // "2__7__30".
        const QString conversationId = status.partnerId() != 0 ? conversationKey(1, own, status.partnerId())
                                                               : conversationKey(2, own, status.groupId());
        setConversationMsgToReaded(conversationId);
    }
    // The received time moves before the notice is confirmed, as for a chat message: whoever sees the receipt sees
    // the time it moved to.
    tivoraSDK::ReceivedTime::instance().reached(packet.time());
    Client::instance()->messageConfirmManager().sendMessageConfirm(packet.id());
}

// Marks the messages read in the store first; if that fails, the counts on screen stay as they
// are. The counts themselves change in a later call on the cache's thread, so a caller on another
// thread can't expect the new total on return.
void TivoraMessageManager::setConversationMsgToReaded(const QString &conversationId)
{
    if (!ConversationDao().updateMsgReadState(conversationId, 1, 0))
        return;
    // The model is the cache's: its unread count is taken off the total and cleared on the cache's thread.
    QPointer<TivoraMessageManager> self(this);
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    QMetaObject::invokeMethod(
        cache,
        [self, cache, conversationId] {
            tivoraSDK::ConversationModel *model = cache->getConversationModel(conversationId);
            if (!self || !model)
                return;
            const int chatType = int(model->getChatType());
            // Only conversations of chat types 0 and 3 have their unread count taken off the
            // total.
            if (chatType != 0 && chatType != 3)
                return;
            const int unread = model->getUnreadCount();
            if (unread <= 0)
                return;
            qDebug() << "TivoraMessageManager::setConversationMsgToReaded unReadCountSum 1:"
                     << self->getUnreadMsgCount();
            // The total goes down and the model is cleared within one call, so a second call finds
            // 0 and takes nothing off again. With a total of 9 and 4 unread here, the total
            // becomes 5.
            const int total = self->addUnreadMsgCount(-unread);
            qDebug() << "TivoraMessageManager::setConversationMsgToReaded unReadCountSum 2:" << total;
            model->setUnreadCount(0);
        },
        Qt::AutoConnection);
}

// Marks the conversation read on this device and then tells the user's other devices, through a
// packet that goes from the own user to himself. The id is the group's or the partner's, as the
// chat mode says.
void TivoraMessageManager::sendSyncMsgStatus(const QString &itemKey, ChatModeClass::ChatMode chatMode, int id)
{
    qDebug() << "TivoraMessageManager::sendSyncMsgStatus itemKey:" << itemKey;
    setConversationMsgToReaded(itemKey);
    SyncMsgStatus status;
    // Just one of the two ids is set, because ReceivedSyncMsgStatus takes a partner id other than
    // 0 as the sign of a one-to-one chat.
    if (int(chatMode) == 2)
        status.setGroupId(id);
    else
        status.setPartnerId(id);
    status.setLastMsgID(QString());
    status.setReadNum(0);
    status.setDeviceType(1);

    QString msgId;
    qint64 time = 0;
    Client::instance()->getNextMsgId(msgId, time);
    // An empty id means that none could be had. The conversation is already read locally; only the
    // other devices don't hear of it.
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("1031"), QStringLiteral("read state of %1 not sent: no message id").arg(itemKey));
        return;
    }
    const int own = TivoraInfrastructure::instance()->getCurrentAccount().userId.toInt();
    SyncMsgStatusPackage packet;
    packet.setId(msgId);
    packet.setTime(time);
    packet.setFrom(own);
    packet.setTo(own);
    packet.setData(status);
    sendRequestPacket(packet);
}

// Asks for the next page of offline messages, or, for any state other than DownLoading, tells the
// server that the pull is over. False when no message id could be had and so nothing was sent;
// otherwise the result of sending.
bool TivoraMessageManager::getOfflineMessageRequest(DownLoadOfflineMsgState state)
{
    // Until the pull has stored its last page, what is pushed meanwhile does not move the time the pull asks from.
    if (state == DownLoading)
        tivoraSDK::ReceivedTime::instance().pullStarted();
    // Read after pullStarted, so that a message pushed in between can't move the time this request
    // asks from.
    const qint64 lastTime = AppState::instance()->receivedMsgLastTime();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const int userId = account.userId.toInt();

    GetMessageRequest request;
    request.setLastTime(lastTime);
    request.setPageSize(1200);
    request.setClientState(state);
    request.setUserId(userId);

    QString msgId;
    qint64 time = 0;
    Client::instance()->getNextMsgId(msgId, time);
    qDebug() << "TivoraMessageManager::getOfflineMessageRequest msgId:" << msgId;
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("1101"),
                       QStringLiteral("拉取离线消息请求未发出: no message id lastTime:%1 ,clientState:%2")
                           .arg(lastTime)
                           .arg(int(state)));
        return false;
    }
    const QString text = QStringLiteral("拉取离线消息进行中 lastTime:%1 ,msgId:%2").arg(lastTime).arg(msgId);
    TVSDKLOG_INFO(QStringLiteral("1101"), text);
    qDebug().noquote() << text;

    GetMessageRequestPacket packet;
    packet.setId(msgId);
    packet.setFrom(userId);
    packet.setTime(time);
    if (state != DownLoading) {
        const QString closing =
            QStringLiteral("发起结束拉取离线消息请求 lastTime:%1 ,msgId:%2").arg(lastTime).arg(msgId);
        TVSDKLOG_INFO(QStringLiteral("1101"), closing);
        // The closing request asks for no messages. The size has to be set before the request is
        // handed to the packet below.
        request.setPageSize(0);
    }
    qDebug() << "TivoraMessageManager::getOfflineMessageRequest pageSize:" << request.pageSize();
    packet.setData(request);
    qDebug().noquote() << "TivoraMessageManager::getOfflineMessageRequest packet:" << LogText::ofValue(packet.toJson());
    return sendRequestPacket(packet);
}

} // namespace Tivora::IM
