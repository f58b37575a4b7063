/*
 * Reads stored messages of one conversation through the DAOs on the thread that runs the task, and
 * emits the outcome as a signal. The history and notice tasks turn entities into message models by
 * way of modelsOf(), which hops to the cache's thread and blocks until the list is ready. The
 * latest-messages task makes no models itself: it passes the entities on through a signal of the
 * runtime cache. An empty store or an unknown conversation still ends in a result signal, with an
 * empty list.
 */
#include "task/requestmessagetasks.h"

#include "cache/cachemetatypes.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/tivoraruntimecache.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <optional>

using tivoraSDK::MessageModel;

namespace {

// The models of stored messages of a cached conversation, made on the cache's thread, where the conversation's
// mode and type and the senders' names are read; nothing when the cache does not know the conversation.
// Messages that cannot be shown are left out.
std::optional<QList<MessageModel>> modelsOf(const QString &conversationId, const QList<ChatMsgEntity> &messages,
                                            bool withoutShareDyn)
{
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    std::optional<QList<MessageModel>> models;
    auto convert = [&] {
        const tivoraSDK::ConversationModel *conversation = cache->getConversationModel(conversationId);
        if (!conversation)
            return;
        // Set before the loop, so a known conversation whose messages are all left out gives an
        // empty list, while an unknown one gives no list at all.
        models.emplace();
        for (const ChatMsgEntity &message : messages) {
            if (withoutShareDyn && message.msgType() == QLatin1String("shareDyn"))
                continue;
            MessageModel model;
            if (!cache->chatMsgEntityToMessageModel(conversation->getChatMode(), conversation->getChatType(), message,
                                                    model))
                continue;
            // Local time with a 24-hour clock: 1700000000000 ms reads 2023/11/14 22:13:20 where
            // local time is UTC.
            model.setMsgTimeFormatted(
                QDateTime::fromMSecsSinceEpoch(model.getMsgTime()).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
            models->append(model);
        }
    };
    // A blocking queued call to the current thread would deadlock, hence the direct call. From
    // another thread the block also keeps the locals that convert captures by reference alive
    // until it has run.
    if (cache->thread() == QThread::currentThread())
        convert();
    else
        QMetaObject::invokeMethod(cache, convert, Qt::BlockingQueuedConnection);
    return models;
}

} // namespace

// ---- history ----

RequestChatHistoryTask::RequestChatHistoryTask(const QString &conversationId, int messageKind, const QDate &day,
                                               QString taskName)
    : jobDispatchService::TaskBase(std::move(taskName))
    , m_conversationId(conversationId)
    , m_messageKind(messageKind)
    , m_day(day)
{
    // A queued connection can carry the result list only if its type is registered, so this comes
    // before any emit.
    tivoraSDK::registerCacheMetaTypes();
}

void RequestChatHistoryTask::work()
{
    const QList<ChatMsgEntity> messages = ChatMsgDao().getChatHistoryMsgList(m_conversationId, m_messageKind, m_day);
    // An unknown conversation becomes an empty list here, and shared dynamics are dropped, so the
    // count logged below can exceed the number of models emitted.
    if (!messages.isEmpty())
        m_messageModelList = modelsOf(m_conversationId, messages, true).value_or(QList<MessageModel>());
    qDebug() << "RequestChatHistoryTask::work chatMsgEntityList.count:" << messages.size();
    emit requestChatHistoryResult(m_messageModelList);
}

// ---- latest messages ----

RequestChatMsgTask::RequestChatMsgTask(const QString &conversationId, int count, QString taskName)
    : jobDispatchService::TaskBase(std::move(taskName))
    , m_conversationId(conversationId)
    , m_count(count)
{}

void RequestChatMsgTask::work()
{
    const ConversationEntity conversation = ConversationDao().getConversationEntity(m_conversationId);
    const QList<ChatMsgEntity> messages = ChatMsgDao().getChatMsgList(m_conversationId, m_count);
    qDebug() << "RequestChatMsgTask::work chatMsgList.count():" << messages.size();
    // Hands conversation and entities to whoever listens to the cache's signal. Where that
    // connection is queued, the result below can be emitted before the cache has taken them in.
    emit TivoraRuntimeCache::instance()->signal_initMessageModelList(conversation, messages);
    emit requestChatMsgResult(0, QString());
}

// ---- friends ----

RequestFriendTask::RequestFriendTask(int value, QString taskName)
    : jobDispatchService::TaskBase(std::move(taskName))
    , m_value(value)
{}

void RequestFriendTask::work() {}

// ---- group notices ----

RequestGroupNoticeTask::RequestGroupNoticeTask(const QString &conversationId, QString taskName)
    : jobDispatchService::TaskBase(std::move(taskName))
    , m_conversationId(conversationId)
{
    tivoraSDK::registerCacheMetaTypes();
}

void RequestGroupNoticeTask::work()
{
    const QList<ChatMsgEntity> messages = ChatMsgDao().getGroupNoticeMsgList(m_conversationId);
    qDebug() << "RequestGroupNoticeTask::work chatMsgEntityList.count:" << messages.size();
    if (!messages.isEmpty()) {
        // Passes false, so no message is dropped for its type here; the optional is kept apart to
        // log an unknown conversation.
        const std::optional<QList<MessageModel>> models = modelsOf(m_conversationId, messages, false);
        if (models)
            m_messageModelList = *models;
        else
            qDebug() << "requestGroupNoticeTask::work conversationModel is nullptr";
    }
    qDebug() << "requestGroupNoticeTask::work chatMsgEntityList.count:" << messages.size();
    qDebug() << "requestGroupNoticeTask::work m_messageModelList.count:" << m_messageModelList.size();
    emit requestGroupNoticeResult(m_messageModelList);
}
