#include "client/tivoragroupmanager.h"

#include "client/client.h"

#include <QDebug>

namespace Tivora::IM {

TivoraGroupManager::TivoraGroupManager(QObject *parent)
    : QObject(parent)
{}

void TivoraGroupManager::getJoinGroupInfoSync(int groupId, GroupEntity &groupEntity)
{
    Q_UNUSED(groupEntity)
    qDebug() << "TivoraGroupManager::getJoinGroupInfoSync: not handled yet, groupId:" << groupId;
}

bool TivoraGroupManager::createGroupRequest(const CreateGroupRequestPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::updateGroupRequest(const UpdateGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::joinGroupRequest(const JoinGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::joinGroupAcceptedRequest(const JoinGroupAcceptedPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::exitGroupMemberRequest(const ExitGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::dismissGroupRequest(const DismissGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

void TivoraGroupManager::ReceivedCreateGroup(const CreateGroupResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedCreateGroup: not handled yet";
}

void TivoraGroupManager::ReceivedCreateGroup_Offline(const CreateGroupResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedCreateGroup_Offline: not handled yet";
}

void TivoraGroupManager::ReceivedUpdateGroupResponse(const UpdateGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedUpdateGroupResponse: not handled yet";
}

void TivoraGroupManager::ReceivedJoinGroup(const JoinGroupResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedJoinGroup: not handled yet";
}

void TivoraGroupManager::ReceivedJoinGroup_Offline(const JoinGroupResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedJoinGroup_Offline: not handled yet";
}

void TivoraGroupManager::ReceivedjoinGroupAccepted(const JoinGroupAcceptedPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedjoinGroupAccepted: not handled yet";
}

void TivoraGroupManager::ReceivedjoinGroupAccepted_Offline(const JoinGroupAcceptedPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedjoinGroupAccepted_Offline: not handled yet";
}

void TivoraGroupManager::ReceivedInviteJoinGroup(const InviteJoinGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedInviteJoinGroup: not handled yet";
}

void TivoraGroupManager::ReceivedInviteJoinGroup_Offline(const InviteJoinGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedInviteJoinGroup_Offline: not handled yet";
}

void TivoraGroupManager::ReceivedExitGroupMemberResponse(const ExitGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedExitGroupMemberResponse: not handled yet";
}

void TivoraGroupManager::ReceivedExitGroupMemberResponse_Offline(const ExitGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedExitGroupMemberResponse_Offline: not handled yet";
}

void TivoraGroupManager::ReceivedSetMemberPowerResponse(const SetMemberPowerPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedSetMemberPowerResponse: not handled yet";
}

void TivoraGroupManager::ReceivedSetMemberPowerOffline(const SetMemberPowerPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedSetMemberPowerOffline: not handled yet";
}

void TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse(const UpdateUserSetsInGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedUpdateUserSetsInGroupResponse: not handled yet";
}

void TivoraGroupManager::ReceivedDismissGroupMemberResponse(const DismissGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberResponse: not handled yet";
}

void TivoraGroupManager::ReceivedDismissGroupMemberOffline(const DismissGroupPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedDismissGroupMemberOffline: not handled yet";
}

void TivoraGroupManager::ReceivedTransferGroupOwnerResponse(const TransferGroupOwnerPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedTransferGroupOwnerResponse: not handled yet";
}

void TivoraGroupManager::ReceivedTransferGroupOwnerOffline(const TransferGroupOwnerPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraGroupManager::ReceivedTransferGroupOwnerOffline: not handled yet";
}

} // namespace Tivora::IM
