#include "client/messageconfirmmanager.h"

#include "client/tivoraencryprotocol.h"
#include "packet/messagepackets.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Tivora::IM {

namespace {

// The receipt's body is the api name and the protocol version only, whatever else the packet carries: the same
// scrambled bytes for every receipt of one version, made again only when the version changes.
QByteArray scrambledConfirmBody(const QString &version)
{
    thread_local QString madeFor;
    thread_local QByteArray made;
    if (made.isEmpty() || madeFor != version) {
        const QJsonObject body{{QStringLiteral("api"), QStringLiteral("MessageConfirm")},
                               {QStringLiteral("version"), version}};
        made = TivoraEncryProtocol::instance()->encryptData(QJsonDocument(body).toJson(QJsonDocument::Compact));
        madeFor = version;
    }
    return made;
}

} // namespace

MessageConfirmManager::MessageConfirmManager(QObject *parent)
    : QObject(parent)
{}

void MessageConfirmManager::sendMessageConfirm(const QString &msgId)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    MessageConfirmPacket packet;
    packet.setId(msgId);
    packet.setFrom(account.userId.toInt());
    const QByteArray body = scrambledConfirmBody(TivoraInfrastructure::instance()->getServerConfig().protocolVersion);
    TivoraIMService::intance()->sendPacket(TivoraEncryProtocol::instance()->generateDataPacket(packet, body));
}

} // namespace Tivora::IM
