#include "client/tivoracontactmanager.h"

#include "client/client.h"

#include <QDebug>

namespace Tivora::IM {

TivoraContactManager::TivoraContactManager(QObject *parent)
    : QObject(parent)
{}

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

void TivoraContactManager::ReceivedUpdateFriendSetPacketResponse(const UpdateFriendSetPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraContactManager::ReceivedUpdateFriendSetPacketResponse: not handled yet";
}

void TivoraContactManager::ReceivedAddFriendResponse(const AddFriendResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraContactManager::ReceivedAddFriendResponse: not handled yet";
}

void TivoraContactManager::ReceivedAddFriendAcceptedResponse(const AddFriendAcceptedResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraContactManager::ReceivedAddFriendAcceptedResponse: not handled yet";
}

void TivoraContactManager::ReceivedAddFriendAcceptedOffline(const AddFriendAcceptedResponsePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraContactManager::ReceivedAddFriendAcceptedOffline: not handled yet";
}

void TivoraContactManager::ReceivedDeleteFriendResponse(const DeleteFriendPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraContactManager::ReceivedDeleteFriendResponse: not handled yet";
}

void TivoraContactManager::ReceivedUpdateFriendRelationResponse(const UpdateFriendRelationPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraContactManager::ReceivedUpdateFriendRelationResponse: not handled yet";
}

void TivoraContactManager::ReceivedDeleteFriendApplyResponse(const DeleteFriendApplyPacket &packet, bool isOnline)
{
    Q_UNUSED(packet)
    Q_UNUSED(isOnline)
    qDebug() << "TivoraContactManager::ReceivedDeleteFriendApplyResponse: not handled yet";
}

} // namespace Tivora::IM
