/*
 * Carries each outgoing message from a host's model to a stored row and then to the IM service or
 * the upload queue. pushMessage snapshots the model into a mutex-guarded list, and run() takes the
 * snapshots one by one on the queue's own thread, where stamping the time, checking, storing and
 * sending follow in that order. The working copy belongs to that thread, so models are reached
 * only through changeModels and cached groups and contacts only through readOnCacheThread. Storing
 * comes before sending, so a message that has no row never leaves.
 */
#include "task/messagesendqueue.h"

#include "accountevents.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/tivoraruntimecache.h"
#include "log/logtext.h"
#include "sdklog.h"
#include "task/fileuploadqueue.h"
#include "task/queuesupport.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>
#include <QUuid>

using tivoraSDK::MessageModel;

namespace {

void stopSendQueue()
{
    MessageSendQueue::instance()->stop();
}

// What the check needs of a cached group or contact, read on the cache's thread.
struct GroupLook
{
    // Stays false both when the cache has no such group and when the queue stops before the read
    // is done, because the fallback is a default GroupLook.
    bool found = false;
    bool isDismiss = false;
    bool isRemoved = false;
    QString groupName;
};

// The contact's counterpart of GroupLook. Plain values are copied out because the model itself may
// only be touched on the cache's thread.
struct ContactLook
{
    bool found = false;
    int relationType = 0;
    int relationDelType = 0;
};

} // namespace

MessageSendQueue *MessageSendQueue::instance()
{
    // The static initialiser runs once even when several threads make the first call together, so
    // only one queue is ever started here.
    static MessageSendQueue *const queue = tivoraSDK::startQueue(new MessageSendQueue, stopSendQueue);
    return queue;
}

MessageSendQueue::MessageSendQueue()
    : QThread(nullptr)
{
    // Queued, so the slot runs later from an event loop and not inside the emitter's call.
    // Messages pushed between the signal and the slot are therefore dropped too.
    connect(AccountEvents::instance(), &AccountEvents::logout, this, &MessageSendQueue::slot_logout,
            Qt::QueuedConnection);
}

void MessageSendQueue::startSend()
{
    // Only raises the flag. run() sees it at its next poll and then works through whatever was
    // pushed before, oldest first. A logout does not lower it again.
    m_isStart = true;
}

void MessageSendQueue::stop()
{
    // The flag must be raised before the join, or run() would never leave its loop. The message in
    // hand is finished first; those still in the list are not taken.
    m_stopping = true;
    wait();
}

void MessageSendQueue::pushMessage(MessageModel *messageModel)
{
    if (!messageModel) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"), QStringLiteral("MessageSendQueue::pushMessage: no message"));
        return;
    }
    Item item;
    item.model = messageModel;
    // Taken before the model can move to another thread, so later changes by the host do not alter
    // what is stored and sent. Copies of the item share this one read-only snapshot.
    item.values = std::make_shared<const MessageModel>(*messageModel);
    QThread *cacheThread = TivoraRuntimeCache::instance()->thread();
    // Qt moves an object only if it has no parent and the call comes from the thread it lives on,
    // hence both conditions. After the move the host must no longer touch the model directly from
    // its own thread.
    if (!messageModel->parent() && messageModel->thread() == QThread::currentThread()) {
        if (cacheThread != messageModel->thread())
            messageModel->moveToThread(cacheThread);
        // Also set when the model already lives on the cache's thread and needs no move.
        item.shownByCache = true;
    } else if (!messageModel->parent()) {
        TVSDKLOG_WARN(QStringLiteral("tivorasdk"),
                      QStringLiteral("MessageSendQueue::pushMessage: the model of message %1 was pushed from a "
                                     "thread that does not own it; the cache shows a model of its own")
                          .arg(messageModel->getLocalMsgId()));
    }
    // Locked only now, so the queue's thread cannot see the item before its model has reached its
    // final thread. Nothing is woken; an idle queue finds the item after its current poll.
    QMutexLocker locker(&m_mutex);
    m_messageJsonObjectList.append(item);
}

int MessageSendQueue::waitingCount()
{
    // The message run() is working on is not counted, since it leaves the list before its work
    // begins.
    QMutexLocker locker(&m_mutex);
    return m_messageJsonObjectList.size();
}

void MessageSendQueue::slot_logout()
{
    qDebug() << "MessageSendQueue::slot_logout begin";
    QMutexLocker locker(&m_mutex);
    // Waiting messages are dropped without a row. One already taken by run() still goes through to
    // its end. The models are not deleted, as a QPointer owns nothing.
    m_messageJsonObjectList.clear();
    qDebug() << "MessageSendQueue::slot_logout end";
}

template<typename T, typename F> T MessageSendQueue::readOnCacheThread(F read, T fallback)
{
    // Passing m_stopping lets the wait be given up. Otherwise a stop() called on the cache's
    // thread would wait for run() while run() waited for that same thread.
    return tivoraSDK::readOnCacheThread(read, fallback, m_stopping);
}

// The change may run after the caller has moved on, and may run on two models, so it must capture
// its values by copy and be harmless to apply to each.
template<typename F> void MessageSendQueue::changeModels(const Item &item, F change)
{
    tivoraSDK::changeModel(item.model, change);
    if (item.shownByCache)
        return;
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    const QPointer<MessageModel> pushed = item.model;
    const QString conversationId = item.values->getConversationId();
    const QString localId = item.values->getLocalMsgId();
    QMetaObject::invokeMethod(
        cache,
        [cache, pushed, conversationId, localId, change] {
            // Looked up when the call arrives, not when it is posted. Before saveSendMessage has
            // announced the message there may be no such model; the change is then skipped, and
            // the row stored later carries the value instead.
            MessageModel *cached = cache->getMessageModel(conversationId, localId);
            // The pushed model has had the change already, so it is not applied to it a second
            // time.
            if (cached && cached != pushed.data())
                change(cached);
        },
        Qt::AutoConnection);
}

void MessageSendQueue::run()
{
    // Checked between messages only, so a stop never abandons a message halfway through these
    // steps.
    while (!m_stopping) {
        Item item;
        bool taken = false;
        if (m_isStart) {
            // The lock covers just the take. Hosts can go on pushing while a message is stored or
            // sent.
            QMutexLocker locker(&m_mutex);
            if (!m_messageJsonObjectList.isEmpty()) {
                qDebug() << "MessageSendQueue::run m_messageJsonObjectList.size:" << m_messageJsonObjectList.size();
                item = m_messageJsonObjectList.takeFirst();
                taken = true;
            }
        }
        if (!taken) {
            // Reached with the lock released, both when the list is empty and when startSend() has
            // not been called yet.
            tivoraSDK::waitOnePoll(m_stopping);
            continue;
        }

        // The queue's own copy: the pushed model is changed only on its thread.
        MessageModel work(*item.values);
        // The time is that of the take, not of the push: a message that waited ten seconds for
        // startSend() is stamped ten seconds later. One value serves the copy and the models, so
        // they agree.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        work.setMsgTime(now);
        changeModels(item, [now](MessageModel *m) { m->setMsgTime(now); });

        const bool pass = checkSendMessage(&work, item);
        qDebug() << "MessageSendQueue::run checkSendMessage pass:" << pass;
        if (!pass) {
            // checkSendMessage sets this state only once its notice is stored; here it is set in
            // any case, and before saving, so the refused message's row is written with -1.
            work.setMsgState(MsgStateClass::MsgState(-1));
            changeModels(item, [](MessageModel *m) { m->setMsgState(MsgStateClass::MsgState(-1)); });
        }
        // Refused messages are saved too. One that cannot be saved is neither uploaded nor sent.
        if (!saveSendMessage(&work, item)) {
            qDebug() << "MessageSendQueue::run saveSendMessage Fail";
            continue;
        }
        if (!pass)
            continue;

        const QString localId = work.getLocalMsgId();
        // A message with a local file goes to the upload queue and skips the text send below.
        if (!work.getLocalFilePath().isEmpty()) {
            if (item.model) {
                FileUploadQueue::intance()->pushFileUpload(item.model.data());
            } else {
                TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                               QStringLiteral("MessageSendQueue::run: the model of message %1 was deleted before "
                                              "its file was uploaded")
                                   .arg(localId));
                // With the model gone there is nothing to hand to the upload queue, so the row
                // stored a moment ago is marked failed.
                ConversationDao().updateLocalMsgState(localId, -1);
            }
            continue;
        }

        TivoraIMService::intance()->sendTxtMessage(&work);
        // What the IM service wrote into the copy goes on to the models.
        const QString msgId = work.getMsgId();
        const qint64 msgTime = work.getMsgTime();
        const auto state = work.getMsgState();
        // Captures plain values and not the working copy, which is destroyed at the end of this
        // pass, possibly before the change runs.
        changeModels(item, [msgId, msgTime, state](MessageModel *m) {
            // Without a server id the models keep the time stamped at the take; the state is
            // passed on in either case.
            if (!msgId.isEmpty()) {
                m->setMsgId(msgId);
                m->setMsgTime(msgTime);
            }
            m->setMsgState(state);
        });
    }
}

// Each case that may go returns early; whatever reaches the end is refused with the notice chosen
// on the way. A chatMode other than 1 or 2 gets there with an empty notice, unless chatType is 3.
bool MessageSendQueue::checkSendMessage(MessageModel *messageModel, const Item &item)
{
    if (!messageModel) {
        qDebug() << "MessageSendQueue::checkSendMessage messageModel is nullptr";
        return false;
    }
    qDebug() << "MessageSendQueue::checkSendMessage getMsgContent:" << LogText::ofText(messageModel->getMsgContent());
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const int chatMode = int(messageModel->getChatMode());
    const int chatType = int(messageModel->getChatType());
    const int to = messageModel->getTo();

    QString notice;
    // Decided before any lookup, so this type passes even for a dismissed group.
    if (chatType == 3)
        return true;
    if (chatMode == 2) {
        const GroupLook group = readOnCacheThread(
            [to](TivoraRuntimeCache *cache) {
                GroupLook look;
                if (const tivoraSDK::GroupModel *model = cache->getGroupModel(to)) {
                    look.found = true;
                    look.isDismiss = model->getIsDismiss();
                    look.isRemoved = model->getIsRemoved();
                }
                return look;
            },
            GroupLook());
        // A group the cache does not know is refused with an empty notice text, whereas an unknown
        // contact below is let through.
        if (!group.found)
            notice = QString();
        else if (group.isDismiss)
            notice = QStringLiteral("本群已解散");
        else if (group.isRemoved)
            notice = QStringLiteral("你被移除群聊");
        else
            return true;
    } else if (chatMode == 1) {
        const ContactLook contact = readOnCacheThread(
            [to](TivoraRuntimeCache *cache) {
                ContactLook look;
                if (const tivoraSDK::ContactModel *model = cache->getContactModel(to)) {
                    look.found = true;
                    look.relationType = model->getRelationType();
                    look.relationDelType = model->getRelationDelType();
                }
                return look;
            },
            ContactLook());
        if (!contact.found) {
            qDebug() << "MessageSendQueue::checkSendMessage contactModel is nullptr";
            return true;
        }
        // The relation tests apply to chatType 0 alone.
        if (chatType != 0)
            return true;
        // relationType is tested first: with relationType 2 and relationDelType 3 the notice is
        // the refusal, not the missing-contact text.
        if (contact.relationType == 2 || contact.relationType == 3)
            notice = QStringLiteral("对方拒绝接收您的消息");
        else if (contact.relationDelType == 2 || contact.relationDelType == 3)
            notice = QStringLiteral("您不在对方通讯录内，有事找Ta");
        else
            return true;
    }

    ChatMsgEntity noticeMsg;
    // The notice is made locally, so one fresh UUID serves as both its local and its message id.
    const QString noticeId = QUuid::createUuid().toString();
    noticeMsg.setId(noticeId);
    noticeMsg.setMsgId(noticeId);
    noticeMsg.setConversationId(messageModel->getConversationId());
    noticeMsg.setGroupId(0);
    noticeMsg.setFrom(account.userId.toInt());
    noticeMsg.setTo(to);
    noticeMsg.setMsgType(QStringLiteral("cmd"));
    noticeMsg.setMsgTime(QDateTime::currentMSecsSinceEpoch());
    noticeMsg.setMsgContent(notice);
    noticeMsg.setMsgBody(QString());
    noticeMsg.setIsSyncMsg(false);
    noticeMsg.setSenderName(account.userName);
    noticeMsg.setSenderPhoto(account.userPhoto);
    noticeMsg.setMsgState(3);
    noticeMsg.setIsReaded(true);
    const bool stored = ChatMsgDao().toMsgStateChatMsg(messageModel->getLocalMsgId(), -1, noticeMsg);
    qDebug() << "MessageSendQueue::checkSendMessage toMsgStateChatMsg:" << stored;
    // The notice is announced only if it was stored. The result stays false either way, so a
    // failed write does not let the message go.
    if (stored) {
        messageModel->setMsgState(MsgStateClass::MsgState(-1));
        changeModels(item, [](MessageModel *m) { m->setMsgState(MsgStateClass::MsgState(-1)); });
        emit TivoraRuntimeCache::instance()->signal_addMessageModel(chatMode, chatType, noticeMsg);
    }
    return false;
}

bool MessageSendQueue::saveSendMessage(MessageModel *messageModel, const Item &item)
{
    const int chatMode = int(messageModel->getChatMode());
    const QString body = QString::fromUtf8(QJsonDocument(messageModel->getMsgBody()).toJson(QJsonDocument::Compact));
    QStringList toUserIds;
    // Recipients 12 and 15 are stored as "12,15"; no recipients give an empty string.
    for (int userId : messageModel->getToUserIds())
        toUserIds.append(QString::number(userId));

    ChatMsgEntity message;
    // The row is keyed by the local id, known before the server has given one. changeModels finds
    // the cache's model by the same id.
    message.setId(messageModel->getLocalMsgId());
    message.setMsgId(messageModel->getMsgId());
    message.setConversationId(messageModel->getConversationId());
    message.setGroupId(messageModel->getTo());
    message.setFrom(messageModel->getFrom());
    message.setTo(messageModel->getTo());
    message.setMsgType(TivoraIMService::intance()->getMsgType(messageModel->getMsgType()));
    message.setMsgTime(messageModel->getMsgTime());
    message.setMsgContent(messageModel->getMsgContent());
    message.setMsgBody(body);
    message.setIsSyncMsg(messageModel->getIsSyncMsg());
    message.setSenderName(messageModel->getSenderName());
    message.setSenderPhoto(messageModel->getSenderPhoto());
    message.setIsReaded(true);
    message.setLocalFilePath(messageModel->getLocalFilePath());
    message.setMsgState(int(messageModel->getMsgState()));
    message.setToUserIds(toUserIds.join(QLatin1Char(',')));

    ConversationEntity conversation;
    conversation.setId(messageModel->getConversationId());
    conversation.setUserId(messageModel->getTo());
    if (chatMode == 2) {
        const int groupId = messageModel->getTo();
        // The name is read on the cache's thread and comes back empty if the group is not cached
        // or the queue stops meanwhile.
        conversation.setUserName(readOnCacheThread(
            [groupId](TivoraRuntimeCache *cache) {
                const tivoraSDK::GroupModel *group = cache->getGroupModel(groupId);
                return group ? group->getGroupName() : QString();
            },
            QString()));
    } else {
        conversation.setUserName(messageModel->getSenderName());
    }
    conversation.setUserPhoto(messageModel->getSenderPhoto());
    conversation.setLastMessage(messageModel->getMsgContent());
    conversation.setLastMessageTime(messageModel->getMsgTime());
    conversation.setLastMessageState(0);
    conversation.setUnreadCount(0);
    conversation.setChatMode(chatMode);
    conversation.setChatType(int(messageModel->getChatType()));

    const bool saved = ConversationDao().saveChatMsg(conversation, message);
    if (!saved) {
        TVSDKLOG_ERROR(
            QStringLiteral("tivorasdk"),
            QStringLiteral("数据库操作错误 MessageSendQueue::saveSendMessage Fail： localMsgId: %1,msgBody:%2")
                .arg(message.id(), LogText::ofJson(message.msgBody())));
    }
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    if (saved && item.shownByCache) {
        // Both announcements leave from the cache's thread, the pushed model first (the cache keeps a handed-in
        // model only while it has none of that local id); a model deleted meanwhile is not handed in.
        const QPointer<MessageModel> pushed = item.model;
        // Captures the two entities by value, since this method has usually returned by the time
        // the cache's thread runs the call.
        QMetaObject::invokeMethod(
            cache,
            [cache, pushed, conversation, message] {
                if (pushed)
                    emit cache->signal_addMessageModel(pushed.data());
                emit cache->signal_addMessageModel(conversation, message);
            },
            Qt::QueuedConnection);
    } else {
        // Queued from here, now: the cache makes its own model of the row before a later change of this message
        // (its id, its state) arrives to look that model up.
        emit cache->signal_addMessageModel(conversation, message);
    }
    // The message is announced to the cache whether or not it was stored; this result is what
    // keeps run() from sending an unstored one.
    return saved;
}
