// The group store on a real encrypted database: group reads and writes, member rows, join
// applications, friend groups and per-object sync sequences.

#include "bimsdk/cache/dao/groupdao.h"
#include "socialstore_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

using namespace socialstore_test;

namespace {

// Checks GroupDao from both ends: tables are filled with plain SQL and read back through the
// store, or the store writes and plain SQL looks at the rows. Most tests start from seedGroups,
// whose three groups differ in del_flag and self_role, so that a query which ignores one of the
// two picks up a wrong group. Expected counts are derived from those rows, so a change to the seed
// shifts numbers in many tests. The table-driven tests for updates and removals empty the four
// seeded tables before each case, because their cases share one database.
class GroupStoreTest : public SocialStoreTest
{
protected:
    // g1: joined, five member rows (u3 without a user row, u4 removed); g2: removed; g3: left.
    void seedGroups()
    {
        // u3 is left out on purpose: it is a member of g1 below and shows what a join with im_user
        // does when nothing matches. Only u2 has a remark that differs from its name, so "Bobby"
        // against "Bob" tells which of the two a method returned.
        exec("insert into im_user (user_id, user_name, remark, user_photo, user_sex, self_signature) values "
             "('me','Me','','p0','1','s0'),('u1','Ann','','p1','2','s1'),('u2','Bob','Bobby','p2','1','s2'),"
             "('u4','Dan','','p4','1','s4');");
        // The member_num of g1 equals its four active member rows, while g3 claims 3 but gets only
        // two rows. This lets a test tell a recount from the rows apart from a step up or down of
        // the stored number.
        exec("insert into im_group (group_id, group_name, group_remark, group_photo, group_type, owner_id, "
             "introduction, notification, member_num, max_member_num, create_time, self_role, del_flag, "
             "apply_join_option) values "
             "('g1','One','r1','ph1',2,'me','intro','note',4,200,1700000000,3,0,1),"
             "('g2','Two','','',1,'u1','','',0,100,0,0,1,0),"
             "('g3','Three','','',1,'u1','','',3,100,0,0,0,0);");
        // Roles and join times differ between the g1 rows, so a value taken from the wrong member
        // shows up. The name 'annie' differs from the user name 'Ann' for the same reason.
        exec("insert into im_group_member (group_id, group_member_id, group_member_role, group_member_name, "
             "join_time, del_flag) values "
             "('g1','me',3,'boss',100,0),('g1','u1',1,'annie',101,0),('g1','u2',2,'',102,0),"
             "('g1','u3',1,'ghost',103,0),('g1','u4',1,'gone',104,1),"
             "('g3','u1',3,'',1,0),('g3','u2',1,'',1,0);");
        // The removed group g2 keeps a custom item too, which shows whether a read by id list
        // still returns items of removed groups.
        exec("insert into im_group_extend (id, doc_key, doc_value) values ('g1','k','v'),('g2','k2','v2');");
    }

    GroupDao dao;
};

TEST_F(GroupStoreTest, StoresWorkOnAnEncryptedFile)
{
    seedGroups();
    std::ifstream file(SdkContext::instance().userFolder() + "/bimdb.db", std::ios::binary);
    std::string header(16, '\0');
    // The assertion also covers a file that is missing or shorter than 16 bytes, where comparing
    // the header would prove nothing.
    ASSERT_TRUE(file.read(&header[0], 16));
    // The length 16 is needed because the text holds a NUL: without it the string would end after
    // 15 characters and differ from any 16-byte header, plain files included.
    EXPECT_NE(header, std::string("SQLite format 3\0", 16)); // a plain file would start with this
    // Reading the group back through the store shows that the file which looks unreadable from
    // outside still opens with the store's own connection.
    EXPECT_EQ(dao.getJoinGroupList(), std::list<std::string>{"g1"});
}

// --- reads -----------------------------------------------------------------------------------

TEST_F(GroupStoreTest, GroupInfoReportsGroupAndActiveMembersWithDisplayNames)
{
    seedGroups();
    std::string json = "untouched";
    ASSERT_TRUE(dao.getGroupInfo("g1", json));
    const Json::Value info = parse(json);
    EXPECT_EQ(info["groupId"].asString(), "g1");
    EXPECT_EQ(info["groupRemark"].asString(), "r1");
    // The JSON type is checked as well as the value, since a reader of this JSON depends on
    // getting a number and not the text "4".
    EXPECT_TRUE(info["memberNum"].isInt());
    EXPECT_EQ(info["memberNum"].asInt(), 4);
    EXPECT_EQ(info["maxMemberNum"].asInt(), 200);
    EXPECT_EQ(info["selfRole"].asInt(), 3);
    EXPECT_EQ(info["applyJoinOption"].asInt(), 1);

    // Keyed by member id because the order of the list is not part of what is checked. The four
    // expected entries are me, u1, u2 and u3.
    std::map<std::string, Json::Value> members;
    for (const auto &m : info["groupMemberList"])
        members[m["groupMemberId"].asString()] = m;
    ASSERT_EQ(members.size(), 4u);                            // the removed u4 is not listed
    EXPECT_EQ(members["u1"]["userName"].asString(), "Ann");   // no remark: the user's own name
    EXPECT_EQ(members["u2"]["userName"].asString(), "Bobby"); // the current user's remark wins
    // The name within the group is reported beside the user's display name and does not replace
    // it: u1 is "annie" here and "Ann" in userName.
    EXPECT_EQ(members["u1"]["groupMemberName"].asString(), "annie");
    EXPECT_EQ(members["u2"]["groupMemberRole"].asInt(), 2);
    EXPECT_EQ(members["u2"]["userSign"].asString(), "s2");
    EXPECT_EQ(members["u2"]["joinTime"].asInt64(), 102);
    // A member without a user row must stay in the list, so the user table may only be joined as
    // optional. Compare getGroupsInfo, which drops the same member.
    EXPECT_EQ(members["u3"]["userName"].asString(), ""); // no user row: empty user fields
    EXPECT_EQ(members["u3"]["userPhoto"].asString(), "");
}

TEST_F(GroupStoreTest, GroupInfoOfMissingOrRemovedGroupIsNull)
{
    seedGroups();
    for (const char *id : {"nope", "g2"}) {
        std::string json;
        // Finding no group is not a failure: the call returns true and the JSON text "null"
        // carries the answer. A caller that looks at the result alone cannot tell a missing group
        // from a found one.
        EXPECT_TRUE(dao.getGroupInfo(id, json));
        EXPECT_EQ(json, "null") << id;
    }
}

TEST_F(GroupStoreTest, GroupsInfoKeepsRemovedGroupsAndDropsMembersWithoutUserRow)
{
    seedGroups();
    std::list<GroupRecord> groups;
    std::list<ExtendItemRecord> items;
    std::list<GroupMemberRecord> members;
    ASSERT_TRUE(dao.getGroupsInfo({"g1", "g2"}, groups, items, members));
    ASSERT_EQ(groups.size(), 2u);
    // The list holds g1 first and the removed g2 last, so callers of this method have to look at
    // delFlag themselves.
    EXPECT_EQ(groups.back().delFlag, 1);
    // The seed gives g1 a creation time of 1700000000, so the 0 comes from the record's default.
    // Use getGroupEntityById where the time is needed.
    EXPECT_EQ(groups.front().createTime, 0); // not read by this method
    // One item each for g1 and g2: the item of a removed group is returned along with the group.
    EXPECT_EQ(items.size(), 2u);
    std::map<std::string, GroupMemberRecord> byId;
    for (const auto &m : members)
        byId[m.memberId] = m;
    EXPECT_EQ(byId.size(), 3u); // me, u1, u2: u3 has no user row, u4 left
    // In these records memberName carries the user's display name, remark first, and not the name
    // within the group: u1 comes back as "Ann" although its member row says 'annie'.
    EXPECT_EQ(byId["u2"].memberName, "Bobby");
    EXPECT_EQ(byId["u1"].memberName, "Ann");
    EXPECT_EQ(byId["u1"].photo, "p1");

    std::list<GroupRecord> none;
    // An empty id list is a valid request that succeeds and finds no group. It must not turn into
    // a query without a condition, which would return all of them.
    EXPECT_TRUE(dao.getGroupsInfo({}, none, items, members));
    EXPECT_TRUE(none.empty());
}

TEST_F(GroupStoreTest, JoinedGroupListsSkipRemovedAndLeftGroups)
{
    seedGroups();
    // The two other groups fall out for different reasons: g2 has a role but is marked removed, g3
    // is not removed but has own role 0. Both conditions are therefore needed.
    EXPECT_EQ(dao.getJoinGroupList(), std::list<std::string>{"g1"});
    const auto joined = dao.getUserJoinGroup();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined.front().groupId, "g1");
    EXPECT_EQ(joined.front().selfRole, 3);
    EXPECT_EQ(joined.front().applyJoinOption, 1);
    EXPECT_EQ(joined.front().maxMemberNum, 200);
}

TEST_F(GroupStoreTest, SingleGroupLookups)
{
    seedGroups();
    const GroupRecord g1 = dao.getGroupEntityById("g1");
    EXPECT_EQ(g1.ownerId, "me");
    EXPECT_EQ(g1.createTime, 1700000000);
    // Unlike the joined lists, the lookup by id also returns a removed group, so the flag has to
    // be checked by whoever uses the record.
    EXPECT_EQ(dao.getGroupEntityById("g2").delFlag, 1);
    const GroupRecord missing = dao.getGroupEntityById("nope");
    // An unknown id gives a default record instead of an error, and the empty groupId is what
    // tells it from a stored group.
    EXPECT_TRUE(missing.groupId.empty());
    EXPECT_EQ(missing.memberNum, 0);

    EXPECT_EQ(dao.getConverSationName("g1"), "One");
    EXPECT_EQ(dao.getConverSationName("nope"), "");
}

TEST_F(GroupStoreTest, MissingGroupsOfConversationsAndOfAnIdList)
{
    seedGroups();
    // Three rows of item_type 1 point at a live, a removed and an unknown group. The fourth has
    // item_type 0 and an item without a group row, so it would be reported if the type were
    // ignored.
    exec("insert into im_conversation (conversation_id, item_id, item_type) values "
         "('1_me_g1','g1',1),('1_me_g2','g2',1),('1_me_gx','gx',1),('0_me_u9','u9',0);");
    // g2 is not reported although it is marked removed: what counts is whether a row exists in
    // im_group.
    EXPECT_EQ(dao.getConversationItemIdExpectFromGroup(), std::list<std::string>{"gx"});

    std::list<std::string> missing{"before"};
    ASSERT_TRUE(dao.getGroupIdNotExistInSDK({"a", "g1", "c"}, missing));
    // Results are appended in the order asked, and what the list held before stays. A caller that
    // reuses a list has to clear it first.
    EXPECT_EQ(missing, (std::list<std::string>{"before", "a", "c"}));
    ASSERT_TRUE(dao.getGroupIdNotExistInSDK({}, missing));
    // Asking about no ids adds nothing, so the three entries from the call before remain.
    EXPECT_EQ(missing.size(), 3u);
}

TEST_F(GroupStoreTest, StoredGroupSetsOfTheContextTakeTheJoinedGroupsOnly)
{
    seedGroups();
    // With its own role set, g2 would count as joined, so del_flag alone has to keep it out.
    exec("update im_group set del_flag = 1, self_role = 1 where group_id = 'g2';");
    // Leaves a removed member row in g3, a group that does count as joined, for the check on
    // member lists at the end.
    exec("update im_group_member set del_flag = 1 where group_id = 'g3' and group_member_id = 'u2';");
    // g3 starts with own role 0 and would be skipped; role 1 turns it into a second joined group
    // beside g1.
    exec("update im_group set self_role = 1 where group_id = 'g3';");
    ASSERT_TRUE(dao.saveExistGroupInSDK());
    SdkContext &context = SdkContext::instance();
    // Joined groups (not removed, own role set) count as fetched since login; a removed group does not.
    EXPECT_TRUE(context.isGroupStored("g1"));
    EXPECT_TRUE(context.isGroupStored("g3"));
    EXPECT_FALSE(context.isGroupStored("g2"));
    // No member list is loaded at login: removed member rows mark no group's members as known.
    for (const char *group : {"g1", "g2", "g3"})
        EXPECT_FALSE(context.isGroupMembersStored(group)) << group;
}

// --- writes ----------------------------------------------------------------------------------

GroupRecord makeGroup(const std::string &id, int selfRole = 1)
{
    // Fields not set here, such as delFlag, keep the defaults of the record.
    GroupRecord g;
    g.groupId = id;
    g.groupName = "name-" + id;
    g.groupRemark = "rem";
    g.groupType = 2;
    g.ownerId = "owner";
    g.memberNum = 2;
    g.maxMemberNum = 50;
    // Larger than a 32-bit integer can hold, so a column or binding that narrows the value would
    // be noticed when it is read back.
    g.createTime = 1234567890123LL;
    g.selfRole = selfRole;
    // Set in each record so that the tests can tell which form of saveGroupList writes the option
    // and which leaves it out.
    g.applyJoinOption = 2;
    return g;
}

// The defaults give an active ordinary member. Passing delFlag 1 builds the row of someone who has
// left, which a recount of the group must not include.
GroupMemberRecord makeMember(const std::string &group, const std::string &id, int role = 1, int delFlag = 0)
{
    GroupMemberRecord m;
    m.groupId = group;
    m.memberId = id;
    m.role = role;
    m.memberName = "n-" + id;
    m.joinTime = 55;
    m.delFlag = delFlag;
    return m;
}

TEST_F(GroupStoreTest, SaveGroupListWithoutJoinOptionReplacesRowsAndDropsTheOption)
{
    exec("insert into im_group (group_id, apply_join_option) values ('a', 3);");
    ASSERT_TRUE(dao.saveGroupList(std::list<GroupRecord>{makeGroup("a"), makeGroup("b")}));
    // Neither the stored 3 nor the 2 from makeGroup survives: this form replaces the whole row
    // without naming the column, so the option is lost. Use the form with items when it has to be
    // kept.
    EXPECT_EQ(text("select apply_join_option from im_group where group_id = 'a';"), "");
    EXPECT_EQ(text("select group_name from im_group where group_id = 'a';"), "name-a");
    EXPECT_EQ(number("select create_time from im_group where group_id = 'b';"), 1234567890123LL);
}

TEST_F(GroupStoreTest, SaveGroupListWithItemsStoresBoth)
{
    ExtendItemRecord item;
    item.id = "a";
    item.key = "k";
    // The quote would end an SQL literal early if the value were pasted into the statement.
    item.value = "it's";
    ASSERT_TRUE(dao.saveGroupList(std::list<GroupRecord>{makeGroup("a")}, std::list<ExtendItemRecord>{item}));
    // The same makeGroup record as in the test above, but here its option 2 does reach the table.
    EXPECT_EQ(number("select apply_join_option from im_group where group_id = 'a';"), 2);
    EXPECT_EQ(text("select doc_value from im_group_extend where id = 'a' and doc_key = 'k';"), "it's");
}

TEST_F(GroupStoreTest, SaveFullGroupListReplacesMembersAndTracksOwnMembership)
{
    // Both groups have an old member row before the save: A receives a new member list and C
    // receives none, which shows what happens to old rows in either case.
    exec("insert into im_group_member (group_id, group_member_id, del_flag) values ('A','old',0),('C','keep',0);");
    ExtendItemRecord groupItem{};
    groupItem.id = "A";
    groupItem.key = "gk";
    groupItem.value = "gv";
    ExtendItemRecord memberItem{};
    memberItem.id = "A";
    // The member id sends this item to im_group_member_extend, while the group's own item has none
    // and goes to im_group_extend.
    memberItem.memberId = "u1";
    memberItem.key = "mk";
    memberItem.value = "mv";
    // A lists the current user, B does not, C has no member given.
    ASSERT_TRUE(dao.saveGroupList({makeGroup("A", 3), makeGroup("B", 1), makeGroup("C", 1)},
                                  {makeMember("A", kSelf, 3), makeMember("A", "u1"), makeMember("B", "u2")},
                                  {groupItem}, {memberItem}));
    EXPECT_EQ(number("select self_role from im_group where group_id = 'A';"), 3);
    // The record says role 1, but B's member list does not contain the current user, so the stored
    // role becomes 0 and B no longer counts as joined.
    EXPECT_EQ(number("select self_role from im_group where group_id = 'B';"), 0);
    // With no member given there is nothing to conclude about the current user, so the role from
    // the record is kept.
    EXPECT_EQ(number("select self_role from im_group where group_id = 'C';"), 1);
    EXPECT_EQ(number("select count(1) from im_group_member where group_id = 'A';"), 2); // 'old' replaced
    // The old row 'keep' is gone: the member rows of each saved group are cleared even when no new
    // ones come with it. Passing a group without its members therefore empties its member list.
    EXPECT_EQ(number("select count(1) from im_group_member where group_id = 'C';"), 0); // empty member list
    EXPECT_EQ(text("select doc_value from im_group_extend where id = 'A';"), "gv");
    EXPECT_EQ(text("select doc_value from im_group_member_extend where id = 'A' and member_id = 'u1';"), "mv");
}

TEST_F(GroupStoreTest, UpdateGroupInfoWritesOnlyMappedKeysWithBoundValues)
{
    seedGroups();
    struct Case
    {
        const char *name;
        const char *update;
        bool result;
        // The id that the call hands back. "keep" is the value set before the call, so it stands
        // for an argument that was left alone.
        const char *groupIdOut;
        const char *check;
        const char *expected;
    };
    // In the last case groupName is valid but maxMemberNum is an object: the name stays "One", so
    // one bad value refuses the whole update, though the group id has already been handed back. A
    // custom item without a group id succeeds, sets the id to empty and stores no row.
    const std::vector<Case> cases = {
        {"mapped keys", R"({"groupId":"g1","groupName":"A'B","maxMemberNum":300})", true, "g1",
         "select group_name || '|' || max_member_num from im_group where group_id='g1'", "A'B|300"},
        {"unknown keys ignored", R"({"groupId":"g1","selfRole":0,"del_flag = 1, self_role":9})", true, "g1",
         "select self_role || '|' || del_flag from im_group where group_id='g1'", "3|0"},
        {"custom item with group id", R"({"groupId":"g1","customItem":[{"key":"k","value":"new"}]})", true, "g1",
         "select doc_value from im_group_extend where id='g1' and doc_key='k'", "new"},
        {"custom item alone writes nothing", R"({"customItem":[{"key":"z","value":"v"}]})", true, "",
         "select count(1) from im_group_extend where doc_key='z'", "0"},
        {"not json", "{oops", false, "keep", "select group_name from im_group where group_id='g1'", "One"},
        {"not an object", "[1,2]", false, "keep", "select group_name from im_group where group_id='g1'", "One"},
        {"value of the wrong kind", R"({"groupId":"g1","groupName":"X","maxMemberNum":{"a":1}})", false, "g1",
         "select group_name from im_group where group_id='g1'", "One"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows of the case before have to go; otherwise its
        // changes would carry over and the seed would be inserted a second time.
        exec("delete from im_group; delete from im_group_member; delete from im_group_extend; delete from im_user;");
        seedGroups();
        std::string groupId = "keep";
        EXPECT_EQ(dao.updateGroupInfo(c.update, groupId), c.result);
        EXPECT_EQ(groupId, c.groupIdOut);
        EXPECT_EQ(text(c.check), c.expected);
    }
}

TEST_F(GroupStoreTest, PushedGroupUpdateMovesOwnershipWithinTheGroupOnly)
{
    seedGroups();
    // 'me' owns g1 and is also a member of g3 with the owner role there.
    exec("insert into im_group_member (group_id, group_member_id, group_member_role, del_flag) values "
         "('g3','me',3,0);");
    // The push names the new owner only. That the old owner loses the role has to be worked out by
    // the store, which changes the member rows as well as im_group.
    ASSERT_TRUE(dao.updateTcpNotifyGroupInfo(
        R"({"standardItem":[{"key":"ownerId","value":"u1"},{"key":"notification","value":"hi"},)"
        R"({"key":"selfRole","value":0}],"customItem":[{"key":"ck","value":"cv"}]})",
        "g1"));
    // selfRole is not among the keys taken from a push, so the 0 is ignored and the own role stays
    // 3, even though the current user's member row drops to 1 in the same call.
    EXPECT_EQ(text("select owner_id || '|' || notification || '|' || self_role from im_group where group_id='g1'"),
              "u1|hi|3");
    EXPECT_EQ(number("select group_member_role from im_group_member where group_id='g1' and group_member_id='me'"), 1);
    // The current user has the owner role in g3 too. An update by member id without the group id
    // would have lowered this row as well.
    EXPECT_EQ(number("select group_member_role from im_group_member where group_id='g3' and group_member_id='me'"), 3);
    EXPECT_EQ(text("select doc_value from im_group_extend where id='g1' and doc_key='ck'"), "cv");

    // Nothing of the key table: nothing written, custom items included.
    ASSERT_TRUE(dao.updateTcpNotifyGroupInfo(
        R"({"standardItem":[{"key":"bogus","value":"x"}],"customItem":[{"key":"c2","value":"v"}]})", "g1"));
    EXPECT_EQ(number("select count(1) from im_group_extend where doc_key='c2'"), 0);
    EXPECT_FALSE(dao.updateTcpNotifyGroupInfo("not json", "g1"));
}

TEST_F(GroupStoreTest, RemarksAndOwnRole)
{
    seedGroups();
    const std::string longRemark(5000, 'r'); // far beyond any fixed statement buffer: stored whole
    EXPECT_TRUE(dao.updateGroupRemark("g1", longRemark));
    EXPECT_EQ(text("select group_remark from im_group where group_id='g1'"), longRemark);
    // An update that matches no row still counts as success and does not create the group.
    EXPECT_TRUE(dao.updateGroupRemark("nope", "x"));
    EXPECT_EQ(number("select count(1) from im_group where group_id='nope'"), 0);

    GroupRecord r1, rMissing, r3;
    r1.groupId = "g2";
    r1.groupRemark = "two'";
    // The unknown group stands between two existing ones, so a save that stopped at it would leave
    // g3 without its remark.
    rMissing.groupId = "nope";
    rMissing.groupRemark = "x";
    r3.groupId = "g3";
    r3.groupRemark = "three";
    EXPECT_TRUE(dao.saveGroupRemarkList({r1, rMissing, r3}));
    EXPECT_EQ(text("select group_remark from im_group where group_id='g2'"), "two'");
    EXPECT_EQ(text("select group_remark from im_group where group_id='g3'"), "three");
    EXPECT_EQ(number("select count(1) from im_group where group_id='nope'"), 0);

    // This writes the current user's role in im_group, not a row of im_group_member.
    EXPECT_TRUE(dao.updateGroupMemberRole("g3", 2));
    EXPECT_EQ(number("select self_role from im_group where group_id='g3'"), 2);
}

TEST_F(GroupStoreTest, TransferGroupOwnerKeepsTheOldOwnersNewRoleAsOwnRole)
{
    seedGroups();
    // The arguments are the group, the new owner with the role to give, then the old owner with
    // the role that remains. Both member rows and the group row change together.
    ASSERT_TRUE(dao.transferGroupOwner("g1", "u1", 3, kSelf, 1));
    EXPECT_EQ(text("select owner_id from im_group where group_id='g1'"), "u1");
    // The own role follows the old owner's new role 1, not the new owner's 3, because the current
    // user is the one handing the group over.
    EXPECT_EQ(number("select self_role from im_group where group_id='g1'"), 1);
    EXPECT_EQ(number("select group_member_role from im_group_member where group_id='g1' and group_member_id='u1'"), 3);
    EXPECT_EQ(number("select group_member_role from im_group_member where group_id='g1' and group_member_id='me'"), 1);
}

TEST_F(GroupStoreTest, DismissAndLogicalDeletes)
{
    seedGroups();
    // With true the rows are kept and only marked: the group loses own role and member count, and
    // its members are flagged as removed.
    ASSERT_TRUE(dao.dismissGroup("g1", true));
    EXPECT_EQ(text("select del_flag || '|' || self_role || '|' || member_num from im_group where group_id='g1'"),
              "1|0|0");
    EXPECT_EQ(number("select count(1) from im_group_member where group_id='g1' and del_flag != 1"), 0);
    // All five rows are still there, among them u4, which was marked before the group was
    // dismissed.
    EXPECT_EQ(number("select count(1) from im_group_member where group_id='g1'"), 5);
    EXPECT_TRUE(dao.getJoinGroupList().empty());

    // With false the group row and its member rows are really deleted, and this works on a group
    // that is already marked as removed.
    ASSERT_TRUE(dao.dismissGroup("g1", false));
    EXPECT_EQ(number("select count(1) from im_group where group_id='g1'"), 0);
    EXPECT_EQ(number("select count(1) from im_group_member where group_id='g1'"), 0);
    EXPECT_EQ(number("select count(1) from im_group_extend where id='g1'"), 1); // custom items stay

    // Each call lowers the count again; an empty list changes nothing.
    ASSERT_TRUE(dao.deleteGroupsForLogic({"g3"}));
    ASSERT_TRUE(dao.deleteGroupsForLogic({"g3"}));
    // The count goes from 3 to 2 to 1: the second call does not notice that the group was already
    // left, so repeating it is not harmless.
    EXPECT_EQ(number("select member_num from im_group where group_id='g3'"), 1);
    EXPECT_EQ(number("select count(1) from im_group_member where group_id='g3' and del_flag = 1"), 2);
    EXPECT_TRUE(dao.deleteGroupsForLogic({}));
    // Without ids no condition must be left out by accident: g2 would otherwise have dropped below
    // 0.
    EXPECT_EQ(number("select member_num from im_group where group_id='g2'"), 0);
}

// --- members ---------------------------------------------------------------------------------

TEST_F(GroupStoreTest, AddUserToGroupStoresActiveOrdinaryMembers)
{
    seedGroups();
    // The request carries ids only. The role 1, the empty name, the current time and the active
    // flag are filled in by the store.
    ASSERT_TRUE(dao.addUserToGroup(R"({"groupId":"g3","memberList":[{"groupMemberId":"n1"},{"groupMemberId":"n2"}]})"));
    const auto r = rows("select group_member_role, group_member_name, join_time, del_flag from im_group_member "
                        "where group_id='g3' and group_member_id='n1'");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0], "1");
    EXPECT_EQ(r[0][1], "");
    // The join time comes from the clock during the call, hence the tolerance of five seconds.
    EXPECT_NEAR(std::stoll(r[0][2]), daoutil::nowSeconds(), 5);
    EXPECT_EQ(r[0][3], "0");
    // The count stays at 3 although two active rows were added, so whoever calls this has to get
    // the new count from elsewhere.
    EXPECT_EQ(number("select member_num from im_group where group_id='g3'"), 3); // unchanged
    EXPECT_FALSE(dao.addUserToGroup("[broken"));
}

TEST_F(GroupStoreTest, SaveGroupMemberSetsOwnRoleAndRecountsMembers)
{
    seedGroups();
    ASSERT_TRUE(
        dao.saveGroupMember({makeMember("g3", "u5"), makeMember("g3", kSelf), makeMember("g3", "u6", 1, 1)}, {}));
    // g3 started with own role 0. Saving a member row for the current user carries its role 1 over
    // to the group, which makes the group count as joined.
    EXPECT_EQ(number("select self_role from im_group where group_id='g3'"), 1);
    // The count is taken anew from the active rows: adding the two new active members to the
    // stored 3 would give 5, and counting the removed u6 would be wrong too.
    EXPECT_EQ(number("select member_num from im_group where group_id='g3'"), 4); // u1, u2, u5, me

    ASSERT_TRUE(dao.saveGroupMemberList({makeMember("g1", "u7")}, {}));
    // The list form stores u7 but leaves the group row alone. A recount would give 5: me, u1, u2,
    // u3 and u7.
    EXPECT_EQ(number("select member_num from im_group where group_id='g1'"), 4); // unchanged
    EXPECT_EQ(number("select self_role from im_group where group_id='g1'"), 3);
}

TEST_F(GroupStoreTest, MemberListJson)
{
    seedGroups();
    std::string json;
    ASSERT_TRUE(dao.getGroupMemberList("g1", json));
    const Json::Value list = parse(json);
    EXPECT_EQ(list["groupId"].asString(), "g1");
    // u3 is included here although it has no user row, as in getGroupInfo.
    EXPECT_EQ(list["groupMemberList"].size(), 4u);

    ASSERT_TRUE(dao.getGroupMemberList("g2", json));
    // For a group without members the groupMemberList key is missing altogether instead of holding
    // an empty array, so readers must allow for its absence.
    EXPECT_EQ(json, R"({"groupId":"g2"})");
}

TEST_F(GroupStoreTest, UpdateGroupMemberInfoWritesMappedItemsAndCustomItems)
{
    seedGroups();
    // del_flag is a real column but not a key that a caller may set, so the item is ignored while
    // the two beside it are written.
    ASSERT_TRUE(dao.updateGroupMemberInfo(
        R"({"groupId":"g1","groupMemberId":"u1","standardItem":[{"key":"groupMemberRole","value":2},)"
        R"({"key":"groupMemberName","value":"a'nn"},{"key":"del_flag","value":1}],)"
        R"("customItem":[{"key":"title","value":"dr"}]})"));
    const auto r = rows("select group_member_role, group_member_name, del_flag, typeof(group_member_role) from "
                        "im_group_member where group_id='g1' and group_member_id='u1'");
    ASSERT_EQ(r.size(), 1u);
    // The type shows that the JSON number was bound as an integer; stored as text it would print
    // the same "2".
    EXPECT_EQ(r[0], (std::vector<std::string>{"2", "a'nn", "0", "integer"}));
    EXPECT_EQ(text("select doc_value from im_group_member_extend where id='g1' and member_id='u1'"), "dr");

    // Only custom items: no member column changes.
    ASSERT_TRUE(dao.updateGroupMemberInfo(
        R"({"groupId":"g1","groupMemberId":"u2","customItem":[{"key":"title","value":"x"}]})"));
    EXPECT_EQ(number("select group_member_role from im_group_member where group_id='g1' and group_member_id='u2'"), 2);
    EXPECT_FALSE(dao.updateGroupMemberInfo("nope"));
}

TEST_F(GroupStoreTest, RemovingMembersCountsOnlyActiveRows)
{
    struct Case
    {
        const char *name;
        // Taking the store as a parameter lets one table mix calls of different methods and chains
        // of calls, such as the double quit.
        std::function<bool(GroupDao &)> call;
        long long memberNum;
        long long selfRole;
        const char *markedMembers; // ids of g1 with del_flag 1, in id order
    };
    // All counts start from 4 active members. Deleting u1 and u4 gives 3, as u4 was already
    // removed; deleting me and u2 gives 2 and own role 0. When the current user quits, the row is
    // marked and the own role cleared, but the count stays 4, unlike a quit of another member.
    const std::vector<Case> cases = {
        {"delete one active and one removed",
         [](GroupDao &d) {
             return d.deleteGroupMember("g1", {"u1", "u4"});
         },
         3, 3, "u1,u4"},
        {"delete none active",
         [](GroupDao &d) {
             return d.deleteGroupMember("g1", {"u4", "zz"});
         },
         4, 3, "u4"},
        {"delete self",
         [](GroupDao &d) {
             return d.deleteGroupMember("g1", {"me", "u2"});
         },
         2, 0, "me,u2,u4"},
        {"delete empty list", [](GroupDao &d) { return d.deleteGroupMember("g1", {}); }, 4, 3, "u4"},
        {"id list is data, not SQL",
         [](GroupDao &d) {
             return d.deleteGroupMember("g1", {"x') or ('1'='1", "u1' or '1'='1"});
         },
         4, 3, "u4"},
        {"quit twice counts once", [](GroupDao &d) { return d.quitGroup("g1", "u2") && d.quitGroup("g1", "u2"); }, 3, 3,
         "u2,u4"},
        {"own quit push", [](GroupDao &d) { return d.quitGroup("g1"); }, 4, 0, "me,u4"},
        {"own quit request", [](GroupDao &d) { return d.quitGroupByMe("g1"); }, 4, 0, "me,u4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec("delete from im_group; delete from im_group_member; delete from im_group_extend; delete from im_user;");
        seedGroups();
        ASSERT_TRUE(c.call(dao));
        EXPECT_EQ(number("select member_num from im_group where group_id='g1'"), c.memberNum);
        EXPECT_EQ(number("select self_role from im_group where group_id='g1'"), c.selfRole);
        EXPECT_EQ(text("select group_concat(group_member_id) from (select group_member_id from im_group_member "
                       "where group_id='g1' and del_flag = 1 order by group_member_id)"),
                  c.markedMembers);
        // Rows marked by these calls also lose their role. u4 is left out because the seed marks
        // it as removed with role 1 and the calls do not rewrite it.
        EXPECT_EQ(number("select count(1) from im_group_member where del_flag = 1 and group_member_role != 0 and "
                         "group_id = 'g1' and group_member_id != 'u4'"),
                  0);
        // The live member list follows the marks.
        std::string json;
        ASSERT_TRUE(dao.getGroupMemberList("g1", json));
        // The number of ids is the number of commas plus one, "u1,u4" giving 2. This holds because
        // u4 is marked in each case, so the text is not empty.
        const size_t marked = std::count(c.markedMembers, c.markedMembers + std::strlen(c.markedMembers), ',') + 1;
        const Json::Value list = parse(json);
        EXPECT_EQ(list["groupMemberList"].size(), 5 - marked);
        for (const auto &m : list["groupMemberList"])
            EXPECT_EQ(std::string(c.markedMembers).find(m["groupMemberId"].asString()), std::string::npos);
    }
}

TEST_F(GroupStoreTest, MemberSearchBindsKeywordsAsPatterns)
{
    seedGroups();
    // The doubled quotes store the remark as x' or '1, so a keyword with quotes has something real
    // to match.
    exec("insert into im_user (user_id, user_name, remark) values ('u9','Zed','50%_off'),('u8','Yan','x'' or ''1');");
    // u8 is marked as removed in g3, which shows that the search does not look at del_flag.
    exec("insert into im_group_member (group_id, group_member_id, group_member_name, del_flag) values "
         "('g3','u9','a_b',0),('g3','u8','axb',1);");
    struct Case
    {
        int type;
        // One matching keyword is enough: "ann" finds 'annie' and "boss" finds 'boss', and both
        // members are returned.
        std::list<std::string> keywords;
        std::vector<std::string> members; // "group/member" in any order
    };
    const std::vector<Case> cases = {
        {0, {"Bob"}, {"g1/u2", "g3/u2"}},
        {0, {"50%_"}, {"g3/u9"}},         // "%" and "_" keep their pattern meaning
        {1, {"a_b"}, {"g3/u9", "g3/u8"}}, // "_" matches any one character; removed members are found too
        {1, {"ann", "boss"}, {"g1/u1", "g1/me"}},
        {0, {"' or '1'='1"}, {}}, // quotes are part of the keyword
        {0, {"x' or '1"}, {"g3/u8"}},
    };
    for (const auto &c : cases) {
        std::string json = "untouched";
        ASSERT_TRUE(dao.searchGroupMembers(c.type, c.keywords, json)) << c.keywords.front();
        // A multiset, so that a member returned twice makes the comparison fail instead of
        // vanishing.
        std::multiset<std::string> found;
        const Json::Value result = parse(json);
        for (const auto &m : result["members"]) {
            found.insert(m["groupId"].asString() + "/" + m["groupMemberId"].asString());
            // The key that holds the matched name depends on the search type, and its spelling
            // differs too: userRemark for 0, group_member_name for 1.
            EXPECT_TRUE(m.isMember(c.type == 0 ? "userRemark" : "group_member_name"));
        }
        EXPECT_EQ(found, std::multiset<std::string>(c.members.begin(), c.members.end())) << c.keywords.front();
        if (c.members.empty()) {
            EXPECT_EQ(json, "null");
        }
    }
    std::string json = "untouched";
    // An unknown type succeeds without writing anything, so the caller keeps whatever the text
    // held before, whereas a search without hits overwrites it with "null".
    EXPECT_TRUE(dao.searchGroupMembers(2, {"Bob"}, json));
    EXPECT_EQ(json, "untouched");
    EXPECT_FALSE(dao.searchGroupMembers(1, {}, json)); // an empty keyword list is not a valid search
    EXPECT_EQ(json, "untouched");
}

// --- applications, friend groups, sync sequences ---------------------------------------------

TEST_F(GroupStoreTest, JoinApplicationsAreListedPerGroup)
{
    seedGroups();
    // The read flag is not set here; the list below relies on a new application starting as
    // unread.
    auto apply = [](const char *group, const char *user, long long time) {
        GroupApplyRecord a;
        a.groupId = group;
        a.userId = user;
        a.applyAdditional = "let me in";
        a.applyTime = time;
        return a;
    };
    ASSERT_TRUE(dao.saveGroupApply(apply("g1", "u1", 10)));
    ASSERT_TRUE(dao.saveGroupApply(apply("g1", "nouser", 11)));
    ASSERT_TRUE(dao.saveGroupApply(apply("g3", "u2", 12)));

    std::string json;
    ASSERT_TRUE(dao.getApplyJoinGroupList("g1", json));
    Json::Value list = parse(json);
    EXPECT_EQ(list["groupId"].asString(), "g1");
    ASSERT_EQ(list["groupApplyList"].size(), 1u); // g3's application and the one without user row stay out
    // The applicant's name comes from im_user, which is why the application of "nouser" cannot
    // appear.
    EXPECT_EQ(list["groupApplyList"][0]["userId"].asString(), "u1");
    EXPECT_EQ(list["groupApplyList"][0]["userName"].asString(), "Ann");
    EXPECT_EQ(list["groupApplyList"][0]["applyTime"].asInt64(), 10);
    EXPECT_EQ(list["groupApplyList"][0]["isRead"].asInt(), 0);

    ASSERT_TRUE(dao.getApplyJoinGroupList("g2", json));
    EXPECT_EQ(json, R"({"groupId":"g2"})");

    // An application is addressed by group and user together, so the one of u2 in g3 stays unread.
    ASSERT_TRUE(dao.setJoinGroupApplyReaded("g1", "u1"));
    EXPECT_EQ(number("select is_read from im_group_apply where group_id='g1' and user_id='u1'"), 1);
    EXPECT_EQ(number("select is_read from im_group_apply where group_id='g3' and user_id='u2'"), 0);
}

TEST_F(GroupStoreTest, ApprovingAnApplicationStoresARemovedMemberRow)
{
    seedGroups();
    GroupApplyRecord a;
    a.groupId = "g3";
    a.userId = "u5";
    ASSERT_TRUE(dao.saveGroupApply(a));
    a.userId = "u6";
    ASSERT_TRUE(dao.saveGroupApply(a));

    // Status 2 is recorded on the application alone; only status 1 below adds a member row.
    ASSERT_TRUE(dao.approveJoinGroupApply("g3", "u5", 2, 777));
    EXPECT_EQ(number("select approve_status from im_group_apply where user_id='u5'"), 2);
    // The approval time is taken from the clock. The 777 passed in is used as the join time of the
    // member row and does not appear here.
    EXPECT_NEAR(number("select approve_time from im_group_apply where user_id='u5'"), daoutil::nowSeconds(), 5);
    EXPECT_EQ(number("select count(1) from im_group_member where group_member_id='u5'"), 0);

    ASSERT_TRUE(dao.approveJoinGroupApply("g3", "u6", 1, 777));
    const auto r = rows("select group_member_role, group_member_name, join_time, del_flag from im_group_member "
                        "where group_id='g3' and group_member_id='u6'");
    ASSERT_EQ(r.size(), 1u);
    // The row is stored with del_flag 1, so the new member is not listed or counted until
    // something else stores the row as active.
    EXPECT_EQ(r[0], (std::vector<std::string>{"1", "", "777", "1"}));
    EXPECT_EQ(number("select member_num from im_group where group_id='g3'"), 3);
}

TEST_F(GroupStoreTest, FriendGroupsAndSyncSequences)
{
    FriendGroupRecord fg;
    fg.groupId = "f1";
    fg.groupName = "Work";
    fg.groupSequence = 4;
    ASSERT_TRUE(dao.saveFriendGroup(fg));
    ASSERT_TRUE(dao.renameFriendGroup("f1", "Wo'rk"));
    // The sequence is still 4: renaming changes the name in place and does not rewrite the row.
    EXPECT_EQ(text("select group_name || '|' || group_sequence from im_friend_group"), "Wo'rk|4");
    EXPECT_TRUE(dao.renameFriendGroup("nope", "x"));
    EXPECT_EQ(number("select count(1) from im_friend_group"), 1);

    // A sequence that was not stored yet reads as 0, so callers need no separate check for the
    // first sync.
    EXPECT_EQ(dao.getSyncItemSequence("g1", 2), 0);
    ASSERT_TRUE(dao.saveSyncMultiItemSequence("g1", 57, 2));
    EXPECT_EQ(dao.getSyncItemSequence("g1", 2), 57);
    // The number is kept per id and type: storing 57 for type 2 leaves type 1 of the same id at 0.
    EXPECT_EQ(dao.getSyncItemSequence("g1", 1), 0);
    // Beyond the 32-bit range, so the binding has to take a 64-bit value.
    ASSERT_TRUE(dao.saveSyncMultiItemSequence("g1", 9000000000LL, 2));
    ASSERT_TRUE(dao.saveSyncMultiItemSequence("g1", 12, 2)); // a lower value replaces a higher one
    EXPECT_EQ(dao.getSyncItemSequence("g1", 2), 12);
}

} // namespace
