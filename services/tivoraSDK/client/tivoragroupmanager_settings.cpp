// A group's settings (1013) and the current user's settings in a group (1029): the requests and the pushed
// changes. Both handlers run online only; an offline page's items of these kinds are not applied.

#include "cache/conversationmodel.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationsettingdao.h"
#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"
#include "task/filedownloadqueue.h"

#include <QDateTime>
#include <QDebug>

namespace Tivora::IM {

using namespace groupsteps;

namespace {

// These titles replace the default "TivoraGroupManager" in logError, so errors of the two handlers
// can be told apart in the log.
const QString kTitle1013 = QStringLiteral("apid_1013");
const QString kTitle1029 = QStringLiteral("apid_1029");

// "Not pinned": the start of the epoch, in local time.
QDateTime unpinned()
{
    // The epoch is a valid time, unlike a default QDateTime, which is invalid. The setting
    // therefore holds a real time when the conversation is not pinned.
    return QDateTime::fromSecsSinceEpoch(0);
}

// The first non-empty of the friend's remark, the memo in the group and the name.
QString displayName(const QString &remark, const GroupMemberEntity &member)
{
    // With no remark, memo "Bo" and name "Robert" the result is "Bo"; once the memo is empty too
    // it is "Robert".
    if (!remark.isEmpty())
        return remark;
    return member.memoInGroup().isEmpty() ? member.userName() : member.memoInGroup();
}

} // namespace

// Only sends the request; neither store nor cache changes here. The setting takes effect when
// ReceivedUpdateUserSetsInGroupResponse handles the packet, so true does not mean that the server
// accepted the change.
bool TivoraGroupManager::updateUserSetsInGroupRequest(int groupId, int setType, const QString &content)
{
    const Me self = me();
    UpdateUserSetsInGroup payload;
    payload.setUserId(self.id);
    payload.setGroupId(groupId);
    payload.setSetType(setType);
    payload.setContent(content);
    QString msgId;
    qint64 time = 0;
    // The call fills msgId and time by reference. An id left empty ends the request before a
    // packet is built.
    Client::instance()->getNextMsgIdByGroup(msgId, time, groupId);
    if (msgId.isEmpty()) {
        qDebug() << "TivoraGroupManager::updateUserSetsInGroupRequest no message id, groupId:" << groupId;
        return false;
    }
    UpdateUserSetsInGroupPacket packet;
    packet.setId(msgId);
    packet.setTime(time);
    packet.setFrom(self.id);
    packet.setTo(groupId);
    packet.setData(payload);
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::updateUserSetsInGroupTopRequest(int groupId, bool top)
{
    // Type 2 is the pin setting. The handler compares the content with exactly "1" and treats any
    // other text as not pinned.
    return updateUserSetsInGroupRequest(groupId, 2, top ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TivoraGroupManager::updateUserSetsInGroupDoNotDisturbRequest(int groupId, bool doNotDisturb)
{
    // Type 3 is the do-not-disturb setting. The handler turns the content into a number, so "1"
    // and "0" arrive as 1 and 0.
    return updateUserSetsInGroupRequest(groupId, 3, doNotDisturb ? QStringLiteral("1") : QStringLiteral("0"));
}

// Changes one field of a copy of the stored group, saves the whole row and then informs the cache
// and the listeners. A refused packet or a group that is not stored is logged and left without a
// receipt.
void TivoraGroupManager::ReceivedUpdateGroupResponse(const UpdateGroupPacket &packet)
{
    qDebug() << "TivoraGroupManager::ReceivedUpdateGroupResponse updateGroupPacket.code():" << packet.code();
    if (packet.code() != 0) {
        TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedUpdateGroupResponse code:%1, error:%2")
                          .arg(packet.code())
                          .arg(packet.error()),
                      kTitle1013);
        return;
    }
    const Me self = me();
    const UpdateGroup payload = packet.data();
    GroupEntity group = lookUpGroup(payload.groupId());
    if (group.groupId() <= 0) {
        TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedUpdateGroupResponse groud is not exist code:%1, "
                                     "error:%2")
                          .arg(packet.code())
                          .arg(packet.error()),
                      kTitle1013);
        return;
    }
    qDebug() << "TivoraGroupManager::ReceivedUpdateGroupResponse joinAuthType 1:" << payload.setType();
    QString eventText;
    // Only a new name and a new join mode set eventText. An introduction or a photo changes the
    // row without a message in the conversation, and an unknown type leaves both the row and the
    // text as they were.
    switch (payload.setType()) {
    case 1:
        group.setGroupName(payload.content());
        eventText = text::renamed().arg(payload.content());
        break;
    case 2:
        group.setGroupIntroduction(payload.content());
        break;
    case 3:
        FileDownloadQueue::intance()->pushHeadPhotoDownload(payload.content());
        group.setGroupPhoto(payload.content());
        qDebug() << "Tivora::IM::TivoraGroupManager::ReceivedUpdateGroupResponse::updatePhoto:" << payload.content();
        break;
    case 4: {
        // Text that is not a number reads as 0. Mode 1 is announced as approval, and every other
        // value as free joining.
        const int mode = payload.content().toInt();
        group.setJoinAuthType(mode);
        qDebug() << "TivoraGroupManager::ReceivedUpdateGroupResponse joinAuthType 2:" << mode;
        qDebug() << "TivoraGroupManager::ReceivedUpdateGroupResponse joinAuthType 3:" << group.joinAuthType();
        eventText = text::joinModeChanged().arg(mode == 1 ? text::joinModeApproval() : text::joinModeFree());
        break;
    }
    default:
        break;
    }

    // The receipt, the received time and the signals depend on the save, so the server is not told
    // of a change that the store did not take.
    if (GroupDao().saveGroup(group)) {
        confirm("TivoraGroupManager::ReceivedUpdateGroupResponse", packet.id());
        markReceived(packet.time());
        emit TivoraRuntimeCache::instance()->signal_updateGroupModel(group);
        if (payload.setType() == 1)
            emit updatedGroupName(payload.groupId(), payload.content());
        else if (payload.setType() == 3)
            emit updatedGroupPhoto(payload.groupId(), payload.content());
    }
    // Ends the handler for changes without an event text, which would otherwise put a blank
    // message into the conversation.
    if (eventText.isEmpty())
        return;
    // Named after the cached group; without one, after the row as changed here.
    const GroupLook model = lookAtGroupModel(payload.groupId());
    const GroupEvent event = groupEvent(packet, self, payload.groupId(), model.found ? model.name : group.groupName(),
                                        model.found ? model.photo : group.groupPhoto(), eventText,
                                        compact(withApi(payload.toJson(), packet.api())), self.name, self.photo);
    if (storeEvent(event))
        publishEvent(event);
}

// Type 1 changes a member's memo, types 2 and 3 the current user's conversation setting. In each
// case the store is written first, and a failed save returns before the receipt and before the
// cache is told.
void TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse(const UpdateUserSetsInGroupPacket &packet)
{
    const char *handler = "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse";
    qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse updateUserSetsInGroupPacket.code():"
             << packet.code();
    if (packet.code() != 0) {
        // The server refused the change: nothing is applied and nothing confirmed.
        TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse code:%1, error:%2")
                          .arg(packet.code())
                          .arg(packet.error()),
                      kTitle1029);
        return;
    }
    const Me self = me();
    const UpdateUserSetsInGroup payload = packet.data();
    GroupMemberDao groupMemberDao;
    // The row belongs to the user named in the payload, who need not be the current user. A
    // groupId of 0 or less is treated as no such member.
    GroupMemberEntity member = groupMemberDao.getGroupMember(payload.groupId(), payload.userId());
    if (member.groupId() <= 0) {
        TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse groud is not exist "
                                     "code:%1, error:%2")
                          .arg(packet.code())
                          .arg(packet.error()),
                      kTitle1029);
        return;
    }
    qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse setType:" << payload.setType();

    if (payload.setType() == 1) {
        // The memo is set before displayName runs, so the name below already reflects it; clearing
        // the memo falls back to the member's own name unless a remark exists.
        member.setMemoInGroup(payload.content());
        qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse memoInGroup:" << member.memoInGroup();
        if (!GroupMemberDao().saveGroupMember(member))
            return;
        FriendDao friendDao;
        const QString name = displayName(friendDao.getFriendEntityById(payload.userId()).userRemark(), member);
        // This comes after the save on purpose of order: the stored row keeps the real user name,
        // and only the copy sent to the cache shows the display name. For name "Robert", memo "Bo"
        // and no remark, the row holds both, while the cache receives "Bo" as the user name.
        // Moving the line above the save would overwrite "Robert".
        member.setUserName(name);
        confirm(handler, packet.id(), name);
        // Stored messages and the cached contact receive the same name, so earlier messages from
        // this member agree with the member list.
        ChatMsgDao().updateGroupMsgSenderName(payload.userId(), name, payload.groupId());
        markReceived(packet.time());
        TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
        emit cache->signal_updateGroupContactName(payload.userId(), name, payload.groupId());
        emit cache->signal_setGroupMemberModel(member);
        return;
    }
    // Any other type ends here without a receipt, which lets the code below assume 2 or 3.
    if (payload.setType() != 2 && payload.setType() != 3)
        return;

    // The setting is keyed by conversation: user 5 in group 12 gives "2__5__12".
    const QString conversationId = groupConversationId(self.id, payload.groupId());
    ConversationSettingDao settingDao;
    ConversationSettingEntity setting = settingDao.getConversationSettingEntity(conversationId);
    // An item id of 0 or less is taken as no stored setting. A fresh one is filled with neutral
    // values, not pinned and not muted, so that the single change below does not leave the other
    // fields unset.
    if (setting.msgItemId() <= 0) {
        setting = ConversationSettingEntity();
        setting.setId(conversationId);
        setting.setUserId(self.id);
        setting.setMsgItemId(payload.groupId());
        setting.setTopTime(unpinned());
        setting.setDoNotDisturb(0);
        setting.setEndChat(0);
        setting.setDelFlag(0);
        setting.setItemType(2);
    }
    // Changes one of the two settings and keeps the other as loaded. The pin time is the packet's
    // time in milliseconds, not the local clock at the moment of handling.
    if (payload.setType() == 3)
        setting.setDoNotDisturb(payload.content().toInt());
    else
        setting.setTopTime(payload.content() == QLatin1String("1") ? QDateTime::fromMSecsSinceEpoch(packet.time())
                                                                   : unpinned());
    if (!ConversationSettingDao().saveConversationSetting(setting))
        return;
    confirm(handler, packet.id());
    markReceived(packet.time());
    // The lambda runs on the cache's thread and captures plain copies, so it does not depend on
    // the packet or on locals of this call.
    const int setType = payload.setType();
    const int groupId = payload.groupId();
    onCache([conversationId, setting, setType, groupId](TivoraRuntimeCache *cache) {
        // The model is looked up inside the lambda because the cache's models are used on the
        // cache's thread. Without a model there is nothing to refresh, and the setting is already
        // saved.
        tivoraSDK::ConversationModel *model = cache->getConversationModel(conversationId);
        if (!model) {
            qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse conversationModel is nullptr "
                        "updateUserSetsInGroup.groupId:"
                     << groupId;
            return;
        }
        // Only types 2 and 3 get this far, so the else branch is the pin time.
        if (setType == 3) {
            qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse conversationModel getDoNotDisturb:"
                     << model->getDoNotDisturb();
            qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse conversationSetting getDoNotDisturb:"
                     << setting.doNotDisturb();
            model->setDoNotDisturb(setting.doNotDisturb());
        } else {
            model->setTopTime(setting.topTime());
        }
    });
}

} // namespace Tivora::IM
