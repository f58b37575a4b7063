// Group invitations (1025): the request, and the group cards and invitation notice of both sides.

#include "cache/dao/conversationdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"
#include "packet/messagebodies.h"

#include <QDebug>
#include <QMap>
#include <QUuid>

namespace Tivora::IM {

using namespace groupsteps;

namespace {

// A group card in the one-to-one conversation with peerId (whose contact look is peer).
GroupEvent groupCard(const InviteJoinGroupPacket &packet, const Me &self, const PersonLook &peer, int peerId,
                     bool online)
{
    // Fills what the inviter's and the invited user's cards have in common. The caller must still
    // set the msgId, from, to, body, sender, read flag and unread count, which differ between the
    // two sides.
    const InviteJoinGroup payload = packet.data();
    GroupEvent card;
    const QString conversationId = userConversationId(self.id, peerId);
    // The id made here is local. The conversation points to it through its localMsgId, while the
    // caller puts the id that came with the packet into msgId.
    card.message.setId(QUuid::createUuid().toString());
    card.message.setConversationId(conversationId);
    // The card sits in a one-to-one conversation, so the message carries no group; the group's id
    // travels in the card body instead.
    card.message.setGroupId(0);
    card.message.setMsgType(QStringLiteral("joinGroupCardBody"));
    card.message.setMsgTime(packet.time());
    card.message.setMsgContent(text::groupCard());
    card.message.setIsSyncMsg(false);
    if (online)
        card.message.setMsgState(3);

    card.conversation.setId(conversationId);
    card.conversation.setUserId(peer.userId);
    card.conversation.setUserName(peer.name);
    card.conversation.setUserPhoto(peer.photo);
    card.conversation.setLocalMsgId(card.message.id());
    card.conversation.setLastMessage(text::groupCard());
    card.conversation.setLastMessageTime(packet.time());
    card.conversation.setLastMessageState(0);
    card.conversation.setChatMode(1);
    card.conversation.setChatType(0);
    return card;
}

// The two ids depend on whose copy this is: the inviter's card names the contact as invited and
// self as inviter, and the invited user's card names self as invited and the contact as inviter.
QString cardBody(const InviteJoinGroup &payload, int invitedUserId, int inviterId)
{
    JoinGroupCardBody body;
    body.setGroupId(payload.groupId());
    body.setName(payload.groupName());
    body.setPhoto(payload.groupPhoto());
    body.setUserId(invitedUserId);
    body.setInviteUserId(inviterId);
    return compact(body.toJson());
}

} // namespace

// Returns false without sending anything when the cache has no model of the group or when the
// message ids cannot be had. Otherwise the answer is that of sendRequestPacket. Nothing is stored
// here; the cards and the notice are made in receiveInvitation when the packet comes in.
bool TivoraGroupManager::inviteJoinGroupRequest(int groupId, const QList<int> &userIds)
{
    qDebug() << "TivoraGroupManager::inviteJoinGroupRequest groupId:" << groupId;
    const GroupLook group = lookAtGroupModel(groupId);
    if (!group.found)
        return false;
    // One id for the packet and one for each invited user: three users need four ids, of which the
    // first becomes the packet's id and the other three become msgIds.
    const int wanted = userIds.size() + 1;
    QList<QString> ids;
    qint64 time = 0;
    Client::instance()->getNextMultiMsgIdByGroup(ids, time, groupId, wanted);
    // The count must match exactly. takeFirst needs a non-empty list, and receiveInvitation drops
    // a packet whose userIds and msgIds differ in length.
    if (ids.size() != wanted) {
        qDebug() << "TivoraGroupManager::inviteJoinGroupRequest message ids:" << ids.size() << "wanted:" << wanted;
        return false;
    }
    // Taking the id out of the list leaves one id per user, in the same order as userIds.
    const QString packetId = ids.takeFirst();
    const Me self = me();
    InviteJoinGroup payload;
    payload.setGroupId(groupId);
    payload.setUserIds(userIds);
    payload.setMsgIds(ids);
    payload.setGroupName(group.name);
    payload.setGroupPhoto(group.photo);
    payload.setInviteUserId(self.id);
    payload.setInviteUserName(self.name);
    payload.setInviteUserPhoto(self.photo);

    InviteJoinGroupPacket packet;
    packet.setId(packetId);
    packet.setTime(time);
    packet.setFrom(self.id);
    packet.setTo(groupId);
    packet.setData(payload);
    return sendRequestPacket(packet);
}

void TivoraGroupManager::ReceivedInviteJoinGroup(const InviteJoinGroupPacket &packet)
{
    receiveInvitation(packet, true);
}

void TivoraGroupManager::ReceivedInviteJoinGroup_Offline(const InviteJoinGroupPacket &packet)
{
    receiveInvitation(packet, false);
}

// Handles both directions of an invitation. When self is the inviter, it makes one card per known
// contact plus a notice in the group's conversation; otherwise it makes a single card in the
// conversation with the inviter. Receipts are sent only when online.
void TivoraGroupManager::receiveInvitation(const InviteJoinGroupPacket &packet, bool online)
{
    const char *handler =
        online ? "TivoraGroupManager::ReceivedInviteJoinGroup" : "TivoraGroupManager::ReceivedInviteJoinGroup_Offline";
    qDebug().noquote() << handler << compact(packet.toJson());
    QJsonObject result;
    if (refusedAnswer(packet, result) && online) {
        if (packet.reply() == 1)
            emit inviteJoinGroupResult(result);
        return;
    }
    const InviteJoinGroup payload = packet.data();
    // The two lists are paired by index below, so unequal lengths would give a user the wrong id
    // or read past the end of msgIds.
    if (payload.userIds().size() != payload.msgIds().size()) {
        TVGROUP_ERROR(
            QStringLiteral("%1 userIds msgIds fail ,groupId:%2").arg(QLatin1String(handler)).arg(payload.groupId()));
        return;
    }
    const Me self = me();
    const QString noticeBody = compact(withApi(payload.toJson(), packet.api()));

    // The inviter's side collects everything first and saves it in one call, so the receipt and
    // the received mark stand for the cards and the notice together.
    if (payload.inviteUserId() == self.id) {
        QMap<QString, ConversationEntity> conversations;
        QList<ChatMsgEntity> messages;
        QStringList names;
        for (int i = 0; i < payload.userIds().size(); ++i) {
            const int invited = payload.userIds().at(i);
            const PersonLook contact = lookAtContactModel(invited);
            // An unknown contact gets no card and is left out of the notice's names, but its index
            // is still used up. With users 7, 8 and 9 and no contact for 8, user 9 still gets
            // msgIds.at(2).
            if (!contact.found) {
                qDebug() << handler << "contactModel is nullptr";
                continue;
            }
            GroupEvent card = groupCard(packet, self, contact, invited, online);
            card.message.setMsgId(payload.msgIds().at(i));
            card.message.setFrom(self.id);
            card.message.setTo(invited);
            card.message.setMsgBody(cardBody(payload, invited, self.id));
            card.message.setSenderName(self.name);
            card.message.setSenderPhoto(self.photo);
            card.message.setIsReaded(true);
            card.conversation.setUnreadCount(0);
            // Keyed by conversation id, so that each message can find its conversation again when
            // it is signalled. An entry with the same id is replaced, while the message list keeps
            // both messages.
            conversations.insert(card.conversation.id(), card.conversation);
            messages.append(card.message);
            // The contact's remark goes before the name, so the notice shows people as the user
            // has labelled them.
            names.append(contact.remark.isEmpty() ? contact.name : contact.remark);
        }
        GroupEvent notice =
            groupEvent(packet, self, payload.groupId(), payload.groupName(), payload.groupPhoto(),
                       text::invited().arg(names.join(text::nameSeparator())), noticeBody, self.name, self.photo);
        // Ties the group conversation to the notice, as groupCard does for the one-to-one
        // conversations.
        notice.conversation.setLocalMsgId(notice.message.id());
        notice.conversation.setUnreadCount(0);
        notice.message.setIsReaded(online);
        conversations.insert(notice.conversation.id(), notice.conversation);
        // Appended last, so the signals below deliver the cards before the notice that sums them
        // up.
        messages.append(notice.message);

        if (ConversationDao().saveChatMsgList(conversations, messages)) {
            if (online)
                confirm(handler, packet.id());
            markReceived(notice.message.msgTime());
            if (online) {
                for (const ChatMsgEntity &message : messages)
                    emit TivoraRuntimeCache::instance()->signal_addMessageModel(
                        conversations.value(message.conversationId()), message);
            }
        }
        if (online && packet.reply() == 1)
            emit inviteJoinGroupResult(result);
        return;
    }

    // The inviter is read from the packet's sender when online and from the payload in a replay.
    // The contact looked up with this id provides the card's conversation and sender.
    const int inviter = online ? packet.from() : payload.inviteUserId();
    const PersonLook contact = lookAtContactModel(inviter);
    if (!contact.found) {
        qDebug() << handler << "contactModel is nullptr";
        return;
    }
    GroupEvent card = groupCard(packet, self, contact, inviter, online);
    card.message.setMsgId(packet.id());
    card.message.setFrom(inviter);
    card.message.setTo(payload.groupId());
    // Self is entered as the invited user without a look at payload.userIds, since this branch is
    // reached by whoever is not the inviter.
    card.message.setMsgBody(cardBody(payload, self.id, inviter));
    card.message.setSenderName(contact.name);
    card.message.setSenderPhoto(contact.photo);
    card.message.setIsReaded(false);
    card.conversation.setUnreadCount(1);
    const bool stored = storeEvent(card);
    if (stored) {
        if (online)
            confirm(handler, packet.id());
        markReceived(card.message.msgTime());
    }
    // An online card is shown even if it could not be stored; a replayed card is shown only once
    // it is stored. The receipt and the mark above need the stored card in both cases.
    if (online || stored)
        publishEvent(card);
}

} // namespace Tivora::IM
