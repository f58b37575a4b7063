#pragma once

#include "cache/dao/friendentity.h"
#include "packet/contactpackets.h"
#include "tivorasdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace Tivora::IM {

// The logged-in user's profile and the profiles of other users, and the logout. The Client owns the one
// instance. The own profile lives in the application database's LoginRecord row and the current account; every
// other user's in the contact database's Friend table.
class TIVORASDK_EXPORT TivoraUserManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraUserManager(QObject *parent = nullptr);

    // Fetches a user's profile in the background and stores it: the own one into the LoginRecord row, the
    // account and the current user's model, another user's into the Friend row and the contact model. Returns
    // at once; the answer is stored on the fetching task's thread.
    void getUserInfo(int userId);
    // Fetches a user's profile and fills friendEntity as a new friend record of userId, storing nothing. Blocks
    // for at most the web call bound; on any failure the record is left as it was (its userId tells the caller).
    void getUserInfoSync(int userId, FriendEntity &friendEntity);

    // Handlers of pushed packets, called by the receive queue on the IM thread (online only).
    // 1010: the own profile changed on another device.
    void receivedUpdateUser(const UpdateUserPacket &packet);
    // 1074: the server ends the login; the connection closes without reconnection.
    void receivedLogout(const QJsonObject &jsonObject);
    // 1082: the server forces the logout; answered with a logout request.
    void receivedForceExit(const QJsonObject &jsonObject);

    // Asks the server to log the user out (1074). False, with nothing sent, when no message id can be had.
    // The logout itself happens when the server's 1074 notice arrives.
    bool requestLogout();

public slots:
    void slot_getUserInfoDone(QByteArray response);
    void slot_getUserInfoError(QString error);
};

} // namespace Tivora::IM
