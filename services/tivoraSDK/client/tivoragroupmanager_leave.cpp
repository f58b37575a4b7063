// Group dismissal (1040) and members leaving or removed (1026), online and replayed.

#include "cache/dao/conversationdao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"

#include <QDebug>
#include <QJsonArray>

namespace Tivora::IM {

using namespace groupsteps;

namespace {

// Code 628 is handled like 0, so a packet carrying it runs through the same local clean-up. Any
// other code stops in openExit.
bool isExitSuccess(int code)
{
    return code == 0 || code == 628;
}

// Keeps the order of the ids; an empty list gives an empty array, so the host finds the userIds
// entry in either case.
QJsonArray idArray(const QList<int> &ids)
{
    QJsonArray array;
    for (int id : ids)
        array.append(id);
    return array;
}

// The names of the removed members, or "您" when the current user is among them.
QString removedNames(const ExitGroup &payload, const Me &self)
{
    // Self in the list replaces the whole list: if self and two others are removed, the text has
    // just the one word and the other two names are dropped.
    if (payload.userIds().contains(self.id))
        return text::you();
    return payload.userNames().join(text::nameSeparator());
}

// Name and photo describe the group's conversation, while the sender look is that of the current
// user. Callers pass either the cached model's look or the stored row's.
GroupEvent exitEvent(const ExitGroupPacket &packet, const Me &self, int groupId, const QString &name,
                     const QString &photo, const QString &eventText)
{
    return groupEvent(packet, self, groupId, name, photo, eventText,
                      compact(withApi(packet.data().toJson(), packet.api())), self.name, self.photo);
}

// The opening both 1026 handlers share: the stored group and the code. False when the handler stops.
bool openExit(const ExitGroupPacket &packet, const char *handler, GroupEntity &group)
{
    // Fills group for the caller, who may rely on it only after true. The row is checked before
    // the code, so a failed packet for an unknown group is logged as a missing group.
    qDebug() << handler << "code:" << packet.code();
    const int groupId = packet.data().groupId();
    group = lookUpGroup(groupId);
    if (group.groupId() <= 0) {
        TVGROUP_ERROR(QStringLiteral("%1 groupModel is not exit,groupId:%2").arg(QLatin1String(handler)).arg(groupId));
        return false;
    }
    if (!isExitSuccess(packet.code())) {
        TVGROUP_ERROR(QStringLiteral("%1 error code:%2 ,error:%3")
                          .arg(QLatin1String(handler), QString::number(packet.code()), packet.error()));
        return false;
    }
    return true;
}

// The opening of another member's leaving: the cached group's look. False when the cache holds no model of
// the group, or when the group is dismissed (its model is then marked so).
bool openMemberLeft(const GroupEntity &group, const char *handler, GroupLook &model)
{
    // Two sources meet here: the look comes from the cache, but the dismissal is read from the
    // stored row. A dismissed group gets no event about people leaving, and its model is brought
    // in line with the row.
    model = lookAtGroupModel(group.groupId());
    if (!model.found)
        return false;
    if (group.isDismiss()) {
        changeGroupModel(group.groupId(), [](tivoraSDK::GroupModel *groupModel) { groupModel->setIsDismiss(true); });
        qDebug() << handler << "isDismiss  groupId:" << group.groupId();
        return false;
    }
    return true;
}

} // namespace

// The one who dismissed the group loses its messages, group row and members. The others keep their
// conversation, have the group marked as dismissed and get an event message that says so.
void TivoraGroupManager::ReceivedDismissGroupMemberResponse(const DismissGroupPacket &packet)
{
    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberResponse from:" << packet.from()
             << "reply:" << packet.reply();
    const DismissGroup payload = packet.data();
    const Me self = me();
    const QString conversationId = groupConversationId(self.id, payload.groupId());
    // Built before the checks because the failure path reports it too, with the packet's own code.
    const QJsonObject result{{QStringLiteral("code"), packet.code()},
                             {QStringLiteral("itemKey"), conversationId},
                             {QStringLiteral("groupId"), payload.groupId()},
                             {QStringLiteral("reply"), packet.reply()},
                             {QStringLiteral("from"), packet.from()}};
    GroupEntity group = lookUpGroup(payload.groupId());
    // A missing group and a non-zero code share this path and the same log text. The host is told
    // only if reply is 1.
    if (group.groupId() <= 0 || packet.code() != 0) {
        TVGROUP_ERROR(
            QStringLiteral("TivoraGroupManager::ReceivedDismissGroupMemberResponse groupModel is not exit,groupId:%1")
                .arg(payload.groupId()));
        if (packet.reply() == 1)
            emit dismissGroupMemberResponse(result);
        return;
    }

    if (isOwnAction(packet, self)) {
        // The messages go first, and if that fails the group is left alone. Both deletions must
        // succeed before the receipt, the mark and the result.
        if (!ConversationDao().deleteAllMsg(conversationId) || !GroupDao().deleteGroupAndMembers(payload.groupId()))
            return;
        confirm("TivoraGroupManager::ReceivedDismissGroupMemberResponse", packet.id());
        markReceived(packet.time());
        // The group's row is deleted by now, so the dismissal is recorded on the cached model.
        changeGroupModel(payload.groupId(), [](tivoraSDK::GroupModel *model) { model->setIsDismiss(true); });
        emit dismissGroupMemberResponse(result);
        return;
    }

    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberResponse deleteGroup groupId:" << payload.groupId();
    // The row is kept and marked instead of deleted. openMemberLeft reads this mark later and ends
    // the handling of members who leave a dismissed group.
    group.setIsDismiss(true);
    const bool updated = GroupDao().saveGroup(group);
    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberResponse updateGroup bl" << updated;
    const GroupLook model = lookAtGroupModel(payload.groupId());
    // Without a cached model the handler ends with the row updated, but with no event, receipt or
    // mark.
    if (!model.found)
        return;
    changeGroupModel(payload.groupId(), [](tivoraSDK::GroupModel *groupModel) { groupModel->setIsDismiss(true); });
    const GroupEvent event = groupEvent(packet, self, model.groupId, model.name, model.photo, text::dismissed(),
                                        compact(withApi(payload.toJson(), packet.api())), self.name, self.photo);
    // The receipt, the mark and both notifications depend on the stored event.
    if (!storeEvent(event))
        return;
    confirm("TivoraGroupManager::ReceivedDismissGroupMemberResponse", packet.id());
    markReceived(packet.time());
    publishEvent(event);
    emit dismissGroupMemberResponse(result);
}

// Takes the same two sides as the online handler but sends no receipt, and a missing group or a
// non-zero code is logged without a result for the host.
void TivoraGroupManager::ReceivedDismissGroupMemberOffline(const DismissGroupPacket &packet)
{
    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberOffline from:" << packet.from()
             << "reply:" << packet.reply();
    const DismissGroup payload = packet.data();
    const Me self = me();
    const QString conversationId = groupConversationId(self.id, payload.groupId());
    const QJsonObject result{{QStringLiteral("code"), packet.code()},
                             {QStringLiteral("itemKey"), conversationId},
                             {QStringLiteral("groupId"), payload.groupId()},
                             {QStringLiteral("reply"), packet.reply()},
                             {QStringLiteral("from"), packet.from()}};
    const GroupEntity group = lookUpGroup(payload.groupId());
    if (group.groupId() <= 0 || packet.code() != 0) {
        TVGROUP_ERROR(
            QStringLiteral("TivoraGroupManager::ReceivedDismissGroupMemberOffline groupModel is not exit,groupId:%1")
                .arg(payload.groupId()));
        return;
    }

    if (isOwnAction(packet, self)) {
        // As when online, a failure to delete the messages keeps the group and its members, and
        // either failure ends the replay before the mark.
        if (!ConversationDao().deleteAllMsg(conversationId) || !GroupDao().deleteGroupAndMembers(payload.groupId()))
            return;
        markReceived(packet.time());
        emit dismissGroupMemberResponse(result);
        return;
    }

    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberOffline deleteGroup groupId:" << payload.groupId();
    // The name and photo come from the stored row, so the replay does not need a cached model of
    // the group.
    const GroupEvent event =
        groupEvent(packet, self, group.groupId(), group.groupName(), group.groupPhoto(), text::dismissed(),
                   compact(withApi(payload.toJson(), packet.api())), self.name, self.photo);
    if (!storeEvent(event))
        return;
    markReceived(packet.time());
    publishEvent(event);
    emit dismissGroupMemberResponse(result);
}

// Four cases follow from two questions: whether the packet is the current user's own action, and
// whether an administrator is named. An adminId below 1 means that someone left by choice. A is
// own and without administrator, B own with one, C and D the same for other people's actions.
void TivoraGroupManager::ReceivedExitGroupMemberResponse(const ExitGroupPacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedExitGroupMemberResponse";
    GroupEntity group;
    if (!openExit(packet, handler, group))
        return;
    const ExitGroup payload = packet.data();
    const int groupId = payload.groupId();
    Me self = me();
    QJsonObject result{{QStringLiteral("groupId"), groupId},
                       {QStringLiteral("adminId"), payload.adminId()},
                       {QStringLiteral("itemKey"), groupConversationId(self.id, groupId)},
                       {QStringLiteral("reply"), packet.reply()},
                       {QStringLiteral("from"), packet.from()}};
    // The ids are needed in two forms: as texts for the member DAO and as a JSON array for the
    // host.
    const QList<QString> ids = idTexts(payload.userIds());
    result.insert(QStringLiteral("userIds"), idArray(payload.userIds()));
    // The host sees 0 even if the packet carried 628, since openExit has already accepted both as
    // success.
    result.insert(QStringLiteral("code"), 0);
    self = me();

    // The common ending for most paths. It emits removeGroupMemberResponse, which is a different
    // signal from the removeGroupMemberResult that cases A and B emit after their local changes
    // succeeded.
    const auto tail = [&] {
        markReceived(packet.time());
        emit removeGroupMemberResponse(result);
    };
    const bool own = isOwnAction(packet, self);

    if (own && payload.adminId() < 1) {
        // A: the current user left the group.
        if (ConversationDao().deleteAllMsg(groupConversationId(self.id, groupId))) {
            qDebug() << "exitGroupPacket.from() == account.userId" << packet.from() << self.id;
            // Reached only when the conversation's messages are deleted. The receipt and
            // removeGroupMemberResult need both deletions, whereas the photo signal and the tail
            // below run in any case.
            if (GroupDao().deleteMyGroupInfo(groupId, self.id)) {
                confirm(handler, packet.id());
                markReceived(packet.time());
                emit removeGroupMemberResult(result);
            }
        }
        emit createGroupPhoto(groupId, self.id, false);
        tail();
        return;
    }

    if (own) {
        // B: the current user, as administrator, removed others.
        qDebug() << "TivoraGroupManager::ReceivedExitGroupMemberResponse adminId:" << payload.adminId();
        // With nobody to remove there is nothing to delete or to name in a text, so just the
        // ending runs.
        if (ids.isEmpty()) {
            tail();
            return;
        }
        // A failed deletion is logged and the handler carries on to record the event.
        if (!GroupMemberDao().deleteGroupMembers(groupId, ids)) {
            TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedExitGroupMemberResponse deleteGroupMembers error "
                                         "groupId:%1 ,userIds:%2")
                              .arg(groupId)
                              .arg(QStringList(ids).join(QLatin1Char(','))));
        }
        // The names come from the payload, so the text does not depend on member rows that have
        // just been deleted.
        const QString eventText = text::selfRemoved().arg(payload.userNames().join(text::nameSeparator()));
        const GroupLook model = lookAtGroupModel(groupId);
        if (!model.found)
            return;
        const GroupEvent event = exitEvent(packet, self, model.groupId, model.name, model.photo, eventText);
        if (!storeEvent(event)) {
            tail();
            return;
        }
        confirm(handler, packet.id());
        // Follows the deletion, so that it works on the reduced set of members.
        recount(groupId, true);
        markReceived(packet.time());
        publishEvent(event);
        emit removeGroupMemberResult(result);
        // Success ends without the tail: the mark is already set and the host has had
        // removeGroupMemberResult.
        return;
    }

    if (payload.adminId() < 1) {
        // C: another member left.
        GroupLook model;
        // Ends the handler without a tail when the cache has no model of the group or the group is
        // dismissed.
        if (!openMemberLeft(group, handler, model))
            return;
        if (payload.userIds().isEmpty()) {
            // Nobody is named as leaving: nothing to record.
            tail();
            return;
        }
        // A person leaves alone, so only the first id is used.
        const int leaving = payload.userIds().first();
        // Built before the deletion below, so the name is looked up while the member's row still
        // exists.
        const GroupEvent event = exitEvent(packet, self, model.groupId, model.name, model.photo,
                                           text::memberLeft().arg(getGroupMemberName(groupId, leaving)));
        // Here the receipt depends on the deleted row and not on the event, which is stored
        // separately further down.
        if (GroupMemberDao().deleteGroupMember(groupId, leaving)) {
            confirm(handler, packet.id());
            markReceived(packet.time());
        }
        recount(groupId, true);
        if (storeEvent(event))
            publishEvent(event);
        tail();
        return;
    }

    // D: an administrator removed members, perhaps the current user.
    if (ids.isEmpty()) {
        tail();
        return;
    }
    const bool deleted = GroupMemberDao().deleteGroupMembers(groupId, ids);
    qDebug() << "TivoraGroupManager::ReceivedExitGroupMemberResponse groupMemberDao.deleteGroupMembers bl:" << deleted;
    // The cached models are touched only after the rows are deleted, so the cache does not show a
    // removal that the database lacks.
    if (deleted) {
        for (int userId : payload.userIds())
            changeMemberModel(groupId, userId, [](tivoraSDK::GroupMemberModel *member) { member->setIsRemoved(true); });
        // A removed user loses the group by a logical deletion and a mark on the model. The
        // conversation's messages stay, unlike in case A, where leaving by choice deletes them.
        if (payload.userIds().contains(self.id)) {
            if (GroupDao().deleteGroupForLogic(groupId))
                changeGroupModel(groupId, [](tivoraSDK::GroupModel *groupModel) { groupModel->setIsRemoved(true); });
            emit createGroupPhoto(groupId, self.id, false);
        }
    }
    // Can be asked for after the deletion as long as the administrator is not among those removed.
    // The removed members' names come from the payload and do not need their rows.
    const QString adminName = getGroupMemberName(groupId, payload.adminId());
    const QString names = removedNames(payload, self);
    recount(groupId, true);
    // Passing both names in one arg call fills the two places together, so a name that contains
    // something like %2 is not taken for a place to fill.
    const QString eventText = text::adminRemoved().arg(adminName, names);
    const GroupLook model = lookAtGroupModel(groupId);
    if (!model.found)
        return;
    const GroupEvent event = exitEvent(packet, self, model.groupId, model.name, model.photo, eventText);
    if (storeEvent(event)) {
        confirm(handler, packet.id());
        markReceived(packet.time());
        publishEvent(event);
    }
    tail();
}

// Records the event messages of the same four cases without repeating their effects: no member
// rows are deleted, nothing is recounted, no receipt is sent and no removal signal reaches the
// host.
void TivoraGroupManager::ReceivedExitGroupMemberResponse_Offline(const ExitGroupPacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedExitGroupMemberResponse_Offline";
    GroupEntity group;
    if (!openExit(packet, handler, group))
        return;
    const ExitGroup payload = packet.data();
    const int groupId = payload.groupId();
    const Me self = me();
    const auto tail = [&] { markReceived(packet.time()); };
    const bool own = isOwnAction(packet, self);

    // The user's own leaving gets no event message in a replay; the packet is just marked as
    // received.
    if (own && payload.adminId() < 1) {
        tail();
        return;
    }
    if (own) {
        if (payload.userIds().isEmpty()) {
            tail();
            return;
        }
        const QString eventText = text::selfRemoved().arg(payload.userNames().join(text::nameSeparator()));
        // The cached model is only a condition here. The event takes its name and photo from the
        // stored row.
        if (!lookAtGroupModel(groupId).found)
            return;
        storeEvent(exitEvent(packet, self, group.groupId(), group.groupName(), group.groupPhoto(), eventText));
        tail();
        return;
    }
    if (payload.adminId() < 1) {
        GroupLook model;
        if (!openMemberLeft(group, handler, model))
            return;
        if (payload.userIds().isEmpty()) {
            tail();
            return;
        }
        const int leaving = payload.userIds().first();
        // The cached member is preferred, with the memo in the group ahead of the name: memo
        // "Boss" and name "Li" give "Boss", and an empty memo gives "Li". Without a cached member,
        // getGroupMemberName provides the name.
        const PersonLook member = lookAtMemberModel(groupId, leaving);
        const QString name = !member.found           ? getGroupMemberName(groupId, leaving)
                             : member.memo.isEmpty() ? member.name
                                                     : member.memo;
        const GroupEvent event =
            exitEvent(packet, self, model.groupId, model.name, model.photo, text::memberLeft().arg(name));
        // Shown only once stored; the packet is marked as received in either case.
        if (storeEvent(event))
            publishEvent(event);
        tail();
        return;
    }
    if (payload.userIds().isEmpty()) {
        tail();
        return;
    }
    // The text is built as in case D of the online handler, so a replayed removal reads the same,
    // including the single word used when self was removed.
    const QString eventText =
        text::adminRemoved().arg(getGroupMemberName(groupId, payload.adminId()), removedNames(payload, self));
    const GroupEvent event = exitEvent(packet, self, group.groupId(), group.groupName(), group.groupPhoto(), eventText);
    storeEvent(event);
    publishEvent(event);
    tail();
}

} // namespace Tivora::IM
