// Writes the database refuses (a trigger aborts the statement): single-statement writes report
// the failure, batch writers roll the whole batch back, and the best-effort writers keep the rows
// that went in, each as its contract says.

#include "bimsdk/cache/dao/blacklistdao.h"
#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "socialstore_fixture.h"

#include <cctype>
#include <functional>

using namespace socialstore_test;

namespace {

// One row of the table that drives RefusedWriteTest. The test seeds a database, installs a trigger
// built from `refuse`, runs `call`, then compares its return value with `result` and the first
// value of `check` with `expected`. Both comparisons matter: a write can report failure and still
// leave half of its rows behind, or keep good rows and still report success.
struct RefusedCase
{
    const char *name;
    // Spliced into the text of a `create trigger ... before` statement, so it must be valid SQLite
    // at that spot. A `when` condition narrows the refusal to one row of a batch and lets the
    // other rows reach the table.
    const char *refuse; // "<event> on <table> [when <condition>]"
    // Deferred in a function because the table is built when the tests are registered, before a
    // fixture has set up a database. The DAO objects are therefore created only when the case
    // runs.
    std::function<bool()> call;
    // False for the single-statement and transaction rows. In the best-effort group it varies: two
    // writers return true although a row was refused, two return false although a row was kept.
    bool result;
    const char *check; // a query whose first value shows what was stored
    const char *expected;
};

// GoogleTest prints the parameter of a failing case through this operator. Without it the struct,
// which has no other printable form, would show up as raw bytes.
std::ostream &operator<<(std::ostream &out, const RefusedCase &c)
{
    return out << c.name;
}

// Faces built here share faceId 2 and differ only in originalMd5, which is also the column the
// saveFaceList trigger condition tests. The seeded face has id 1 and md5 'm', so neither value
// collides with it.
FaceRecord face(const std::string &md5)
{
    FaceRecord f;
    f.faceId = 2;
    f.originalMd5 = md5;
    return f;
}

// The name is derived from the id, so group("g1") would be called "Gg1", which differs from the
// seeded "One".
GroupRecord group(const std::string &id)
{
    GroupRecord g;
    g.groupId = id;
    g.groupName = "G" + id;
    return g;
}

GroupMemberRecord member(const std::string &groupId, const std::string &id)
{
    GroupMemberRecord m;
    m.groupId = groupId;
    m.memberId = id;
    m.role = 1;
    return m;
}

// `id` is the owner of the item: a group id for member items, with `member` naming the person, or
// a user id for user items, where `member` is passed empty.
ExtendItemRecord item(const std::string &id, const std::string &member, const std::string &key)
{
    ExtendItemRecord i;
    i.id = id;
    i.memberId = member;
    i.key = key;
    i.value = "v";
    return i;
}

// Gives a name unlike the seeded one on purpose: profile("me") carries "Nme" while the table holds
// "Me", so an overwrite that slipped through would change the value the check reads.
ProfileRecord profile(const std::string &id)
{
    ProfileRecord p;
    p.userId = id;
    p.userName = "N" + id;
    return p;
}

FriendApplyRecord apply(const std::string &id)
{
    FriendApplyRecord a;
    a.userId = id;
    return a;
}

FriendRecord refusedFriend(const std::string &id)
{
    FriendRecord f;
    f.userId = id;
    return f;
}

// The rows come in three groups by contract: single statements, batches in one transaction, and
// best effort. A new row belongs in the group whose promise it tests, and its `expected` must be
// worked out from the rows that RefusedWriteTest::SetUp inserts.
const std::vector<RefusedCase> &refusedCases()
{
    static const std::vector<RefusedCase> cases = {
        // Single statements: the refusal is the result.
        {"saveFace", "insert on im_face", [] { return FaceDao().saveFace(face("n")); }, false,
         "select count(1) from im_face", "1"},
        {"setFaceTop", "update on im_face", [] { return FaceDao().setFaceTop("m", 9); }, false,
         "select top from im_face", "1"},
        {"deleteFace", "update on im_face", [] { return FaceDao().deleteFace("m"); }, false,
         "select del_flag from im_face", "0"},
        {"setLastSyncSequence", "insert on im_sync_item", [] { return FaceDao().setLastSyncSequence(5); }, false,
         "select count(1) from im_sync_item where item_name = 'syncCustomEmoji'", "0"},
        {"saveNewFriendApply", "insert on im_friend_apply", [] { return FriendDao().saveNewFriendApply(apply("n")); },
         false, "select count(1) from im_friend_apply", "1"},
        {"deleteNewFriendApplyList", "delete on im_friend_apply",
         [] { return FriendDao().deleteNewFriendApplyList("u"); }, false, "select count(1) from im_friend_apply", "1"},
        {"updateFriendApply", "update on im_friend_apply", [] { return FriendDao().updateFriendApply("u", 2, 3); },
         false, "select approve_status from im_friend_apply", "0"},
        {"updateFriendApplyReaded", "update on im_friend_apply",
         [] { return FriendDao().updateFriendApplyReaded("u"); }, false, "select is_read from im_friend_apply", "0"},
        {"updateFriendApplyAllReaded", "update on im_friend_apply",
         [] { return FriendDao().updateFriendApplyAllReaded(); }, false, "select is_read from im_friend_apply", "0"},
        {"deleteAllFriendApply", "delete on im_friend_apply", [] { return FriendDao().deleteAllFriendApply(); }, false,
         "select count(1) from im_friend_apply", "1"},
        {"deleteAllFriend", "delete on im_friend", [] { return FriendDao().deleteAllFriend(); }, false,
         "select count(1) from im_friend", "1"},
        {"deleteFromBlackList", "delete on im_blacklist", [] { return FriendDao().deleteFromBlackList({"x"}); }, false,
         "select count(1) from im_blacklist", "1"},
        {"deleteAllBlackList", "delete on im_blacklist", [] { return FriendDao().deleteAllBlackList(); }, false,
         "select count(1) from im_blacklist", "1"},
        {"BlacklistDao::deleteBlackList", "delete on im_blacklist",
         [] { return BlacklistDao().deleteBlackList({"x"}); }, false, "select count(1) from im_blacklist", "1"},
        {"saveLastSeqence", "insert on im_sync_item", [] { return FriendDao().saveLastSeqence("syncBlackList", 8); },
         false, "select last_sequence from im_sync_item where item_name = 'syncBlackList'", "0"},
        {"updateGroupRemark", "update on im_group", [] { return GroupDao().updateGroupRemark("g1", "new"); }, false,
         "select group_remark from im_group", "rem"},
        {"updateGroupMemberRole", "update on im_group", [] { return GroupDao().updateGroupMemberRole("g1", 1); }, false,
         "select self_role from im_group", "3"},
        {"saveGroupApply", "insert on im_group_apply",
         [] {
             // The seeded application is from user 'u', so this one for 'new' would be a second
             // row. The count of 1 shows that it was not stored.
             GroupApplyRecord a;
             a.groupId = "g1";
             a.userId = "new";
             return GroupDao().saveGroupApply(a);
         },
         false, "select count(1) from im_group_apply", "1"},
        {"setJoinGroupApplyReaded", "update on im_group_apply",
         [] { return GroupDao().setJoinGroupApplyReaded("g1", "u"); }, false, "select is_read from im_group_apply",
         "0"},
        {"saveFriendGroup", "insert on im_friend_group",
         [] {
             FriendGroupRecord fg;
             fg.groupId = "new";
             return GroupDao().saveFriendGroup(fg);
         },
         false, "select count(1) from im_friend_group", "1"},
        {"renameFriendGroup", "update on im_friend_group", [] { return GroupDao().renameFriendGroup("fg", "X"); },
         false, "select group_name from im_friend_group", "Friends"},
        {"saveSyncMultiItemSequence", "insert on im_sync_multi_item",
         [] { return GroupDao().saveSyncMultiItemSequence("g1", 4, 1); }, false,
         "select count(1) from im_sync_multi_item", "0"},
        {"updateUserInfo(profile)", "insert on im_user", [] { return UserDao().updateUserInfo(profile("me")); }, false,
         "select user_name from im_user where user_id = 'me'", "Me"},
        {"updateUserStandInfo", "update on im_user",
         [] {
             // No user id is passed, as this call writes to the own row. The check therefore reads
             // the name of 'me'.
             return UserDao().updateUserStandInfo({{"userName", "X"}});
         },
         false, "select user_name from im_user where user_id = 'me'", "Me"},

        // Batches in one transaction: nothing of the batch stays.
        {"saveGroupList(groups, items)", "insert on im_group when new.group_id = 'b'",
         [] {
             // 'a' comes first and passes the trigger condition, then 'b' is refused. Only a
             // rollback brings the count back to the single seeded group; without it 'a' would
             // stay and the count would be 2. The spelled-out empty list selects the overload that
             // also takes extension items, which must not be confused with the best-effort one
             // that takes groups alone.
             return GroupDao().saveGroupList({group("a"), group("b")}, std::list<ExtendItemRecord>{});
         },
         false, "select count(1) from im_group", "1"},
        {"saveGroupList(full)", "insert on im_group_member_extend",
         [] { return GroupDao().saveGroupList({group("a")}, {member("a", "me")}, {}, {item("a", "me", "k")}); }, false,
         "select count(1) from im_group", "1"},
        {"saveGroupMember", "update on im_group", [] { return GroupDao().saveGroupMember({member("g1", "n1")}, {}); },
         false, "select count(1) from im_group_member", "2"},
        {"saveGroupMemberList", "insert on im_group_member_extend",
         [] { return GroupDao().saveGroupMemberList({member("g1", "n1")}, {item("g1", "n1", "k")}); }, false,
         "select count(1) from im_group_member", "2"},
        {"transferGroupOwner", "update on im_group_member when new.group_member_id = 'me'",
         [] { return GroupDao().transferGroupOwner("g1", "u1", 3, "me", 1); }, false,
         "select owner_id || '|' || self_role from im_group", "me|3"},
        {"dismissGroup", "update on im_group_member", [] { return GroupDao().dismissGroup("g1", true); }, false,
         "select del_flag from im_group", "0"},
        {"deleteGroupsForLogic", "update on im_group_member", [] { return GroupDao().deleteGroupsForLogic({"g1"}); },
         false, "select self_role || '|' || member_num from im_group", "3|2"},
        {"deleteGroupMember", "update on im_group", [] { return GroupDao().deleteGroupMember("g1", {"u1"}); }, false,
         "select del_flag from im_group_member where group_member_id = 'u1'", "0"},
        {"quitGroup(member)", "update on im_group", [] { return GroupDao().quitGroup("g1", "u1"); }, false,
         "select del_flag from im_group_member where group_member_id = 'u1'", "0"},
        {"quitGroup", "update on im_group_member", [] { return GroupDao().quitGroup("g1"); }, false,
         "select self_role from im_group", "3"},
        {"quitGroupByMe", "update on im_group_member", [] { return GroupDao().quitGroupByMe("g1"); }, false,
         "select self_role from im_group", "3"},
        {"approveJoinGroupApply", "insert on im_group_member",
         [] { return GroupDao().approveJoinGroupApply("g1", "u", 1, 5); }, false,
         "select approve_status from im_group_apply", "0"},
        {"updateGroupInfo", "insert on im_group_extend",
         [] {
             // The push changes two tables, and only the insert into im_group_extend is refused.
             // The new name on its own would be accepted, so finding "One" again shows that name
             // and custom item stand or fall together. The id handed back is not examined here.
             std::string id;
             return GroupDao().updateGroupInfo(R"({"groupId":"g1","groupName":"X","customItem":[{"key":"k"}]})", id);
         },
         false, "select group_name from im_group", "One"},
        {"updateTcpNotifyGroupInfo", "insert on im_group_extend",
         [] {
             // Making 'u1' the owner touches the group row and the member roles. The check joins
             // the owner and the role of 'me' into one string, so "me|3" holds only if both tables
             // are back to, or still at, their seeded state.
             return GroupDao().updateTcpNotifyGroupInfo(
                 R"({"standardItem":[{"key":"ownerId","value":"u1"}],"customItem":[{"key":"k"}]})", "g1");
         },
         false,
         "select owner_id || '|' || (select group_member_role from im_group_member where group_member_id='me')"
         " from im_group",
         "me|3"},
        {"updateGroupMemberInfo", "insert on im_group_member_extend",
         [] {
             // The renamed member is 'u1', seeded as 'ann'. The refusal hits the custom item, and
             // the standard item in the same push must not survive it.
             return GroupDao().updateGroupMemberInfo(
                 R"({"groupId":"g1","groupMemberId":"u1","standardItem":[{"key":"groupMemberName","value":"X"}],)"
                 R"("customItem":[{"key":"k","value":"v"}]})");
         },
         false, "select group_member_name from im_group_member where group_member_id = 'u1'", "ann"},
        {"saveFriendList(page)", "insert on im_user",
         [] { return FriendDao().saveFriendList({refusedFriend("n")}, {}, {profile("n")}, {}, {}, {}, {}, {}); }, false,
         "select count(1) from im_friend", "1"},
        {"saveFriendList(added)", "update on im_user",
         [] { return FriendDao().saveFriendList({refusedFriend("n")}, {profile("me")}, {}); }, false,
         "select count(1) from im_friend", "1"},
        {"deleteFriend", "delete on im_friend_extend", [] { return FriendDao().deleteFriend({"f"}); }, false,
         "select count(1) from im_friend", "1"},
        {"updaetUserInfo", "update on im_user",
         [] {
             bool called = false;
             // The callback only records that it ran. A refused write must neither return true nor
             // notify the caller.
             BIMCommCallback done([&called](int, const char *, const char *, const void *) { called = true; }, nullptr);
             // One friend gets a group and a remark. The trigger refuses the update of im_user,
             // while the check looks at im_friend_group_relation, so the group link must be gone
             // as well although its own table refuses nothing.
             const bool ok = FriendDao().updaetUserInfo(
                 R"({"data":[{"toId":"f","standardItem":[{"key":"group","value":["fg"]},{"key":"remark","value":"r"}]}]})",
                 done);
             // Folds two conditions into the one bool a row can hold: false comes out only if the
             // call failed and the callback stayed silent.
             return ok || called;
         },
         false, "select count(1) from im_friend_group_relation", "0"},
        {"updateFriendInfo", "update on im_user",
         [] {
             // The same two items as in the row above, but this method takes an already parsed
             // tree, with `userList` and `userId` in place of `data` and `toId`, and has no
             // callback to watch.
             Json::Value push;
             std::string error;
             Brevanto::IM::readJson(
                 R"({"userList":[{"userId":"f","standardItem":[{"key":"group","value":["fg"]},{"key":"remark","value":"r"}]}]})",
                 push, error);
             return FriendDao().updateFriendInfo(push);
         },
         false, "select count(1) from im_friend_group_relation", "0"},
        {"saveNewFriendApplyList", "insert on im_friend_apply when new.user_id = 'b'",
         [] {
             return FriendDao().saveNewFriendApplyList({apply("a"), apply("b")});
         },
         false, "select count(1) from im_friend_apply", "1"},
        {"addToBlackList", "insert on im_blacklist when new.user_id = 'b'",
         [] {
             // A marker value, so that a write to the output string is noticed even if it only
             // empties it. On failure the string must keep what the caller had in it.
             std::string out = "untouched";
             return FriendDao().addToBlackList({"a", "b"}, out) || out != "untouched";
         },
         false, "select count(1) from im_blacklist", "1"},
        {"saveBlackList", "insert on im_user",
         [] {
             // The black-list entry 'a' goes to a table that accepts it; the profile 'n' is what
             // gets refused. The count of 1 is the seeded 'x', so the entry does not outlive the
             // failed profile.
             return FriendDao().saveBlackList({{"a", 1}}, {}, {}, {}, {}, {profile("n")});
         },
         false, "select count(1) from im_blacklist", "1"},
        {"saveUserList", "insert on im_user when new.user_id = 'b'",
         [] {
             // Here the untouched count is 2, since the seed holds the users 'me' and 'f'. A
             // leftover 'a' would make it 3.
             return UserDao().saveUserList({profile("a"), profile("b")});
         },
         false, "select count(1) from im_user", "2"},
        {"updateUserInfo(push)", "insert on im_user_extend",
         [] {
             // The name change alone would succeed, because the trigger guards im_user_extend and
             // not im_user. It has to be undone when the custom item is refused.
             Json::Value push;
             std::string error;
             Brevanto::IM::readJson(
                 R"({"userId":"me","standardItem":[{"key":"userName","value":"X"}],"customItem":[{"key":"k"}]})", push,
                 error);
             return UserDao().updateUserInfo(push);
         },
         false, "select user_name from im_user where user_id = 'me'", "Me"},
        {"saveBlacklistList", "insert on im_blacklist when new.user_id = 'b'",
         [] {
             return BlacklistDao().saveBlacklistList({{"a", 1}, {"b", 2}});
         },
         false, "select count(1) from im_blacklist", "1"},
        {"saveFaceList", "insert on im_face when new.original_md5 = 'b'",
         [] {
             return FaceDao().saveFaceList({face("a"), face("b")});
         },
         false, "select count(1) from im_face", "1"},

        // Best effort by contract: the rows that went in stay.
        {"saveGroupList(groups)", "insert on im_group when new.group_id = 'a'",
         [] {
             // The refused group is the first of the two, so finding 'b' proves that the loop goes
             // on after a failure and does not merely keep what came before it. The inner query
             // sorts the ids to give the joined string a fixed order: "b,g1".
             return GroupDao().saveGroupList(std::list<GroupRecord>{group("a"), group("b")});
         },
         true, "select group_concat(group_id) from (select group_id from im_group order by group_id)", "b,g1"},
        {"saveUserExtendList", "insert on im_user_extend when new.doc_key = 'bad'",
         [] {
             // The bad item again leads, and the call still returns true: this writer does not
             // report a row it had to skip.
             return UserDao().saveUserExtendList({item("me", "", "bad"), item("me", "", "good")});
         },
         true, "select group_concat(doc_key) from im_user_extend", "good"},
        {"addUserToGroup", "insert on im_group_member when new.group_member_id = 'n2'",
         [] {
             // Unlike the two writers above, this one returns false when a member is refused, yet
             // 'n1' stays in the group. A caller must not read false as "nothing was stored".
             return GroupDao().addUserToGroup(
                 R"({"groupId":"g1","memberList":[{"groupMemberId":"n1"},{"groupMemberId":"n2"}]})");
         },
         false, "select count(1) from im_group_member where group_member_id = 'n1'", "1"},
        {"saveGroupRemarkList", "update on im_group when new.group_id = 'g2'",
         [] {
             // 'g1' takes its remark and 'g2' is refused, so the call returns false with the first
             // remark kept. The expected "first," ends in a comma because group_concat still adds
             // an empty string as an item; a NULL remark would be skipped and the comma would
             // vanish.
             GroupRecord a = group("g1"), b = group("g2");
             a.groupRemark = "first";
             b.groupRemark = "second";
             return GroupDao().saveGroupRemarkList({a, b});
         },
         false, "select group_concat(group_remark) from (select group_remark from im_group order by group_id)",
         "first,"},
    };
    return cases;
}

// Seeds the rows that the checks in the table count on, again for each case. SQLite triggers fire
// once per affected row, so an update or delete trigger refuses nothing unless a matching row
// exists. Removing a seed row can therefore make a case fail because its write has nothing to hit,
// and adding one shifts the expected counts.
class RefusedWriteTest : public SocialStoreTest, public ::testing::WithParamInterface<RefusedCase>
{
protected:
    void SetUp() override
    {
        SocialStoreTest::SetUp();
        // The group agrees with the member rows that follow: owner 'me' with role 3, and a
        // member_num of 2 for 'me' and 'u1'. Keep them in step, since some checks read the group
        // row and others the members.
        exec("insert into im_group (group_id, group_name, group_remark, owner_id, self_role, member_num, del_flag) "
             "values ('g1','One','rem','me',3,2,0);");
        exec("insert into im_group_member (group_id, group_member_id, group_member_role, group_member_name, "
             "del_flag) values ('g1','me',3,'boss',0),('g1','u1',1,'ann',0);");
        // The status and read flags start at 0, so an update that got through would be visible in
        // the checks.
        exec("insert into im_group_apply (group_id, user_id, approve_status, is_read) values ('g1','u',0,0);");
        exec("insert into im_user (user_id, user_name) values ('me','Me'),('f','Fred');");
        exec("insert into im_face (face_id, original_md5, top, del_flag) values (1,'m',1,0);");
        exec("insert into im_friend_apply (user_id, approve_status, is_read) values ('u',0,0);");
        exec("insert into im_blacklist (user_id, black_time) values ('x',1);");
        exec("insert into im_friend (user_id) values ('f');");
        // deleteFriend has its refusal on this table, so the friend 'f' needs an extension row for
        // the trigger to fire at all.
        exec("insert into im_friend_extend (id, doc_key, doc_value) values ('f','k','v');");
        exec("insert into im_friend_group (group_id, group_name) values ('fg','Friends');");
    }
};

TEST_P(RefusedWriteTest, ReportsAndKeepsAsItsContractSays)
{
    const RefusedCase &c = GetParam();
    // Only this case needs a second group, and other checks expect exactly one row in im_group, so
    // it is not part of SetUp. The remark is stored as an empty string and not left NULL because
    // the check depends on the difference.
    if (std::string(c.name) == "saveGroupRemarkList")
        exec("insert into im_group (group_id, group_remark, del_flag) values ('g2','',0);");
    // Comes after all seeding, or triggers on insert would refuse the seed rows too. raise(abort)
    // undoes only the statement that hit it and leaves a surrounding transaction open with its
    // earlier rows, so a batch disappears only if the DAO itself rolls back.
    exec(std::string("create trigger refuse_write before ") + c.refuse + " begin select raise(abort, 'refused'); end;");
    // Both comparisons are EXPECT, so a wrong return value does not hide what was stored.
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(text(c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(SocialStores, RefusedWriteTest, ::testing::ValuesIn(refusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so brackets, commas and colons are dropped:
                             // "saveGroupList(groups, items)" becomes "saveGroupListgroupsitems".
                             // The row index is appended to keep names unique, as in "saveFace_0",
                             // which means that a row inserted in the middle renames those after
                             // it.
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             }
                             return name + "_" + std::to_string(info.index);
                         });

// A commit the database refuses (a deferred foreign key that is still broken at the end): the call fails,
// nothing of it stays, and the connection goes back to the pool without an open transaction.
class FailingCommitTest : public SocialStoreTest
{
protected:
    // Lets each statement succeed and makes the COMMIT fail. After the given event the trigger
    // adds a child row whose parent does not exist, and the deferred key is checked only when the
    // transaction ends. This reaches the failure path that the refused statements above cannot.
    void breakCommitsAfter(const std::string &event)
    {
        // SQLite leaves foreign keys unenforced by default and keeps the setting per connection.
        // Without it the orphan row would commit without complaint.
        exec("PRAGMA foreign_keys = ON;");
        exec("create table t_parent (id text primary key);");
        exec("create table t_child (pid text references t_parent(id) deferrable initially deferred);");
        exec("create trigger break_commit after " + event + " begin insert into t_child values ('missing'); end;");
    }
    // Removes only the trigger; the two helper tables stay until the caller drops them.
    void repairCommits() { exec("drop trigger break_commit;"); }
};

TEST_F(FailingCommitTest, CallFailsAndLeavesNoOpenTransaction)
{
    // Has no field for the expected result, as a failed commit must make each of these calls
    // return false.
    struct Case
    {
        const char *event;
        std::function<bool()> call;
        const char *check;
    };
    // Declared before the table because a lambda in it holds a reference to this flag.
    bool called = false;
    // Each batch has a single record, so the failure cannot come from a later row, and the trigger
    // event names the table the check counts. Nothing is seeded here, which is why the expected
    // count is 0.
    const std::vector<Case> cases = {
        {"insert on im_face", [] { return FaceDao().saveFaceList({face("a")}); }, "select count(1) from im_face"},
        {"insert on im_group", [] { return GroupDao().saveGroupList({group("a")}, std::list<ExtendItemRecord>{}); },
         "select count(1) from im_group"},
        {"insert on im_friend",
         [] { return FriendDao().saveFriendList({refusedFriend("a")}, {}, {}, {}, {}, {}, {}, {}); },
         "select count(1) from im_friend"},
        {"insert on im_friend_extend",
         [&called] {
             // Success may be announced only after the commit, so the callback must stay silent
             // here although the insert itself went through.
             BIMCommCallback done([&called](int, const char *, const char *, const void *) { called = true; }, nullptr);
             return FriendDao().updaetUserInfo(R"({"data":[{"toId":"a","customItem":[{"key":"k","value":"v"}]}]})",
                                               done) ||
                    called;
         },
         "select count(1) from im_friend_extend"},
        {"insert on im_user", [] { return UserDao().saveUserList({profile("a")}); }, "select count(1) from im_user"},
        {"insert on im_blacklist",
         [] {
             std::string out = "untouched";
             return FriendDao().addToBlackList({"a"}, out) || out != "untouched";
         },
         "select count(1) from im_blacklist"},
    };
    // All cases share one database, so each pass has to undo its own set-up before the next one
    // starts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        breakCommitsAfter(c.event);
        EXPECT_FALSE(c.call());
        // Has to come before the later save of a face: in the first case the trigger sits on
        // im_face and would break that commit as well.
        repairCommits();
        // The child goes first so that nothing refers to t_parent when it is dropped. Both must
        // go, or creating them in the next pass would fail.
        exec("drop table t_child; drop table t_parent;");
        EXPECT_EQ(text(c.check), "0");
        // A transaction left open would make the next one fail to begin.
        EXPECT_TRUE(FaceDao().saveFaceList({face("ok")}));
        // Removes the 'ok' row of the probe, so each pass begins with im_face empty.
        exec("delete from im_face;");
    }
}

} // namespace
