#pragma once

#include "cache/dao/friendentity.h"
#include "packet/contactpackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace Tivora::IM {

// Friends, friend applications and the blacklist. The Client owns the one instance.
//
// The requests go to the IM server and change nothing here; the server's answers, the other user's actions and
// the mirrors of the user's own actions on another device come back as pushed packets, which the handlers store
// in the contact and message databases, hand to the runtime cache, confirm and report through the signals.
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

    // Requests built here under an id of the message-id service; nothing is sent when it gives none.
    // Deletes the user's received applications of these applicants (in this order, duplicates kept); an
    // empty list sends nothing.
    void deleteFriendApplyRequest(QList<int> friendIds);
    void updateFriendDoNotDisturbRequest(int friendId, bool on);
    // An empty remark is sent empty.
    void updateFriendRemarkRequest(int friendId, const QString &remark);
    void updateFriendTopRequest(int friendId, bool top);
    // Does nothing.
    void getCardRequest(int, bool);

    // Handlers of pushed packets, called by the receive queue on the IM thread.
    // 1011: a per-friend setting changed (online only).
    void ReceivedUpdateFriendSetPacketResponse(const UpdateFriendSetPacket &packet);
    // 1015: a friend application; pushed and replayed alike.
    void ReceivedAddFriendResponse(const AddFriendResponsePacket &packet);
    // 1016: an application was answered; pushed, and its offline twin.
    void ReceivedAddFriendAcceptedResponse(const AddFriendAcceptedResponsePacket &packet);
    void ReceivedAddFriendAcceptedOffline(const AddFriendAcceptedResponsePacket &packet);
    // 1019: a friend removed (online only).
    void ReceivedDeleteFriendResponse(const DeleteFriendPacket &packet);
    // 1020: the blacklist changed (online only).
    void ReceivedUpdateFriendRelationResponse(const UpdateFriendRelationPacket &packet);
    // 1048: received applications deleted; isOnline false for a replayed one, which is not confirmed.
    void ReceivedDeleteFriendApplyResponse(const DeleteFriendApplyPacket &packet, bool isOnline);

signals:
    void contactNameChanged(int contactId, QString newName, QString pinyinCode, bool isRemark);
    void requestAddFriendResult(QJsonObject jsonObject);
    void addNewFriendApply(QJsonObject jsonObject);
    void addNewContact(QJsonObject jsonObject);
    void friendAcceptedResponse(QJsonObject jsonObject);
    void requestAddFriendAcceptedResult(QJsonObject jsonObject);
    void requestDeleteFriendResult(QJsonObject jsonObject);
    // A friend removed the user: a pushed removal, or an offline 1019 record as the decoded frame.
    void deleteFriendResponse(QJsonObject jsonObject);
    void blacklistToFriendResponse(QJsonObject jsonObject);
    void friendToBlacklistResponse(QJsonObject jsonObject);
    void requestBlacklistToFriendResult(QJsonObject jsonObject);
    void requestFriendToBlacklistResult(QJsonObject jsonObject);
    // The runtime cache has taken over a list of friends.
    void friendListChanged(QList<FriendEntity> friendEntityList);
    void deleteFriendApplyResponse(QList<int> friendIdList);

private:
    // 1011 for one setting of one friend.
    void sendFriendSet(int friendId, int setType, const QString &content);
};

} // namespace Tivora::IM
