#include "client/tivoramessagemanager.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <limits>

#include "appstate.h"
#include "cache/contactmodel.h"
#include "cache/conversationmodel.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/tivorafilemanager.h"
#include "client/tivoragroupmanager.h"
#include "sdklog.h"
#include "task/queuesupport.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <optional>

namespace Tivora::IM {

namespace {

// Nothing stops the manager's cache reads early but the application going.
const std::atomic<bool> kNeverStopping{false};

template<typename T, typename F> T readCache(F read, T fallback = T{})
{
    return tivoraSDK::readOnCacheThread<T>(read, fallback, kNeverStopping);
}

QString conversationKey(int chatMode, int ownId, int peerId)
{
    return QStringLiteral("%1__%2__%3").arg(chatMode).arg(ownId).arg(peerId);
}

struct NameAndPhoto
{
    QString name;
    QString photo;
};

} // namespace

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

void TivoraMessageManager::messagePacketToEntity(const MessagePacket &messagePacket,
                                                 ConversationEntity &conversationEntity, ChatMsgEntity &chatMsgEntity)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const int own = account.userId.toInt();
    const Message message = messagePacket.data();
    const int from = messagePacket.from();
    const int to = messagePacket.to();

    conversationEntity.setLastMessageTime(messagePacket.time());
    conversationEntity.setChatMode(messagePacket.chatMode());
    conversationEntity.setChatType(messagePacket.chatType());
    qDebug() << "TivoraMessageManager::messagePacketToEntity chatMode:" << messagePacket.chatMode()
             << "chatType:" << messagePacket.chatType();

    QString conversationId;
    if (messagePacket.chatType() == 3) {
        conversationId = conversationKey(messagePacket.chatMode(), own, own);
        conversationEntity.setUserId(own);
        conversationEntity.setUnreadCount(0);
        conversationEntity.setUserPhoto(QStringLiteral("qrc:/images/ico_file_helper.png"));
        conversationEntity.setUserName(QStringLiteral("文件小助手"));
        chatMsgEntity.setIsSyncMsg(true);
        chatMsgEntity.setIsReaded(true);
    } else if (messagePacket.chatMode() == 1) {
        const int peer = from == own ? to : from;
        conversationId = conversationKey(1, own, peer);
        conversationEntity.setUserId(peer);
        const QHash<int, FriendEntity> friends = TivoraRuntimeCache::instance()->friendEntityHashCopy();
        qDebug() << "TivoraMessageManager::messagePacketToEntity friendEntityHash->contains(messagePacket.from()):"
                 << friends.contains(from);
        const auto found = friends.constFind(peer);
        if (found != friends.constEnd()) {
            conversationEntity.setUserName(found->userName());
            conversationEntity.setUserPhoto(found->userPhoto());
        }
        if (from == own) {
            conversationEntity.setUnreadCount(0);
            chatMsgEntity.setSenderName(account.userName);
            chatMsgEntity.setSenderPhoto(account.userPhoto);
            chatMsgEntity.setIsSyncMsg(true);
            chatMsgEntity.setIsReaded(true);
        } else {
            if (found != friends.constEnd()) {
                chatMsgEntity.setSenderName(found->userName());
                chatMsgEntity.setSenderPhoto(found->userPhoto());
            }
            chatMsgEntity.setIsSyncMsg(false);
            chatMsgEntity.setIsReaded(false);
            conversationEntity.setUnreadCount(1);
            conversationEntity.setLastMessage(QString());
        }
    } else if (messagePacket.chatMode() == 2) {
        conversationId = conversationKey(2, own, to);
        conversationEntity.setUserId(to);
        const auto group = readCache<std::optional<NameAndPhoto>>([to](TivoraRuntimeCache *cache) {
            const tivoraSDK::GroupModel *model = cache->getGroupModel(to);
            return model ? std::optional<NameAndPhoto>(NameAndPhoto{model->getGroupName(), model->getGroupPhoto()})
                         : std::nullopt;
        });
        if (group) {
            conversationEntity.setUserName(group->name);
            conversationEntity.setUserPhoto(group->photo);
        } else {
            GroupDao groupDao;
            const GroupEntity groupEntity = groupDao.getGroupEntityById(to);
            conversationEntity.setUserName(groupEntity.groupName());
            conversationEntity.setUserPhoto(groupEntity.groupPhoto());
            emit TivoraRuntimeCache::instance()->signal_updateGroupModel(groupEntity);
        }
        qDebug() << "TivoraMessageManager::messagePacketToEntity group:" << conversationEntity.userName()
                 << conversationEntity.userPhoto();
        if (from == own) {
            conversationEntity.setUnreadCount(0);
            chatMsgEntity.setSenderName(account.userName);
            chatMsgEntity.setSenderPhoto(account.userPhoto);
            chatMsgEntity.setIsSyncMsg(true);
            chatMsgEntity.setIsReaded(true);
        } else {
            const auto member = readCache<std::optional<NameAndPhoto>>([to, from](TivoraRuntimeCache *cache) {
                const tivoraSDK::GroupMemberModel *model = cache->getGroupMemberModel(to, from);
                if (!model)
                    return std::optional<NameAndPhoto>();
                const QString memo = model->getMemoInGroup();
                return std::optional<NameAndPhoto>(
                    NameAndPhoto{memo.isEmpty() ? model->getUserName() : memo, model->getUserPhoto()});
            });
            if (member) {
                chatMsgEntity.setSenderName(member->name);
                chatMsgEntity.setSenderPhoto(member->photo);
            } else {
                qDebug() << "TivoraMessageManager::messagePacketToEntity getGroupMemberModel is nullptr";
                GroupMemberDao memberDao;
                const GroupMemberEntity row = memberDao.getGroupMember(to, from);
                if (row.userId() > 0) {
                    chatMsgEntity.setSenderName(row.memoInGroup().isEmpty() ? row.userName() : row.memoInGroup());
                    chatMsgEntity.setSenderPhoto(row.userPhoto());
                    qDebug() << "TivoraMessageManager::messagePacketToEntity emit signal_setGroupMemberModel";
                    emit TivoraRuntimeCache::instance()->signal_setGroupMemberModel(row);
                }
            }
            qDebug() << "TivoraMessageManager::messagePacketToEntity member name:" << chatMsgEntity.senderName();
            chatMsgEntity.setIsSyncMsg(false);
            chatMsgEntity.setIsReaded(false);
            conversationEntity.setUnreadCount(1);
        }
    }
    conversationEntity.setId(conversationId);

    const QString localId = QUuid::createUuid().toString();
    chatMsgEntity.setId(localId);
    conversationEntity.setLocalMsgId(localId);
    chatMsgEntity.setMsgId(messagePacket.id());
    qDebug() << "TivoraMessageManager::messagePacketToEntity MsgId:" << messagePacket.id();
    chatMsgEntity.setConversationId(conversationId);
    chatMsgEntity.setFrom(from);
    chatMsgEntity.setTo(to);
    chatMsgEntity.setMsgType(message.subType());
    chatMsgEntity.setMsgTime(conversationEntity.lastMessageTime());
    const QJsonObject body = message.bodyJsonObject();
    chatMsgEntity.setMsgBody(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));

    if (conversationEntity.chatMode() == 2) {
        chatMsgEntity.setGroupId(to);
        if (!message.tokenIds().isEmpty()) {
            QStringList ids;
            for (int id : message.tokenIds())
                ids << QString::number(id);
            chatMsgEntity.setToUserIds(ids.join(QLatin1Char(',')));
        }
    }

    const QString type = message.subType();
    QString content;
    int state = 0;
    const auto text = [&body](const char *key) { return body.value(QLatin1String(key)).toString(); };
    if (type == QLatin1String("txt")) {
        content = text("text");
        state = 3;
    } else if (type == QLatin1String("userCard")) {
        content = QStringLiteral("[名片]%1").arg(text("name"));
        state = 3;
    } else if (type == QLatin1String("file")) {
        content = QStringLiteral("[文件]");
        state = 2;
    } else if (type == QLatin1String("img") || type == QLatin1String("gif")) {
        content = QStringLiteral("[图片]");
        state = 2;
    } else if (type == QLatin1String("audio")) {
        content = from == own ? QStringLiteral("你发送一条语音消息") : QStringLiteral("你收到一条语音消息");
        state = 3;
    } else if (type == QLatin1String("video") || type == QLatin1String("smallVideo")) {
        content = QStringLiteral("[视频]");
        state = 2;
    } else if (type == QLatin1String("addGroupNotice")) {
        content = QStringLiteral("[群公告]%1").arg(text("content"));
        state = 3;
    } else if (type == QLatin1String("foreignDyn")) {
        content = QStringLiteral("[链接]%1").arg(text("text"));
        state = 3;
    } else {
        return;
    }
    chatMsgEntity.setMsgContent(content);
    conversationEntity.setLastMessage(content);
    chatMsgEntity.setMsgState(state);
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

void TivoraMessageManager::setConversationMsgToReaded(const QString &conversationId)
{
    Q_UNUSED(conversationId)
}

void TivoraMessageManager::sendSyncMsgStatus(const QString &itemKey, ChatModeClass::ChatMode chatMode, int id)
{
    Q_UNUSED(itemKey)
    Q_UNUSED(chatMode)
    Q_UNUSED(id)
}

void TivoraMessageManager::receiveAgainMessage(const QString &localMsgId)
{
    Q_UNUSED(localMsgId)
    qDebug() << "TivoraMessageManager::receiveAgainMessage: not handled yet";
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
