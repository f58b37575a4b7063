// The row records of the cache databases.
#include "sdk_db_fixture.h"

#include "cache/dao/blacklistentity.h"
#include "cache/dao/chatmsgentity.h"
#include "cache/dao/conversationview.h"
#include "cache/dao/fansattentionentity.h"
#include "cache/dao/friendentity.h"
#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "cache/dao/groupmembersyncrecordentity.h"
#include "cache/dao/loginrecordentity.h"
#include "cache/dao/newfriendapplyentity.h"
#include "cache/dao/strangerentity.h"

using tivora::test::MessageCapture;

namespace {

// A fresh FriendEntity uses -1 for its id, relation and sex fields but 0 for the deletion flag and
// source group, so code that tests for an unset friend id must compare with -1, while the other
// records checked here start at 0.
TEST(CacheEntityTest, OnlyAFriendRecordStartsAtMinusOne)
{
    const FriendEntity person;
    EXPECT_EQ(-1, person.userId());
    EXPECT_EQ(-1, person.relationType());
    EXPECT_EQ(-1, person.relationDelType());
    EXPECT_EQ(-1, person.sex());
    EXPECT_EQ(0, person.delFlag());
    EXPECT_EQ(0, person.sourceGroup());
    EXPECT_FALSE(person.createTime().isValid());

    EXPECT_EQ(0, GroupMemberEntity().sex());
    EXPECT_EQ(0, NewFriendApplyEntity().sex());
    EXPECT_EQ(0, BlacklistEntity().userId());
    EXPECT_EQ(0, StrangerEntity().userId());
    EXPECT_EQ(0, FansAttentionEntity().attentionType());
    EXPECT_EQ(0, GroupMemberSyncRecordEntity().groupId());
    EXPECT_EQ(0, tivoraSDK::LoginRecordEntity().userId());
    EXPECT_FALSE(GroupEntity().delFlag());
}

// The view inherits two records that each hold an id and a user id, so its setters write both. Its
// getter reads a third copy of the id held by the view itself.
TEST(CacheEntityTest, AConversationViewKeepsItsOwnIdAndWritesBothBases)
{
    ConversationView view;
    view.setId("1__2__3");
    view.setUserId(3);
    const ConversationEntity &conversation = view;
    const ConversationSettingEntity &setting = view;
    EXPECT_EQ("1__2__3", conversation.id());
    EXPECT_EQ("1__2__3", setting.id());
    EXPECT_EQ(3, conversation.userId());
    EXPECT_EQ(3, setting.userId());

    // The cast calls the base setter, which changes only that base: the view and the setting keep
    // "1__2__3".
    static_cast<ConversationEntity &>(view).setId("other");
    EXPECT_EQ("1__2__3", view.id());
    EXPECT_EQ("1__2__3", setting.id());

    // Copying does not bring the ids back in line; the "other" written to one base is carried over
    // as it is.
    const ConversationView copy = view;
    EXPECT_EQ("1__2__3", copy.id());
    EXPECT_EQ("other", static_cast<const ConversationEntity &>(copy).id());
}

TEST(CacheEntityTest, AMessageRecordIsCopiedIndependentlyAndTracesItsDestruction)
{
    MessageCapture capture;
    {
        // The inner scope ends both records while the capture still listens, so the count goes
        // from 0 to 2, one message for each object.
        ChatMsgEntity original;
        original.setId("local-1");
        original.setMsgTime(1700000000123LL);
        original.setIsReaded(true);
        ChatMsgEntity copy = original;
        copy.setId("local-2");
        EXPECT_EQ("local-1", original.id());
        EXPECT_EQ(1700000000123LL, copy.msgTime());
        EXPECT_TRUE(copy.isReaded());
        EXPECT_EQ(0, capture.count("~ChatMsgEntity"));
    }
    EXPECT_EQ(2, capture.count("~ChatMsgEntity"));
}

TEST(CacheEntityTest, TheDoubledGroupSetterSetsTheUnfrozenTime)
{
    GroupEntity group;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
    group.setGroupGroupUnfrozenTime(when);
    EXPECT_EQ(when, group.groupUnfrozenTime());
}

} // namespace
