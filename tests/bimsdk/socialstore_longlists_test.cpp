// The stores with lists longer than one statement may bind (the SQLCipher the engine loads allows 999 parameters):
// an account with 10,000 friends, a group of 5,000 members, 2,000 users on the black list and a conversation of
// 2,500 messages are stored, read back and removed whole; a refused slice leaves the others unwritten.

#include "bimsdk/cache/dao/blacklistdao.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "messagestore_fixture.h"
#include "socialstore_fixture.h"

#include <list>
#include <set>
#include <string>
#include <vector>

using namespace socialstore_test;

namespace {

// Gives the stores whole lists in one call and checks the totals with SQL, so that a list cut into
// statements must come out as if it were one. Ids are numbered from zero, which places the first
// and last of them in different slices; several tests put their special rows exactly there. The
// first test confirms the premise by asking a pooled connection for its limit, and the rest would
// prove little if it failed. One test lets a trigger refuse the last id to see that earlier slices
// are undone, and messages use a fixture of their own.
class LongListStoreTest : public SocialStoreTest
{
protected:
    // The parameter limit of the connections of the pool.
    int variableLimit()
    {
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        return guard ? guard->variableLimit() : 0;
    }
};

// Numbers start at 0, so a count of 10000 with prefix "f" ends at f9999. Tests that aim at the
// last slice depend on this order.
std::vector<std::string> idsFrom(const std::string &prefix, int count)
{
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(prefix + std::to_string(i));
    return ids;
}

std::list<std::string> asList(const std::vector<std::string> &ids)
{
    return std::list<std::string>(ids.begin(), ids.end());
}

// At 999 parameters and one per id, 10000 ids need eleven statements: ten full ones cover 9990 ids
// and the last takes the remaining ten.
constexpr int kFriends = 10000;
constexpr int kMembers = 5000;
// The smallest of the three sizes, and therefore the one compared with the limit below.
constexpr int kBlackListed = 2000;

TEST_F(LongListStoreTest, TheLimitIsTheLoadedLibrarysAndTheListsBelowAreLongerThanIt)
{
    // If no connection could be had this is 0, which fails the lower bound instead of passing as a
    // very small limit.
    const int limit = variableLimit();
    EXPECT_GE(limit, 999);
    EXPECT_LT(limit, kBlackListed) << "the lists of these tests must exceed what one statement binds";
}

TEST_F(LongListStoreTest, TenThousandFriendsAreStoredReadBackAndDroppedWhole)
{
    const std::vector<std::string> ids = idsFrom("f", kFriends);
    std::list<FriendRecord> friends;
    std::list<ProfileRecord> profiles;
    std::list<ExtendItemRecord> items;
    std::list<FriendGroupRelation> relations;
    for (const std::string &id : ids) {
        friends.push_back(FriendRecord{id, "search", 10});
        ProfileRecord p;
        p.userId = id;
        p.userName = "name " + id;
        profiles.push_back(p);
        items.push_back(ExtendItemRecord{id, std::string(), "k", "v"});
        relations.push_back(FriendGroupRelation{"g1", id});
    }
    // Pending applications for the first and the last id, which fall into different slices, show
    // that the follow-up update covers the whole list and not just one slice.
    exec("insert into im_friend_apply (user_id, approve_status) values ('f9999', 0), ('f0', 0);");
    // Additions and removals have separate parameters. This call passes empty lists for the
    // removals, and the call further down does the opposite.
    ASSERT_TRUE(FriendDao().saveFriendList(friends, {}, profiles, items, {}, {}, relations, {}));
    EXPECT_EQ(number("select count(1) from im_friend"), kFriends);
    EXPECT_EQ(number("select count(1) from im_friend_apply where approve_status = 2"), 2) << "both slices";

    std::string json;
    // The friend list can be read as JSON or as records; both are checked, as are the user lookups
    // that bind all ids as parameters.
    ASSERT_TRUE(FriendDao().getFriendList(json));
    EXPECT_EQ(parse(json)["friendList"].size(), static_cast<unsigned>(kFriends));
    EXPECT_EQ(FriendDao().getFriendList().size(), static_cast<size_t>(kFriends));
    EXPECT_EQ(UserDao().getUserProfiles(asList(ids)).size(), static_cast<size_t>(kFriends));
    ASSERT_TRUE(UserDao().getUserListInfo(asList(ids), json));
    EXPECT_EQ(parse(json)["data"].size(), static_cast<unsigned>(kFriends));

    // The page that drops them all: friends, custom items and friend-group memberships.
    std::list<ExtendItemRecord> itemsRemoved;
    std::list<FriendGroupRelation> relationsRemoved;
    for (const std::string &id : ids) {
        // Only the id is filled in. The items were stored under the key "k" and are still removed,
        // so removal goes by user and not by key; the relations below name no group either.
        itemsRemoved.push_back(ExtendItemRecord{id, std::string(), std::string(), std::string()});
        relationsRemoved.push_back(FriendGroupRelation{std::string(), id});
    }
    ASSERT_TRUE(FriendDao().saveFriendList({}, friends, {}, {}, itemsRemoved, {}, {}, relationsRemoved));
    EXPECT_EQ(number("select count(1) from im_friend"), 0);
    EXPECT_EQ(number("select count(1) from im_friend_extend"), 0);
    EXPECT_EQ(number("select count(1) from im_friend_group_relation"), 0);
    EXPECT_EQ(number("select count(1) from im_user"), kFriends) << "user rows stay";

    // The friends were just dropped, so they are stored again to give deleteFriend something to
    // remove.
    ASSERT_TRUE(FriendDao().saveFriendList(friends, profiles, {}));
    ASSERT_TRUE(FriendDao().deleteFriend(asList(ids)));
    EXPECT_EQ(number("select count(1) from im_friend"), 0);
    // The same two applications move on from status 2 to 4, so deleting a friend also updates the
    // application in each slice.
    EXPECT_EQ(number("select count(1) from im_friend_apply where approve_status = 4"), 2);
}

TEST_F(LongListStoreTest, ARefusedSliceLeavesTheWholeListAsItWas)
{
    const std::vector<std::string> ids = idsFrom("f", kFriends);
    std::list<FriendRecord> friends;
    for (const std::string &id : ids)
        friends.push_back(FriendRecord{id, "search", 10});
    ASSERT_TRUE(FriendDao().saveFriendList(friends, {}, {}));
    // The last slice is refused; the slices before it had gone through.
    exec("create trigger refuse_last before delete on im_friend when old.user_id = 'f9999' "
         "begin select raise(abort, 'refused'); end;");
    EXPECT_FALSE(FriendDao().deleteFriend(asList(ids)));
    // All 10000 rows are back, so the slices run in one transaction that is rolled back when one
    // of them fails. Committing slice by slice would leave only the last ten or so.
    EXPECT_EQ(number("select count(1) from im_friend"), kFriends);
    // The text is the message given to raise in the trigger, so it is the database's own error
    // that reaches the caller.
    EXPECT_EQ(daoutil::lastStoreFailure().text, "refused") << "the cause is kept for the caller";
}

TEST_F(LongListStoreTest, AGroupOfFiveThousandMembersAndAThousandFiveHundredGroups)
{
    // Saving groups compares member ids with the current user to set the own role, so the user has
    // to be known before the save.
    SdkContext::instance().setUserId(kSelf);
    const std::vector<std::string> memberIds = idsFrom("m", kMembers);
    std::list<GroupRecord> groups;
    for (const std::string &groupId : idsFrom("g", 1500)) {
        GroupRecord g;
        g.groupId = groupId;
        g.groupName = "group " + groupId;
        g.memberNum = 10;
        // Each group starts with a role, so a 0 found later can only come from the check of its
        // member list.
        g.selfRole = 1;
        groups.push_back(g);
    }
    // The big group's members, the account among them, and one member in each other group without the account.
    std::list<GroupMemberRecord> members;
    for (const std::string &id : memberIds) {
        GroupMemberRecord m;
        m.groupId = "g0";
        m.memberId = id;
        members.push_back(m);
    }
    // The account takes the place of m4999, which keeps the size at 5000 and puts the account at
    // the very end of the big group's members. A check that saw only the first slice would miss
    // it.
    members.back().memberId = kSelf;
    for (const GroupRecord &g : groups) {
        if (g.groupId == "g0")
            continue;
        GroupMemberRecord m;
        m.groupId = g.groupId;
        // One member is enough to make the list of the group non-empty; with no member at all the
        // role would be kept as given.
        m.memberId = "m0";
        members.push_back(m);
    }
    std::list<ProfileRecord> users;
    for (const std::string &id : memberIds) {
        ProfileRecord p;
        p.userId = id;
        p.userName = "n";
        users.push_back(p);
    }
    ASSERT_TRUE(UserDao().saveUserList(users));
    ASSERT_TRUE(GroupDao().saveGroupList(groups, members, {}, {}));
    // All 1500 groups except g0, the only one whose members include the account.
    EXPECT_EQ(number("select count(1) from im_group where self_role = 0"), 1499) << "the groups without the account";

    std::string json;
    ASSERT_TRUE(GroupDao().getGroupMemberList("g0", json));
    EXPECT_EQ(parse(json)["groupMemberList"].size(), static_cast<unsigned>(kMembers));

    // All members but the account leave: the count drops by those who were members.
    std::list<std::string> leaving(memberIds.begin(), memberIds.end() - 1);
    leaving.push_back("not-a-member");
    // A number that differs from the 5000 rows shows that the count is lowered by those removed
    // and not taken anew from the table.
    exec("update im_group set member_num = 6000 where group_id = 'g0';");
    ASSERT_TRUE(GroupDao().deleteGroupMember("g0", leaving));
    // 6000 - 4999 = 1001. The id that is no member must not be subtracted, though the request
    // holds 5000 ids.
    EXPECT_EQ(number("select member_num from im_group where group_id = 'g0'"), 6000 - (kMembers - 1));
    EXPECT_EQ(number("select count(1) from im_group_member where group_id = 'g0' and del_flag = 0"), 1);

    // A group named twice, in two slices, is counted once.
    std::list<std::string> groupIds;
    for (const GroupRecord &g : groups)
        groupIds.push_back(g.groupId);
    std::list<std::string> missing;
    std::list<std::string> asked = groupIds;
    // The unknown id comes after 1500 known ones. Were a slice compared with the whole request,
    // ids found in another slice would be reported as missing.
    asked.push_back("unknown");
    ASSERT_TRUE(GroupDao().getGroupIdNotExistInSDK(asked, missing));
    EXPECT_EQ(missing, std::list<std::string>{"unknown"});
    // g0 is now first and last of 1501 ids. Duplicates have to be dropped before slicing, since
    // two statements would each lower the count.
    groupIds.push_back("g0");
    ASSERT_TRUE(GroupDao().deleteGroupsForLogic(groupIds));
    // 6000 - 5000 = 1000, one below the 1001 left by the step above; counting g0 twice would give
    // 999.
    EXPECT_EQ(number("select member_num from im_group where group_id = 'g0'"), 6000 - kMembers);
    // The other 1499 groups each go from 10 to 9.
    EXPECT_EQ(number("select count(1) from im_group where member_num = 9"), 1499);
}

TEST_F(LongListStoreTest, TwoThousandUsersOnTheBlackList)
{
    const std::vector<std::string> ids = idsFrom("b", kBlackListed);
    std::list<BlackListEntry> entries;
    std::list<ProfileRecord> profiles;
    for (const std::string &id : ids) {
        entries.push_back(BlackListEntry{id, 5});
        ProfileRecord p;
        p.userId = id;
        p.userName = "n";
        profiles.push_back(p);
    }
    // The first list holds the entries to add and the second those to remove, so the same entries
    // can be passed in either place.
    ASSERT_TRUE(FriendDao().saveBlackList(entries, {}, {}, {}, {}, profiles));
    std::string json;
    ASSERT_TRUE(FriendDao().getBlackList(json));
    EXPECT_EQ(parse(json)["blackList"].size(), static_cast<unsigned>(kBlackListed));

    ASSERT_TRUE(FriendDao().saveBlackList({}, entries, {}, {}, {}, {}));
    EXPECT_EQ(number("select count(1) from im_blacklist"), 0);

    ASSERT_TRUE(BlacklistDao().saveBlacklistList(entries));
    ASSERT_TRUE(BlacklistDao().deleteBlackList(asList(ids)));
    EXPECT_EQ(number("select count(1) from im_blacklist"), 0);

    // Stored again because the black list can be emptied through either store, and each has its
    // own way of taking a long list of ids.
    ASSERT_TRUE(BlacklistDao().saveBlacklistList(entries));
    ASSERT_TRUE(FriendDao().deleteFromBlackList(asList(ids)));
    EXPECT_EQ(number("select count(1) from im_blacklist"), 0);
}

// Messages and conversations need the helpers of the message store's fixture, such as
// addConversation and addSettings, so this test does not build on the class above.
class LongMessageListTest : public messagestore_test::UserDatabaseTest<>
{};

TEST_F(LongMessageListTest, ListsOfMessagesAndConversationsLongerThanOneStatementBinds)
{
    const std::string conversation = "0_u1_u2";
    MessageDao dao;
    ASSERT_TRUE(dao.saveMessage(messagestore_test::textHistory("m", "u2", "u1", conversation, 2500, 3)));
    ASSERT_TRUE(dao.saveMessage(messagestore_test::textHistory("m", "u3", "u1", "0_u1_u3", 10, 3)));
    std::string page;
    // The page size 3000 is larger than the 2500 stored messages, so one page has to hold them
    // all.
    ASSERT_TRUE(dao.getConversationMessage(conversation, 3000, 0, page));
    EXPECT_EQ(messagestore_test::parseJson(page)["data"].size(), 2500u) << "stored and read back whole";

    // 1,500 of them deleted by id: those of another conversation with the same ids stay.
    std::vector<std::string> deleted;
    // The last 1500 ids, m1000 to m2499, again more than one statement can bind at 999 parameters.
    for (int i = 1000; i < 2500; ++i)
        deleted.push_back("m" + std::to_string(i));
    ASSERT_TRUE(dao.deleteMessage(conversation, deleted));
    EXPECT_EQ(number("select count(1) from im_msg where conversation_id = '" + conversation + "'"), 1000);
    // Ids count from 0 and sequences from 1, so the last message left, m999, has sequence 1000.
    // Together with the count this shows that the right end of the conversation was removed.
    EXPECT_EQ(number("select max(msg_sequence) from im_msg where conversation_id = '" + conversation + "'"), 1000);
    EXPECT_EQ(number("select count(1) from im_msg where conversation_id = '0_u1_u3'"), 10);

    // 1,200 conversations read and deleted by their ids.
    std::vector<std::string> conversations;
    for (int i = 0; i < 1200; ++i) {
        const std::string id = "0_u1_p" + std::to_string(i);
        // Each conversation gets a settings row as well, so that both reads below have 1200 rows
        // to find.
        addConversation(id, "p" + std::to_string(i), 0);
        addSettings(id, "p" + std::to_string(i), 0, 0);
        conversations.push_back(id);
    }
    std::vector<ConversationRecord> read;
    std::vector<ConversationSetRecord> settings;
    std::vector<ExtendItemRecord> items;
    ASSERT_TRUE(
        dao.getConversationAndExtendInfo(conversations, read, settings, items, MessageDao::SettingRows::OfListed));
    EXPECT_EQ(read.size(), 1200u);
    EXPECT_EQ(settings.size(), 1200u);
    ASSERT_TRUE(dao.deleteConversationList(conversations));
    // The pattern covers the ids made in the loop and not the two message conversations, whose ids
    // go on with "u".
    EXPECT_EQ(number("select count(1) from im_conversation where conversation_id like '0_u1_p%'"), 0);
}

} // namespace
