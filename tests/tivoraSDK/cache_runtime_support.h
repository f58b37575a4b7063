#pragma once

// The runtime cache under test: a private home with user 10001 signed in and its databases ready, the cache
// emptied, the unread total at 0 and the download queue drained before each test. The cache lives on the
// test's main thread; queued slots run when settle() delivers the posted calls.

#include "dao_contact_support.h"

#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoracontactmanager.h"
#include "client/tivoramessagemanager.h"
#include "task/filedownloadqueue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace tivora::test {

constexpr int kMe = 10001;

inline QString oneToOne(int peer)
{
    return QStringLiteral("1__%1__%2").arg(kMe).arg(peer);
}

inline QString groupChat(int groupId)
{
    return QStringLiteral("2__%1__%2").arg(kMe).arg(groupId);
}

inline qint64 atMinute(int minute)
{
    return QDateTime(QDate(2024, 5, 6), QTime(9, minute)).toMSecsSinceEpoch();
}

inline ChatMsgEntity chatMsg(const QString &localId, const QString &conversationId, int from,
                             const QString &kind = QStringLiteral("txt"), bool isReaded = false,
                             qint64 time = atMinute(0))
{
    ChatMsgEntity m;
    m.setId(localId);
    m.setMsgId(QStringLiteral("server-") + localId);
    m.setConversationId(conversationId);
    m.setFrom(from);
    m.setTo(from == kMe ? 20002 : kMe);
    m.setMsgType(kind);
    m.setMsgTime(time);
    m.setMsgContent(QStringLiteral("content of ") + localId);
    m.setMsgState(3);
    m.setIsReaded(isReaded);
    return m;
}

inline ChatMsgEntity withBody(ChatMsgEntity message, const QJsonObject &body)
{
    message.setMsgBody(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    return message;
}

inline ConversationEntity conversationOf(const QString &id, int chatMode, int chatType, int userId)
{
    ConversationEntity c;
    c.setId(id);
    c.setChatMode(chatMode);
    c.setChatType(chatType);
    c.setUserId(userId);
    c.setLastMessage(QStringLiteral("last of ") + id);
    c.setLastMessageState(3);
    c.setLocalMsgId(QStringLiteral("row-local"));
    return c;
}

// Records what the cache tells the host, in order: "conversation:<id>", "message:<local id>",
// "retract:<retracted id>:<local id of the model>", "member:<group>/<user>", "list:<count>".
class HostRecord : public QObject
{
public:
    explicit HostRecord(TivoraRuntimeCache *cache)
    {
        connect(cache, &TivoraRuntimeCache::addNewConversation, this,
                [this](tivoraSDK::ConversationModel *c) { events << "conversation:" + c->getConversationId(); });
        connect(cache, &TivoraRuntimeCache::addNewMessage, this,
                [this](tivoraSDK::MessageModel *m) { events << "message:" + m->getLocalMsgId(); });
        connect(cache, &TivoraRuntimeCache::retractMessage, this,
                [this](const QString &retracted, tivoraSDK::MessageModel *m) {
                    events << "retract:" + retracted + ":" + m->getLocalMsgId();
                });
        connect(cache, &TivoraRuntimeCache::addNewGroupMemember, this, [this](tivoraSDK::GroupMemberModel *m) {
            events << QStringLiteral("member:%1/%2").arg(m->getGroupId()).arg(m->getUserId());
        });
        connect(cache, &TivoraRuntimeCache::conversationListChanged, this,
                [this](const QList<tivoraSDK::ConversationModel *> &list) {
                    events << QStringLiteral("list:%1").arg(list.size());
                    lastList = list;
                });
    }

    QStringList events;
    QList<tivoraSDK::ConversationModel *> lastList;
};

class CacheTest : public SdkDatabaseTest
{
protected:
    void SetUp() override
    {
        SdkDatabaseTest::SetUp();
        cache = TivoraRuntimeCache::instance();
        cache->slot_logout();
        messageManager().setUnreadMsgCount(0);
        while (FileDownloadQueue::intance()->takeFileDownload()) {
        }
    }

    // Delivers the calls queued for the cache's thread (this one).
    static void settle() { QCoreApplication::sendPostedEvents(); }

    static Tivora::IM::TivoraMessageManager &messageManager()
    {
        return Tivora::IM::Client::instance()->messageManager();
    }
    static int total() { return messageManager().getUnreadMsgCount(); }

    TivoraRuntimeCache *cache = nullptr;
};

} // namespace tivora::test
