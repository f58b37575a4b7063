#include "client/tivorafilemanager.h"

#include <QDebug>

namespace Tivora::IM {

TivoraFileManager::TivoraFileManager(QObject *parent)
    : QObject(parent)
{}

void TivoraFileManager::initialize()
{
    ++m_initializeCount;
    qDebug() << "TivoraFileManager::initialize: no object storage yet";
}

void TivoraFileManager::release()
{
    ++m_releaseCount;
    qDebug() << "TivoraFileManager::release: no object storage yet";
}

bool TivoraFileManager::downloadThumbnaiFileChatMsgEntity(ChatMsgEntity &chatMsgEntity)
{
    Q_UNUSED(chatMsgEntity)
    qDebug() << "TivoraFileManager::downloadThumbnaiFileChatMsgEntity: not handled yet";
    return false;
}

bool TivoraFileManager::downloadFile(const QString fileName, const QString localDir)
{
    Q_UNUSED(fileName)
    Q_UNUSED(localDir)
    qDebug() << "TivoraFileManager::downloadFile: not handled yet";
    return false;
}

bool TivoraFileManager::downloadFileMessageModel(tivoraSDK::MessageModel *messageModel)
{
    Q_UNUSED(messageModel)
    qDebug() << "TivoraFileManager::downloadFileMessageModel: not handled yet";
    return false;
}

bool TivoraFileManager::downloadThumbnaiFileMessageModel(tivoraSDK::MessageModel *messageModel)
{
    Q_UNUSED(messageModel)
    qDebug() << "TivoraFileManager::downloadThumbnaiFileMessageModel: not handled yet";
    return false;
}

bool TivoraFileManager::uploadFileMessageModel(tivoraSDK::MessageModel *messageModel)
{
    Q_UNUSED(messageModel)
    qDebug() << "TivoraFileManager::uploadFileMessageModel: not handled yet";
    return false;
}

} // namespace Tivora::IM
