// The user store, the black-list push store and the sticker store on a real encrypted database.

#include "bimsdk/cache/dao/blacklistdao.h"
#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/cache/profilekeymaps.h"
#include "socialstore_fixture.h"

using namespace socialstore_test;

namespace {

// Shared by the tests of three stores. The user tests go through `dao`, while the black-list and
// sticker tests create their own DAO on the same database. Most tests write through a DAO and read
// back with plain SQL, or the other way round, so that a mistake made alike in writing and reading
// does not cancel itself out.
class UserStoreTest : public SocialStoreTest
{
protected:
    UserDao dao;
};

// Gives the fields distinct, non-default values so that a lost or swapped column shows. The create
// time of 1600000000000 does not fit in 32 bits, which exposes a narrowing on the way to the
// database.
ProfileRecord fullProfile(const std::string &id)
{
    ProfileRecord p;
    p.userId = id;
    p.userType = 1;
    p.userName = "Name " + id;
    p.userPhoto = "photo";
    p.userSex = "2";
    p.location = "Oslo";
    p.birthday = "2000-01-01";
    p.role = "r";
    p.securityKey = "sk";
    p.selfSignature = "sig";
    p.level = "9";
    p.remark = "rem";
    p.createTime = 1600000000000LL;
    p.userState = 4;
    return p;
}

// The name falls back in steps: the remark if there is one, then the user name, then the id
// itself. 'e' has a row with both texts empty and yields "e", while an id without a row yields an
// empty string.
TEST_F(UserStoreTest, ConversationNames)
{
    exec("insert into im_user (user_id, user_name, remark) values ('r','Name','Remark'),('n','Name',''),"
         "('e','','');");
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"r", "Remark"}, {"n", "Name"}, {"e", "e"}, {"missing", ""}};
    for (const auto &[id, expected] : cases)
        EXPECT_EQ(dao.getConverSationName(id), expected) << id;
}

TEST_F(UserStoreTest, KnownAndMissingUsers)
{
    exec("insert into im_user (user_id) values ('a'),('b');");
    // Only 'z' is expected: 'a' already has a user row, and 'g' belongs to a conversation of item
    // type 1, not 0.
    exec("insert into im_conversation (conversation_id, item_id, item_type) values ('0_me_a','a',0),"
         "('0_me_z','z',0),('1_me_g','g',1);");
    EXPECT_EQ(dao.getConversationItemIdExpectFromUser(), std::list<std::string>{"z"});
    EXPECT_EQ(dao.getExistUserInfo(), (std::list<std::string>{"a", "b"}));
}

TEST_F(UserStoreTest, UserListInfo)
{
    ASSERT_TRUE(dao.saveUserList({fullProfile("a"), fullProfile("b")}));
    std::string json = "untouched";
    // An empty id list succeeds without touching the output, so a caller must not expect fresh
    // JSON from it. Ids that match nobody do produce JSON, but without a `data` member.
    ASSERT_TRUE(dao.getUserListInfo({}, json));
    EXPECT_EQ(json, "untouched");
    ASSERT_TRUE(dao.getUserListInfo({"x", "y"}, json));
    EXPECT_EQ(json, R"({"code":0})");
    ASSERT_TRUE(dao.getUserListInfo({"b", "a", "x' or '1'='1"}, json));
    const Json::Value root = parse(json);
    ASSERT_EQ(root["data"].size(), 2u);
    EXPECT_FALSE(root.isMember("error"));
    // Either user may come first, as the fields compared here are the same in both profiles. The
    // remark leaves the store under the key `userRemark`.
    EXPECT_EQ(root["data"][0]["location"].asString(), "Oslo");
    EXPECT_EQ(root["data"][0]["userRemark"].asString(), "rem");
    EXPECT_EQ(root["data"][0]["selfSignature"].asString(), "sig");
}

TEST_F(UserStoreTest, ProfileWrites)
{
    ASSERT_TRUE(dao.saveUserList({fullProfile("a")}));
    EXPECT_EQ(text("select user_type || '|' || create_time || '|' || user_state || '|' || level from im_user"),
              "1|1600000000000|4|9");
    ProfileRecord cleared = fullProfile("a");
    cleared.remark.clear();
    ASSERT_TRUE(dao.saveUserList({cleared})); // the whole row is replaced, the remark included
    EXPECT_EQ(text("select remark from im_user where user_id='a'"), "");

    // kSelf is the id 'me' that the query below looks for. The apostrophe in the name must arrive
    // as plain text and not end an SQL string.
    ProfileRecord own = fullProfile(kSelf);
    own.userName = "It's me";
    ASSERT_TRUE(dao.updateUserInfo(own));
    // The whole row is replaced, its state with it.
    EXPECT_EQ(text("select user_name || '|' || ifnull(user_state, 'NULL') from im_user where user_id='me'"),
              "It's me|4");

    ASSERT_TRUE(dao.saveUserExtendList({}));
    ExtendItemRecord item;
    item.id = "a";
    item.key = "custom_field_mobile";
    item.value = "1";
    // The same id and key twice in one batch is no error: the second item takes the place of the
    // first, leaving one row.
    ASSERT_TRUE(dao.saveUserExtendList({item, item}));
    EXPECT_EQ(number("select count(1) from im_user_extend"), 1);
}

TEST_F(UserStoreTest, OwnProfilePushWritesMappedItems)
{
    exec("insert into im_user (user_id, user_name, level, remark) values ('me','Old','1',''),('u','U','2','');");
    // Standard items are written only if their key is in the profile map. "user_id" is a column
    // name and not such a key, so it is skipped and 'me' keeps its id, while the items around it
    // are still applied. The numeric level 7 is read back as the text "7".
    ASSERT_TRUE(dao.updateUserInfo(
        parse(R"({"userId":"me","standardItem":[{"key":"userName","value":"A'"},{"key":"user_id","value":"u"},)"
              R"({"key":"level","value":7}],"customItem":[{"key":"k","value":"v"}]})")));
    EXPECT_EQ(text("select user_name || '|' || level from im_user where user_id='me'"), "A'|7");
    EXPECT_EQ(number("select count(1) from im_user where user_id='u'"), 1);
    EXPECT_EQ(text("select doc_value from im_user_extend where id='me' and doc_key='k'"), "v");
}

TEST_F(UserStoreTest, OwnStandardItemsTouchOnlyTheOwnRow)
{
    exec("insert into im_user (user_id, self_signature) values ('me','old'),('u','other');");
    // An unknown key is passed over as long as another one can be written, so the call still
    // succeeds.
    ASSERT_TRUE(dao.updateUserStandInfo({{"selfSignature", "v'1"}, {"notAKey", "x"}}));
    EXPECT_EQ(text("select self_signature from im_user where user_id='me'"), "v'1");
    EXPECT_EQ(text("select self_signature from im_user where user_id='u'"), "other");

    // With nothing to write, be it an empty map or only unknown keys, the result is false, in
    // contrast to the list writers, which accept an empty list as success.
    EXPECT_FALSE(dao.updateUserStandInfo({}));
    EXPECT_FALSE(dao.updateUserStandInfo({{"self_signature = 'x' --", "y"}}));
    EXPECT_EQ(text("select self_signature from im_user where user_id='u'"), "other");
    // Looking up a missing key with operator[] on a standard map would insert it, and the count
    // would then be 1.
    EXPECT_EQ(userProfileKeyMap().count("self_signature = 'x' --"), 0u); // the key table is only read
}

// --- black-list pushes -----------------------------------------------------------------------

TEST_F(UserStoreTest, BlackListPushes)
{
    BlacklistDao blacklist;
    // 9000000000 is beyond the 32-bit range, so the time must stay 64 bits wide all the way.
    ASSERT_TRUE(blacklist.saveBlacklistList({{"a", 1}, {"b", 9000000000LL}, {"c", 3}}));
    EXPECT_EQ(number("select black_time from im_blacklist where user_id='b'"), 9000000000LL);
    // An empty push succeeds and removes nothing: 'c' is still there at the end.
    ASSERT_TRUE(blacklist.saveBlacklistList({}));
    // The third id is compared as a literal value and matches no row, which leaves 'c' alone.
    ASSERT_TRUE(blacklist.deleteBlackList({"a", "b", "x') or ('1'='1"}));
    EXPECT_EQ(text("select group_concat(user_id) from im_blacklist"), "c");
}

// --- stickers --------------------------------------------------------------------------------

FaceRecord faceOf(int id, const std::string &md5, long long top)
{
    // The thumbnail md5 is derived as "t-" plus the md5, and width and height differ, so columns
    // that were mixed up on reading would be noticed.
    FaceRecord f;
    f.faceId = id;
    f.faceName = "face" + std::to_string(id);
    f.thumbUrl = "t-url";
    f.originalUrl = "o-url";
    f.thumbMd5 = "t-" + md5;
    f.originalMd5 = md5;
    f.width = 64;
    f.height = 32;
    f.top = top;
    f.type = 1;
    return f;
}

TEST_F(UserStoreTest, StickerOrderAndPinning)
{
    FaceDao faces;
    // Starts at -1 so that the 0 expected from an empty table must have been written by the call.
    long long top = -1;
    ASSERT_TRUE(faces.getFaceMaxTop(top));
    EXPECT_EQ(top, 0);
    ASSERT_TRUE(faces.saveFaceList({}));

    ASSERT_TRUE(faces.saveFaceList({faceOf(1, "m1", 5), faceOf(2, "m2", 9)}));
    auto list = faces.getFaceList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().originalMd5, "m2");
    EXPECT_EQ(list.front().thumbMd5, "t-m2");
    EXPECT_EQ(list.front().width, 64);
    EXPECT_EQ(list.front().height, 32);

    // Pinning means going one above the current maximum: 9 becomes 10, and 'm1' moves from last to
    // first because the list is sorted by falling `top`.
    ASSERT_TRUE(faces.getFaceMaxTop(top));
    ASSERT_TRUE(faces.setFaceTop("m1", top + 1));
    list = faces.getFaceList();
    EXPECT_EQ(list.front().originalMd5, "m1");
    EXPECT_EQ(list.front().top, 10);
}

TEST_F(UserStoreTest, StickerSoftDeleteAndRestore)
{
    FaceDao faces;
    ASSERT_TRUE(faces.saveFace(faceOf(1, "m", 3)));
    ASSERT_TRUE(faces.saveFace(faceOf(2, "other'md5", 4)));
    EXPECT_TRUE(faces.checkFaceExists("m"));
    // Deleting only sets del_flag. The existence check and the list leave such a row out, but
    // getFace still returns it with its data, so callers of getFace have to look at delFlag
    // themselves.
    ASSERT_TRUE(faces.deleteFace("m"));
    EXPECT_FALSE(faces.checkFaceExists("m"));
    EXPECT_FALSE(faces.checkFaceExists("m' or '1'='1"));
    EXPECT_EQ(faces.getFaceList().size(), 1u);

    FaceRecord found;
    ASSERT_TRUE(faces.getFace("m", found));
    EXPECT_EQ(found.delFlag, 1);
    EXPECT_EQ(found.faceId, 1);
    EXPECT_EQ(found.faceName, "face1");

    // A true result from getFace does not mean that a face was found, so the record needs a known
    // value beforehand to tell the two apart.
    FaceRecord none = faceOf(7, "keep", 1);
    ASSERT_TRUE(faces.getFace("absent", none)); // no row: the record keeps what it held
    EXPECT_EQ(none.faceId, 7);

    long long top = 0;
    ASSERT_TRUE(faces.getFaceMaxTop(top));
    EXPECT_EQ(top, 4); // removed stickers count

    ASSERT_TRUE(faces.saveFace(faceOf(1, "m", 3))); // saving it again brings it back
    EXPECT_TRUE(faces.checkFaceExists("m"));
    EXPECT_TRUE(faces.checkFaceExists("other'md5"));
}

TEST_F(UserStoreTest, StickerSyncCursor)
{
    FaceDao faces;
    // A missing row also counts as success and leaves the variable alone, so the caller's starting
    // value serves as the default.
    long long sequence = 99;
    ASSERT_TRUE(faces.getLastSyncSequence(sequence));
    EXPECT_EQ(sequence, 99); // no row yet: unchanged
    ASSERT_TRUE(faces.setLastSyncSequence(7000000000LL));
    ASSERT_TRUE(faces.getLastSyncSequence(sequence));
    EXPECT_EQ(sequence, 7000000000LL);
    // The sticker cursor is stored under the item name "syncCustomEmoji" where FriendDao can read
    // it too, so both classes must agree on that name.
    FriendDao friends;
    EXPECT_EQ(friends.getLastSequenceByItemName("syncCustomEmoji"), 7000000000LL);
}

} // namespace
