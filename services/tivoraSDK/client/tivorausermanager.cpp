#include "client/tivorausermanager.h"

#include <QDebug>

namespace Tivora::IM {

TivoraUserManager::TivoraUserManager(QObject *parent)
    : QObject(parent)
{}

void TivoraUserManager::receivedUpdateUser(const UpdateUserPacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraUserManager::receivedUpdateUser: not handled yet";
}

void TivoraUserManager::receivedLogout(const QJsonObject &jsonObject)
{
    Q_UNUSED(jsonObject)
    qDebug() << "TivoraUserManager::receivedLogout: not handled yet";
}

void TivoraUserManager::receivedForceExit(const QJsonObject &jsonObject)
{
    Q_UNUSED(jsonObject)
    qDebug() << "TivoraUserManager::receivedForceExit: not handled yet";
}

} // namespace Tivora::IM
