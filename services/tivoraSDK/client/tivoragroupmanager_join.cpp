// Join requests (1023) and join approval (1024), online and replayed.

#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmodel.h"
#include "cache/tivoraruntimecache.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"

#include <QDebug>

namespace Tivora::IM {

using namespace groupsteps;

namespace {

// The join or approval event message: from the packet's sender, the payload as body (no "api"), not yet
// named after the group.
GroupEvent joinEvent(const BasePacket &packet, const Me &self, int groupId, const QJsonObject &payload)
{
    // The names, photos and text are passed empty because they depend on lookups the handlers make
    // later. nameAfterGroup and setEventText fill them in, and both must run before storeEvent to
    // have an effect on the stored event.
    GroupEvent event =
        groupEvent(packet, self, groupId, QString(), QString(), QString(), compact(payload), QString(), QString());
    // The sender is set from the packet, because a join can come from someone other than the
    // current user.
    event.message.setFrom(packet.from());
    event.conversation.setLocalMsgId(event.message.id());
    return event;
}

// Changes the look of the conversation only; the sender name and photo on the message stay as they
// are.
void nameAfterGroup(GroupEvent &event, const QString &name, const QString &photo)
{
    event.conversation.setUserName(name);
    event.conversation.setUserPhoto(photo);
}

// The text is kept twice, as the message's content and as the conversation's last message, and
// must be changed in both to keep the two equal.
void setEventText(GroupEvent &event, const QString &eventText)
{
    event.message.setMsgContent(eventText);
    event.conversation.setLastMessage(eventText);
}

// A fresh group row from the web API, stored and handed to the cache; false (with a debug line) when it could
// not be had or stored.
bool fetchAndStoreGroup(TivoraGroupManager &manager, int groupId, GroupEntity &group, const char *handler)
{
    // The call fills group by reference, and an id below 1 afterwards means that no group came
    // back. It is synchronous, so the caller can use the name and photo right after this function
    // returns.
    manager.getJoinGroupInfoSync(groupId, group);
    if (group.groupId() < 1) {
        qDebug() << handler << "getJoinGroupInfoSync Fail!";
        return false;
    }
    // Clears the deleted mark before saving, so that a group the user had left counts as present
    // again.
    group.setDelFlag(false);
    if (!GroupDao().saveGroup(group)) {
        qDebug() << handler << "groupDao.saveGroup Fail!";
        return false;
    }
    emit TivoraRuntimeCache::instance()->signal_updateGroupModel(group);
    return true;
}

} // namespace

// True covers two outcomes: the member was stored and signalled, or the web API returned no member
// and nothing was saved. A caller that needs the member must therefore check member.userId()
// itself. False means that a fetched member could not be saved.
bool TivoraGroupManager::fetchAndStoreMember(int groupId, int memberId, GroupMemberEntity &member)
{
    getJoinGroupMemberInfoSync(groupId, memberId, member);
    if (member.userId() <= 0)
        return true;
    if (!GroupMemberDao().saveGroupMember(member))
        return false;
    emit TivoraRuntimeCache::instance()->signal_setGroupMemberModel(member);
    return true;
}

// Splits four ways, by whether self is the one joining and whether the join was accepted. An own
// request that still waits ends early; the other three cases prepare the event and share the
// storing, receipt and publishing at the end.
void TivoraGroupManager::ReceivedJoinGroup(const JoinGroupResponsePacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedJoinGroup";
    QJsonObject result;
    if (refusedAnswer(packet, result)) {
        if (packet.reply() == 1)
            emit joinGroupResult(result);
        return;
    }
    const Me self = me();
    const JoinGroupResponse payload = packet.data();
    const int groupId = payload.groupId();
    result.insert(QStringLiteral("groupId"), groupId);
    result.insert(QStringLiteral("isAccepted"), payload.isAccepted());

    GroupEvent event = joinEvent(packet, self, groupId, payload.toJson());
    event.message.setSenderName(payload.userName());
    event.message.setSenderPhoto(payload.photo());
    event.message.setIsReaded(true);

    const bool own = isOwnAction(packet, self);
    if (own) {
        // A request waiting for approval changes no group data yet, so the packet is acknowledged
        // and marked without an event message or a result for the host.
        if (!payload.isAccepted()) {
            qDebug() << "TivoraGroupManager::ReceivedJoinGroup self is waiting";
            confirm(handler, packet.id());
            markReceived(packet.time());
            return;
        }
        GroupEntity group = lookUpGroup(groupId);
        // Three states of the group row are told apart: with no row, the group is fetched; with a
        // row marked as deleted, the mark is cleared; a live row is used as it stands. A failed
        // fetch returns before the receipt and the received mark.
        if (group.groupId() <= 0) {
            if (!fetchAndStoreGroup(*this, groupId, group, handler))
                return;
        } else if (group.delFlag()) {
            group.setDelFlag(false);
            if (GroupDao().saveGroup(group))
                emit TivoraRuntimeCache::instance()->signal_updateGroupModel(group);
        }
        // The lookup or fetch above has filled group by now, so the conversation gets its name and
        // photo from either source.
        nameAfterGroup(event, group.groupName(), group.groupPhoto());
        requestGetGroupMemberList(groupId);
        setEventText(event, text::selfJoined());
        // With reply 1 the message is not a sync message; with another value it is.
        event.message.setIsSyncMsg(packet.reply() != 1);
        event.message.setIsReaded(true);
    } else {
        const GroupEntity group = lookUpGroup(groupId);
        // For an unknown group the event goes on with an empty conversation name and photo.
        if (group.groupId() > 0)
            nameAfterGroup(event, group.groupName(), group.groupPhoto());
        event.message.setIsSyncMsg(false);
        event.message.setIsReaded(false);
        if (payload.isAccepted()) {
            setEventText(event, text::joinedBracketed().arg(payload.userName()));
            GroupMemberEntity member;
            // False here means the member could not be saved, and the handler then ends before any
            // event is stored or receipt sent.
            if (!fetchAndStoreMember(groupId, payload.userId(), member))
                return;
        } else {
            setEventText(event, text::applied().arg(payload.userName()));
            // The new-application mark is set only when self is among the payload's
            // administrators; other members get the event message without it.
            const bool isAdmin = payload.adminIds().contains(self.id);
            qDebug() << "TivoraGroupManager::ReceivedJoinGroup other UserName:" << payload.userName();
            qDebug() << "TivoraGroupManager::ReceivedJoinGroup other bl:" << isAdmin;
            if (isAdmin)
                changeGroupModel(groupId, [](tivoraSDK::GroupModel *model) { model->setIsNewApply(1); });
        }
    }

    const bool stored = storeEvent(event);
    qDebug() << "TivoraGroupManager::ReceivedJoinGroup saveChatMsg bl:" << stored
             << ",chatMsgEntity.id:" << event.message.id();
    // Storing comes first: without a stored event there is no receipt, no published message, no
    // received mark and no result.
    if (!stored)
        return;
    confirm(handler, packet.id());
    publishEvent(event);
    markReceived(packet.time());
    if (own)
        emit joinGroupResult(result);
}

// Replays a join into a group that is already known; a missing group is logged, not fetched.
// Unlike the online handler it sends no receipt, does not publish the event and does not set the
// new-application mark.
void TivoraGroupManager::ReceivedJoinGroup_Offline(const JoinGroupResponsePacket &packet)
{
    const JoinGroupResponse payload = packet.data();
    const int groupId = payload.groupId();
    const GroupEntity group = lookUpGroup(groupId);
    if (group.groupId() <= 0) {
        TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedJoinGroup_Offline groupModel is not exit,groupId:%1")
                          .arg(groupId));
        return;
    }
    const Me self = me();
    GroupEvent event = joinEvent(packet, self, groupId, payload.toJson());
    event.message.setSenderName(payload.userName());
    event.message.setSenderPhoto(payload.photo());
    nameAfterGroup(event, group.groupName(), group.groupPhoto());

    if (isOwnAction(packet, self)) {
        // An own request that is still waiting leaves nothing behind in a replay, not even the
        // received mark.
        if (!payload.isAccepted())
            return;
        setEventText(event, text::selfJoined());
        event.message.setIsSyncMsg(packet.reply() != 1);
        event.message.setIsReaded(true);
    } else {
        event.message.setIsSyncMsg(false);
        event.message.setIsReaded(false);
        if (payload.isAccepted()) {
            setEventText(event, text::joinedBracketed().arg(payload.userName()));
            GroupMemberEntity member;
            // The member is fetched from the web API during a replay as well, and a failed save
            // ends the handler before the event is stored.
            if (!fetchAndStoreMember(groupId, payload.userId(), member))
                return;
        } else {
            setEventText(event, text::applied().arg(payload.userName()));
        }
    }
    if (storeEvent(event))
        markReceived(packet.time());
}

// Seen from three sides: the administrator who decided, the person accepted, and the other
// members. Each side first brings its own group and member data up to date. The shared end then
// stores an event only for an acceptance, but always reaches the received mark and the recount.
void TivoraGroupManager::ReceivedjoinGroupAccepted(const JoinGroupAcceptedPacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedjoinGroupAccepted";
    qDebug() << "TivoraGroupManager::ReceivedjoinGroupAccepted joinGroupAcceptedPacket.code:" << packet.code();
    QJsonObject result;
    if (refusedAnswer(packet, result)) {
        if (packet.reply() == 1)
            emit joinGroupAcceptedResult(result);
        return;
    }
    const Me self = me();
    const JoinGroupAccepted payload = packet.data();
    const int groupId = payload.groupId();
    qDebug() << "TivoraGroupManager::ReceivedjoinGroupAccepted::userId:" << self.id << payload.adminId()
             << payload.memberId();
    GroupEvent event = joinEvent(packet, self, groupId, payload.toJson());
    event.message.setIsReaded(true);
    // Status 1 is the only value treated as an acceptance. Other values skip the member and group
    // updates as well as the event.
    const bool accepted = payload.auditStatus() == 1;

    // The accepted member from the web API, stored and shown; the event text names it once stored. False when
    // it could not be stored.
    const auto acceptMember = [&]() {
        // A failed save makes the handler return. When the web API has no such member, the answer
        // is still true and the event text is not set.
        GroupMemberEntity member;
        if (!fetchAndStoreMember(groupId, payload.memberId(), member))
            return false;
        if (member.userId() > 0)
            setEventText(event, text::joinedPlain().arg(member.userName()));
        return true;
    };

    if (isOwnAction(packet, self)) {
        // These entries are added only for the administrator's own packet. The shared end adds
        // groupId again and the member's id under groupMemberId, so this result carries that id
        // under two keys.
        result.insert(QStringLiteral("groupId"), groupId);
        result.insert(QStringLiteral("memberId"), payload.memberId());
        result.insert(QStringLiteral("auditStatus"), payload.auditStatus());
        if (accepted && !acceptMember())
            return;
        emit createGroupPhoto(groupId, self.id, true);
    } else if (accepted) {
        // When self is the one accepted, the text needs no member name, so nothing is fetched at
        // this point; the step below then takes care of the member row.
        if (payload.memberId() == self.id)
            setEventText(event, text::selfAccepted());
        else if (!acceptMember())
            return;

        if (TivoraRuntimeCache::instance()->isExistGroup(groupId)) {
            // Revive the member's stored row, or fetch it when there is none.
            GroupMemberDao groupMemberDao;
            GroupMemberEntity row = groupMemberDao.getGroupMember(groupId, payload.memberId());
            // A row can remain from an earlier membership. Clearing its delFlag brings it back
            // without a call to the web API.
            if (row.userId() > 0) {
                row.setDelFlag(0);
                if (!GroupMemberDao().saveGroupMember(row))
                    return;
                emit TivoraRuntimeCache::instance()->signal_setGroupMemberModel(row);
            } else {
                GroupMemberEntity fetched;
                if (!fetchAndStoreMember(groupId, payload.memberId(), fetched))
                    return;
            }
        } else {
            // The cache does not hold the group, so the group itself is fetched and stored first
            // and its member list requested afterwards.
            GroupEntity group;
            if (!fetchAndStoreGroup(*this, groupId, group, handler))
                return;
            requestGetGroupMemberList(groupId);
        }
    }

    if (accepted) {
        // Looked up after the branches above, since they may have handed a new group to the cache.
        // Without a model the conversation keeps its empty name and photo.
        const GroupLook model = lookAtGroupModel(groupId);
        if (model.found)
            nameAfterGroup(event, model.name, model.photo);
        // Replaces the read flag set at the start: a stored acceptance counts as unread.
        event.message.setIsSyncMsg(false);
        event.message.setIsReaded(false);
        if (storeEvent(event)) {
            confirm(handler, packet.id());
            publishEvent(event);
        }
    }
    result.insert(QStringLiteral("groupId"), groupId);
    result.insert(QStringLiteral("groupMemberId"), payload.memberId());
    if (packet.reply() == 1)
        emit joinGroupAcceptedResult(result);
    // Reached after a rejection too, in which case the packet is marked and the group recounted
    // without any event.
    markReceived(packet.time());
    recount(groupId, true);
}

// The replay works on known groups only and makes sure a member row exists before it writes the
// event. It sends no receipt, publishes no event and gives the host no result.
void TivoraGroupManager::ReceivedjoinGroupAccepted_Offline(const JoinGroupAcceptedPacket &packet)
{
    qDebug() << "TivoraGroupManager::ReceivedjoinGroupAccepted_Offline joinGroupAcceptedPacket.code:" << packet.time();
    const JoinGroupAccepted payload = packet.data();
    const int groupId = payload.groupId();
    const GroupEntity group = lookUpGroup(groupId);
    if (group.groupId() <= 0) {
        TVGROUP_ERROR(
            QStringLiteral("TivoraGroupManager::ReceivedjoinGroupAccepted_Offline groupModel is not exit,groupId:%1")
                .arg(groupId));
        return;
    }
    const Me self = me();
    GroupEvent event = joinEvent(packet, self, groupId, payload.toJson());
    nameAfterGroup(event, group.groupName(), group.groupPhoto());

    GroupMemberDao groupMemberDao;
    GroupMemberEntity member = groupMemberDao.getGroupMember(groupId, payload.memberId());
    // The web API is asked only when there is no stored row. A failed save does not end the
    // replay, so the event below can still use the fetched name, which is why fetchAndStoreMember
    // is not used here.
    if (member.userId() <= 0) {
        getJoinGroupMemberInfoSync(groupId, payload.memberId(), member);
        if (member.userId() > 0 && GroupMemberDao().saveGroupMember(member))
            emit TivoraRuntimeCache::instance()->signal_setGroupMemberModel(member);
    }
    if (payload.auditStatus() == 1) {
        setEventText(event, text::joinedBracketed().arg(member.userName()));
        event.message.setIsSyncMsg(false);
        event.message.setIsReaded(true);
        if (storeEvent(event))
            markReceived(packet.time());
    }
    // Runs for a rejection as well, and passes false where the online handler passes true.
    recount(groupId, false);
}

} // namespace Tivora::IM
