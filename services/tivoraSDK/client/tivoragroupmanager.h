#pragma once

#include "cache/dao/groupentity.h"
#include "packet/grouppackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QObject>

namespace Tivora::IM {

// Group requests and the handling of group packets. The Client owns the one instance.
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

    // Fetches one group from the web API into groupEntity, which is filled only on success. Until it is built it
    // only notes its call and fills nothing.
    void getJoinGroupInfoSync(int groupId, GroupEntity &groupEntity);

    // Handlers of pushed packets, called by the receive queue on the IM thread. Until they are filled in
    // each only notes its call.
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
};

} // namespace Tivora::IM
