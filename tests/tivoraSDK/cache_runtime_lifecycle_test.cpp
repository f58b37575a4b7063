// The cache's own operations: registering message models, making conversation models, clearing a
// conversation, a group and a member, and logging out.
#include "cache_runtime_support.h"

#include "cache/dao/groupmemberdao.h"

#include <QPointer>
#include <QSignalSpy>

#include <ostream>

using namespace tivora::test;
using tivoraSDK::ConversationModel;
using tivoraSDK::MessageModel;

namespace {

class SdkCacheLifecycle : public CacheTest
{
protected:
    void add(int chatType, const ChatMsgEntity &message)
    {
        emit cache->signal_addMessageModel(1, chatType, message);
        settle();
    }
};

TEST_F(SdkCacheLifecycle, RegisteringNeedsTheConversationAndNeverReplacesAModel)
{
    MessageModel detached;
    detached.setConversationId(oneToOne(20002));
    detached.setLocalMsgId("L1");
    detached.setMsgContent("first");
    detached.setProcessValue(30);
    detached.setMsgTimeFormatted("09:00");
    EXPECT_EQ(cache->registerMessageModel(detached), nullptr);
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), nullptr);

    ConversationModel *c =
        cache->createConversationModel(ChatModeClass::ChatMode(1), ChatTypeClass::ChatType(0), 20002, oneToOne(20002));
    ASSERT_NE(c, nullptr);
    MessageModel *registered = cache->registerMessageModel(detached);
    ASSERT_NE(registered, nullptr);
    EXPECT_NE(registered, &detached);
    EXPECT_EQ(registered->parent(), cache);
    EXPECT_EQ(registered->getMsgContent(), "first");
    EXPECT_EQ(registered->getProcessValue(), 30);
    EXPECT_TRUE(registered->getMsgTimeFormatted().isEmpty());
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), registered);

    detached.setMsgContent("second");
    EXPECT_EQ(cache->registerMessageModel(detached), nullptr);
    EXPECT_EQ(registered->getMsgContent(), "first");

    // A stored message is converted first; a kind that is not shown registers nothing.
    const ConversationEntity row = conversationOf(oneToOne(20002), 1, 0, 20002);
    MessageModel *fromRow = cache->registerMessageModel(row, chatMsg("L2", oneToOne(20002), 20002));
    ASSERT_NE(fromRow, nullptr);
    EXPECT_EQ(fromRow->getMsgContent(), "content of L2");
    EXPECT_EQ(cache->registerMessageModel(row, chatMsg("L3", oneToOne(20002), 20002, "face")), nullptr);
}

TEST_F(SdkCacheLifecycle, CreatingAConversationTwiceGivesTheSameUnchangedModel)
{
    HostRecord host(cache);
    ConversationModel *first =
        cache->createConversationModel(ChatModeClass::ChatMode(2), ChatTypeClass::ChatType(0), 300, groupChat(300));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), cache);
    EXPECT_EQ(first->getItemId(), 300);
    EXPECT_EQ(int(first->getChatMode()), 2);
    EXPECT_TRUE(first->getLastMessageTime().isValid());
    const QDateTime made = first->getLastMessageTime();
    ConversationModel *second =
        cache->createConversationModel(ChatModeClass::ChatMode(1), ChatTypeClass::ChatType(3), 1, groupChat(300));
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->getItemId(), 300);
    EXPECT_EQ(int(second->getChatMode()), 2);
    EXPECT_EQ(second->getLastMessageTime(), made);
    EXPECT_TRUE(host.events.isEmpty());
}

struct Clearing
{
    int chatType;
    int totalBefore;
    int totalAfter;
};

void PrintTo(const Clearing &c, std::ostream *os)
{
    *os << "type " << c.chatType << " total " << c.totalBefore;
}

class SdkCacheClearConversation : public SdkCacheLifecycle, public ::testing::WithParamInterface<Clearing>
{};

TEST_P(SdkCacheClearConversation, ResetsTheSummaryDropsTheMessagesAndMovesTheTotal)
{
    for (int i = 1; i <= 3; ++i)
        add(GetParam().chatType, chatMsg(QStringLiteral("L%1").arg(i), oneToOne(20002), 20002));
    QPointer<MessageModel> message = cache->getMessageModel(oneToOne(20002), "L1");
    ASSERT_FALSE(message.isNull());
    ConversationModel *c = cache->getConversationModel(oneToOne(20002));
    ASSERT_EQ(c->getUnreadCount(), 3);
    c->setDraftMessage(QJsonObject{{"t", "draft"}});
    messageManager().setUnreadMsgCount(GetParam().totalBefore);

    emit cache->signal_clearConversation(oneToOne(20002)); // auto: at once on the cache's thread
    EXPECT_EQ(cache->getConversationModel(oneToOne(20002)), c);
    EXPECT_EQ(c->getUnreadCount(), 0);
    EXPECT_EQ(c->getMsgState(), 3);
    EXPECT_TRUE(c->getLastMessage().isEmpty());
    EXPECT_EQ(c->getLastMessageTime(), QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    EXPECT_TRUE(c->getDraftMessage().isEmpty());
    EXPECT_TRUE(message.isNull());
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L2"), nullptr);
    EXPECT_EQ(total(), GetParam().totalAfter);

    // The conversation is known: its next message is not announced as a new conversation.
    HostRecord host(cache);
    add(GetParam().chatType, chatMsg("L4", oneToOne(20002), 20002));
    EXPECT_EQ(host.events, QStringList{"message:L4"});
    EXPECT_EQ(c->getUnreadCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SdkCacheClearConversation,
                         ::testing::Values(Clearing{0, 10, 7}, Clearing{1, 10, 10},
                                           Clearing{0, 1, 0})); // never below 0

TEST_F(SdkCacheLifecycle, ClearingAGroupNeverCachedChangesNothing)
{
    cache->slot_updateContactModel(friendOf(20002));
    emit cache->signal_clearGroupModel(300);
    EXPECT_FALSE(cache->isExistGroup(300));
    EXPECT_EQ(cache->getGroupMemberHash(300), nullptr);
    EXPECT_TRUE(cache->isExistContact(20002));
}

TEST_F(SdkCacheLifecycle, ClearingAGroupDeletesItAndItsMembers)
{
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 40004)));
    cache->slot_setGroupModel(groupOf(300));
    cache->slot_setGroupMemberModel(memberOf(300, 40004));
    QPointer<tivoraSDK::GroupMemberModel> member = cache->getGroupMemberModel(300, 40004);
    QPointer<tivoraSDK::GroupModel> group = cache->getGroupModel(300);
    ASSERT_FALSE(member.isNull());
    emit cache->signal_clearGroupModel(300);
    EXPECT_TRUE(member.isNull());
    EXPECT_TRUE(group.isNull());
    EXPECT_EQ(cache->getGroupMemberHash(300), nullptr);
}

TEST_F(SdkCacheLifecycle, RemovingAMemberOfAnUnseenGroupLeavesAnEmptyEntrySoTheNextRecordIsAppliedAlone)
{
    GroupMemberDao members;
    ASSERT_TRUE(members.saveGroupMember(memberOf(300, 40004)));
    ASSERT_TRUE(members.saveGroupMember(memberOf(300, 40005)));
    emit cache->signal_removeGroupMemberModel(300, 40009);
    settle();
    ASSERT_NE(cache->getGroupMemberHash(300), nullptr);
    EXPECT_TRUE(cache->getGroupMemberHash(300)->isEmpty());

    HostRecord host(cache);
    cache->slot_setGroupMemberModel(memberOf(300, 40004));
    EXPECT_NE(cache->getGroupMemberModel(300, 40004), nullptr);
    EXPECT_EQ(cache->getGroupMemberModel(300, 40005), nullptr); // not loaded from the store
    EXPECT_EQ(host.events, QStringList{"member:300/40004"});
}

TEST_F(SdkCacheLifecycle, LogoutEmptiesEveryLookupButTheUserAndTheEveryoneEntry)
{
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(300, 40004)));
    emit cache->signal_setFriendEntityHash({friendOf(20002)});
    emit cache->signal_setGroupEntityHash({groupOf(300)});
    emit cache->signal_setGroupMemberModel(memberOf(300, 40004));
    emit cache->signal_addMessageModel(1, 0, chatMsg("L1", oneToOne(20002), 20002));
    tivoraSDK::LoginRecordEntity me;
    me.setUserId(kMe);
    me.setUserName("Me");
    emit cache->signal_setCurrentUserModelForLoginRecordEntity(me);
    settle();
    ASSERT_TRUE(cache->isExistContact(20002));
    ASSERT_NE(cache->getGroupMemberModel(300, 40004), nullptr);
    ASSERT_NE(cache->getMessageModel(oneToOne(20002), "L1"), nullptr);
    tivoraSDK::UserModel *user = cache->getCurrentUserModel();
    tivoraSDK::GroupMemberModel *everyone = cache->getAllGroupMemberBtn();

    cache->slot_logout();
    EXPECT_EQ(cache->getContactModel(20002), nullptr);
    EXPECT_FALSE(cache->isExistContact(20002));
    EXPECT_TRUE(cache->getContactModelHash()->isEmpty());
    EXPECT_TRUE(cache->getFriendEntityHash()->isEmpty());
    EXPECT_EQ(cache->getGroupModel(300), nullptr);
    EXPECT_FALSE(cache->isExistGroup(300));
    EXPECT_TRUE(cache->getGroupModelHash()->isEmpty());
    EXPECT_EQ(cache->getGroupMemberHash(300), nullptr);
    EXPECT_EQ(cache->getGroupMemberModel(300, 40004), nullptr);
    EXPECT_EQ(cache->getConversationModel(oneToOne(20002)), nullptr);
    EXPECT_EQ(cache->getMessageModel(oneToOne(20002), "L1"), nullptr);
    EXPECT_TRUE(cache->contactModelHashCopy().isEmpty());

    EXPECT_EQ(cache->getCurrentUserModel(), user);
    EXPECT_EQ(user->getUserName(), "Me");
    EXPECT_EQ(cache->getAllGroupMemberBtn(), everyone);
    EXPECT_EQ(everyone->getUserId(), -1);
    EXPECT_EQ(everyone->getUserName(), QStringLiteral("所有人"));
    EXPECT_EQ(everyone->getUserPhoto(), "qrc:/images/app_icon.ico");

    // After logout the first message of a conversation is new again.
    HostRecord host(cache);
    emit cache->signal_addMessageModel(1, 0, chatMsg("L1", oneToOne(20002), 20002));
    settle();
    EXPECT_EQ(host.events, (QStringList{"conversation:" + oneToOne(20002), "message:L1"}));
}

} // namespace
