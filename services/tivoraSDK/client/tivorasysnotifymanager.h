#pragma once

#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QObject>

namespace Tivora::IM {

// System notifications pushed by the server. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraSysNotifyManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraSysNotifyManager(QObject *parent = nullptr);

    // Handlers of pushed packets, called by the receive queue on the IM thread. Until they are filled in
    // each only notes its call.
    void receiveExitNotify(const QJsonObject &jsonObject);
    void receiveDeviceRepeatLoginNotify(const QJsonObject &jsonObject);
    void receiveOnlineSysNotify(const QJsonObject &jsonObject, bool isOnline);
};

} // namespace Tivora::IM
