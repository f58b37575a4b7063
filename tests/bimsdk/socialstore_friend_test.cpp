// The friend store on a real encrypted database: friend pages, friend groups, profile updates,
// robots, applications, the black list and the per-list sync cursors.

#include "bimsdk/cache/dao/frienddao.h"
#include "socialstore_fixture.h"

#include <atomic>
#include <map>

using namespace socialstore_test;

namespace {

// The store is a member, so it is constructed before SetUp opens the pool. Its methods therefore
// have to look up the connection when they are called.
class FriendStoreTest : public SocialStoreTest
{
protected:
    FriendDao dao;
};

// The join time can be set per friend, so a test can tell a stored value (20) from the default
// (10).
FriendRecord friendOf(const std::string &id, long long joinTime = 10)
{
    FriendRecord f;
    f.userId = id;
    f.addSource = "search";
    f.joinTime = joinTime;
    return f;
}

// Photo and signature are derived from the id, so a value that landed in the wrong user's row
// would show. The location is a fixed text, which lets tests see whether an existing row's own
// location was overwritten.
ProfileRecord profileOf(const std::string &id, const std::string &name, const std::string &remark, int type = 0)
{
    ProfileRecord p;
    p.userId = id;
    p.userType = type;
    p.userName = name;
    p.userPhoto = "photo-" + id;
    p.userSex = "1";
    p.selfSignature = "sig-" + id;
    p.remark = remark;
    p.location = "loc";
    return p;
}

// The owner goes into the id field, which the tests then find in the id column of the extend
// table.
ExtendItemRecord itemOf(const std::string &owner, const std::string &key, const std::string &value)
{
    ExtendItemRecord item;
    item.id = owner;
    item.key = key;
    item.value = value;
    return item;
}

TEST_F(FriendStoreTest, FriendPageAddsDropsAndStoresProfiles)
{
    // The friend gone gets an extend row and two group relations below, so that dropping it has
    // something to clean up in each table.
    exec("insert into im_friend (user_id) values ('gone');");
    // Only a is in the added list; other is the control whose application must keep its status.
    exec("insert into im_friend_apply (user_id, approve_status) values ('a', 0), ('other', 0);");
    // Location and role hold values that the incoming profile must not replace.
    exec("insert into im_user (user_id, user_name, location, role) values ('a', 'Old', 'Paris', 'vip');");
    exec("insert into im_friend_extend (id, doc_key, doc_value) values ('gone', 'k', 'v');");
    exec("insert into im_friend_group_relation (group_id, friend_id) values ('f1', 'gone'), ('f2', 'gone'), "
         "('f1', 'a');");

    FriendGroupRecord group;
    group.groupId = "f3";
    group.groupName = "Family";
    group.groupSequence = 2;
    FriendGroupRelation relation{"f3", "b"};
    // Names only the relation in f1. The one in f2 is not listed, yet it has to disappear together
    // with the friend.
    FriendGroupRelation dropped{"f1", "gone"};
    // The lists are, in order: added friends, dropped friends, profiles, extend items to store,
    // extend items to remove, groups, relations to add and relations to remove.
    ASSERT_TRUE(dao.saveFriendList(
        {friendOf("a"), friendOf("b", 20)}, {friendOf("gone")},
        {profileOf("a", "New", "mate"), profileOf("b", "Bee", "", 3), profileOf("gone", "G", "")},
        {itemOf("a", "custom_field_mobile", "123")}, {itemOf("gone", "k", "")}, {group}, {relation}, {dropped}));
    // The rows are sorted in a subquery because group_concat promises no order of its own.
    EXPECT_EQ(text("select group_concat(user_id) from (select user_id from im_friend order by user_id)"), "a,b");
    EXPECT_EQ(number("select join_friend_time from im_friend where user_id='b'"), 20);
    // Adding a friend moves that user's pending application from 0 to 2.
    EXPECT_EQ(number("select approve_status from im_friend_apply where user_id='a'"), 2);
    EXPECT_EQ(number("select approve_status from im_friend_apply where user_id='other'"), 0);
    EXPECT_EQ(number("select count(1) from im_friend_extend where id='gone'"), 0);
    EXPECT_EQ(text("select doc_value from im_friend_extend where id='a'"), "123");
    EXPECT_EQ(text("select group_name from im_friend_group where group_id='f3'"), "Family");
    // Every relation of the dropped friend goes, the others stay.
    EXPECT_EQ(text("select group_concat(group_id || '/' || friend_id) from (select * from im_friend_group_relation "
                   "order by group_id, friend_id)"),
              "f1/a,f3/b");
    // An existing user row: the five profile columns change, the others stay.
    EXPECT_EQ(text("select user_name || '|' || remark || '|' || self_signature || '|' || location || '|' || role "
                   "from im_user where user_id='a'"),
              "New|mate|sig-a|Paris|vip");
    // A new user row carries the user type.
    EXPECT_EQ(number("select user_type from im_user where user_id='b'"), 3);
    EXPECT_EQ(number("select count(1) from im_user where user_id='gone'"), 1); // stored although dropped

    // Nothing given: an empty transaction.
    EXPECT_TRUE(dao.saveFriendList({}, {}, {}, {}, {}, {}, {}, {}));
}

// The overload with three lists treats profiles differently from the full page: it takes over the
// remark alone, and only for users that already have a row.
TEST_F(FriendStoreTest, AddedFriendsWriteOnlyTheRemarkOfExistingUsers)
{
    exec("insert into im_user (user_id, user_name, remark) values ('a', 'Ann', 'old');");
    FriendGroupRecord group;
    group.groupId = "f1";
    group.groupName = "G";
    // The friend b comes without a profile and the profile nobody comes without a friend, so each
    // list is shown to be handled independently of the other.
    ASSERT_TRUE(dao.saveFriendList({friendOf("a"), friendOf("b")},
                                   {profileOf("a", "Other", "new'r"), profileOf("nobody", "N", "r")}, {group}));
    // The name stays Ann although the profile says Other. The quote in new'r must arrive
    // unchanged, which it would not if the value were pasted into the SQL as it is.
    EXPECT_EQ(text("select user_name || '|' || remark from im_user where user_id='a'"), "Ann|new'r");
    EXPECT_EQ(number("select count(1) from im_user where user_id='nobody'"), 0);
    EXPECT_EQ(number("select count(1) from im_friend"), 2);
    EXPECT_EQ(number("select count(1) from im_friend_group"), 1);
}

TEST_F(FriendStoreTest, DeletingFriendsKeepsUsersAndBlackList)
{
    exec("insert into im_friend (user_id) values ('a'),('b'),('c');");
    exec("insert into im_friend_extend (id, doc_key, doc_value) values ('a','k','v'),('c','k','v');");
    exec("insert into im_friend_group_relation (group_id, friend_id) values ('f1','a'),('f1','c');");
    exec("insert into im_friend_apply (user_id, approve_status) values ('b', 2),('c', 2);");
    exec("insert into im_user (user_id) values ('a'),('b');");
    exec("insert into im_blacklist (user_id) values ('a');");
    // If the third id were pasted into a quoted list, it would close the quote and match every
    // row. That c survives in all the tables below shows it is taken as one literal id that
    // matches nothing.
    ASSERT_TRUE(dao.deleteFriend({"a", "b", "c') or ('1'='1"}));
    EXPECT_EQ(text("select group_concat(user_id) from im_friend"), "c");
    EXPECT_EQ(text("select group_concat(id) from im_friend_extend"), "c");
    EXPECT_EQ(text("select group_concat(friend_id) from im_friend_group_relation"), "c");
    // Deleting b moves its application from 2 to 4, while c, which was not deleted, keeps 2.
    EXPECT_EQ(number("select approve_status from im_friend_apply where user_id='b'"), 4);
    EXPECT_EQ(number("select approve_status from im_friend_apply where user_id='c'"), 2);
    EXPECT_EQ(number("select count(1) from im_user"), 2);
    EXPECT_EQ(number("select count(1) from im_blacklist"), 1);

    // One friend, c, is still left at this point, so the call has a row to remove.
    ASSERT_TRUE(dao.deleteAllFriend());
    EXPECT_EQ(number("select count(1) from im_friend"), 0);
}

TEST_F(FriendStoreTest, FriendListsLeaveOutFriendsWithoutUserRow)
{
    std::string json = "untouched";
    ASSERT_TRUE(dao.getFriendList(json));
    // With no friends the reply is still a success, but the friendList key is missing rather than
    // an empty array.
    EXPECT_EQ(json, R"({"code":0,"error":""})");

    // Four friends: b is inserted before a to show that the reply is sorted, blk is on the black
    // list and norow has no user row.
    exec("insert into im_friend (user_id, add_source) values ('b','qr'),('a','search'),('blk',''),('norow','');");
    exec("insert into im_user (user_id, user_name, remark, user_photo, user_sex, self_signature, user_type) values "
         "('a','Ann','A!','pa','2','sa',0),('b','Bo\"b 张','','pb','1','sb',3),('blk','Black','','','','',0);");
    exec("insert into im_blacklist (user_id) values ('blk');");
    // Two of these keys come back under other names: custom_field_tv_id as tivoraId and
    // custom_field_mobile as mobile.
    exec("insert into im_user_extend (id, doc_key, doc_value) values ('a','custom_field_tv_id','tv-a'),"
         "('a','custom_field_mobile','555'),('b','other','x');");

    ASSERT_TRUE(dao.getFriendList(json));
    // Checked on the raw text, because parsing would accept other spacing and escapes and so hide
    // a difference.
    EXPECT_TRUE(isCompactEscapedJson(json.data(), json.data() + json.size())) << "the compact writer's form: " << json;
    const Json::Value root = parse(json);
    EXPECT_EQ(root["code"].asInt(), 0);
    // Of the four friends, blk and norow are left out. ASSERT is used because the lines below
    // index into the array.
    ASSERT_EQ(root["friendList"].size(), 2u);
    const Json::Value &a = root["friendList"][0];
    EXPECT_EQ(a["userId"].asString(), "a"); // ordered by user id
    EXPECT_EQ(a["remark"].asString(), "A!");
    EXPECT_EQ(a["tivoraId"].asString(), "tv-a");
    EXPECT_EQ(a["mobile"].asString(), "555");
    EXPECT_EQ(a["userType"].asString(), "0");
    const Json::Value &b = root["friendList"][1];
    EXPECT_EQ(b["userType"].asString(), "3");
    EXPECT_EQ(b["userName"].asString(), "Bo\"b 张");
    // A friend without the extend item has no key at all, not an empty value. The lookup is on a
    // const value, so it cannot create the key by itself.
    EXPECT_FALSE(b.isMember("mobile"));
    EXPECT_FALSE(b.isMember("tivoraId"));

    // The record list keeps black-listed friends.
    std::map<std::string, BIMFriendInfo> infos;
    // Collected by id, so the check does not depend on the order of the returned list.
    for (const auto &info : dao.getFriendList())
        infos[info.friendId()] = info;
    // Three, not two: blk is included here, while norow is still missing because it has no user
    // row.
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos["a"].friendRemark(), "A!");
    EXPECT_EQ(infos["a"].addSource(), "search");
    EXPECT_EQ(infos["a"].userSign(), "sa");
    EXPECT_EQ(infos["b"].userName(), "Bo\"b 张");
}

TEST_F(FriendStoreTest, FriendUpdatesFromReplyAndPush)
{
    exec("insert into im_user (user_id, remark) values ('u','old'),('v','keep');");
    // Static, so the lambda below can use it without a capture. Its address also serves as the
    // user data that has to come back unchanged.
    static std::atomic<int> calls{0};
    static std::string lastData;
    BIMCommCallback done(
        [](int code, const char *, const char *data, const void *userData) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(userData, &calls);
            lastData = data;
            ++calls;
            // The stores are usable from the completion: the connection is back in the pool.
            std::string json;
            // The pool has a single connection and getBlackList fails without it, so this passes
            // only if the update released its connection before calling back.
            EXPECT_TRUE(FriendDao().getBlackList(json));
        },
        &calls);

    // Holds two remark items for the same user, a group item whose value is an array, and a custom
    // item.
    const std::string reply =
        R"({"data":[{"toId":"u","standardItem":[{"key":"remark","value":"r1"},{"key":"group","value":["g1","g2"]},)"
        R"({"key":"remark","value":"r'2"},{"key":"userName","value":"ignored"}],)"
        R"("customItem":[{"key":"ck","value":"cv"}]}]})";
    ASSERT_TRUE(dao.updaetUserInfo(reply, done));
    // Checked right after the call returns, so the completion has to run before that.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(lastData, reply);
    // Items are applied in order, so the second remark replaces r1. Its quote has to survive the
    // write.
    EXPECT_EQ(text("select remark from im_user where user_id='u'"), "r'2");
    EXPECT_EQ(text("select group_concat(group_id) from (select group_id from im_friend_group_relation where "
                   "friend_id='u' order by group_id)"),
              "g1,g2");
    // Custom items end up as key and value rows in the friend's extend table.
    EXPECT_EQ(text("select doc_value from im_friend_extend where id='u' and doc_key='ck'"), "cv");

    // Text that does not parse gives false and no completion, so the counter stays at 1.
    EXPECT_FALSE(dao.updaetUserInfo("{not json", done));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(dao.updaetUserInfo(R"({"data":[]})", BIMCommCallback())); // no callable: nothing called

    // The push form uses userList and userId where the reply form uses data and toId; the items
    // inside look the same.
    ASSERT_TRUE(
        dao.updateFriendInfo(parse(R"({"userList":[{"userId":"v","standardItem":[{"key":"group","value":["g3"]}]},)"
                                   R"({"userId":"u","standardItem":[{"key":"remark","value":"pushed"}]}]})")));
    // Only a group item was pushed for v, so its remark must not be cleared.
    EXPECT_EQ(text("select remark from im_user where user_id='v'"), "keep");
    EXPECT_EQ(text("select remark from im_user where user_id='u'"), "pushed");
    EXPECT_EQ(number("select count(1) from im_friend_group_relation where friend_id='v' and group_id='g3'"), 1);
    // A push carries no completion, so the counter has not moved since the first reply.
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(FriendStoreTest, Robots)
{
    std::string json = "old";
    ASSERT_TRUE(dao.getRobots(true, {}, json));
    // With no match the output is the text of a JSON null, not an object with an empty users
    // array.
    EXPECT_EQ(json, "null");

    // User type 3 marks the robots here; h has type 0 and must never be returned.
    exec("insert into im_user (user_id, user_type, user_name, create_time, user_state) values "
         "('r1',3,'Robo',1600000000000,1),('r2',3,'Two',0,0),('h',0,'Human',0,0);");
    // With true, an empty id list does not narrow the result: both robots come back.
    ASSERT_TRUE(dao.getRobots(true, {}, json));
    Json::Value root = parse(json);
    ASSERT_EQ(root["users"].size(), 2u);
    // With false, only the listed ids are considered. Of the three, h is not a robot and none does
    // not exist, which leaves r2.
    ASSERT_TRUE(dao.getRobots(false, {"h", "r2", "none"}, json));
    root = parse(json);
    ASSERT_EQ(root["users"].size(), 1u);
    EXPECT_EQ(root["users"][0]["userId"].asString(), "r2");
    ASSERT_TRUE(dao.getRobots(false, {"r1"}, json));
    root = parse(json);
    // 1600000000000 does not fit in 32 bits, so a narrowed value would show up here.
    EXPECT_EQ(root["users"][0]["createTime"].asString(), "1600000000000");
    // JsonCpp's asInt throws on a string, so this field and the next cannot be sent as text.
    EXPECT_EQ(root["users"][0]["userType"].asInt(), 3);
    EXPECT_EQ(root["users"][0]["userState"].asInt(), 1);
}

// The read flag and the additional text vary per call so that a replaced row can be recognised.
// The expiry time of 9000000000 is beyond the 32-bit range on purpose of checking the full width.
FriendApplyRecord applyOf(const std::string &id, int isRead, const std::string &additional = "hello")
{
    FriendApplyRecord a;
    a.userId = id;
    a.userName = "n-" + id;
    a.userPhoto = "p";
    a.applyType = 1;
    a.applyRemark = "rem";
    a.applyAdditional = additional;
    a.applyTime = 100;
    a.approveStatus = 0;
    a.approveTime = 0;
    a.addSource = "src";
    a.isRead = isRead;
    a.expireTime = 9000000000LL;
    return a;
}

TEST_F(FriendStoreTest, FriendApplications)
{
    ASSERT_TRUE(dao.saveNewFriendApply(applyOf("u", 1)));
    // Same user id as above with the read flag going from 1 to 0, so an insert that kept the old
    // row would be noticed.
    ASSERT_TRUE(dao.saveNewFriendApply(applyOf("u", 0, "again"))); // replaces the whole row
    EXPECT_EQ(text("select is_read || '|' || apply_additional from im_friend_apply where user_id='u'"), "0|again");
    ASSERT_TRUE(dao.saveNewFriendApplyList({applyOf("v", 0), applyOf("w", 0)}));
    ASSERT_TRUE(dao.saveNewFriendApplyList({}));

    auto list = dao.getNewFriendApplyList();
    // Four saves, but u was saved twice and counts once: u, v and w.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.front().applyAdditional.empty()); // not read back
    EXPECT_EQ(list.front().expireTime, 9000000000LL);
    EXPECT_EQ(list.front().addSource, "src");

    // Approving also marks the application as read: v was saved with is_read 0 and ends with 1.
    ASSERT_TRUE(dao.updateFriendApply("v", 2, 4242));
    EXPECT_EQ(text("select approve_status || '|' || approv_time || '|' || is_read from im_friend_apply where "
                   "user_id='v'"),
              "2|4242|1");
    // Updating a user without an application changes no row and still counts as success.
    EXPECT_TRUE(dao.updateFriendApply("nobody", 2, 1));
    ASSERT_TRUE(dao.updateFriendApplyReaded("w"));
    EXPECT_EQ(number("select is_read from im_friend_apply where user_id='w'"), 1);
    // Only u is still unread here, since v and w were marked by the two updates above.
    ASSERT_TRUE(dao.updateFriendApplyAllReaded());
    EXPECT_EQ(number("select count(1) from im_friend_apply where is_read != 1"), 0);
    ASSERT_TRUE(dao.deleteNewFriendApplyList("u"));
    EXPECT_EQ(number("select count(1) from im_friend_apply"), 2);
    ASSERT_TRUE(dao.deleteAllFriendApply());
    EXPECT_EQ(number("select count(1) from im_friend_apply"), 0);
}

TEST_F(FriendStoreTest, BlackList)
{
    exec("insert into im_user (user_id, user_name, remark, user_sex) values ('a','Ann','','2'),('b','Bob','B','1');");
    exec("insert into im_blacklist (user_id, black_time) values ('b', 5);");
    std::string json;
    // The output is the whole black list after the change, not just the ids added, so the earlier
    // entry b is part of it.
    ASSERT_TRUE(dao.addToBlackList({"a", "norow"}, json));
    Json::Value root = parse(json);
    EXPECT_EQ(root["code"].asInt(), 0);
    ASSERT_EQ(root["blackList"].size(), 2u); // 'norow' has no user row
    // Looked up by id because the order of the entries is not part of what is checked.
    std::map<std::string, Json::Value> byId;
    for (const auto &e : root["blackList"])
        byId[e["userId"].asString()] = e;
    // New entries are stamped with the current time in seconds. The tolerance of 5 allows for the
    // time between the write and this check.
    EXPECT_NEAR(byId["a"]["blackTime"].asInt64(), daoutil::nowSeconds(), 5);
    // Adding a must not restamp b, which was already listed.
    EXPECT_EQ(byId["b"]["blackTime"].asInt64(), 5);
    EXPECT_EQ(byId["b"]["remark"].asString(), "B");
    EXPECT_EQ(byId["a"]["userSex"].asString(), "2");

    std::string again;
    ASSERT_TRUE(dao.getBlackList(again));
    // Both methods have to produce exactly the same text for the same state.
    EXPECT_EQ(again, json);

    ASSERT_TRUE(dao.deleteFromBlackList({"a", "norow"}));
    EXPECT_EQ(text("select group_concat(user_id) from im_blacklist"), "b");
    ASSERT_TRUE(dao.deleteAllBlackList());
    ASSERT_TRUE(dao.getBlackList(json));
    EXPECT_EQ(json, R"({"code":0,"error":""})");
}

TEST_F(FriendStoreTest, BlackListPageRemovesExactlyTheListedRelations)
{
    exec("insert into im_blacklist (user_id, black_time) values ('old', 1);");
    // The user u is in two groups, but only the relation to g1 is listed for removal below.
    exec("insert into im_friend_group_relation (group_id, friend_id) values ('g1','u'),('g2','u');");
    exec("insert into im_user (user_id, user_name, remark, location) values ('u','U','keep me','here');");
    BlackListEntry added{"u", 77};
    BlackListEntry removed{"old", 0};
    FriendGroupRecord group;
    group.groupId = "g9";
    group.groupName = "Nine";
    // The lists are, in order: entries to add, entries to remove, groups, relations to add,
    // relations to remove and profiles.
    ASSERT_TRUE(dao.saveBlackList({added}, {removed}, {group}, {{"g9", "u"}}, {{"g1", "u"}},
                                  {profileOf("u", "U2", "ignored"), profileOf("n", "New", "ignored")}));
    EXPECT_EQ(text("select user_id || '|' || black_time from im_blacklist"), "u|77");
    // From g1 and g2, g1 is removed and g9 added. Unlike a dropped friend on the friend page, a
    // black-listed user keeps relations that were not listed.
    EXPECT_EQ(text("select group_concat(group_id) from (select group_id from im_friend_group_relation order by "
                   "group_id)"),
              "g2,g9");
    // The profile's remark is not taken over on this path, and the location also stays as it was.
    EXPECT_EQ(text("select user_name || '|' || remark || '|' || location from im_user where user_id='u'"),
              "U2|keep me|here");
    // The remark of a new row stays NULL. Without ifnull the whole concatenation would become
    // NULL, and the fixture reads that the same as an empty text.
    EXPECT_EQ(text("select user_name || '|' || ifnull(remark, 'NULL') from im_user where user_id='n'"), "New|NULL");
    EXPECT_EQ(number("select count(1) from im_friend_group where group_id='g9'"), 1);
}

TEST_F(FriendStoreTest, SyncCursors)
{
    EXPECT_EQ(dao.getLastSequenceByItemName("syncBlackList"), 0); // seeded with 0
    // A name without a row reads as 0 rather than as an error, so a caller cannot tell it from a
    // cursor that is still at its start.
    EXPECT_EQ(dao.getLastSequenceByItemName("neverSeen"), 0);
    ASSERT_TRUE(dao.saveLastSeqence("syncBlackList", 42));
    EXPECT_EQ(dao.getLastSequenceByItemName("syncBlackList"), 42);
    // 8000000000 is beyond the 32-bit range, so it must be stored and read at full width.
    ASSERT_TRUE(dao.saveLastSeqence("syncConversationSetList", 8000000000LL));
    EXPECT_EQ(dao.getLastSequenceByItemName("syncConversationSetList"), 8000000000LL);
    // Pasted into the SQL, this name would match every row and could return a stored cursor. A
    // result of 0 shows that it is compared as one literal name.
    EXPECT_EQ(dao.getLastSequenceByItemName("syncBlackList' or '1'='1"), 0);
}

} // namespace
