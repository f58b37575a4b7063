#pragma once

#include "cache/cachemetatypes.h"
#include "cache/contactmodel.h"
#include "cache/conversationmodel.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "cache/messagemodel.h"
#include "cache/usermodel.h"
#include "model/enumclasses.h"
#include "tivorasdk_global.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <type_traits>
#include <utility>

// The in-memory cache of the models a host's user interface binds to: one conversation model per conversation
// with the message models of each, one contact model per contact, one group model per group with the member
// models of each, the logged-in user, and a copy of every friend record.
//
// The cache and every model it holds belong to the thread of the first instance() call, which must run an
// event loop. Other threads change the cache by emitting its signal_ signals, which reach the slot of the same
// operation name on the cache's thread; registerMessageModel, createConversationModel and
// slot_setCurrentUserModel called on another thread run on the cache's thread while the caller waits. The
// lookups may be called from any thread: the containers are guarded by one mutex, held only for the look-up
// itself (never across a store call, a model setter or a signal). The pointers they return are borrowed:
// the cache deletes its models when it drops an entry or logs out.
//
// The four hash accessors return the live containers, for the cache's own thread; other threads use their
// copying twins.
class TIVORASDK_EXPORT TivoraRuntimeCache : public QObject
{
    Q_OBJECT
public:
    // The process-wide cache, made (after its record types are registered) on the first call.
    static TivoraRuntimeCache *instance();
    ~TivoraRuntimeCache() override;

    tivoraSDK::ContactModel *getContactModel(int userId);
    tivoraSDK::ConversationModel *getConversationModel(QString conversationId);
    // The logged-in user; never null, never replaced.
    tivoraSDK::UserModel *getCurrentUserModel() const;
    tivoraSDK::GroupModel *getGroupModel(int groupId);
    // The group's member models, or null when the cache holds none for it.
    QHash<int, tivoraSDK::GroupMemberModel *> *getGroupMemberHash(int groupId);
    tivoraSDK::GroupMemberModel *getGroupMemberModel(int groupId, int userId);
    tivoraSDK::MessageModel *getMessageModel(const QString &conversationId, const QString &localMsgId);
    bool isExistContact(int userId);
    bool isExistGroup(int groupId);
    QHash<int, tivoraSDK::ContactModel *> *getContactModelHash();
    QHash<int, FriendEntity> *getFriendEntityHash();
    const QHash<int, tivoraSDK::GroupModel *> *getGroupModelHash();
    // The "everyone" entry a host shows at the head of a member list.
    tivoraSDK::GroupMemberModel *getAllGroupMemberBtn();

    // Copies of the containers, taken under the mutex, for threads other than the cache's.
    QHash<int, tivoraSDK::ContactModel *> contactModelHashCopy();
    QHash<int, FriendEntity> friendEntityHashCopy();
    QHash<int, tivoraSDK::GroupModel *> groupModelHashCopy();
    QHash<int, tivoraSDK::GroupMemberModel *> groupMemberHashCopy(int groupId);

    // Caches a copy of a detached message model under its conversation, which must be cached already. Null
    // when the conversation is not cached or the local id is taken there. Announces nothing.
    tivoraSDK::MessageModel *registerMessageModel(const tivoraSDK::MessageModel &source);
    // The same for a stored message, converted first; null when it cannot be converted.
    tivoraSDK::MessageModel *registerMessageModel(const ConversationEntity &conversationEntity,
                                                  const ChatMsgEntity &chatMsgEntity);
    // The conversation's model, made (unannounced) when the cache has none.
    tivoraSDK::ConversationModel *createConversationModel(ChatModeClass::ChatMode chatMode,
                                                          ChatTypeClass::ChatType chatType, int itemId,
                                                          QString conversationId);

    // Shows a stored one-to-one message, like signal_addMessageModel, when its peer's contact model can be shown
    // (a user id, not deleted by either side); otherwise nothing. Runs on the cache's thread, so the check and
    // the showing are one step there.
    void addContactMessageModel(int peerId, const ConversationEntity &conversationEntity,
                                const ChatMsgEntity &chatMsgEntity);

    // Fills the model with the values of a stored message: its body, message-type number, the places of its
    // file and preview, and its sender's name and photo. False when the message's kind is not one the library
    // shows (the model has been filled with the other values all the same).
    bool chatMsgEntityToMessageModel(ChatModeClass::ChatMode chatMode, ChatTypeClass::ChatType chatType,
                                     const ChatMsgEntity &chatMsgEntity, tivoraSDK::MessageModel &messageModel);

signals:
    void signal_setFriendEntityHash(const QList<FriendEntity> &friendEntityList);
    void signal_setGroupEntityHash(const QList<GroupEntity> &groupEntityList);
    void signal_updateContactModel(const FriendEntity &friendEntity);
    void signal_updateContactName(int userId, const QString &userName);
    // For the host: the name under which a member is shown in a group changed.
    void signal_updateGroupContactName(int userId, const QString &newName, int groupId);
    void signal_updateGroupModel(const GroupEntity &groupEntity);
    void signal_setGroupMemberModel(const GroupMemberEntity &groupMemberEntity);
    void signal_setGroupMemberHash(const QList<GroupMemberEntity> &groupMemberEntityList);
    void signal_setCurrentUserModel(const tivoraSDK::UserModel &currentUserModel);
    void signal_setCurrentUserModelForLoginRecordEntity(const tivoraSDK::LoginRecordEntity &currentUserModel);
    void signal_clearGroupModel(int groupId);
    void signal_clearConversation(const QString &conversationKey);
    void signal_removeGroupMemberModel(int groupId, int groupMemberId);
    void signal_updateGroupModelList(const GroupEntity &groupEntity,
                                     const QList<GroupMemberEntity> &groupMemberEntityList,
                                     const ConversationEntity &conversationEntity, const ChatMsgEntity &chatMsgEntity);
    void signal_updateBlackList(int friendId, int relationType);
    void signal_initConversationViewHash(const QList<ConversationView> &conversationViewList);
    void signal_initMessageModelList(const ConversationEntity &conversationEntity,
                                     const QList<ChatMsgEntity> &chatMsgEntityList);
    void signal_addMessageModel(const ConversationEntity &conversationEntity, const ChatMsgEntity &chatMsgEntity);
    void signal_addMessageModel(int chatMode, int chatType, const ChatMsgEntity &chatMsgEntity);
    // The model must stay alive until the cache has taken it; a model the cache stores becomes its child, so
    // its sender moves it to the cache's thread first.
    void signal_addMessageModel(tivoraSDK::MessageModel *messageModel);
    void signal_downloadMessageModel(const ConversationEntity &conversationEntity, const ChatMsgEntity &chatMsgEntity);
    void signal_retractMessage(const QString &retractLocalMsgId, int chatMode, int chatType,
                               const ChatMsgEntity &chatMsgEntity);

    // For the host's user interface, emitted on the cache's thread once the models hold their new values.
    void addNewGroupMemember(tivoraSDK::GroupMemberModel *groupMemberModel);
    void conversationListChanged(const QList<tivoraSDK::ConversationModel *> &conversationModelList);
    void addNewConversation(tivoraSDK::ConversationModel *conversationModel);
    void addNewMessage(tivoraSDK::MessageModel *messageModel);
    void retractMessage(const QString &retractLocalMsgId, tivoraSDK::MessageModel *messageModel);

    void signal_updateGroupNumber(int groupId, int groupNumber);

public slots:
    void slot_setGroupMemberHash(const QList<GroupMemberEntity> &groupMemberEntityList);
    void slot_setGroupModel(const GroupEntity &groupEntity);
    // isLocal: the member comes from the user's own action (a group just created) and is not announced.
    void slot_setGroupMemberModel(const GroupMemberEntity &groupMemberEntity, bool isLocal);
    void slot_setGroupMemberModel(const GroupMemberEntity &groupMemberEntity);
    void slot_updateContactModel(const FriendEntity &friendEntity);
    void slot_updateGroupMemberName(const int &userId, const QString &userName);
    void slot_updateGroupModelList(const GroupEntity &groupEntity,
                                   const QList<GroupMemberEntity> &groupMemberEntityList,
                                   const ConversationEntity &conversationEntity, const ChatMsgEntity &chatMsgEntity);
    void slot_updateBlackList(const int &friendId, const int &relationType);
    void slot_updateGroupNumber(const int &groupId, const int &groupNumber);

private slots:
    void slot_setFriendEntityHash(const QList<FriendEntity> &friendEntityList);
    void slot_setGroupModelHash(const QList<GroupEntity> &groupEntityList);
    void slot_initConversationViewHash(const QList<ConversationView> &conversationViewList);
    void slot_initMessageModelList(const ConversationEntity &conversationEntity,
                                   const QList<ChatMsgEntity> &chatMsgEntityList);
    void slot_addMessageModel(const ConversationEntity &conversationEntity, const ChatMsgEntity &chatMsgEntity);
    void slot_addMessageModel(int chatMode, int chatType, const ChatMsgEntity &chatMsgEntity);
    void slot_addMessageModel(tivoraSDK::MessageModel *messageModel);
    void slot_downloadMessageModel(const ConversationEntity &conversationEntity, const ChatMsgEntity &chatMsgEntity);
    void slot_clearGroupModel(int groupId);
    void slot_clearConversation(const QString &conversationKey);
    void slot_removeGroupMemberModel(int groupId, int groupMemberId);
    void slot_retractMessage(const QString &retractLocalMsgId, int chatMode, int chatType,
                             const ChatMsgEntity &chatMsgEntity);

public slots:
    // Runs on the emitter's thread when emitted; from another thread it waits for the cache's thread to
    // apply the values.
    void slot_setCurrentUserModel(const tivoraSDK::UserModel &currentUserModel);
    void slot_setCurrentUserModelForLoginRecordEntity(const tivoraSDK::LoginRecordEntity &loginRecordEntity);
    // Deletes every cached model but the current user and the everyone entry. Nothing in the library calls it;
    // a host does, at logout, after dropping its own references to the models.
    void slot_logout();

private:
    explicit TivoraRuntimeCache(QObject *parent = nullptr);

    // A sender as the cached contacts and members show them.
    struct SenderLook
    {
        bool found = false;
        QString remark; // a contact's remark
        QString name;   // the contact's remark or name, or the member's name
        QString photo;
    };

    // A conversation summarised by its first message since the cache last saw it.
    struct FirstMessage
    {
        tivoraSDK::ConversationModel *conversation = nullptr;
        bool created = false; // the conversation model was made for this message
    };

    // Runs the call on the cache's thread, waiting for it when called from another one.
    template<typename Call> auto onCacheThread(Call &&call) -> decltype(call());

    tivoraSDK::MessageModel *registerOnCacheThread(const tivoraSDK::MessageModel &source);
    tivoraSDK::ConversationModel *createConversationOnCacheThread(ChatModeClass::ChatMode chatMode,
                                                                  ChatTypeClass::ChatType chatType, int itemId,
                                                                  const QString &conversationId);
    void applyCurrentUser(const tivoraSDK::UserModel &currentUserModel);

    QHash<QString, tivoraSDK::MessageModel *> *getMessageModelHash(const QString &conversationKey);
    void clearMessageModelHash(const QString &conversationKey);

    // Container steps, each under the mutex for its own duration only.
    bool insertMessageHashIfAbsent(const QString &conversationId);
    void storeMessageModel(const QString &conversationId, const QString &localMsgId, tivoraSDK::MessageModel *model);
    tivoraSDK::ConversationModel *newConversationModel(const QString &conversationId);
    tivoraSDK::ContactModel *contactModelFor(int userId);
    tivoraSDK::GroupModel *groupModelFor(int groupId);
    bool hasMemberEntry(int groupId);
    bool storeMemberModel(int groupId, int userId, tivoraSDK::GroupMemberModel *model, int *memberCount);

    // A converted message applied to the model cached under its conversation and local id (made when missing).
    struct CachedMessage
    {
        tivoraSDK::MessageModel *model = nullptr;
        bool isNewConversation = false; // the cache had held no message of the conversation
        bool isNewMessage = false;      // the model was made for this message
    };
    CachedMessage cacheMessageValues(const tivoraSDK::MessageModel &converted);
    // Every value of a message onto a cached model, through its setters; the shown time is cleared.
    static void applyMessageCopy(const tivoraSDK::MessageModel &from, tivoraSDK::MessageModel &to);

    // The message paths of the conversation list and the messages.
    void addMessageModelFromChatMsgEntity(int chatMode, int chatType, const ChatMsgEntity &chatMsgEntity,
                                          bool isCountingUnreadMsg);
    void applySummary(const tivoraSDK::MessageModel &message, tivoraSDK::ConversationModel &conversation,
                      bool withModeTypeAndItem);
    FirstMessage summariseFirstMessage(const tivoraSDK::MessageModel &message);
    void countFirstMessage(const FirstMessage &first, bool isReaded);
    SenderLook lookUpSender(int from, const QString &conversationId, bool withMembers);

    // The contact and group paths.
    void applyGroupEntity(const GroupEntity &groupEntity);
    static QString memberDisplayName(const GroupMemberEntity &groupMemberEntity);
    static void applyMemberEntity(const GroupMemberEntity &groupMemberEntity, const QString &displayName,
                                  tivoraSDK::GroupMemberModel &model);
    void loadGroupMembersFromStore(int groupId);

    mutable QMutex m_mutex;
    QHash<int, FriendEntity> m_friendEntityHash;
    QHash<int, tivoraSDK::ContactModel *> m_contactHashList;
    QHash<int, tivoraSDK::GroupModel *> m_groupHashList;
    QHash<int, QHash<int, tivoraSDK::GroupMemberModel *>> m_groupMemberModelHashList;
    tivoraSDK::UserModel *const m_currentUserModel;
    QHash<QString, tivoraSDK::ConversationModel *> m_conversationModelHash;
    QHash<QString, QHash<QString, tivoraSDK::MessageModel *>> m_messageModelHash;
    tivoraSDK::GroupMemberModel *const m_allGroupMemberBtn;
};

template<typename Call> auto TivoraRuntimeCache::onCacheThread(Call &&call) -> decltype(call())
{
    using Result = decltype(call());
    if (QThread::currentThread() == thread())
        return call();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            this, [&result, &call] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
