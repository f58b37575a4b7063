// The runtime cache: the singleton, its connections, the lookups, registration and the dropping operations.
// The message paths are in tivoraruntimecache_messages.cpp, the contact and group paths in
// tivoraruntimecache_contacts.cpp.
#include "cache/tivoraruntimecache.h"

#include "client/client.h"
#include "client/tivoramessagemanager.h"

#include <QDate>
#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTime>
#include <QtGlobal>

using tivoraSDK::ContactModel;
using tivoraSDK::ConversationModel;
using tivoraSDK::GroupMemberModel;
using tivoraSDK::GroupModel;
using tivoraSDK::MessageModel;
using tivoraSDK::UserModel;

namespace tivoraSDK {

// Queued connections copy their arguments into an event, and Qt has to know the types for that. It
// may look a type up by the name spelled in the signal, so the strings here have to match that
// spelling, including the namespace where one is written.
void registerCacheMetaTypes()
{
    qRegisterMetaType<ChatMsgEntity>("ChatMsgEntity");
    qRegisterMetaType<ConversationEntity>("ConversationEntity");
    qRegisterMetaType<ConversationView>("ConversationView");
    qRegisterMetaType<FriendEntity>("FriendEntity");
    qRegisterMetaType<GroupEntity>("GroupEntity");
    qRegisterMetaType<GroupMemberEntity>("GroupMemberEntity");
    qRegisterMetaType<tivoraSDK::LoginRecordEntity>("tivoraSDK::LoginRecordEntity");
    qRegisterMetaType<QList<ChatMsgEntity>>("QList<ChatMsgEntity>");
    qRegisterMetaType<QList<ConversationView>>("QList<ConversationView>");
    qRegisterMetaType<QList<FriendEntity>>("QList<FriendEntity>");
    qRegisterMetaType<QList<GroupEntity>>("QList<GroupEntity>");
    qRegisterMetaType<QList<GroupMemberEntity>>("QList<GroupMemberEntity>");
    // For pointer types just the pointer is copied into the event. The model it points to must
    // still exist when the queued slot runs.
    qRegisterMetaType<tivoraSDK::MessageModel *>("tivoraSDK::MessageModel*");
    qRegisterMetaType<tivoraSDK::ConversationModel *>("tivoraSDK::ConversationModel*");
    qRegisterMetaType<tivoraSDK::GroupMemberModel *>("tivoraSDK::GroupMemberModel*");
    qRegisterMetaType<QList<tivoraSDK::ConversationModel *>>("QList<tivoraSDK::ConversationModel*>");
    // The message lists of the background tasks, which cross threads by value.
    qRegisterMetaType<QList<tivoraSDK::MessageModel>>("QList<tivoraSDK::MessageModel>");
    // The enum types of the models' change signals.
    qRegisterMetaType<ChatModeClass::ChatMode>("ChatModeClass::ChatMode");
    qRegisterMetaType<ChatTypeClass::ChatType>("ChatTypeClass::ChatType");
    qRegisterMetaType<MsgTypeClass::MsgType>("MsgTypeClass::MsgType");
    qRegisterMetaType<MsgStateClass::MsgState>("MsgStateClass::MsgState");
}

} // namespace tivoraSDK

// The initialiser of the static runs once even when several threads call at the same moment. The
// thread that gets there first becomes the cache's thread: queued slots are delivered to it, so it
// needs a running event loop.
TivoraRuntimeCache *TivoraRuntimeCache::instance()
{
    // Made once, on the thread of the first call, and kept until the process ends.
    static TivoraRuntimeCache *const cache = [] {
        // Comes before the constructor, because the queued connections made there need the
        // argument types to be known.
        tivoraSDK::registerCacheMetaTypes();
        return new TivoraRuntimeCache;
    }();
    return cache;
}

// The cache connects its own signals to its own slots, so that other threads can request a change
// by emitting. With a queued connection the slot runs later on the cache's thread, even when the
// signal was emitted there; the emitter must not expect the change to be visible when emit
// returns.
TivoraRuntimeCache::TivoraRuntimeCache(QObject *parent)
    : QObject(parent)
    , m_currentUserModel(new UserModel(this))
    , m_allGroupMemberBtn(new GroupMemberModel(this))
{
    qDebug() << "TivoraRuntimeCache::TivoraRuntimeCache threadId:" << QThread::currentThreadId();

    using Self = TivoraRuntimeCache;
    connect(this, &Self::signal_setFriendEntityHash, this, &Self::slot_setFriendEntityHash, Qt::QueuedConnection);
    connect(this, &Self::signal_setGroupEntityHash, this, &Self::slot_setGroupModelHash, Qt::QueuedConnection);
    connect(this, &Self::signal_setGroupMemberModel, this,
            qOverload<const GroupMemberEntity &>(&Self::slot_setGroupMemberModel), Qt::QueuedConnection);
    connect(this, &Self::signal_setGroupMemberHash, this, &Self::slot_setGroupMemberHash, Qt::QueuedConnection);
    connect(this, &Self::signal_updateContactModel, this, &Self::slot_updateContactModel, Qt::QueuedConnection);
    connect(this, &Self::signal_updateContactName, this, &Self::slot_updateGroupMemberName, Qt::QueuedConnection);
    connect(this, &Self::signal_updateGroupModel, this, &Self::slot_setGroupModel, Qt::QueuedConnection);
    // A direct connection: the slot runs on the emitting thread and has finished when emit
    // returns, unlike the queued ones around it.
    connect(this, &Self::signal_setCurrentUserModel, this, &Self::slot_setCurrentUserModel, Qt::DirectConnection);
    connect(this, &Self::signal_setCurrentUserModelForLoginRecordEntity, this,
            &Self::slot_setCurrentUserModelForLoginRecordEntity, Qt::AutoConnection);
    // An automatic connection is decided at each emission. Emitted on the cache's thread, the
    // clear runs at once, ahead of group updates still waiting in the queue; emitted from another
    // thread, it queues up behind those posted earlier.
    connect(this, &Self::signal_clearGroupModel, this, &Self::slot_clearGroupModel, Qt::AutoConnection);
    connect(this, &Self::signal_clearConversation, this, &Self::slot_clearConversation, Qt::AutoConnection);
    connect(this, &Self::signal_removeGroupMemberModel, this, &Self::slot_removeGroupMemberModel, Qt::QueuedConnection);
    connect(this, &Self::signal_initConversationViewHash, this, &Self::slot_initConversationViewHash,
            Qt::QueuedConnection);
    connect(this, &Self::signal_initMessageModelList, this, &Self::slot_initMessageModelList, Qt::QueuedConnection);
    connect(this, qOverload<const ConversationEntity &, const ChatMsgEntity &>(&Self::signal_addMessageModel), this,
            qOverload<const ConversationEntity &, const ChatMsgEntity &>(&Self::slot_addMessageModel),
            Qt::QueuedConnection);
    connect(this, qOverload<int, int, const ChatMsgEntity &>(&Self::signal_addMessageModel), this,
            qOverload<int, int, const ChatMsgEntity &>(&Self::slot_addMessageModel), Qt::QueuedConnection);
    // This overload carries a bare pointer through the queue, so the message model must outlive
    // the wait; the overloads with entities carry copies instead.
    connect(this, qOverload<MessageModel *>(&Self::signal_addMessageModel), this,
            qOverload<MessageModel *>(&Self::slot_addMessageModel), Qt::QueuedConnection);
    connect(this, &Self::signal_downloadMessageModel, this, &Self::slot_downloadMessageModel, Qt::QueuedConnection);
    connect(this, &Self::signal_retractMessage, this, &Self::slot_retractMessage, Qt::QueuedConnection);
    connect(this, &Self::signal_updateGroupModelList, this, &Self::slot_updateGroupModelList, Qt::QueuedConnection);
    connect(this, &Self::signal_updateBlackList, this, &Self::slot_updateBlackList, Qt::AutoConnection);
    connect(this, &Self::signal_updateGroupNumber, this, &Self::slot_updateGroupNumber, Qt::AutoConnection);

    // The "everyone" entry has the user id -1 and is not put into a member hash.
    // getGroupMemberModel() therefore does not find it through this object, and slot_logout()
    // leaves it alone.
    m_allGroupMemberBtn->setUserId(-1);
    m_allGroupMemberBtn->setUserName(QStringLiteral("所有人"));
    m_allGroupMemberBtn->setUserPhoto(QStringLiteral("qrc:/images/app_icon.ico"));
}

// The models go with the cache as its children.
TivoraRuntimeCache::~TivoraRuntimeCache() = default;

// ---- lookups ----

ContactModel *TivoraRuntimeCache::getContactModel(int userId)
{
    qDebug() << "TivoraRuntimeCache::getContactModel threadId:" << QThread::currentThreadId();
    qDebug() << "TivoraRuntimeCache::getContactModel userId:" << userId;
    QMutexLocker locker(&m_mutex);
    // The lock covers the lookup, not the model. The pointer stays good until slot_logout()
    // deletes the contacts, so a caller should look it up again rather than keep it.
    return m_contactHashList.value(userId, nullptr);
}

ConversationModel *TivoraRuntimeCache::getConversationModel(QString conversationId)
{
    QMutexLocker locker(&m_mutex);
    return m_conversationModelHash.value(conversationId, nullptr);
}

UserModel *TivoraRuntimeCache::getCurrentUserModel() const
{
    // The name is read only where the model lives, so a trace never races its setter.
    if (QThread::currentThread() == thread()) {
        qDebug() << "TivoraRuntimeCache::getCurrentUserModel() m_currentUserModel->getUserName(): "
                 << m_currentUserModel->getUserName();
    }
    // The same object is returned before and after a logout, because slot_logout() does not
    // replace or delete it.
    return m_currentUserModel;
}

GroupModel *TivoraRuntimeCache::getGroupModel(int groupId)
{
    qDebug() << "TivoraRuntimeCache::getGroupModel threadId:" << QThread::currentThreadId();
    GroupModel *model = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        model = m_groupHashList.value(groupId, nullptr);
    }
    qDebug() << (model ? "TivoraRuntimeCache::getGroupModel not null" : "TivoraRuntimeCache::getGroupModel nullptr");
    return model;
}

// Returns null for a group without an entry, otherwise the address of the hash inside the cache's
// container. The mutex is released on return and does not cover reads through that pointer, and
// slot_clearGroupModel() or slot_logout() ends its life. groupMemberHashCopy() gives a hash of the
// caller's own.
QHash<int, GroupMemberModel *> *TivoraRuntimeCache::getGroupMemberHash(int groupId)
{
    qDebug() << "TivoraRuntimeCache::getGroupMemberHash threadId:" << QThread::currentThreadId() << groupId;
    QMutexLocker locker(&m_mutex);
    const auto found = m_groupMemberModelHashList.find(groupId);
    return found == m_groupMemberModelHashList.end() ? nullptr : &found.value();
}

GroupMemberModel *TivoraRuntimeCache::getGroupMemberModel(int groupId, int userId)
{
    qDebug() << "TivoraRuntimeCache::getGroupMemberModel threadId:" << QThread::currentThreadId();
    QMutexLocker locker(&m_mutex);
    // constFind() leaves the container as it is; operator[] would add an empty entry for an
    // unknown group and so change what hasMemberEntry() answers.
    const auto group = m_groupMemberModelHashList.constFind(groupId);
    if (group == m_groupMemberModelHashList.constEnd()) {
        qDebug() << "TivoraRuntimeCache::getGroupMemberModel m_groupMemberModelHashList.count():"
                 << m_groupMemberModelHashList.count();
        return nullptr;
    }
    GroupMemberModel *model = group.value().value(userId, nullptr);
    if (!model) {
        qDebug() << "TivoraRuntimeCache::getGroupMemberModel groupMemberHash->count():" << group.value().count();
        return nullptr;
    }
    return model;
}

// Null means either that the conversation has no message hash or that the hash lacks this id; the
// two cases are not told apart.
MessageModel *TivoraRuntimeCache::getMessageModel(const QString &conversationId, const QString &localMsgId)
{
    QMutexLocker locker(&m_mutex);
    const auto conversation = m_messageModelHash.constFind(conversationId);
    if (conversation == m_messageModelHash.constEnd())
        return nullptr;
    return conversation.value().value(localMsgId, nullptr);
}

QHash<QString, MessageModel *> *TivoraRuntimeCache::getMessageModelHash(const QString &conversationKey)
{
    qDebug() << "TivoraRuntimeCache::getMessageModelHash threadId:" << QThread::currentThreadId();
    qDebug() << "TivoraRuntimeCache::getMessageModelHash conversationKey:" << conversationKey;
    QMutexLocker locker(&m_mutex);
    const auto found = m_messageModelHash.find(conversationKey);
    // As with getGroupMemberHash(), the address leads into the container and is used outside the
    // lock. After clearMessageModelHash() the entry still exists, so the result is then an empty
    // hash and not null.
    return found == m_messageModelHash.end() ? nullptr : &found.value();
}

bool TivoraRuntimeCache::isExistContact(int userId)
{
    QMutexLocker locker(&m_mutex);
    qDebug() << "TivoraRuntimeCache::isExistContact m_contactHashList.count():" << m_contactHashList.count();
    return m_contactHashList.contains(userId);
}

bool TivoraRuntimeCache::isExistGroup(int groupId)
{
    QMutexLocker locker(&m_mutex);
    const bool exists = m_groupHashList.contains(groupId);
    qDebug() << "TivoraRuntimeCache::isExistGroup m_groupHashList.count():" << m_groupHashList.count() << exists;
    return exists;
}

// No lock is taken, as it would end before the caller reads anything. The address stays the same
// for the life of the cache, since slot_logout() swaps the contents and not the member; guarding
// the reads is up to the caller.
QHash<int, ContactModel *> *TivoraRuntimeCache::getContactModelHash()
{
    return &m_contactHashList;
}

QHash<int, FriendEntity> *TivoraRuntimeCache::getFriendEntityHash()
{
    return &m_friendEntityHash;
}

const QHash<int, GroupModel *> *TivoraRuntimeCache::getGroupModelHash()
{
    return &m_groupHashList;
}

GroupMemberModel *TivoraRuntimeCache::getAllGroupMemberBtn()
{
    return m_allGroupMemberBtn;
}

// The copy is a separate container, so later insertions and removals do not disturb a loop over
// it. Its pointers still lead to the cache's own models, which a logout deletes.
QHash<int, ContactModel *> TivoraRuntimeCache::contactModelHashCopy()
{
    QMutexLocker locker(&m_mutex);
    return m_contactHashList;
}

// Friend entities are held by value, so this copy, unlike those of the model hashes, does not
// depend on objects that the cache deletes.
QHash<int, FriendEntity> TivoraRuntimeCache::friendEntityHashCopy()
{
    QMutexLocker locker(&m_mutex);
    return m_friendEntityHash;
}

QHash<int, GroupModel *> TivoraRuntimeCache::groupModelHashCopy()
{
    QMutexLocker locker(&m_mutex);
    return m_groupHashList;
}

QHash<int, GroupMemberModel *> TivoraRuntimeCache::groupMemberHashCopy(int groupId)
{
    QMutexLocker locker(&m_mutex);
    // An unknown group gives an empty hash, just like a group without members; hasMemberEntry()
    // tells them apart.
    return m_groupMemberModelHashList.value(groupId);
}

// ---- container steps ----

bool TivoraRuntimeCache::insertMessageHashIfAbsent(const QString &conversationId)
{
    // Test and insertion share one lock, so of several callers just one gets true. Inserting
    // without the test would replace a filled hash by an empty one and make its messages
    // unreachable.
    QMutexLocker locker(&m_mutex);
    if (m_messageModelHash.contains(conversationId))
        return false;
    m_messageModelHash.insert(conversationId, {});
    return true;
}

void TivoraRuntimeCache::storeMessageModel(const QString &conversationId, const QString &localMsgId,
                                           MessageModel *model)
{
    QMutexLocker locker(&m_mutex);
    // operator[] makes the conversation's hash when it is missing. An older model under the same
    // id would be replaced without being deleted, so the caller has to make sure that the id is
    // free, as registerOnCacheThread() does.
    m_messageModelHash[conversationId].insert(localMsgId, model);
}

// Must run on the cache's thread, because a QObject and its parent have to live on the same one.
// An entry already stored under the id would be replaced, which is why
// createConversationOnCacheThread() looks first.
ConversationModel *TivoraRuntimeCache::newConversationModel(const QString &conversationId)
{
    auto *model = new ConversationModel(this);
    model->setConversationId(conversationId);
    QMutexLocker locker(&m_mutex);
    m_conversationModelHash.insert(conversationId, model);
    return model;
}

namespace {

// The model cached under the id, or a new one with the id set, made by and for the cache's thread.
template<typename Model>
Model *cachedOrNew(QMutex &mutex, QHash<int, Model *> &models, int id, QObject *cache, void (Model::*setId)(int))
{
    {
        QMutexLocker locker(&mutex);
        if (Model *model = models.value(id, nullptr))
            return model;
    }
    // The mutex is free while the model is built, so code triggered by the setter can use the
    // lookups. Nothing else may add the same id in this gap; running on the cache's thread alone
    // ensures that.
    auto *model = new Model(cache);
    (model->*setId)(id);
    QMutexLocker locker(&mutex);
    models.insert(id, model);
    return model;
}

} // namespace

ContactModel *TivoraRuntimeCache::contactModelFor(int userId)
{
    return cachedOrNew(m_mutex, m_contactHashList, userId, this, &ContactModel::setUserId);
}

GroupModel *TivoraRuntimeCache::groupModelFor(int groupId)
{
    return cachedOrNew(m_mutex, m_groupHashList, groupId, this, &GroupModel::setGroupId);
}

// True also for a group whose hash is empty: the question is whether an entry was made, not
// whether it has members.
bool TivoraRuntimeCache::hasMemberEntry(int groupId)
{
    QMutexLocker locker(&m_mutex);
    return m_groupMemberModelHashList.contains(groupId);
}

// Keeps the model stored first. With users 1 and 2 in the group, storing 2 again returns false
// with a count of 2, and storing 3 returns true with a count of 3. After false the cache does not
// hold the passed model, so the caller still has to dispose of it.
bool TivoraRuntimeCache::storeMemberModel(int groupId, int userId, GroupMemberModel *model, int *memberCount)
{
    QMutexLocker locker(&m_mutex);
    QHash<int, GroupMemberModel *> &members = m_groupMemberModelHashList[groupId];
    const bool stored = !members.contains(userId);
    if (stored)
        members.insert(userId, model);
    if (memberCount)
        *memberCount = members.count();
    return stored;
}

// ---- registration ----

MessageModel *TivoraRuntimeCache::registerMessageModel(const MessageModel &source)
{
    // The source is captured by reference, so it must stay alive and unchanged until the call
    // returns. The registration locks m_mutex itself; a caller must not hold it here.
    return onCacheThread([this, &source] { return registerOnCacheThread(source); });
}

MessageModel *TivoraRuntimeCache::registerMessageModel(const ConversationEntity &conversationEntity,
                                                       const ChatMsgEntity &chatMsgEntity)
{
    // The conversion fills a local model on the calling thread. It may go out of scope afterwards,
    // because the registration copies it into a model of the cache.
    MessageModel converted;
    if (!chatMsgEntityToMessageModel(ChatModeClass::ChatMode(conversationEntity.chatMode()),
                                     ChatTypeClass::ChatType(conversationEntity.chatType()), chatMsgEntity, converted))
        return nullptr;
    return registerMessageModel(converted);
}

// A non-null result means that the message is new. Null stands for an unknown conversation as well
// as for a message already cached, so the conversation has to be created before its messages are
// registered.
MessageModel *TivoraRuntimeCache::registerOnCacheThread(const MessageModel &source)
{
    const QString conversationId = source.getConversationId();
    if (!getConversationModel(conversationId))
        return nullptr;
    insertMessageHashIfAbsent(conversationId);
    if (getMessageModel(conversationId, source.getLocalMsgId()))
        return nullptr;

    auto *model = new MessageModel(this);
    // The fields are copied before the model is stored, so another thread that finds it through
    // getMessageModel() sees it filled.
    applyMessageCopy(source, *model);
    storeMessageModel(conversationId, source.getLocalMsgId(), model);
    return model;
}

ConversationModel *TivoraRuntimeCache::createConversationModel(ChatModeClass::ChatMode chatMode,
                                                               ChatTypeClass::ChatType chatType, int itemId,
                                                               QString conversationId)
{
    return onCacheThread([&] { return createConversationOnCacheThread(chatMode, chatType, itemId, conversationId); });
}

ConversationModel *TivoraRuntimeCache::createConversationOnCacheThread(ChatModeClass::ChatMode chatMode,
                                                                       ChatTypeClass::ChatType chatType, int itemId,
                                                                       const QString &conversationId)
{
    // An existing conversation is returned untouched; the mode, type and item id passed in are
    // then ignored.
    if (ConversationModel *existing = getConversationModel(conversationId))
        return existing;
    ConversationModel *model = newConversationModel(conversationId);
    model->setMsgState(0);
    model->setLastMessageSenderName(QString());
    model->setLastMessageSenderUserId(0);
    model->setLastMessage(QString());
    // A new conversation has no message yet and carries the moment of its creation, whereas
    // slot_clearConversation() sets the time back to 1970.
    model->setLastMessageTime(QDateTime::currentDateTime());
    model->setUnreadCount(0);
    model->setChatMode(chatMode);
    model->setChatType(chatType);
    model->setItemId(itemId);
    model->setLocalMsgId(QString());
    return model;
}

// ---- dropping ----

void TivoraRuntimeCache::clearMessageModelHash(const QString &conversationKey)
{
    qDebug() << "TivoraRuntimeCache::clearMessageModelHash conversationKey:" << conversationKey;
    QHash<QString, MessageModel *> dropped;
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_messageModelHash.find(conversationKey);
        if (found == m_messageModelHash.end())
            return;
        // The swap leaves an empty hash under the key, so the conversation keeps its entry. The
        // models are deleted after the lock is released, because code reacting to their
        // destruction may call the cache again. Message pointers handed out earlier end here.
        dropped.swap(found.value());
    }
    qDeleteAll(dropped);
}

// Empties the conversation but keeps its model, so pointers to the conversation itself stay good.
void TivoraRuntimeCache::slot_clearConversation(const QString &conversationKey)
{
    qDebug() << "TivoraRuntimeCache::slot_clearConversation conversationKey:" << conversationKey;
    ConversationModel *conversation = getConversationModel(conversationKey);
    if (!conversation)
        return;
    clearMessageModelHash(conversationKey);

    // The share of the overall unread count has to be taken off before the model's own count is
    // reset, or the amount would be lost. A conversation with 5 unread messages passes -5. Chat
    // types other than 0 leave the overall count alone.
    if (conversation->getUnreadCount() > 0 && conversation->getChatType() == 0) {
        const int total =
            Tivora::IM::Client::instance()->messageManager().addUnreadMsgCount(-conversation->getUnreadCount());
        qDebug() << "TivoraRuntimeCache::slot_clearConversation messageManager getUnreadMsgCount 2:" << total;
    }
    conversation->setUnreadCount(0);
    conversation->setMsgState(3);
    conversation->setLastMessageSenderName(QString());
    conversation->setLastMessageSenderUserId(0);
    conversation->setLastMessage(QString());
    // This is midnight in local time, not the UTC epoch: in a zone that stood at UTC+8 it equals
    // -28800000 milliseconds since the epoch, so it should not be compared with 0.
    conversation->setLastMessageTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    conversation->setLocalMsgId(QString());
    conversation->setDraftMessage(QJsonObject());
}

void TivoraRuntimeCache::slot_clearGroupModel(int groupId)
{
    qDebug() << "TivoraRuntimeCache::slot_clearGroupModel groupId:" << groupId;
    GroupModel *group = nullptr;
    QHash<int, GroupMemberModel *> members;
    {
        QMutexLocker locker(&m_mutex);
        // Group and members leave under one lock, so no lookup finds one without the other. For an
        // unknown id take() yields null and an empty hash, and both deletions below do nothing.
        group = m_groupHashList.take(groupId);
        members = m_groupMemberModelHashList.take(groupId);
    }
    delete group;
    qDeleteAll(members);
}

void TivoraRuntimeCache::slot_removeGroupMemberModel(int groupId, int groupMemberId)
{
    GroupMemberModel *member = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        member = m_groupMemberModelHashList[groupId].take(groupMemberId);
    }
    // Deleting null does nothing, so a member already removed needs no check.
    delete member;
}

// Has to run on the cache's thread, since it deletes QObjects that live there; the constructor
// makes no connection to this slot, so the thread is chosen by whoever invokes it.
void TivoraRuntimeCache::slot_logout()
{
    qDebug() << "TivoraRuntimeCache::slot_logout begin";
    // Everything leaves the containers in one step, so no thread finds a model that is about to be deleted.
    QHash<int, ContactModel *> contacts;
    QHash<int, GroupModel *> groups;
    QHash<int, QHash<int, GroupMemberModel *>> members;
    QHash<QString, ConversationModel *> conversations;
    QHash<QString, QHash<QString, MessageModel *>> messages;
    {
        QMutexLocker locker(&m_mutex);
        m_friendEntityHash.clear();
        // Swapping with an empty local hash moves the contents out without copying, which keeps
        // the lock short. Addresses from getContactModelHash() remain good and then show an empty
        // hash, while those from getGroupMemberHash() and getMessageModelHash() end with this
        // slot.
        contacts.swap(m_contactHashList);
        groups.swap(m_groupHashList);
        members.swap(m_groupMemberModelHashList);
        conversations.swap(m_conversationModelHash);
        messages.swap(m_messageModelHash);
    }
    qDeleteAll(contacts);
    qDebug() << "TivoraRuntimeCache::slot_logout 1";
    qDeleteAll(groups);
    qDebug() << "TivoraRuntimeCache::slot_logout 2";
    // qDeleteAll() works on one level, so the nested hashes need a loop; qAsConst() keeps the loop
    // from detaching the container.
    for (const QHash<int, GroupMemberModel *> &group : qAsConst(members))
        qDeleteAll(group);
    qDebug() << "TivoraRuntimeCache::slot_logout 3";
    qDeleteAll(conversations);
    qDebug() << "TivoraRuntimeCache::slot_logout 4";
    for (const QHash<QString, MessageModel *> &conversation : qAsConst(messages))
        qDeleteAll(conversation);
    qDebug() << "TivoraRuntimeCache::slot_logout end";
}
