/*
 * Turns requests about friends, friend applications and the blacklist into packets, and applies
 * the server's pushed packets to the local databases. Sending leaves local data alone; the change
 * is made when the matching packet comes back to a Received handler. A handler typically checks
 * the code and the user ids, loads the friend row, adjusts its relation fields, saves it, and then
 * confirms the packet, moves the received time on and publishes the record to the runtime cache.
 * That order matters: a failed save returns before the confirmation and before the cache hears of
 * a state the database lacks. A reply of 1 marks the answer to a request made here, and largely
 * decides which signal reports the outcome.
 */
#include "client/tivoracontactmanager.h"

#include "cache/conversationmodel.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/conversationsettingdao.h"
#include "cache/dao/frienddao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/packetlog.h"
#include "client/receivedtime.h"
#include "client/tivorausermanager.h"
#include "pinyinutil.h"
#include "sdklog.h"
#include "task/queuesupport.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

// An error entry of a handler: to the debug output and to the log under "apid_<apiId>", with the handler's
// own file and function.
#define CONTACT_ERROR(apiId, text)                                                                                     \
    do {                                                                                                               \
        const QString errorText = (text);                                                                              \
        qDebug() << errorText;                                                                                         \
        TVSDKLOG_ERROR(QStringLiteral("apid_" #apiId), errorText);                                                     \
    } while (false)

namespace Tivora::IM {

namespace {

// The text of the event message that opens a new friendship.
const char *const kFriendEventText = "你们已经成为好友，去打个招呼吧";

// Read from the current account on each call, so no id is kept across an account change. An
// account id that is not a number gives 0.
int ownUserId()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId.toInt();
}

// Own user 12 and friend 34 give "1__12__34". The own id comes first, so the two sides of one
// friendship have different conversation ids. Messages, settings and the deletion of a
// conversation all find it by this text, so the format must stay the same everywhere.
QString friendConversationId(int own, int friendId)
{
    return QStringLiteral("%1__%2__%3").arg(1).arg(own).arg(friendId);
}

// Callers recognise a missing friend by the user id of the returned record, so test that before
// using any other field.
FriendEntity lookUpFriend(int userId)
{
    return FriendDao().getFriendEntityById(userId);
}

// The stored friend, or the profile from the server when none is stored. When neither can be had the record
// still carries the user's id, so what the handler stores lands under the right user.
FriendEntity friendOrProfile(int userId)
{
    FriendEntity record = lookUpFriend(userId);
    // The record is passed on to be filled in place, which is why the same test is repeated after
    // the call.
    if (record.userId() < 1)
        Client::instance()->userManager().getUserInfoSync(userId, record);
    if (record.userId() < 1) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("TivoraContactManager: no stored friend and no profile for user %1").arg(userId));
        record.setUserId(userId);
    }
    return record;
}

// Puts the record in the state of a normal friendship: blacklisted by nobody, removed by nobody,
// not deleted. It changes the object only; the caller still has to save it.
void befriend(FriendEntity &record)
{
    record.setRelationType(0);
    record.setRelationDelType(0);
    record.setDelFlag(0);
}

// The remark the own user gave wins over the friend's own name. With remark "Boss" and name "Li"
// the result is "Boss"; once the remark is emptied it is "Li" again.
QString shownName(const FriendEntity &record)
{
    return record.userRemark().isEmpty() ? record.userName() : record.userRemark();
}

// Called once the friend, application or setting row is written, or when there was no row to
// write. A handler whose save fails returns before this and leaves the packet unconfirmed.
void confirmContactPush(const char *handler, const QString &packetId)
{
    qDebug() << handler << " messageConfirm is true:" << tivoraSDK::traceTime();
    Client::instance()->messageConfirmManager().sendMessageConfirm(packetId);
}

// Reports the packet's time to the shared received-time record. The handlers of new friendships,
// and the own-removal branch of 1019, mostly skip this when the packet is the reply to a request
// made here.
void markContactReceived(qint64 packetTime)
{
    tivoraSDK::ReceivedTime::instance().reached(packetTime);
}

// Emit this after the save, so that a receiver that reads the database finds the same state as in
// the record it was handed.
void publishContact(const FriendEntity &record)
{
    emit TivoraRuntimeCache::instance()->signal_updateContactModel(record);
}

// The friend an application answer is about, from the own user's side; 0 when the own user is neither party.
int answeredFriend(const AddFriendAcceptedResponse &body, int own)
{
    // With approver 5 and applicant 9, own user 9 gets 5 and own user 5 gets 9. Callers must stop
    // on 0 before they look anyone up.
    if (body.approverId() == own)
        return body.applicantId();
    if (body.applicantId() == own)
        return body.approverId();
    return 0;
}

// The conversation row and event message that open the conversation with a new friend.
void friendEventMessage(const AddFriendAcceptedResponsePacket &packet, int own, const FriendEntity &record,
                        ConversationEntity &conversation, ChatMsgEntity &message)
{
    // Only fills the two output objects; the caller stores them together with saveChatMsg. The
    // friend's id must already be set in the record, because the conversation id is built from it.
    const QString text = QString::fromUtf8(kFriendEventText);
    const QString conversationId = friendConversationId(own, record.userId());
    conversation.setId(conversationId);
    conversation.setUserId(record.userId());
    conversation.setUserName(shownName(record));
    conversation.setUserPhoto(record.userPhoto());
    conversation.setLastMessage(text);
    conversation.setLastMessageTime(packet.time());
    conversation.setLastMessageState(0);
    conversation.setUnreadCount(1);
    conversation.setChatMode(1);
    conversation.setChatType(0);

    // The packet's data is kept as the message body, with the api number added so that the stored
    // JSON still tells which kind of packet it came from.
    QJsonObject body = packet.data().toJson();
    body.insert(QStringLiteral("api"), packet.api());
    // The row id is new on every call, while the message id is the packet's own. The same packet
    // handled twice gives two row ids but one message id, so only the latter can show a repeat.
    message.setId(QUuid::createUuid().toString());
    message.setMsgId(packet.id());
    message.setConversationId(conversationId);
    message.setFrom(own);
    message.setTo(record.userId());
    message.setMsgType(QStringLiteral("cmd"));
    message.setMsgTime(packet.time());
    message.setMsgContent(text);
    message.setMsgBody(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // Anything but the direct reply to a request made here counts as synchronised.
    message.setIsSyncMsg(packet.reply() != 1);
    message.setSenderName(conversation.userName());
    message.setSenderPhoto(conversation.userPhoto());
    message.setMsgState(3);
    message.setIsReaded(true);
}

// The blacklist state after a 1020, from the record's state before it.
int nextRelationType(int before, int bodyRelationType, bool ownChange, bool otherIsOwn)
{
    // The states are 0 for no block, 1 for blocked by the own user, 2 for blocked by the other
    // user and 3 for both. A body value of 0 lifts a block and 1 sets one; ownChange tells whose
    // block it is.
    if (bodyRelationType == 0) {
        if (!ownChange)
            return 0;
        if (before == 1)
            return 0;
        // The own user lifts only the own block, so the other user's stays: 3 becomes 2, and 2
        // remains 2.
        if (before == 2 || before == 3)
            return 2;
        return before;
    }
    if (bodyRelationType == 1) {
        // The own block joins one the other user has already set: 2 becomes 3, and 0 becomes 1.
        if (ownChange)
            return before == 2 ? 3 : 1;
        // Reached when the packet comes from the own user but its body names the own user as the
        // friend and someone else as the user.
        if (otherIsOwn)
            return 1;
        // The mirror case, where the other user sets the block: 1 becomes 3, and 0 becomes 2.
        return before == 1 ? 3 : 2;
    }
    // A body value other than 0 and 1 leaves the state alone; the caller still saves and confirms.
    return before;
}

} // namespace

TivoraContactManager::TivoraContactManager(QObject *parent)
    : QObject(parent)
{}

// This and the next three requests fetch no message id, unlike deleteFriendApplyRequest and
// sendFriendSet, so the caller must have filled in the id, time and both parties beforehand.
bool TivoraContactManager::addFriendRequest(const AddFriendRequestPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraContactManager::addFriendAcceptedRequest(const AddFriendAcceptedRequestPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraContactManager::deleteFriendRequest(const DeleteFriendPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraContactManager::updateFriendRelationRequest(const UpdateFriendRelationPacket &packet)
{
    return sendRequestPacket(packet);
}

void TivoraContactManager::deleteFriendApplyRequest(QList<int> friendIds)
{
    // The first entry is read below as the receiver, and first() must not be called on an empty
    // list.
    if (friendIds.isEmpty())
        return;
    const int own = ownUserId();
    DeleteFriendApply body;
    body.setUserId(own);
    body.setFriendIds(friendIds);
    QString msgId;
    qint64 time = 0;
    // One packet covers the whole list, but it needs a single receiver, so the first applicant
    // serves for both the id and the address. For the list 7, 9 the packet goes to 7 and its body
    // carries both.
    Client::instance()->getNextMsgIdByFriend(msgId, time, own, friendIds.first());
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("apid_1048"),
                       QStringLiteral("TivoraContactManager::deleteFriendApplyRequest: the message-id service gave no "
                                      "id; nothing sent"));
        return;
    }
    DeleteFriendApplyPacket packet;
    packet.setId(msgId);
    packet.setTime(time);
    packet.setFrom(own);
    packet.setTo(friendIds.first());
    packet.setData(body);
    sendRequestPacket(packet);
}

// The setting type decides how the content is read: 1 is keeping on top and 2 is do not disturb,
// both with "1" or "0", and 3 is the remark as plain text. ReceivedUpdateFriendSetPacketResponse
// tests the same numbers, so a new type has to be added in both places. Nothing is stored here;
// the local row changes when the 1011 comes back.
void TivoraContactManager::sendFriendSet(int friendId, int setType, const QString &content)
{
    const int own = ownUserId();
    QString msgId;
    qint64 time = 0;
    Client::instance()->getNextMsgIdByFriend(msgId, time, own, friendId);
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("apid_1011"),
                       QStringLiteral("TivoraContactManager: setting %1 of friend %2 not sent: the message-id service "
                                      "gave no id")
                           .arg(setType)
                           .arg(friendId));
        return;
    }
    UpdateFriendSet body;
    body.setUserId(own);
    body.setFriendId(friendId);
    body.setSetType(setType);
    body.setContent(content);
    UpdateFriendSetPacket packet;
    packet.setId(msgId);
    packet.setTime(time);
    packet.setFrom(own);
    packet.setTo(friendId);
    packet.setData(body);
    sendRequestPacket(packet);
}

void TivoraContactManager::updateFriendTopRequest(int friendId, bool top)
{
    // The handler compares this text with exactly "1"; any other content takes the conversation
    // off the top.
    sendFriendSet(friendId, 1, top ? QStringLiteral("1") : QStringLiteral("0"));
}

void TivoraContactManager::updateFriendDoNotDisturbRequest(int friendId, bool on)
{
    // The handler converts this text to a number and stores it as it is.
    sendFriendSet(friendId, 2, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void TivoraContactManager::updateFriendRemarkRequest(int friendId, const QString &remark)
{
    sendFriendSet(friendId, 3, remark);
}

void TivoraContactManager::getCardRequest(int, bool) {}

// Sorts the packet into four cases, in this order: already friends (653), any other error, an
// application sent by the own user, and an application sent to the own user. The first three
// return, so the code at the end deals only with applications that reached the own user.
void TivoraContactManager::ReceivedAddFriendResponse(const AddFriendResponsePacket &packet)
{
    static const char *const handler = "TivoraContactManager::ReceivedAddFriendResponse";
    qDebug() << handler << "reply:" << packet.reply();
    const int own = ownUserId();
    QJsonObject result{{QStringLiteral("code"), packet.code()}, {QStringLiteral("reply"), packet.reply()}};
    const AddFriendResponse body = packet.data();

    if (packet.code() == 653) {
        // Already friends on the server: the relation is put right, nobody is told.
        if (body.applicantId() != own)
            return;
        // The own user is the applicant here, so the approver is the friend to be put right.
        FriendEntity record = friendOrProfile(body.approverId());
        befriend(record);
        if (FriendDao().saveFriend(record)) {
            confirmContactPush(handler, packet.id());
            markContactReceived(packet.time());
            publishContact(record);
        }
        return;
    }
    // Errors are passed to the interface whatever the reply value is; nothing is stored and the
    // packet is not confirmed.
    if (packet.code() != 0) {
        result.insert(QStringLiteral("error"), QStringLiteral("addFriend error:%1").arg(packet.error()));
        emit requestAddFriendResult(result);
        CONTACT_ERROR(1015, QStringLiteral("TivoraContactManager::ReceivedAddFriendResponse code:%1, error:%2 ,msg:%3")
                                .arg(packet.code())
                                .arg(packet.error(), packet.id()));
        return;
    }
    // Keeps a packet about two other users from creating a friend row below.
    if (body.applicantId() != own && body.approverId() != own) {
        CONTACT_ERROR(1015, QStringLiteral("TivoraContactManager::ReceivedAddFriendResponse msg:%1: user %2 is neither "
                                           "the applicant %3 nor the approver %4")
                                .arg(packet.id())
                                .arg(own)
                                .arg(body.applicantId())
                                .arg(body.approverId()));
        return;
    }

    if (packet.from() == own) {
        // The answer to, or the mirror of, the own application.
        if (!body.isAccepted()) {
            // The application still waits for its answer, so no friend row is written; the
            // friendship is stored when the 1016 arrives.
            emit requestAddFriendResult(result);
            return;
        }
        FriendEntity record = friendOrProfile(body.approverId());
        befriend(record);
        if (!FriendDao().saveFriend(record))
            return;
        confirmContactPush(handler, packet.id());
        publishContact(record);
        // On the device that applied, the result signal completes the request. A mirror from
        // another device has no request waiting here and moves the received time on instead.
        if (packet.reply() == 1)
            emit requestAddFriendResult(result);
        else
            markContactReceived(packet.time());
        return;
    }

    // An application to the own user.
    FriendEntity record = lookUpFriend(body.applicantId());
    if (record.userId() < 1) {
        // For an applicant without a row, the profile from the server supplies the record that is
        // saved along with the application.
        record = friendOrProfile(body.applicantId());
    } else if (record.relationType() == 1 || record.relationType() == 3) {
        // In states 1 and 3 the own user has blocked the applicant. The application is dropped
        // without being stored, confirmed or shown.
        qDebug() << "TivoraContactManager::ReceivedAddFriendResponse friendEntity.relationType() :"
                 << record.relationType();
        return;
    }
    NewFriendApplyEntity apply;
    apply.setApplyUserId(body.applicantId());
    apply.setApplyUserName(body.applicantName());
    apply.setApplyUserPhoto(body.applicantPhoto());
    apply.setApplyTime(body.applyTime());
    apply.setApplyRemark(body.applyRemark());
    apply.setIsReaded(false);
    if (body.isAccepted()) {
        // The audit status is 1 for an application already accepted and 0 for one still open.
        apply.setAuditStatus(1);
        befriend(record);
        record.setUserId(body.applicantId());
        record.setUserName(body.applicantName());
        record.setUserPhoto(body.applicantPhoto());
        // The memo sent with the application becomes the remark, so shownName prefers it to the
        // name when it is not empty. The pinyin code is computed from that shown name and
        // therefore has to come last.
        record.setUserRemark(body.applicantMemo());
        record.setUserPinyinCode(PinyinUtil::toPinyin(shownName(record)));
    } else {
        apply.setAuditStatus(0);
        record.setRelationType(0);
        // The applicant gets a friend row before there is a friendship. A removal state of 3, the
        // same as when both sides have removed each other, marks it as no friend until befriend
        // resets it to 0.
        record.setRelationDelType(3);
        record.setDelFlag(0);
    }
    // The application and the friend row are handed over in one call, and a failure ends the
    // handling of both.
    if (!FriendDao().saveNewFriendApply(apply, record))
        return;
    confirmContactPush(handler, packet.id());
    if (packet.reply() != 1)
        markContactReceived(packet.time());
    publishContact(record);
    if (body.isAccepted()) {
        emit addNewContact(QJsonObject{{QStringLiteral("userId"), body.applicantId()},
                                       {QStringLiteral("userName"), shownName(record)},
                                       {QStringLiteral("pinyinCode"), record.userPinyinCode()},
                                       {QStringLiteral("headPhoto"), record.userPhoto()}});
    }
    // Sent for open and accepted applications alike; for an accepted one addNewContact has gone
    // out first. The time travels as text because JSON has no date type.
    emit addNewFriendApply(QJsonObject{{QStringLiteral("applicantId"), body.applicantId()},
                                       {QStringLiteral("applicantName"), body.applicantName()},
                                       {QStringLiteral("applicantPhoto"), body.applicantPhoto()},
                                       {QStringLiteral("applyRemark"), body.applyRemark()},
                                       {QStringLiteral("isAccepted"), body.isAccepted()},
                                       {QStringLiteral("applyTime"), body.applyTime().toString(Qt::ISODateWithMs)},
                                       {QStringLiteral("applicantSex"), body.applicantSex()}});
}

// Makes the friendship real on either side of an answered application: it stores the friend, opens
// the conversation with an event message, and only then confirms. The packet goes unconfirmed if
// either write fails.
void TivoraContactManager::ReceivedAddFriendAcceptedResponse(const AddFriendAcceptedResponsePacket &packet)
{
    qDebug() << "TivoraContactManager::ReceivedAddFriendAcceptedResponse code:" << packet.code();
    const AddFriendAcceptedResponse body = packet.data();
    QJsonObject result{{QStringLiteral("code"), packet.code()}, {QStringLiteral("auditStatus"), body.auditStatus()}};
    if (packet.code() != 0) {
        result.insert(QStringLiteral("error"), packet.error());
        CONTACT_ERROR(1016, QStringLiteral("TivoraContactManager::ReceivedAddFriendAcceptedResponse code:%1, error:%2")
                                .arg(packet.code())
                                .arg(packet.error()));
        // A failure is reported to the interface only where the answer was given; elsewhere it is
        // just logged.
        if (packet.reply() == 1)
            emit requestAddFriendAcceptedResult(result);
        return;
    }
    const int own = ownUserId();
    const int friendId = answeredFriend(body, own);
    if (friendId == 0) {
        CONTACT_ERROR(1016, QStringLiteral("TivoraContactManager::ReceivedAddFriendAcceptedResponse msg:%1: user %2 is "
                                           "neither the applicant nor the approver")
                                .arg(packet.id())
                                .arg(own));
        return;
    }
    result.insert(QStringLiteral("friendId"), friendId);
    qDebug() << "TivoraContactManager::ReceivedAddFriendAcceptedResponse friendId:" << friendId;
    if (body.auditStatus() != 1)
        return;

    FriendEntity record = friendOrProfile(friendId);
    befriend(record);
    // The friendship dates from the packet's time, not from the moment this device handled it.
    record.setCreateTime(QDateTime::fromMSecsSinceEpoch(packet.time()));
    if (!FriendDao().saveFriendAcceptedReply(record))
        return;
    // The contact is published before the message signal, and also when storing the message then
    // fails, since the friend row is already written by now.
    publishContact(record);
    ConversationEntity conversation;
    ChatMsgEntity message;
    friendEventMessage(packet, own, record, conversation, message);
    if (!ConversationDao().saveChatMsg(conversation, message))
        return;
    confirmContactPush("TivoraContactManager::ReceivedAddFriendAcceptedResponse", packet.id());
    if (packet.reply() != 1)
        markContactReceived(packet.time());
    emit TivoraRuntimeCache::instance()->signal_addMessageModel(conversation, message);
    // The approver's own device gets the result of its request. The applicant, and the approver's
    // other devices, get the general notice instead.
    if (body.approverId() == own && packet.reply() == 1)
        emit requestAddFriendAcceptedResult(result);
    else
        emit friendAcceptedResponse(result);
}

// Unlike the online handler it neither writes the friend row nor confirms the packet, and it emits
// none of this class's own signals; the message reaches the interface through the runtime cache.
void TivoraContactManager::ReceivedAddFriendAcceptedOffline(const AddFriendAcceptedResponsePacket &packet)
{
    qDebug() << "TivoraContactManager::ReceivedAddFriendAcceptedOffline code:" << packet.code();
    if (packet.code() != 0) {
        CONTACT_ERROR(1016, QStringLiteral("TivoraContactManager::ReceivedAddFriendAcceptedOffline code:%1, error:%2")
                                .arg(packet.code())
                                .arg(packet.error()));
        return;
    }
    const AddFriendAcceptedResponse body = packet.data();
    const int own = ownUserId();
    const int friendId = answeredFriend(body, own);
    if (friendId == 0) {
        CONTACT_ERROR(1016, QStringLiteral("TivoraContactManager::ReceivedAddFriendAcceptedOffline msg:%1: user %2 is "
                                           "neither the applicant nor the approver")
                                .arg(packet.id())
                                .arg(own));
        return;
    }
    // The friendship itself came with the contact synchronisation; only its event message is missing here.
    const FriendEntity record = lookUpFriend(friendId);
    // No event message is added when the friend is not stored, when the own user has since removed
    // the friend (1), or when both sides have or the application is still open (3). State 2,
    // removed by the other user only, passes, because the conversation is kept in that case.
    if (record.userId() < 1 || record.relationDelType() == 1 || record.relationDelType() == 3)
        return;
    if (body.auditStatus() != 1)
        return;
    ConversationEntity conversation;
    ChatMsgEntity message;
    friendEventMessage(packet, own, record, conversation, message);
    if (!ConversationDao().saveChatMsg(conversation, message))
        return;
    markContactReceived(packet.time());
    emit TivoraRuntimeCache::instance()->signal_addMessageModel(conversation, message);
}

void TivoraContactManager::ReceivedDeleteFriendApplyResponse(const DeleteFriendApplyPacket &packet, bool isOnline)
{
    qDebug() << "TivoraContactManager::ReceivedDeleteFriendApplyResponse code:" << packet.code();
    if (packet.code() != 0) {
        CONTACT_ERROR(1048, QStringLiteral("TivoraContactManager::ReceivedDeleteFriendApplyResponse code:%1, error:%2")
                                .arg(packet.code())
                                .arg(packet.error()));
        return;
    }
    const DeleteFriendApply body = packet.data();
    // An answer that concerns another user's applications is ignored without confirmation.
    if (body.userId() != ownUserId())
        return;
    // The DAO takes the applicant ids as text, while the signal below passes on the original
    // numbers.
    QList<QString> applicants;
    for (int id : body.friendIds())
        applicants << QString::number(id);
    if (!FriendDao().deleteNewFriendApplyList(applicants))
        return;
    if (isOnline)
        confirmContactPush("TivoraContactManager::ReceivedDeleteFriendApplyResponse", packet.id());
    markContactReceived(packet.time());
    emit deleteFriendApplyResponse(body.friendIds());
}

// The removal state is 0 for nobody, 1 for the own user, 2 for the other user and 3 for both. Each
// side adds its part to what is already recorded, so the order of the two removals does not
// matter.
void TivoraContactManager::ReceivedDeleteFriendResponse(const DeleteFriendPacket &packet)
{
    static const char *const handler = "TivoraContactManager::ReceivedDeleteFriendResponse";
    const DeleteFriend body = packet.data();
    qDebug() << handler << "code:" << packet.code() << "friendId:" << body.friendId();
    QJsonObject result{{QStringLiteral("code"), packet.code()}};
    if (packet.code() != 0) {
        result.insert(QStringLiteral("error"), QStringLiteral("deleteFriend error:%1").arg(packet.error()));
        CONTACT_ERROR(1019, QStringLiteral("TivoraContactManager::ReceivedDeleteFriendResponse code:%1, error:%2")
                                .arg(packet.code())
                                .arg(packet.error()));
        // Only the device that asked for the removal is told about the failure.
        if (packet.reply() == 1) {
            result.insert(QStringLiteral("friendId"), body.friendId());
            emit requestDeleteFriendResult(result);
        }
        return;
    }
    const int own = ownUserId();
    FriendDao friendDao;
    if (body.userId() == own) {
        // The own user removed the friend, here or on another device.
        result.insert(QStringLiteral("friendId"), body.friendId());
        FriendEntity record = lookUpFriend(body.friendId());
        // A user without a stored row gets none: the removal still goes on below.
        const bool stored = record.userId() >= 0;
        if (stored) {
            // A first removal turns 0 into 1; if the other user had already left, 2 becomes 3.
            // States 1 and 3 already contain the own removal and stay, so a repeated packet
            // changes nothing here.
            if (record.relationDelType() == 0)
                record.setRelationDelType(1);
            else if (record.relationDelType() == 2)
                record.setRelationDelType(3);
            // The own removal sets the delete flag in every state, whereas a removal by the other
            // user sets it only once the own user has removed the friend too.
            record.setDelFlag(1);
            if (!friendDao.saveFriend(record))
                return;
        }
        confirmContactPush(handler, packet.id());
        if (packet.reply() != 1)
            markContactReceived(packet.time());
        if (stored)
            publishContact(record);
        // This runs after the confirmation, so a failure no longer holds the packet back; it only
        // suppresses the signals below.
        const bool deleted = ConversationDao().deleteAllMsg(friendConversationId(own, body.friendId()));
        qDebug() << "TivoraContactManager::ReceivedDeleteFriendResponse conversationDao.deleteAllMsg: " << deleted;
        if (!deleted)
            return;
        if (packet.reply() == 1)
            emit requestDeleteFriendResult(result);
        else
            emit deleteFriendResponse(result);
        return;
    }

    // The other user removed the own user; the conversation stays.
    FriendEntity record = lookUpFriend(body.userId());
    const bool stored = record.userId() >= 0;
    if (stored) {
        // From 0 the friend becomes 2 and keeps the delete flag as it was. From 1 both have now
        // removed each other, which gives 3 and sets the flag.
        switch (record.relationDelType()) {
        case 0:
            record.setRelationDelType(2);
            break;
        case 1:
            record.setRelationDelType(3);
            record.setDelFlag(1);
            break;
        // This removal is already recorded, so a repeat ends here without saving, confirming or
        // publishing.
        case 2:
        case 3:
            return;
        default:
            break;
        }
        if (!friendDao.saveFriend(record))
            return;
    }
    // Also reached when the friend has no row: with nothing to store, the packet still counts as
    // handled.
    confirmContactPush(handler, packet.id());
    if (stored)
        publishContact(record);
    markContactReceived(packet.time());
}

// Works out the new blacklist state for the other party, and then reports through one of four
// signals, chosen by the reply value and by whether the body lifts (0) or sets (1) a block. The
// branches for errors fall through to that last part, so their result object carries the error to
// the interface.
void TivoraContactManager::ReceivedUpdateFriendRelationResponse(const UpdateFriendRelationPacket &packet)
{
    static const char *const handler = "TivoraContactManager::ReceivedUpdateFriendRelationResponse";
    qDebug() << handler << "code:" << packet.code();
    const UpdateFriendRelation body = packet.data();
    QJsonObject result;
    const int own = ownUserId();
    FriendDao friendDao;

    if (packet.code() == 608 && packet.from() == own) {
        // Already off the blacklist on the server.
        FriendEntity record = lookUpFriend(body.friendId());
        const bool stored = record.userId() >= 0;
        // The wanted state already holds on the server, so the local row is brought into line
        // instead of treating the code as a failure.
        if (stored)
            record.setRelationType(0);
        if (!stored || friendDao.saveFriend(record)) {
            confirmContactPush(handler, packet.id());
            markContactReceived(packet.time());
            if (stored)
                publishContact(record);
            if (packet.reply() == 1) {
                result.insert(QStringLiteral("code"), 0);
                emit requestBlacklistToFriendResult(result);
            }
        }
    } else if (packet.code() == 608) {
        // Another user's 608 is only reported below.
    } else if (packet.code() != 0) {
        result.insert(QStringLiteral("code"), packet.code());
        result.insert(QStringLiteral("error"),
                      QStringLiteral("TivoraContactManager::ReceivedUpdateFriendRelationResponse "
                                     "error:%1")
                          .arg(packet.error()));
        CONTACT_ERROR(1020, QStringLiteral("TivoraContactManager::ReceivedUpdateFriendRelationResponse code:%1, "
                                           "error:%2")
                                .arg(packet.code())
                                .arg(packet.error()));
    } else {
        result.insert(QStringLiteral("code"), 0);
        // The row to change is the other party's: the friend named in the body when the own user
        // sent the packet, and otherwise the user who acted.
        const int other = packet.from() == own ? body.friendId() : body.userId();
        FriendEntity record = lookUpFriend(other);
        result.insert(QStringLiteral("friendId"), other);
        if (record.userId() < 1)
            Client::instance()->userManager().getUserInfoSync(other, record);
        if (record.userId() < 1) {
            CONTACT_ERROR(1020, QStringLiteral("TivoraContactManager::ReceivedUpdateFriendRelationResponse friend is "
                                               "null userId:%1, msgId:%2")
                                    .arg(record.userId())
                                    .arg(packet.id()));
            // Without a usable record there is nothing to save, and returning here also skips the
            // signals at the end.
            return;
        }
        // The new state depends on the old one, so it must be computed from the record as loaded,
        // before the setter replaces it.
        record.setRelationType(
            nextRelationType(record.relationType(), body.relationType(), body.userId() == own, other == own));
        if (friendDao.saveFriend(record)) {
            confirmContactPush(handler, packet.id());
            markContactReceived(packet.time());
            publishContact(record);
        }
    }

    if (packet.reply() == 1) {
        if (body.relationType() == 0)
            emit requestBlacklistToFriendResult(result);
        else if (body.relationType() == 1)
            emit requestFriendToBlacklistResult(result);
    } else if (packet.from() == own) {
        if (body.relationType() == 0)
            emit blacklistToFriendResponse(result);
        else if (body.relationType() == 1)
            emit friendToBlacklistResponse(result);
    }
}

// A remark changes the friend row and the names derived from it; keeping on top and do not disturb
// change the conversation's setting row. Other types, and settings of another user, are ignored
// without confirmation.
void TivoraContactManager::ReceivedUpdateFriendSetPacketResponse(const UpdateFriendSetPacket &packet)
{
    static const char *const handler = "TivoraContactManager::ReceivedUpdateFriendSetPacketResponse";
    qDebug() << handler << "code:" << packet.code();
    if (packet.code() != 0) {
        CONTACT_ERROR(1011, QStringLiteral("TivoraContactManager::ReceivedUpdateFriendSetPacketResponse code:%1, "
                                           "error:%2")
                                .arg(packet.code())
                                .arg(packet.error()));
        return;
    }
    const UpdateFriendSet body = packet.data();
    const int own = ownUserId();
    if (body.userId() != own)
        return;
    qDebug() << handler << "setType:" << body.setType();

    if (body.setType() == 3) {
        FriendDao friendDao;
        FriendEntity record = friendDao.getFriendEntityById(body.friendId());
        if (record.userId() < 0)
            return;
        // The remark has to be set before shownName is called. An empty one makes the name fall
        // back to the friend's own, and the pinyin code follows it.
        record.setUserRemark(body.content());
        const QString name = shownName(record);
        record.setUserPinyinCode(PinyinUtil::toPinyin(name));
        if (!friendDao.saveFriend(record))
            return;
        confirmContactPush(handler, packet.id());
        // Stored messages carry a copy of the sender's name, so they are renamed as well. The
        // result is not checked, and the packet has been confirmed by then.
        ChatMsgDao().updateMsgSenderName(body.friendId(), name);
        markContactReceived(packet.time());
        publishContact(record);
        emit TivoraRuntimeCache::instance()->signal_updateContactName(body.friendId(), name);
        emit contactNameChanged(body.friendId(), name, record.userPinyinCode(), true);
        return;
    }
    if (body.setType() != 1 && body.setType() != 2)
        return;

    const QString conversationId = friendConversationId(own, body.friendId());
    ConversationSettingDao settingDao;
    ConversationSettingEntity setting = settingDao.getConversationSettingEntity(conversationId);
    // No usable row exists yet, so one is built with neutral values: not on top, disturbance
    // allowed, not ended, not deleted. The setting that arrived is then applied to it like to a
    // loaded one.
    if (setting.msgItemId() <= 0) {
        setting = ConversationSettingEntity();
        setting.setId(conversationId);
        setting.setUserId(own);
        setting.setMsgItemId(body.friendId());
        setting.setTopTime(QDateTime::fromSecsSinceEpoch(0));
        setting.setDoNotDisturb(0);
        setting.setEndChat(0);
        setting.setDelFlag(0);
        setting.setItemType(1);
    }
    if (body.setType() == 2) {
        setting.setDoNotDisturb(body.content().toInt());
    } else {
        // The top position is stored as a time: the packet's time when set, and the start of the
        // epoch when not. Of two conversations put on top, the one set later thus carries the
        // later time.
        setting.setTopTime(body.content() == QLatin1String("1") ? QDateTime::fromMSecsSinceEpoch(packet.time())
                                                                : QDateTime::fromSecsSinceEpoch(0));
    }
    qDebug() << "TivoraContactManager::ReceivedUpdateFriendSetPacketResponse setDoNotDisturb :"
             << setting.doNotDisturb();
    // The open conversation is changed only after the row is saved, so the view does not show a
    // setting the database lacks.
    if (!settingDao.saveConversationSetting(setting))
        return;
    confirmContactPush(handler, packet.id());
    markContactReceived(packet.time());
    // The conversation's model changes on its own thread.
    const QPointer<tivoraSDK::ConversationModel> model(
        TivoraRuntimeCache::instance()->getConversationModel(conversationId));
    if (body.setType() == 2) {
        // The value is copied out because the function runs on the model's thread, possibly after
        // this handler has returned and its setting object is gone.
        const int doNotDisturb = setting.doNotDisturb();
        tivoraSDK::changeModel(model,
                               [doNotDisturb](tivoraSDK::ConversationModel *m) { m->setDoNotDisturb(doNotDisturb); });
    } else {
        // Copied for the same reason; only the field this packet changed is passed to the model.
        const QDateTime topTime = setting.topTime();
        tivoraSDK::changeModel(model, [topTime](tivoraSDK::ConversationModel *m) { m->setTopTime(topTime); });
    }
}

} // namespace Tivora::IM
