// Group creation (1012), online and replayed.

#include "cache/dao/groupdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"

#include <QDateTime>
#include <QDebug>

namespace Tivora::IM {

using namespace groupsteps;

namespace {

// "[a,b,c]加入了群" from the members' names in list order; ownerId gets the last member with power 2.
QString joinedText(const QList<GroupMember> &items, int *ownerId)
{
    // An item without power 2 leaves *ownerId untouched, so the result is defined only if the
    // caller sets it beforehand; both callers start it at 0. An empty list still gives text: the
    // opening followed directly by the closing.
    QStringList names;
    for (const GroupMember &item : items) {
        names.append(item.userName());
        if (item.userPower() == 2)
            *ownerId = item.userId();
    }
    return text::joinedOpen() + names.join(QLatin1Char(',')) + text::joinedClose();
}

// Shared by the online and the replayed handler, so both record a creation with the same text,
// body and look. The body is the payload's JSON with the packet's api added. The last two
// arguments, where the invitation and leave handlers pass self.name and self.photo, are the
// group's name and photo here.
GroupEvent creationEvent(const CreateGroupResponsePacket &packet, const Me &self, const QString &eventText)
{
    const CreateGroupResponse payload = packet.data();
    return groupEvent(packet, self, payload.groupId(), payload.groupName(), payload.groupPhoto(), eventText,
                      compact(withApi(payload.toJson(), packet.api())), payload.groupName(), payload.groupPhoto());
}

} // namespace

// Builds the group row and its member rows from the payload, saves them together, and lets that
// one result decide whether the host hears of a new group or a failure. The event message comes
// after the group, because it belongs to the group's conversation.
void TivoraGroupManager::ReceivedCreateGroup(const CreateGroupResponsePacket &packet)
{
    QJsonObject result;
    if (refusedAnswer(packet, result)) {
        emit createGroupResult(result);
        return;
    }

    const Me self = me();
    const CreateGroupResponse payload = packet.data();
    result.insert(QStringLiteral("groupId"), payload.groupId());
    result.insert(QStringLiteral("groupName"), payload.groupName());
    result.insert(QStringLiteral("groupPhoto"), payload.groupPhoto());

    GroupEntity group;
    group.setGroupId(payload.groupId());
    group.setGroupName(payload.groupName());
    group.setGroupPhoto(payload.groupPhoto());
    // The count is taken from the listed members, so it agrees with the rows built below.
    group.setGroupNumMember(payload.items().size());
    group.setGroupCreateTime(QDateTime::fromMSecsSinceEpoch(packet.time()));
    // This is the current user's own power in the group: 2 for the creator, 0 for someone who was
    // added. The member rows take theirs from each item instead.
    group.setUserPower(isOwnAction(packet, self) ? 2 : 0);
    group.setIsDismiss(false);

    // Zero means that no owner was found, since joinedText writes here only when it meets a member
    // with power 2.
    int ownerId = 0;
    const QString eventText = joinedText(payload.items(), &ownerId);
    group.setGroupOwnerId(ownerId);

    QList<GroupMemberEntity> members;
    for (const GroupMember &item : payload.items()) {
        GroupMemberEntity member;
        member.setUserId(item.userId());
        member.setUserName(item.userName());
        member.setUserPhoto(item.photo());
        member.setGroupId(item.groupId());
        member.setAuditUserId(item.auditUserId());
        member.setRecommendByUser(item.recommendByUser());
        member.setMemoInGroup(item.memoInGroup());
        member.setUserPower(item.userPower());
        member.setCreateTime(item.createTime());
        member.setSex(item.sex());
        member.setProvince(item.province());
        member.setCity(item.city());
        member.setMobile(item.mobile());
        members.append(member);
    }

    const bool stored = GroupDao().createSaveGroup(group, members);
    qDebug() << "TivoraGroupManager::ReceivedCreateGroup groupDao.createSaveGroup bl: " << stored;
    if (!stored) {
        // The group is not stored: the host hears of a failure, and the server gets no receipt.
        result.insert(QStringLiteral("code"), -1);
        result.insert(QStringLiteral("error"), QStringLiteral("the new group could not be stored"));
        TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedCreateGroup createSaveGroup fail,groupId:%1")
                          .arg(payload.groupId()));
        emit createGroupResult(result);
        return;
    }

    // The receipt depends on the group and member rows alone; the outcome of storeEvent below has
    // no influence on it.
    confirm("TivoraGroupManager::ReceivedCreateGroup", packet.id());
    result.insert(QStringLiteral("itemKey"), groupConversationId(self.id, payload.groupId()));
    const GroupEvent event = creationEvent(packet, self, eventText);
    // The received mark moves only for a stored event, while the two signals below go out in
    // either case, because the group itself is already saved.
    if (storeEvent(event))
        markReceived(event.message.msgTime());
    qDebug() << "TivoraGroupManager::ReceivedCreateGroup conversationEntity.userName:" << event.conversation.userName();
    emit TivoraRuntimeCache::instance()->signal_updateGroupModelList(group, members, event.conversation, event.message);
    emit createGroupResult(result);
}

// A replayed creation adds just the event message to a group that is already known. It creates no
// group or member rows, sends no receipt and emits no signal of its own.
void TivoraGroupManager::ReceivedCreateGroup_Offline(const CreateGroupResponsePacket &packet)
{
    const CreateGroupResponse payload = packet.data();
    const GroupEntity group = lookUpGroup(payload.groupId());
    // lookUpGroup reports an unknown group through an id of 0 or less. This test comes before the
    // packet's code, so a refused packet for an unknown group is logged here as well.
    if (group.groupId() <= 0) {
        TVGROUP_ERROR(
            QStringLiteral("TivoraGroupManager::ReceivedCreateGroup_Offline groupModel is not exit,groupId:%1")
                .arg(payload.groupId()));
        return;
    }
    if (packet.code() != 0)
        return;
    // Needed only because joinedText writes through the pointer; the replay does not use the
    // owner.
    int ownerId = 0;
    const GroupEvent event = creationEvent(packet, me(), joinedText(payload.items(), &ownerId));
    if (storeEvent(event))
        markReceived(event.message.msgTime());
}

} // namespace Tivora::IM
