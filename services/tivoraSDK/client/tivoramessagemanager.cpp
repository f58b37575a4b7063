#include "client/tivoramessagemanager.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <limits>

#include "appstate.h"
#include "client/client.h"
#include "sdklog.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QJsonDocument>

namespace Tivora::IM {

TivoraMessageManager::TivoraMessageManager(QObject *parent)
    : QObject(parent)
{}

int TivoraMessageManager::getUnreadMsgCount()
{
    QMutexLocker locker(&m_mutex);
    return m_unreadMsgCount;
}

void TivoraMessageManager::setUnreadMsgCount(int unreadMsgCount)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_unreadMsgCount == unreadMsgCount)
            return;
        m_unreadMsgCount = unreadMsgCount;
    }
    emit unreadMsgCountChanged(unreadMsgCount);
}

int TivoraMessageManager::addUnreadMsgCount(int amount)
{
    int total = 0;
    {
        QMutexLocker locker(&m_mutex);
        const qint64 sum = qint64(m_unreadMsgCount) + amount;
        total = int(qBound<qint64>(0, sum, std::numeric_limits<int>::max()));
        if (total == m_unreadMsgCount)
            return total;
        m_unreadMsgCount = total;
    }
    emit unreadMsgCountChanged(total);
    return total;
}

void TivoraMessageManager::saveOnlineMessage(const QJsonObject &jsonObject)
{
    Q_UNUSED(jsonObject)
    qDebug() << "TivoraMessageManager::saveOnlineMessage: not handled yet";
}

void TivoraMessageManager::saveOfflineMessage(const QJsonObject &jsonObject)
{
    Q_UNUSED(jsonObject)
    qDebug() << "TivoraMessageManager::saveOfflineMessage: not handled yet";
}

void TivoraMessageManager::responseImCallbackReceiveMessage(const MessagePacket &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraMessageManager::responseImCallbackReceiveMessage: not handled yet";
}

void TivoraMessageManager::ReceivedSyncMsgStatus(const SyncMsgStatusPackage &packet)
{
    Q_UNUSED(packet)
    qDebug() << "TivoraMessageManager::ReceivedSyncMsgStatus: not handled yet";
}

bool TivoraMessageManager::getOfflineMessageRequest(DownLoadOfflineMsgState state)
{
    const qint64 lastTime = AppState::instance()->receivedMsgLastTime();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const int userId = account.userId.toInt();

    GetMessageRequest request;
    request.setLastTime(lastTime);
    request.setPageSize(1200);
    request.setClientState(state);
    request.setUserId(userId);

    QString msgId;
    qint64 time = 0;
    Client::instance()->getNextMsgId(msgId, time);
    qDebug() << "TivoraMessageManager::getOfflineMessageRequest msgId:" << msgId;
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("1101"),
                       QStringLiteral("拉取离线消息请求未发出: no message id lastTime:%1 ,clientState:%2")
                           .arg(lastTime)
                           .arg(int(state)));
        return false;
    }
    const QString text = QStringLiteral("拉取离线消息进行中 lastTime:%1 ,msgId:%2").arg(lastTime).arg(msgId);
    TVSDKLOG_INFO(QStringLiteral("1101"), text);
    qDebug().noquote() << text;

    GetMessageRequestPacket packet;
    packet.setId(msgId);
    packet.setFrom(userId);
    packet.setTime(time);
    if (state != DownLoading) {
        const QString closing =
            QStringLiteral("发起结束拉取离线消息请求 lastTime:%1 ,msgId:%2").arg(lastTime).arg(msgId);
        TVSDKLOG_INFO(QStringLiteral("1101"), closing);
        request.setPageSize(0);
    }
    qDebug() << "TivoraMessageManager::getOfflineMessageRequest pageSize:" << request.pageSize();
    packet.setData(request);
    qDebug().noquote() << "TivoraMessageManager::getOfflineMessageRequest packet:"
                       << QString::fromUtf8(QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact));
    return sendRequestPacket(packet);
}

} // namespace Tivora::IM
