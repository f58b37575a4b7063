#pragma once

#include "cache/dao/friendentity.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QObject>

namespace Tivora::IM {

// Friends, friend applications and the blacklist. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraContactManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraContactManager(QObject *parent = nullptr);

signals:
    // The runtime cache has taken over a list of friends.
    void friendListChanged(QList<FriendEntity> friendEntityList);
};

} // namespace Tivora::IM
