#pragma once

#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "packet/grouppackets.h"
#include "tivorasdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace Tivora::IM {

// Group requests and the handling of group packets. The Client owns the one instance.
//
// Every handler brings the group and member rows, the group's conversation and the runtime cache up to date,
// confirms a pushed packet once its changes are stored, and tells the host through the signals below. The
// online handlers run for pushed packets, their offline twins for packets replayed from an offline page; the
// twins send no receipt. Handlers run on the IM service thread, one packet at a time; reads and changes of
// the cache's models go to the cache's thread.
class TIVORASDK_EXPORT TivoraGroupManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraGroupManager(QObject *parent = nullptr);

    // Requests to the IM server: the packet as the caller filled it, sent as it stands. True once handed to
    // the connection; the answer comes as a pushed packet.
    bool createGroupRequest(const CreateGroupRequestPacket &packet);
    bool updateGroupRequest(const UpdateGroupPacket &packet);
    bool joinGroupRequest(const JoinGroupPacket &packet);
    bool joinGroupAcceptedRequest(const JoinGroupAcceptedPacket &packet);
    bool exitGroupMemberRequest(const ExitGroupPacket &packet);
    bool dismissGroupRequest(const DismissGroupPacket &packet);

    // Invites users into a cached group: one message id for the packet and one per user. False, with nothing
    // sent, when the group is not cached or the id service does not hand out exactly that many ids.
    bool inviteJoinGroupRequest(int groupId, const QList<int> &userIds);

    // The own settings in a group (1029): any setting, pinning ("1"/"0") and do-not-disturb ("1"/"0"). False,
    // with nothing sent, when no message id could be had. Nothing changes locally before the server's answer.
    bool updateUserSetsInGroupRequest(int groupId, int setType, const QString &content);
    bool updateUserSetsInGroupTopRequest(int groupId, bool top);
    bool updateUserSetsInGroupDoNotDisturbRequest(int groupId, bool doNotDisturb);

    // Fetches the group's whole member list in the background and makes the stored members match it.
    void requestGetGroupMemberList(int groupId);

    // Fetches one group from the web API into groupEntity, which is filled only on success. Blocks the calling
    // thread for at most the web call bound.
    void getJoinGroupInfoSync(int groupId, GroupEntity &groupEntity);

    // Handlers of pushed packets (online) and of offline pages (the twins).
    void ReceivedCreateGroup(const CreateGroupResponsePacket &packet);
    void ReceivedCreateGroup_Offline(const CreateGroupResponsePacket &packet);
    void ReceivedUpdateGroupResponse(const UpdateGroupPacket &packet);
    void ReceivedJoinGroup(const JoinGroupResponsePacket &packet);
    void ReceivedJoinGroup_Offline(const JoinGroupResponsePacket &packet);
    void ReceivedjoinGroupAccepted(const JoinGroupAcceptedPacket &packet);
    void ReceivedjoinGroupAccepted_Offline(const JoinGroupAcceptedPacket &packet);
    void ReceivedInviteJoinGroup(const InviteJoinGroupPacket &packet);
    void ReceivedInviteJoinGroup_Offline(const InviteJoinGroupPacket &packet);
    void ReceivedExitGroupMemberResponse(const ExitGroupPacket &packet);
    void ReceivedExitGroupMemberResponse_Offline(const ExitGroupPacket &packet);
    void ReceivedSetMemberPowerResponse(const SetMemberPowerPacket &packet);
    void ReceivedSetMemberPowerOffline(const SetMemberPowerPacket &packet);
    void ReceivedUpdateUserSetsInGroupResponse(const UpdateUserSetsInGroupPacket &packet);
    void ReceivedDismissGroupMemberResponse(const DismissGroupPacket &packet);
    void ReceivedDismissGroupMemberOffline(const DismissGroupPacket &packet);
    void ReceivedTransferGroupOwnerResponse(const TransferGroupOwnerPacket &packet);
    void ReceivedTransferGroupOwnerOffline(const TransferGroupOwnerPacket &packet);

signals:
    void createGroupResult(QJsonObject jsonObject);
    void updatedGroupName(int groupId, QString groupName);
    void updatedGroupPhoto(int groupId, QString groupPhoto);
    void joinGroupResult(QJsonObject jsonObject);
    void joinGroupAcceptedResult(QJsonObject jsonObject);
    // Declared for hosts; nothing emits it.
    void joinGroupAcceptedResponse(QJsonObject jsonObject);
    void inviteJoinGroupResult(QJsonObject jsonObject);
    void removeGroupMemberResult(QJsonObject jsonObject);
    void removeGroupMemberResponse(QJsonObject jsonObject);
    void dismissGroupMemberResponse(QJsonObject jsonObject);
    void createGroupPhoto(int groupId, int joinGroupUserId, bool isJonin);

private slots:
    void slot_requestGetGroupMemberListDone(QByteArray response);
    void slot_requestGetGroupMemberListError(QString error);

private:
    // Applies a member-list answer to the group that was asked for (see the member-list source).
    void applyGroupMemberList(int requestedGroupId, const QByteArray &response);
    // Fetches one member of a group from the web API into member, filled only on success; queues the
    // member's head photo when it is an object key.
    void getJoinGroupMemberInfoSync(int groupId, int memberId, GroupMemberEntity &member);
    // The name a member is shown under in a group: the contact's remark, the memo in the group, the name,
    // then the stored row; empty when the member is known nowhere.
    QString getGroupMemberName(int groupId, int userId);

    // Fetches a member who joined and stores and shows it. False only when it could not be stored; a member the
    // web API does not know leaves member's userId 0 and nothing stored.
    bool fetchAndStoreMember(int groupId, int memberId, GroupMemberEntity &member);

    // The invitation's two sides, shared by the twins.
    void receiveInvitation(const InviteJoinGroupPacket &packet, bool online);
};

} // namespace Tivora::IM
