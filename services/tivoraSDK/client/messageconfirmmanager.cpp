#include "client/messageconfirmmanager.h"

#include "client/tivoraencryprotocol.h"
#include "packet/messagepackets.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Tivora::IM {

MessageConfirmManager::MessageConfirmManager(QObject *parent)
    : QObject(parent)
{}

void MessageConfirmManager::sendMessageConfirm(const QString &msgId)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    MessageConfirmPacket packet;
    packet.setId(msgId);
    packet.setFrom(account.userId.toInt());
    // The receipt's body is the api name and the protocol version only, whatever else the packet carries.
    const QJsonObject body{
        {QStringLiteral("api"), QStringLiteral("MessageConfirm")},
        {QStringLiteral("version"), TivoraInfrastructure::instance()->getServerConfig().protocolVersion}};
    TivoraEncryProtocol *codec = TivoraEncryProtocol::instance();
    TivoraIMService::intance()->sendPacket(
        codec->generateDataPacket(packet, codec->encryptData(QJsonDocument(body).toJson(QJsonDocument::Compact))));
}

} // namespace Tivora::IM
