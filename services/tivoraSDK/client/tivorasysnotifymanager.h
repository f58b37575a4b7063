#pragma once

#include "model/sysnotifymodel.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

namespace Tivora::IM {

// The kinds of system notification.
class TIVORASDK_EXPORT SysNotifyTypeEnum : public QObject
{
    Q_OBJECT
public:
    enum SysNotifyType
    {
        AccountBlocked = 101,
        AccountUnblocked = 102,
        SendMsgBlocked = 103,
        SendMsgUnblocked = 104,
        PublishDynBlocked = 105,
        TypePublishDynUnblocked = 106,
        GroupBlocked = 207,
        GroupUnblocked = 208,
        UnknownType = -1000,
    };
    Q_ENUM(SysNotifyType)
};

// System notifications pushed by the server (sanctions on the account) and the two notices that end the login.
// The Client owns the one instance. Notifications are kept in the message database's SysNotify table.
class TIVORASDK_EXPORT TivoraSysNotifyManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraSysNotifyManager(QObject *parent = nullptr);

    // Handlers of pushed packets, called by the receive queue on the IM thread.
    // 1083: the server ends the login; confirmed and passed on as TivoraIMService::responseExitNotify.
    void receiveExitNotify(const QJsonObject &jsonObject);
    // 1085: the account logged in elsewhere; confirmed and passed on as
    // TivoraIMService::responseDeviceRepeatLoginNotify.
    void receiveDeviceRepeatLoginNotify(const QJsonObject &jsonObject);
    // 1100: stores the notification and announces it; confirmed only when isOnline (a pushed one, not a
    // replayed one).
    void receiveOnlineSysNotify(const QJsonObject &jsonObject, bool isOnline);

    // Every stored notification, in the table's order; empty when none can be read.
    QList<SysNotifyModel> getAllSysNotifyModelList();

signals:
    void addNewSysnotifyModel(SysNotifyModel sysNotifyModel);
};

} // namespace Tivora::IM
