// The runtime cache's message paths: a stored message turned into a message model, and the conversation list
// and the messages kept in step with what is stored, sent, received and retracted.
#include "cache/messagefiles.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoramessagemanager.h"
#include "localtime.h"
#include "log/logtext.h"
#include "packet/messagebodies.h"
#include "sdklog.h"
#include "task/filedownloadqueue.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

using tivoraSDK::ConversationModel;
using tivoraSDK::MessageModel;
namespace messagefiles = tivoraSDK::messagefiles;

namespace {

// The signed-in user's id; false before a login has stored a numeric one.
bool currentUserId(const Account &account, int *userId)
{
    bool ok = false;
    *userId = account.userId.toInt(&ok);
    return ok;
}

QList<int> recipientsOf(const QString &toUserIds)
{
    QList<int> recipients;
    if (toUserIds.isEmpty())
        return recipients;
    for (const QString &part : toUserIds.split(QLatin1Char(','), Qt::KeepEmptyParts))
        recipients << part.toInt();
    return recipients;
}

// A message is "not older" than the conversation's summary when the summary has no time yet or the message's
// time is the same or later.
bool isNotOlder(const QDateTime &messageTime, const QDateTime &lastMessageTime)
{
    return !lastMessageTime.isValid() || messageTime >= lastMessageTime;
}

void countTotalUnread(const MessageModel &message, const char *function)
{
    if (message.getIsReaded() || message.getChatType() != 0)
        return;
    const int total = Tivora::IM::Client::instance()->messageManager().addUnreadMsgCount(1);
    qDebug() << function << "unReadCountSum 2:" << total;
}

const char *stateName(MsgStateClass::MsgState state)
{
    const char *name = QMetaEnum::fromType<MsgStateClass::MsgState>().valueToKey(state);
    return name ? name : "(the library's own state)";
}

} // namespace

// ---- stored message to model ----

bool TivoraRuntimeCache::chatMsgEntityToMessageModel(ChatModeClass::ChatMode chatMode, ChatTypeClass::ChatType chatType,
                                                     const ChatMsgEntity &chatMsgEntity, MessageModel &messageModel)
{
    qDebug() << "TivoraRuntimeCache::chatMsgEntityToMessageModel chatMsgEntity.id:" << chatMsgEntity.id();
    qDebug() << "TivoraRuntimeCache::chatMsgEntityToMessageModel chatMsgEntity.msgId:" << chatMsgEntity.msgId();
    qDebug() << "TivoraRuntimeCache::chatMsgEntityToMessageModel chatMsgEntity.msgType:" << chatMsgEntity.msgType();

    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    int myId = 0;
    const bool signedIn = currentUserId(account, &myId);

    messageModel.setLocalMsgId(chatMsgEntity.id());
    messageModel.setMsgId(chatMsgEntity.msgId());
    messageModel.setConversationId(chatMsgEntity.conversationId());
    messageModel.setFrom(chatMsgEntity.from());
    messageModel.setTo(chatMsgEntity.to());
    const QJsonObject body = QJsonDocument::fromJson(chatMsgEntity.msgBody().toUtf8()).object();
    messageModel.setMsgBody(body);
    messageModel.setIsReaded(chatMsgEntity.isReaded());

    const QString kind = chatMsgEntity.msgType();
    const int typeNumber = messagefiles::messageTypeNumber(kind);
    if (typeNumber >= 0)
        messageModel.setMsgType(MsgTypeClass::MsgType(typeNumber));

    if (messagefiles::hasFiles(kind)) {
        const QString key = messagefiles::folderKey(chatMsgEntity.conversationId());
        const QString storedPath = chatMsgEntity.localFilePath();
        if (kind == QLatin1String("file")) {
            messageModel.setLocalFilePath(
                storedPath.isEmpty()
                    ? messagefiles::messageFilePath(account.fileDir, key, body.value("fileName").toString())
                    : storedPath);
            const QString preview = body.value("img").toString();
            if (!preview.isEmpty()) {
                messageModel.setThumbnailFilePath(messagefiles::messageFilePath(account.tempDir, key, preview));
            } else {
                qDebug() << "TivoraRuntimeCache::chatMsgEntityToMessageModel messageModel.getLocalFilePath():"
                         << LogText::ofPath(messageModel.getLocalFilePath());
                messageModel.setThumbnailFilePath(messagefiles::fileTypeIcon(messageModel.getLocalFilePath()));
            }
            messageModel.setMsgBody(body);
        } else if (kind == QLatin1String("video") || kind == QLatin1String("smallVideo")) {
            tivoraSDK::VideoBody video;
            video.fromJson(body);
            messageModel.setThumbnailFilePath(messagefiles::messageFilePath(account.tempDir, key, video.previewId()));
            messageModel.setLocalFilePath(
                storedPath.isEmpty() ? messagefiles::messageFilePath(account.videoDir, key, video.id()) : storedPath);
        } else {
            const bool gif = kind == QLatin1String("gif");
            tivoraSDK::ImgBody image;
            image.fromJson(body);
            messageModel.setThumbnailFilePath(messagefiles::messageFilePath(account.tempDir, key, image.smallId()));
            const QString name = gif || image.soureImageCode().isEmpty() ? image.id() : image.soureImageCode();
            messageModel.setLocalFilePath(
                storedPath.isEmpty() ? messagefiles::messageFilePath(account.imageDir, key, name) : storedPath);
            messageModel.setMsgBody(body);
        }
    }

    messageModel.setMsgTime(chatMsgEntity.msgTime());
    messageModel.setMsgContent(chatMsgEntity.msgContent());
    messageModel.setIsSyncMsg(chatMsgEntity.isSyncMsg());
    messageModel.setMsgState(MsgStateClass::MsgState(chatMsgEntity.msgState()));
    messageModel.setToUserIds(recipientsOf(chatMsgEntity.toUserIds()));

    // The sender as the user knows them: a friend's remark always wins; a member's name is taken from the
    // cached group only for senders who are neither the user nor a contact.
    const bool fromMe = signedIn && chatMsgEntity.from() == myId;
    if (chatMsgEntity.senderName().isEmpty()) {
        if (fromMe) {
            messageModel.setSenderName(account.userName);
            messageModel.setSenderPhoto(account.userPhoto);
        } else {
            const SenderLook sender = lookUpSender(chatMsgEntity.from(), chatMsgEntity.conversationId(), true);
            if (sender.found) {
                messageModel.setSenderName(sender.name);
                messageModel.setSenderPhoto(sender.photo);
            }
        }
    } else {
        const SenderLook contact = lookUpSender(chatMsgEntity.from(), QString(), false);
        messageModel.setSenderName(contact.found && !contact.remark.isEmpty() ? contact.remark
                                                                              : chatMsgEntity.senderName());
        messageModel.setSenderPhoto(chatMsgEntity.senderPhoto());
    }
    qDebug() << "TivoraRuntimeCache::chatMsgEntityToMessageModel messageModel::senderName:"
             << messageModel.getSenderName();

    messageModel.setIsSelfMsg(fromMe);
    messageModel.setChatMode(chatMode);
    messageModel.setChatType(chatType);
    return typeNumber >= 0;
}

TivoraRuntimeCache::SenderLook TivoraRuntimeCache::lookUpSender(int from, const QString &conversationId,
                                                                bool withMembers)
{
    // The cached models are read where they live.
    return onCacheThread([&] {
        SenderLook look;
        if (tivoraSDK::ContactModel *contact = getContactModel(from)) {
            look.found = true;
            look.remark = contact->getUserRemark();
            look.name = look.remark.isEmpty() ? contact->getUserName() : look.remark;
            look.photo = contact->getUserPhoto();
            return look;
        }
        if (!withMembers)
            return look;
        // A conversation id is "<chat mode>__<own user id>__<peer>"; in a group conversation the peer is the
        // group. An id without a peer part names no group.
        const QStringList parts = conversationId.split(QStringLiteral("__"), Qt::KeepEmptyParts);
        if (parts.size() < 3) {
            qDebug() << "TivoraRuntimeCache::chatMsgEntityToMessageModel no group in conversationId:" << conversationId;
            return look;
        }
        if (tivoraSDK::GroupMemberModel *member = getGroupMemberModel(parts.at(2).toInt(), from)) {
            look.found = true;
            look.name = member->getUserName();
            look.photo = member->getUserPhoto();
        }
        return look;
    });
}

// ---- conversation summaries ----

void TivoraRuntimeCache::applySummary(const MessageModel &message, ConversationModel &conversation,
                                      bool withModeTypeAndItem)
{
    conversation.setMsgState(message.getMsgState());
    conversation.setLastMessageSenderName(message.getSenderName());
    conversation.setLastMessageSenderUserId(message.getFrom());
    conversation.setLastMessage(message.getMsgContent());
    conversation.setLastMessageTime(LocalTime::fromMSecsSinceEpoch(message.getMsgTime()));
    if (withModeTypeAndItem) {
        conversation.setChatMode(message.getChatMode());
        conversation.setChatType(message.getChatType());
    }
    conversation.setLocalMsgId(message.getLocalMsgId());
    if (!withModeTypeAndItem || message.getChatMode() != 1)
        return; // a group conversation keeps its item id
    int myId = 0;
    currentUserId(TivoraInfrastructure::instance()->getCurrentAccount(), &myId);
    if (message.getChatType() == 3)
        conversation.setItemId(myId);
    else
        conversation.setItemId(message.getFrom() != myId ? message.getFrom() : message.getTo());
}

TivoraRuntimeCache::FirstMessage TivoraRuntimeCache::summariseFirstMessage(const MessageModel &message)
{
    FirstMessage first;
    first.conversation = getConversationModel(message.getConversationId());
    first.created = first.conversation == nullptr;
    if (first.created)
        first.conversation = newConversationModel(message.getConversationId());
    applySummary(message, *first.conversation, true);
    return first;
}

void TivoraRuntimeCache::countFirstMessage(const FirstMessage &first, bool isReaded)
{
    if (first.created) {
        first.conversation->setUnreadCount(isReaded ? 0 : 1);
        emit addNewConversation(first.conversation);
    } else if (!isReaded) {
        first.conversation->setUnreadCount(first.conversation->getUnreadCount() + 1);
    }
}

// ---- message paths ----

void TivoraRuntimeCache::applyMessageCopy(const MessageModel &from, MessageModel &to)
{
    to.setLocalMsgId(from.getLocalMsgId());
    to.setMsgId(from.getMsgId());
    to.setConversationId(from.getConversationId());
    to.setFrom(from.getFrom());
    to.setTo(from.getTo());
    to.setMsgType(from.getMsgType());
    to.setMsgTime(from.getMsgTime());
    to.setMsgContent(from.getMsgContent());
    to.setMsgBody(from.getMsgBody());
    to.setIsSyncMsg(from.getIsSyncMsg());
    to.setMsgState(from.getMsgState());
    to.setToUserIds(from.getToUserIds());
    to.setLocalFilePath(from.getLocalFilePath());
    to.setSenderName(from.getSenderName());
    to.setSenderPhoto(from.getSenderPhoto());
    to.setIsSelfMsg(from.getIsSelfMsg());
    to.setChatMode(from.getChatMode());
    to.setChatType(from.getChatType());
    to.setIsReaded(from.getIsReaded());
    to.setProcessValue(from.getProcessValue());
    to.setMsgTimeFormatted(QString());
    to.setIsShowMsgTimeFormatted(false);
    to.setThumbnailFilePath(from.getThumbnailFilePath());
}

TivoraRuntimeCache::CachedMessage TivoraRuntimeCache::cacheMessageValues(const MessageModel &converted)
{
    const QString conversationId = converted.getConversationId();
    CachedMessage cached;
    cached.isNewConversation = insertMessageHashIfAbsent(conversationId);
    cached.model = getMessageModel(conversationId, converted.getLocalMsgId());
    cached.isNewMessage = cached.model == nullptr;
    if (cached.isNewMessage) {
        cached.model = new MessageModel(this);
        storeMessageModel(conversationId, converted.getLocalMsgId(), cached.model);
    }
    applyMessageCopy(converted, *cached.model);
    return cached;
}

void TivoraRuntimeCache::addMessageModelFromChatMsgEntity(int chatMode, int chatType,
                                                          const ChatMsgEntity &chatMsgEntity, bool isCountingUnreadMsg)
{
    qDebug() << "TivoraRuntimeCache::addMessageModelFromChatMsgEntity msgId:" << chatMsgEntity.msgId()
             << chatMsgEntity.isReaded();
    MessageModel converted;
    if (!chatMsgEntityToMessageModel(ChatModeClass::ChatMode(chatMode), ChatTypeClass::ChatType(chatType),
                                     chatMsgEntity, converted))
        return;

    const CachedMessage cached = cacheMessageValues(converted);
    MessageModel *stored = cached.model;
    qDebug() << "TivoraRuntimeCache::addMessageModelFromChatMsgEntity isNewConversation:" << cached.isNewConversation
             << "isNewMessage:" << cached.isNewMessage << stateName(converted.getMsgState());

    ConversationModel *conversation = getConversationModel(converted.getConversationId());
    if (cached.isNewConversation || !conversation) {
        const FirstMessage first = summariseFirstMessage(converted);
        if (isCountingUnreadMsg)
            countFirstMessage(first, converted.getIsReaded());
    } else {
        const QDateTime messageTime = LocalTime::fromMSecsSinceEpoch(converted.getMsgTime());
        if (isNotOlder(messageTime, conversation->getLastMessageTime())) {
            applySummary(converted, *conversation, false);
            if (isCountingUnreadMsg && !converted.getIsReaded())
                conversation->setUnreadCount(conversation->getUnreadCount() + 1);
        } else {
            qDebug() << "TivoraRuntimeCache::addMessageModelFromChatMsgEntity getLastMessage 2 newDateTime:"
                     << messageTime << conversation->getLastMessageTime();
        }
    }

    if (cached.isNewMessage)
        emit addNewMessage(stored);
    if (isCountingUnreadMsg)
        countTotalUnread(converted, "TivoraRuntimeCache::addMessageModelFromChatMsgEntity");
}

void TivoraRuntimeCache::addContactMessageModel(int peerId, const ConversationEntity &conversationEntity,
                                                const ChatMsgEntity &chatMsgEntity)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, peerId, conversationEntity, chatMsgEntity] {
            addContactMessageModel(peerId, conversationEntity, chatMsgEntity);
        });
        return;
    }
    const tivoraSDK::ContactModel *contact = getContactModel(peerId);
    if (contact && contact->getUserId() > 0 && contact->getRelationDelType() != 1 && contact->getRelationDelType() != 3)
        slot_addMessageModel(conversationEntity, chatMsgEntity);
}

void TivoraRuntimeCache::slot_addMessageModel(const ConversationEntity &conversationEntity,
                                              const ChatMsgEntity &chatMsgEntity)
{
    qDebug() << "TivoraRuntimeCache::slot_addMessageModel conversationEntity chatMsgEntity msgId:"
             << chatMsgEntity.msgId();
    ConversationModel *conversation = getConversationModel(conversationEntity.id());
    if (!conversation)
        conversation = newConversationModel(conversationEntity.id());
    conversation->setMsgState(conversationEntity.lastMessageState());
    conversation->setLastMessageSenderName(chatMsgEntity.senderName());
    conversation->setLastMessageSenderUserId(chatMsgEntity.from());
    conversation->setLastMessage(conversationEntity.lastMessage());
    conversation->setLastMessageTime(LocalTime::fromMSecsSinceEpoch(chatMsgEntity.msgTime()));
    conversation->setChatMode(ChatModeClass::ChatMode(conversationEntity.chatMode()));
    conversation->setChatType(ChatTypeClass::ChatType(conversationEntity.chatType()));
    conversation->setItemId(conversationEntity.userId());
    conversation->setLocalMsgId(conversationEntity.localMsgId());

    addMessageModelFromChatMsgEntity(conversationEntity.chatMode(), conversationEntity.chatType(), chatMsgEntity, true);
}

void TivoraRuntimeCache::slot_addMessageModel(int chatMode, int chatType, const ChatMsgEntity &chatMsgEntity)
{
    addMessageModelFromChatMsgEntity(chatMode, chatType, chatMsgEntity, true);
}

void TivoraRuntimeCache::slot_addMessageModel(MessageModel *messageModel)
{
    if (!messageModel)
        return;
    const QString conversationId = messageModel->getConversationId();
    if (getMessageModel(conversationId, messageModel->getLocalMsgId())) {
        // Already cached: the handed-in model stays its sender's and the message is not announced or counted
        // a second time.
        qDebug() << "TivoraRuntimeCache::slot_addMessageModel 3 getMsgContent:"
                 << LogText::ofText(messageModel->getMsgContent());
        return;
    }
    if (messageModel->thread() != thread()) {
        TVSDKLOG_ERROR(QStringLiteral("0000"),
                       QStringLiteral("TivoraRuntimeCache::slot_addMessageModel: the model of message %1 belongs to "
                                      "another thread and is not cached")
                           .arg(messageModel->getLocalMsgId()));
        return;
    }

    const bool isNewConversation = insertMessageHashIfAbsent(conversationId);
    qDebug() << "TivoraRuntimeCache::slot_addMessageModel 3 p_messageModel is nullptr";
    messageModel->setParent(this);
    storeMessageModel(conversationId, messageModel->getLocalMsgId(), messageModel);

    ConversationModel *conversation = getConversationModel(conversationId);
    if (isNewConversation || !conversation) {
        countFirstMessage(summariseFirstMessage(*messageModel), messageModel->getIsReaded());
    } else {
        applySummary(*messageModel, *conversation, false);
        qDebug() << "TivoraRuntimeCache::slot_addMessageModel getLastMessage 1:"
                 << LogText::ofText(conversation->getLastMessage());
    }
    countTotalUnread(*messageModel, "TivoraRuntimeCache::slot_addMessageModel messageManager");
    emit addNewMessage(messageModel);
}

void TivoraRuntimeCache::slot_initMessageModelList(const ConversationEntity &conversationEntity,
                                                   const QList<ChatMsgEntity> &chatMsgEntityList)
{
    qDebug() << "TivoraRuntimeCache::slot_initMessageModelList conversationEntity conversationEntity.id:"
             << conversationEntity.id();
    // The page comes newest first: the oldest message is added first, so the host hears of them in time order.
    for (auto message = chatMsgEntityList.crbegin(); message != chatMsgEntityList.crend(); ++message) {
        if (message->msgType() == QLatin1String("shareDyn"))
            continue;
        addMessageModelFromChatMsgEntity(conversationEntity.chatMode(), conversationEntity.chatType(), *message, true);
    }
}

void TivoraRuntimeCache::slot_downloadMessageModel(const ConversationEntity &conversationEntity,
                                                   const ChatMsgEntity &chatMsgEntity)
{
    slot_addMessageModel(conversationEntity, chatMsgEntity);
    if (MessageModel *model = getMessageModel(chatMsgEntity.conversationId(), chatMsgEntity.id()))
        FileDownloadQueue::intance()->pushFileDownload(model);
}

void TivoraRuntimeCache::slot_retractMessage(const QString &retractLocalMsgId, int chatMode, int chatType,
                                             const ChatMsgEntity &chatMsgEntity)
{
    qDebug() << "TivoraRuntimeCache::slot_retractMessage retractLocalMsgId:" << retractLocalMsgId << chatMode
             << chatType;
    MessageModel notice;
    if (!chatMsgEntityToMessageModel(ChatModeClass::ChatMode(chatMode), ChatTypeClass::ChatType(chatType),
                                     chatMsgEntity, notice))
        return;

    const CachedMessage cached = cacheMessageValues(notice);
    MessageModel *model = cached.model;
    ConversationModel *conversation = getConversationModel(notice.getConversationId());
    if (cached.isNewConversation || !conversation) {
        const FirstMessage first = summariseFirstMessage(notice);
        first.conversation->setUnreadCount(notice.getIsReaded() ? 0 : 1);
        emit addNewConversation(first.conversation);
        emit addNewMessage(model);
        return;
    }

    // A read notice takes the retracted message out of the count; the count never goes below 0.
    conversation->setUnreadCount(qMax(0, conversation->getUnreadCount() + (notice.getIsReaded() ? -1 : 1)));
    emit retractMessage(retractLocalMsgId, model);

    if (isNotOlder(LocalTime::fromMSecsSinceEpoch(notice.getMsgTime()), conversation->getLastMessageTime())) {
        applySummary(notice, *conversation, false);
        qDebug() << "TivoraRuntimeCache::slot_retractMessage getLastMessage 1:"
                 << LogText::ofText(conversation->getLastMessage());
    } else {
        qDebug() << "TivoraRuntimeCache::slot_retractMessage getLastMessage 2:"
                 << LogText::ofText(conversation->getLastMessage());
    }
}

void TivoraRuntimeCache::slot_initConversationViewHash(const QList<ConversationView> &conversationViewList)
{
    qDebug() << "TivoraRuntimeCache::slot_initConversationViewHash conversationViewList.count():"
             << conversationViewList.count();
    if (conversationViewList.isEmpty())
        return;
    for (const ConversationView &view : conversationViewList) {
        ConversationModel *conversation = getConversationModel(view.id());
        if (!conversation)
            conversation = newConversationModel(view.id());
        conversation->setMsgState(view.lastMessageState());
        conversation->setLastMessageSenderName(QString());
        conversation->setLastMessageSenderUserId(0);
        conversation->setLastMessage(view.lastMessage());
        conversation->setLastMessageTime(LocalTime::fromMSecsSinceEpoch(view.lastMessageTime()));
        conversation->setUnreadCount(0);
        conversation->setChatMode(ChatModeClass::ChatMode(view.chatMode()));
        conversation->setChatType(ChatTypeClass::ChatType(view.chatType()));
        conversation->setItemId(view.userId());
        conversation->setTopTime(view.topTime());
        conversation->setDoNotDisturb(view.doNotDisturb());
        conversation->setLocalMsgId(view.localMsgId());
    }
    QList<ConversationModel *> conversations;
    {
        QMutexLocker locker(&m_mutex);
        conversations = m_conversationModelHash.values();
    }
    emit conversationListChanged(conversations);
}
