#pragma once

#include "packet/contactpackets.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QObject>

namespace Tivora::IM {

// The logged-in user's profile and the profiles of other users. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraUserManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraUserManager(QObject *parent = nullptr);

    // Handlers of pushed packets, called by the receive queue on the IM thread. Until they are filled in
    // each only notes its call.
    void receivedUpdateUser(const UpdateUserPacket &packet);
    void receivedLogout(const QJsonObject &jsonObject);
    void receivedForceExit(const QJsonObject &jsonObject);
};

} // namespace Tivora::IM
