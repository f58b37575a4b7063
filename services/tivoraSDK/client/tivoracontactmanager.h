#pragma once

#include "cache/dao/friendentity.h"
#include "packet/contactpackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

namespace Tivora::IM {

// Friends, friend applications and the blacklist. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraContactManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraContactManager(QObject *parent = nullptr);

    // Requests to the IM server: the packet as the caller filled it, sent as it stands. True once handed to
    // the connection; the answer comes as a pushed packet.
    bool addFriendRequest(const AddFriendRequestPacket &packet);
    bool addFriendAcceptedRequest(const AddFriendAcceptedRequestPacket &packet);
    bool deleteFriendRequest(const DeleteFriendPacket &packet);
    bool updateFriendRelationRequest(const UpdateFriendRelationPacket &packet);

    // Handlers of pushed packets, called by the receive queue on the IM thread. Until they are filled in
    // each only notes its call.
    void ReceivedUpdateFriendSetPacketResponse(const UpdateFriendSetPacket &packet);
    void ReceivedAddFriendResponse(const AddFriendResponsePacket &packet);
    void ReceivedAddFriendAcceptedResponse(const AddFriendAcceptedResponsePacket &packet);
    void ReceivedAddFriendAcceptedOffline(const AddFriendAcceptedResponsePacket &packet);
    void ReceivedDeleteFriendResponse(const DeleteFriendPacket &packet);
    void ReceivedUpdateFriendRelationResponse(const UpdateFriendRelationPacket &packet);
    void ReceivedDeleteFriendApplyResponse(const DeleteFriendApplyPacket &packet, bool isOnline);

signals:
    // The runtime cache has taken over a list of friends.
    void friendListChanged(QList<FriendEntity> friendEntityList);
    // A friend removed the user while the user was away (an offline 1019 record, the decoded frame).
    void deleteFriendResponse(QJsonObject jsonObject);
};

} // namespace Tivora::IM
