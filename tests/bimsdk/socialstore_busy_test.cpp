// Every method of the social stores while the single pooled connection is held elsewhere (and after
// logout closed the pool): each returns its failure value at once, writes nothing, leaves its output
// alone and logs nothing (except the one method whose contract names a line).

#include "bimsdk/bimcallback.h"
#include "bimsdk/cache/dao/blacklistdao.h"
#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "socialstore_fixture.h"

#include <functional>
#include <mutex>

using namespace socialstore_test;

namespace {

// Held while collectLog appends, so lines arriving from different threads cannot damage the
// vector.
std::mutex g_logMutex;
// File-level because collectLog is a plain function registered with null user data. It is emptied
// before each case, so its content belongs to that case alone.
std::vector<std::string> g_logLines;

// The level and the user data are ignored: a line of any severity counts as logging.
void collectLog(BIMLogLevel, const char *line, const void *)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Building a std::string from a null pointer is undefined, so a null line is stored as "". It
    // still adds an entry and therefore still fails a case that expects silence.
    g_logLines.push_back(line ? line : "");
}

// One row of the table that checkAllFailSoftly runs. Rows are brace-initialised in member order,
// and leaving out the third value means the case must stay silent.
struct BusyCase
{
    // Printed when the case fails. Overloads get a suffix, such as the argument count, so that
    // they can be told apart.
    const char *name;
    // True when the call gave its failure value and left its outputs as they were.
    std::function<bool()> failsSoftly;
    // Null means that no line may be logged. Otherwise exactly one line must arrive and contain
    // this text somewhere in it.
    const char *expectedLog = nullptr; // a line the contract names for this case
};

// Start value for string outputs. It is not empty, so a method that clears its output is told
// apart from one that never touches it.
const std::string kOut = "untouched";

// Builds the table without calling any store method; the calls happen later, when
// checkAllFailSoftly runs each lambda. To cover a new method, add a row whose lambda returns true
// for the failing outcome.
std::vector<BusyCase> busyCases()
{
    // Held by shared_ptr because the lambdas outlive this function: each [=] copies the pointer
    // and keeps the store alive. The copy is const inside the lambda but the store behind it is
    // not, so non-const methods can still be called.
    auto group = std::make_shared<GroupDao>();
    auto friends = std::make_shared<FriendDao>();
    auto users = std::make_shared<UserDao>();
    auto blacklist = std::make_shared<BlacklistDao>();
    auto faces = std::make_shared<FaceDao>();
    // The ids used here and in the calls below match rows inserted by SetUp, such as group g with
    // member m, so a write that got through would have something to change.
    GroupRecord groupRecord;
    groupRecord.groupId = "g";
    GroupMemberRecord member;
    member.groupId = "g";
    member.memberId = "m";
    // True only when the call returned false and the output still holds the marker. The output is
    // taken by reference and read in the body, after both arguments are evaluated, so it shows the
    // state after the store call whatever the evaluation order. Taking it by value could copy the
    // string too early.
    auto outputIs = [](bool result, const std::string &out) { return !result && out == kOut; };
    return {
        // GroupDao: reads
        {"getGroupEntityById", [=] { return group->getGroupEntityById("g").groupId.empty(); }},
        {"getGroupInfo",
         [=] {
             std::string o = kOut;
             return outputIs(group->getGroupInfo("g", o), o);
         }},
        {"getGroupsInfo",
         [=] {
             // The three lists start empty, so the check below shows that nothing was appended to
             // them.
             std::list<GroupRecord> g;
             std::list<ExtendItemRecord> i;
             std::list<GroupMemberRecord> m;
             return !group->getGroupsInfo({"g"}, g, i, m) && g.empty() && i.empty() && m.empty();
         }},
        {"getUserJoinGroup", [=] { return group->getUserJoinGroup().empty(); }},
        {"getJoinGroupList", [=] { return group->getJoinGroupList().empty(); }},
        {"getConverSationName(group)", [=] { return group->getConverSationName("g").empty(); }},
        {"getConversationItemIdExpectFromGroup", [=] { return group->getConversationItemIdExpectFromGroup().empty(); }},
        {"getGroupIdNotExistInSDK",
         [=] {
             std::list<std::string> missing;
             return !group->getGroupIdNotExistInSDK({"g"}, missing) && missing.empty();
         }},
        {"saveExistGroupInSDK", [=] { return !group->saveExistGroupInSDK(); }},
        // GroupDao: writes
        {"saveGroupList(1)", [=] { return !group->saveGroupList(std::list<GroupRecord>{groupRecord}); }},
        {"saveGroupList(2)", [=] { return !group->saveGroupList({groupRecord}, std::list<ExtendItemRecord>{}); }},
        {"saveGroupList(4)", [=] { return !group->saveGroupList({groupRecord}, {member}, {}, {}); }},
        {"updateGroupInfo",
         [=] {
             // The JSON names group g, so a method that copied the id out before finding it has no
             // connection would turn the marker into "g" and fail the case.
             std::string id = kOut;
             return outputIs(group->updateGroupInfo(R"({"groupId":"g"})", id), id);
         }},
        {"updateTcpNotifyGroupInfo", [=] { return !group->updateTcpNotifyGroupInfo("{}", "g"); }},
        {"updateGroupRemark", [=] { return !group->updateGroupRemark("g", "r"); }},
        {"saveGroupRemarkList", [=] { return !group->saveGroupRemarkList({groupRecord}); },
         "GroupDao::saveGroupRemarkList dbHelper init error"},
        {"saveGroupRemarkList(empty)", [=] { return group->saveGroupRemarkList({}); }}, // needs no connection
        {"updateGroupMemberRole", [=] { return !group->updateGroupMemberRole("g", 1); }},
        {"transferGroupOwner", [=] { return !group->transferGroupOwner("g", "a", 3, "b", 1); }},
        {"dismissGroup", [=] { return !group->dismissGroup("g", true); }},
        {"deleteGroupsForLogic", [=] { return !group->deleteGroupsForLogic({"g"}); }},
        // GroupDao: members
        {"addUserToGroup", [=] { return !group->addUserToGroup(R"({"groupId":"g","memberList":[]})"); }},
        {"saveGroupMember", [=] { return !group->saveGroupMember({member}, {}); }},
        {"saveGroupMemberList", [=] { return !group->saveGroupMemberList({member}, {}); }},
        {"getGroupMemberList",
         [=] {
             std::string o = kOut;
             return outputIs(group->getGroupMemberList("g", o), o);
         }},
        {"updateGroupMemberInfo", [=] { return !group->updateGroupMemberInfo("{}"); }},
        {"deleteGroupMember", [=] { return !group->deleteGroupMember("g", {"m"}); }},
        {"quitGroup(member)", [=] { return !group->quitGroup("g", "m"); }},
        {"quitGroup", [=] { return !group->quitGroup("g"); }},
        {"quitGroupByMe", [=] { return !group->quitGroupByMe("g"); }},
        {"searchGroupMembers",
         [=] {
             std::string o = kOut;
             return outputIs(group->searchGroupMembers(1, {"a"}, o), o);
         }},
        // GroupDao: applications, friend groups, sequences
        {"saveGroupApply", [=] { return !group->saveGroupApply(GroupApplyRecord{}); }},
        {"getApplyJoinGroupList",
         [=] {
             std::string o = kOut;
             return outputIs(group->getApplyJoinGroupList("g", o), o);
         }},
        {"setJoinGroupApplyReaded", [=] { return !group->setJoinGroupApplyReaded("g", "u"); }},
        {"approveJoinGroupApply", [=] { return !group->approveJoinGroupApply("g", "u", 1, 5); }},
        {"saveFriendGroup", [=] { return !group->saveFriendGroup(FriendGroupRecord{}); }},
        {"renameFriendGroup", [=] { return !group->renameFriendGroup("f", "n"); }},
        {"getSyncItemSequence", [=] { return group->getSyncItemSequence("g", 1) == 0; }},
        {"saveSyncMultiItemSequence", [=] { return !group->saveSyncMultiItemSequence("g", 5, 1); }},
        // FriendDao
        {"saveFriendList(8)", [=] { return !friends->saveFriendList({}, {}, {}, {}, {}, {}, {}, {}); }},
        {"saveFriendList(3)", [=] { return !friends->saveFriendList({}, {}, {}); }},
        {"deleteFriend", [=] { return !friends->deleteFriend({"a"}); }},
        {"deleteAllFriend", [=] { return !friends->deleteAllFriend(); }},
        {"getFriendList(list)", [=] { return friends->getFriendList().empty(); }},
        {"getFriendList(json)",
         [=] {
             std::string o = kOut;
             return outputIs(friends->getFriendList(o), o);
         }},
        {"updaetUserInfo",
         [=] {
             // The flag is read as soon as the call returns, so this catches a completion that
             // runs inside the call.
             bool called = false;
             BIMCommCallback done([&called](int, const char *, const char *, const void *) { called = true; }, nullptr);
             // An empty data array is accepted when a connection is available, so the false result
             // here comes from the missing connection and not from the input.
             return !friends->updaetUserInfo(R"({"data":[]})", done) && !called;
         }},
        {"updateFriendInfo", [=] { return !friends->updateFriendInfo(Json::Value(Json::objectValue)); }},
        {"getRobots",
         [=] {
             // outputIs does not fit this method, because here the output must end up empty.
             // Starting from the marker proves that the clearing really took place.
             std::string o = kOut;
             return !friends->getRobots(true, {}, o) && o.empty(); // emptied first
         },
         "FriendDao::getRobots db_ is null"},
        {"saveNewFriendApply", [=] { return !friends->saveNewFriendApply(FriendApplyRecord{}); }},
        {"saveNewFriendApplyList", [=] { return !friends->saveNewFriendApplyList({}); }},
        {"getNewFriendApplyList", [=] { return friends->getNewFriendApplyList().empty(); }},
        {"updateFriendApply", [=] { return !friends->updateFriendApply("u", 2, 3); }},
        {"updateFriendApplyReaded", [=] { return !friends->updateFriendApplyReaded("u"); }},
        {"updateFriendApplyAllReaded", [=] { return !friends->updateFriendApplyAllReaded(); }},
        {"deleteNewFriendApplyList", [=] { return !friends->deleteNewFriendApplyList("u"); }},
        {"deleteAllFriendApply", [=] { return !friends->deleteAllFriendApply(); }},
        {"addToBlackList",
         [=] {
             std::string o = kOut;
             return outputIs(friends->addToBlackList({"u"}, o), o);
         }},
        {"deleteFromBlackList", [=] { return !friends->deleteFromBlackList({"u"}); }},
        {"getBlackList",
         [=] {
             std::string o = kOut;
             return outputIs(friends->getBlackList(o), o);
         }},
        {"saveBlackList", [=] { return !friends->saveBlackList({}, {}, {}, {}, {}, {}); }},
        {"deleteAllBlackList", [=] { return !friends->deleteAllBlackList(); }},
        {"getLastSequenceByItemName", [=] { return friends->getLastSequenceByItemName("syncBlackList") == 0; }},
        {"saveLastSeqence", [=] { return !friends->saveLastSeqence("syncBlackList", 3); }},
        // UserDao
        {"getConverSationName(user)", [=] { return users->getConverSationName("u").empty(); }},
        {"getConversationItemIdExpectFromUser", [=] { return users->getConversationItemIdExpectFromUser().empty(); }},
        {"getExistUserInfo", [=] { return users->getExistUserInfo().empty(); }},
        {"getUserListInfo",
         [=] {
             std::string o = kOut;
             return outputIs(users->getUserListInfo({"u"}, o), o);
         }},
        {"saveUserList", [=] { return !users->saveUserList({ProfileRecord{}}); }},
        {"saveUserExtendList", [=] { return !users->saveUserExtendList({}); }},
        {"updateUserInfo(profile)", [=] { return !users->updateUserInfo(ProfileRecord{}); }},
        {"updateUserInfo(push)", [=] { return !users->updateUserInfo(Json::Value(Json::objectValue)); }},
        {"updateUserStandInfo",
         [=] {
             return !users->updateUserStandInfo({{"userName", "x"}});
         }},
        // BlacklistDao
        {"saveBlacklistList",
         [=] {
             return !blacklist->saveBlacklistList({BlackListEntry{"u", 1}});
         }},
        {"deleteBlackList", [=] { return !blacklist->deleteBlackList({"u"}); }},
        // FaceDao
        {"saveFace", [=] { return !faces->saveFace(FaceRecord{}); }},
        {"saveFaceList", [=] { return !faces->saveFaceList({FaceRecord{}}); }},
        {"saveFaceList(empty)", [=] { return faces->saveFaceList({}); }}, // needs no connection
        {"getFace",
         [=] {
             FaceRecord f;
             // Only this field carries a marker. The face asked for, m, exists in the table, so a
             // lookup that succeeded would be noticed.
             f.faceName = kOut;
             return !faces->getFace("m", f) && f.faceName == kOut;
         }},
        {"getFaceList", [=] { return faces->getFaceList().empty(); }},
        {"getFaceMaxTop",
         [=] {
             // 77 differs both from 0 and from the stored top of 4, so neither a reset nor a real
             // read could pass as untouched.
             long long top = 77;
             return !faces->getFaceMaxTop(top) && top == 77;
         }},
        {"setFaceTop", [=] { return !faces->setFaceTop("m", 1); }},
        {"deleteFace", [=] { return !faces->deleteFace("m"); }},
        {"checkFaceExists", [=] { return !faces->checkFaceExists("m"); }},
        {"getLastSyncSequence",
         [=] {
             long long seq = 77;
             return !faces->getLastSyncSequence(seq) && seq == 77;
         }},
        {"setLastSyncSequence", [=] { return !faces->setLastSyncSequence(1); }},
    };
}

// Adds sample rows and log capture to the shared database fixture. Making the connection
// unavailable is left to each test, because the rows and the snapshot need it first.
class SocialStoreBusyTest : public SocialStoreTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it creates the database and opens the pool that exec borrows from.
        SocialStoreTest::SetUp();
        // Rows every method could touch, so that a write would show.
        exec("insert into im_group (group_id, group_name, self_role, member_num, del_flag) values ('g','G',1,1,0);");
        exec("insert into im_group_member (group_id, group_member_id, del_flag) values ('g','m',0);");
        // The second user, me, is the id the base fixture logs in with.
        exec("insert into im_user (user_id, user_name, user_type) values ('u','U',3),('me','Me',0);");
        exec("insert into im_friend (user_id) values ('a');");
        exec("insert into im_face (face_id, original_md5, top, del_flag) values (1,'m',4,0);");
        // The vector outlives a single test, so lines left by the previous one are dropped here.
        g_logLines.clear();
        // Installed last, so that lines from opening the database and inserting rows are not
        // collected.
        BIMSetLogCallback(kBIMLogAll, collectLog, nullptr);
    }
    void TearDown() override
    {
        // Capture is switched off before the base class closes the pool, so closing adds no lines.
        BIMSetLogCallback(kBIMLogOff, nullptr, nullptr);
        SocialStoreTest::TearDown();
    }

    // Turns the listed tables into one string, so that a before and after comparison is a single
    // equality check. It reads through rows(), which borrows the pooled connection, so it must run
    // while the connection is free.
    std::string snapshot()
    {
        std::string all;
        for (const char *table : {"im_group", "im_group_member", "im_user", "im_friend", "im_face", "im_blacklist",
                                  "im_sync_item", "im_sync_multi_item", "im_friend_group", "im_group_apply",
                                  "im_friend_apply", "im_user_extend", "im_group_extend"}) {
            for (const auto &row : rows(std::string("select * from ") + table)) {
                // Each line starts with its table name, so equal values in two tables cannot stand
                // in for each other.
                all += table;
                for (const auto &v : row)
                    all += "|" + v;
                all += "\n";
            }
        }
        return all;
    }

    // Runs the whole table and expects the caller to have made the connection unavailable already.
    // It borrows nothing from the pool itself.
    void checkAllFailSoftly()
    {
        for (const auto &c : busyCases()) {
            // Cleared for each case, so a stray line is reported under the method that wrote it.
            g_logLines.clear();
            // EXPECT rather than ASSERT, so one failing method does not hide the ones after it.
            EXPECT_TRUE(c.failsSoftly()) << c.name;
            if (c.expectedLog) {
                // Protects the front() call below. A failure leaves only this helper, so the
                // calling test still goes on to release the connection it holds.
                ASSERT_EQ(g_logLines.size(), 1u) << c.name;
                EXPECT_NE(g_logLines.front().find(c.expectedLog), std::string::npos) << g_logLines.front();
            } else {
                EXPECT_TRUE(g_logLines.empty()) << c.name << ": " << (g_logLines.empty() ? "" : g_logLines.front());
            }
        }
    }
};

TEST_F(SocialStoreBusyTest, EveryMethodFailsAtOnceWhileTheConnectionIsHeld)
{
    // Taken before the acquire below, because the snapshot needs the same connection.
    const std::string before = snapshot();
    // Taking the only connection leaves every store call below without one.
    database *held = SqlitePool::acquire("sdk_user");
    ASSERT_NE(held, nullptr);
    checkAllFailSoftly();
    // Must come before the second snapshot, which would otherwise find no connection and read no
    // rows.
    SqlitePool::release(held);
    EXPECT_EQ(snapshot(), before);

    // The connection is back in the pool afterwards: a method that gave up did not keep it.
    GroupDao dao;
    // This method returns an empty list when it gets no connection, so receiving g proves that one
    // was available.
    EXPECT_EQ(dao.getJoinGroupList(), std::list<std::string>{"g"});
}

// No snapshot is compared here, since reading the tables would need the pool that has just been
// closed.
TEST_F(SocialStoreBusyTest, EveryMethodFailsAfterThePoolIsClosed)
{
    // The base TearDown calls closeAll again after this test, so closing an already closed pool
    // has to be harmless.
    SqlitePool::closeAll();
    checkAllFailSoftly();
}

} // namespace
