// Member powers (1027) and ownership transfer (1097), online and replayed.

#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "cache/tivoraruntimecache.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"

#include <QDebug>

namespace Tivora::IM {

using namespace groupsteps;

namespace {

// The steps every role handler opens with: the code test and the group lookup. False when the handler stops.
bool openRoleHandler(const BasePacket &packet, const char *handler, const char *packetName, int groupId,
                     GroupEntity &group)
{
    qDebug() << handler << "code:" << packet.code();
    qDebug() << handler << QStringLiteral("%1.from():").arg(QLatin1String(packetName)) << packet.from();
    qDebug() << handler << QStringLiteral("%1.reply():").arg(QLatin1String(packetName)) << packet.reply();
    // A refusal is logged and ends the handler before the group is looked up, so group keeps its
    // default value. Callers may use it only after true.
    if (packet.code() != 0) {
        TVGROUP_ERROR(QStringLiteral("%1 msgId:%2, code:%3,error:%4")
                          .arg(QLatin1String(handler), packet.id(), QString::number(packet.code()), packet.error()));
        return false;
    }
    group = lookUpGroup(groupId);
    // lookUpGroup reports a group that is not stored with groupId 0, so the role handlers neither
    // write a message nor change powers for a group without a row.
    if (group.groupId() <= 0) {
        TVGROUP_ERROR(QStringLiteral("%1 groupModel is not exit,groupId:%2").arg(QLatin1String(handler)).arg(groupId));
        return false;
    }
    return true;
}

// When the current user is among the targets, the text speaks only of them and leaves out the
// other names; otherwise the names are joined. Names A and B with type "admin" give "A、B 成为管理员",
// and with the user's own id in the list "您成为管理员". Both values go into one arg call, so a "%2"
// inside a name is not taken for a placeholder.
QString powerText(const SetMemberPower &payload, const Me &self)
{
    const QString change = payload.type() == QLatin1String("admin") ? text::powerGranted() : text::powerWithdrawn();
    if (payload.userIds().contains(self.id))
        return text::powerSelf().arg(text::you(), change);
    return text::powerOther().arg(payload.userNames().join(text::nameSeparator()), change);
}

QString ownerText(const TransferGroupOwner &payload, const Me &self)
{
    if (payload.newGroupOwnerId() == self.id)
        return text::ownerIsYou();
    return text::ownerChanged().arg(payload.newGroupOwnerName());
}

// The sender is the current user, whoever changed the role, and the body is the payload's JSON
// with the packet's api added.
GroupEvent roleEvent(const BasePacket &packet, const Me &self, const GroupEntity &group, const QString &eventText,
                     const QJsonObject &payload)
{
    return groupEvent(packet, self, group.groupId(), group.groupName(), group.groupPhoto(), eventText,
                      compact(withApi(payload, packet.api())), self.name, self.photo);
}

} // namespace

// Works from the store outwards: the powers first, then the event message, and only when both are
// written the receipt, the received time and the cache. A failure on the way returns early, so no
// receipt goes out and the cached models stay as they were.
void TivoraGroupManager::ReceivedSetMemberPowerResponse(const SetMemberPowerPacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedSetMemberPowerResponse";
    const SetMemberPower payload = packet.data();
    GroupEntity group;
    if (!openRoleHandler(packet, handler, "setMemberPowerPacket", payload.groupId(), group))
        return;
    const Me self = me();
    // Any type other than "admin" counts as withdrawal and gives 0.
    const int memberPower = payload.type() == QLatin1String("admin") ? 1 : 0;
    const bool isTarget = payload.userIds().contains(self.id);
    // setGroupAdmin takes the user's own power along with the members', so a user who is not a
    // target passes the stored value back unchanged. With a stored power of 2 and targets 7 and 9,
    // user 5 keeps 2, while user 7 gets 1 for "admin".
    const int ownPower = isTarget ? memberPower : group.userPower();
    const bool updated = GroupDao().setGroupAdmin(group.groupId(), ownPower, idTexts(payload.userIds()), memberPower);
    qDebug() << "TivoraGroupManager::ReceivedSetMemberPowerResponse setGroupAdmin bl:" << updated;
    if (!updated)
        return;
    const GroupEvent event = roleEvent(packet, self, group, powerText(payload, self), payload.toJson());
    if (!storeEvent(event))
        return;
    confirm(handler, packet.id());
    markReceived(packet.time());
    publishEvent(event);
    for (int userId : payload.userIds())
        changeMemberModel(group.groupId(), userId,
                          [memberPower](tivoraSDK::GroupMemberModel *model) { model->setUserPower(memberPower); });
    // The group model carries the current user's own power, so it changes only when they are a
    // target.
    if (isTarget)
        changeGroupModel(group.groupId(), [ownPower](tivoraSDK::GroupModel *model) { model->setUserPower(ownPower); });
}

// The replayed form adds the event message and moves the received time. Unlike the online handler
// it writes no powers, sends no receipt and leaves the member and group models alone.
void TivoraGroupManager::ReceivedSetMemberPowerOffline(const SetMemberPowerPacket &packet)
{
    const SetMemberPower payload = packet.data();
    GroupEntity group;
    if (!openRoleHandler(packet, "TivoraGroupManager::ReceivedSetMemberPowerOffline", "setMemberPowerPacket",
                         payload.groupId(), group))
        return;
    const Me self = me();
    const GroupEvent event = roleEvent(packet, self, group, powerText(payload, self), payload.toJson());
    if (!storeEvent(event))
        return;
    markReceived(packet.time());
    publishEvent(event);
}

void TivoraGroupManager::ReceivedTransferGroupOwnerResponse(const TransferGroupOwnerPacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedTransferGroupOwnerResponse";
    const TransferGroupOwner payload = packet.data();
    GroupEntity group;
    if (!openRoleHandler(packet, handler, "transferGroupOwnerPacket", payload.groupId(), group))
        return;
    const Me self = me();
    // Starts from the stored power so that a bystander keeps it: a stored 1 stays 1 when neither
    // id is the user's own. The new owner gets 2 and the former owner 0. The former owner is
    // tested last, so 0 wins should both ids be the user's.
    int ownPower = group.userPower();
    if (payload.newGroupOwnerId() == self.id)
        ownPower = 2;
    if (payload.oldGroupOwnerId() == self.id)
        ownPower = 0;
    const bool transferred = GroupDao().transferGroupOwner(group.groupId(), ownPower, payload.newGroupOwnerId(), 2,
                                                           payload.oldGroupOwnerId(), 0);
    // Both rows are read after the transfer call, because they are what the cache receives further
    // down; rows read earlier would carry the powers from before the transfer.
    GroupMemberDao groupMemberDao;
    const GroupMemberEntity newOwner = groupMemberDao.getGroupMemberEntity(group.groupId(), payload.newGroupOwnerId());
    const GroupMemberEntity oldOwner = groupMemberDao.getGroupMemberEntity(group.groupId(), payload.oldGroupOwnerId());
    if (!transferred)
        return;
    qDebug() << "TivoraGroupManager::ReceivedTransferGroupOwnerResponse transferGroupOwner.newGroupOwnerName:"
             << payload.newGroupOwnerName();
    qDebug() << "TivoraGroupManager::ReceivedTransferGroupOwnerResponse transferGroupOwner.oldGroupOwnerName:"
             << payload.oldGroupOwnerName();
    const GroupEvent event = roleEvent(packet, self, group, ownerText(payload, self), payload.toJson());
    if (!storeEvent(event))
        return;
    confirm(handler, packet.id());
    markReceived(packet.time());
    publishEvent(event);
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    // An owner without a stored member row has no model to refresh.
    for (const GroupMemberEntity &owner : {newOwner, oldOwner}) {
        if (owner.userId() > 0)
            emit cache->signal_setGroupMemberModel(owner);
    }
    // The same two cases that changed ownPower above; for anyone else the group model already has
    // the right value.
    if (payload.newGroupOwnerId() == self.id || payload.oldGroupOwnerId() == self.id)
        changeGroupModel(group.groupId(), [ownPower](tivoraSDK::GroupModel *model) { model->setUserPower(ownPower); });
}

// As with replayed power changes, only the event message and the received time are written;
// ownership in the store and in the models is not touched here.
void TivoraGroupManager::ReceivedTransferGroupOwnerOffline(const TransferGroupOwnerPacket &packet)
{
    const TransferGroupOwner payload = packet.data();
    GroupEntity group;
    if (!openRoleHandler(packet, "TivoraGroupManager::ReceivedTransferGroupOwnerOffline", "transferGroupOwnerPacket",
                         payload.groupId(), group))
        return;
    const Me self = me();
    const GroupEvent event = roleEvent(packet, self, group, ownerText(payload, self), payload.toJson());
    if (!storeEvent(event))
        return;
    markReceived(packet.time());
    publishEvent(event);
}

} // namespace Tivora::IM
