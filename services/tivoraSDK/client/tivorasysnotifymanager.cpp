#include "client/tivorasysnotifymanager.h"

#include <QDebug>

namespace Tivora::IM {

TivoraSysNotifyManager::TivoraSysNotifyManager(QObject *parent)
    : QObject(parent)
{}

void TivoraSysNotifyManager::receiveExitNotify(const QJsonObject &jsonObject)
{
    Q_UNUSED(jsonObject)
    qDebug() << "TivoraSysNotifyManager::receiveExitNotify: not handled yet";
}

void TivoraSysNotifyManager::receiveDeviceRepeatLoginNotify(const QJsonObject &jsonObject)
{
    Q_UNUSED(jsonObject)
    qDebug() << "TivoraSysNotifyManager::receiveDeviceRepeatLoginNotify: not handled yet";
}

void TivoraSysNotifyManager::receiveOnlineSysNotify(const QJsonObject &jsonObject, bool isOnline)
{
    Q_UNUSED(jsonObject)
    Q_UNUSED(isOnline)
    qDebug() << "TivoraSysNotifyManager::receiveOnlineSysNotify: not handled yet";
}

} // namespace Tivora::IM
