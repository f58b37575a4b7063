// The per-user database as the login-time set-up leaves it.

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/profilekeymaps.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/sdkcontext.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace Brevanto::IM;
using tivora::test::TempDir;

namespace {

// Columns as "name type" with the position in the primary key after a "#", not-null marked "!" and the
// default after "=".
const std::map<std::string, std::string> kExpectedTables = {
    {"im_friend_apply",
     "user_id varchar(50)#1, user_name varchar(50), user_photo INTEGER, apply_type INTEGER, apply_additional "
     "varchar(256), apply_remark varchar(100), apply_time bigint, approve_status smallint, approv_time bigint, "
     "add_source varchar(256), is_read INTEGER, expire_time bigint"},
    {"im_friend_extend", "id varchar(50)#1, doc_key varchar(50)#2, doc_value varchar(512)"},
    {"im_friend_group", "group_id varchar(50)#1!, group_name varchar(50), group_sequence INTEGER"},
    {"im_friend_group_relation", "group_id varchar(50)#1!, friend_id varchar(50)#2!"},
    {"im_group",
     "group_id varchar(50)#1, group_name varchar(100), group_remark varchar(200), group_photo varchar(1000), "
     "group_type INTEGER, owner_id varchar(50), introduction varchar(2000), notification varchar(4000), member_num "
     "INTEGER, max_member_num INTEGER, create_time bigint, self_role INTEGER, del_flag bit, apply_join_option int"},
    {"im_group_extend", "id varchar(50)#1, doc_key varchar(50)#2, doc_value varchar(512)"},
    {"im_group_member",
     "group_id varchar(50)#1, group_member_id varchar(50)#2, group_member_role INTEGER, group_member_name "
     "varchar(100), join_time bigint, del_flag bit"},
    {"im_group_member_extend",
     "id varchar(50)#1, member_id varchar(255)#2, doc_key varchar(50)#3, doc_value varchar(512)"},
    {"im_group_apply",
     "group_id varchar(50)#1, user_id varchar(50)#2, apply_additional varchar(256), apply_time bigint, "
     "approve_user_id varchar(256), approve_status smallint, approve_time bigint, approve_additional varchar(256), "
     "is_read int, expire_time bigint"},
    {"im_blacklist", "user_id varchar(50)#1!, black_time bigint"},
    {"im_config",
     "id INTEGER#1, doc_key varchar(50), doc_value varchar(500), group_name varchar(50), note varchar(100)"},
    {"im_friend", "user_id varchar(50)#1, add_source varchar(256), join_friend_time bigint"},
    {"im_sync_item", "item_name varchar(50)#1, last_sequence bigint"},
    {"im_sync_multi_item", "item_id varchar(50)#1, sync_type int#2, last_sequence bigint"},
    {"im_user",
     "user_id varchar(50)#1!, user_name varchar(96), user_photo varchar(2000), user_sex varchar(50), location "
     "varchar(50), birthday varchar(50), create_time bigint, role varchar(50), security_key varchar(50), "
     "self_signature char(10), level char(10), remark varchar(96)"},
    {"im_user_extend", "id varchar(50)#1, doc_key varchar(50)#2, doc_value varchar(512)"},
    {"im_msg",
     "msg_id varchar(36)#1, from_id varchar(36)#2, to_id varchar(36)#3, conversation_id varchar(36), item_type "
     "integer, msg_type integer, msg_content varchar(36), msg_body varchar(2000), msg_time bigint, msg_random bigint, "
     "msg_sequence bigint, msg_state integer, is_readed integer, security_key varchar(40), msg_index integer#4, "
     "msg_count integer"},
    {"im_msg_extend", "id varchar(50)#1, doc_key varchar(50)#2, doc_value varchar(512)"},
    {"im_conversation",
     "conversation_id varchar(36)#1!, item_id varchar(36), item_type integer, last_msg_id varchar(36)='', "
     "last_msg_content varchar(200)='', last_msg_time bigint=0, unread_count integer=0, draft_msg varchar(2000)"},
    {"im_conversation_set",
     "conversation_id varchar(36)#1!, item_id varchar(36), item_type integer, do_not_disturb tinyint, "
     "conversation_top bigint, readed_msg_sequence bigint"},
    {"im_conversation_set_extend", "id varchar(36)#1!, doc_key varchar(50)#2!, doc_value varchar(512)"},
    {"im_group_invite",
     "group_id varchar(50)#1, inviter_id varchar(50)#2, join_id varchar(50)#3, invite_time bigint, approv_status "
     "int, approv_time bigint, approv_user_id varchar(50), join_approv_status int, join_approv_time bigint, "
     "expire_time bigint"},
    {"im_face",
     "face_id int#1!, face_name varchar(100), thumb_url varchar(1000), thumb_md5 varchar(1000), original_url "
     "varchar(1000), original_md5 varchar(1000)#2, width int, height int, top bigint, del_flag int, type int"},
};

// The item names whose rows a fresh set-up must put into im_sync_item, each with last_sequence 0.
// The first schema test builds its expected map from this list, so a new seed row has to be added
// here and to the count of 8 in the later-login test.
const char *const kSyncItems[] = {"syncBlackList",  "syncConversionList", "syncFriendApplyList", "syncFriendInfo",
                                  "syncFriendList", "syncGroupApplyList", "syncGroupInviteList", "syncJoinedGroupList"};

// Renders a table in the notation of kExpectedTables, columns in declaration order, so that one
// string comparison covers name, type, key position, not-null and default. The suffix order is
// fixed as "#", "!", "=": group_id in im_friend_group, first in the key and not null, gives
// "group_id varchar(50)#1!".
std::string describeColumns(database &db, const std::string &table)
{
    std::string out;
    query info(db, "pragma table_info(" + table + ");");
    for (auto it = info.begin(); it != info.end(); ++it) {
        auto row = *it;
        if (!out.empty())
            out += ", ";
        out += row.get<std::string>(1) + " " + row.get<std::string>(2);
        if (const int pk = row.get<int>(5))
            out += "#" + std::to_string(pk);
        if (row.get<int>(3))
            out += "!";
        // The default arrives as SQL text, quotes included. An empty-string default is therefore
        // two quote characters, not an empty value, and is still written out, as in "last_msg_id
        // varchar(36)=''". A column without a default has to read as an empty string here to get
        // no "=".
        const std::string dflt = row.get<std::string>(4);
        if (!dflt.empty())
            out += "=" + dflt;
    }
    return out;
}

// Maps each object of the given type, "table" or "index", to the table it belongs to; for a table
// that is its own name.
std::map<std::string, std::string> schemaObjects(database &db, const char *type)
{
    std::map<std::string, std::string> out;
    // Names starting with "sqlite_" are SQLite's own, such as the automatic indexes behind primary
    // keys. Leaving them out means the counts in the tests cover only objects the set-up creates
    // by name.
    query q(db, "select name, tbl_name from sqlite_master where type = ? and name not like 'sqlite_%';");
    q.bind(1, type);
    for (auto it = q.begin(); it != q.end(); ++it)
        out[(*it).get<std::string>(0)] = (*it).get<std::string>(1);
    return out;
}

// Returns the columns in their order within the index, which the caller compares too: an index on
// (msg_time, conversation_id) would not equal the expected one.
std::vector<std::string> indexColumns(database &db, const std::string &index)
{
    std::vector<std::string> out;
    query q(db, "pragma index_info(" + index + ");");
    for (auto it = q.begin(); it != q.end(); ++it)
        out.push_back((*it).get<std::string>(2));
    return out;
}

std::map<std::string, long long> syncItems(database &db)
{
    std::map<std::string, long long> out;
    query q(db, "select item_name, last_sequence from im_sync_item;");
    for (auto it = q.begin(); it != q.end(); ++it)
        out[(*it).get<std::string>(0)] = (*it).get<long long>(1);
    return out;
}

// Flattens im_config to "id|key|value|group_name is null|note;" per row, so an extra row shows up
// as well as a changed value. The note is read through hex() because its bytes are GBK rather than
// UTF-8; a null group_name shows as 1.
std::string configRows(database &db)
{
    std::string out;
    query q(db, "select id, doc_key, doc_value, group_name is null, hex(note) from im_config;");
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        out += std::to_string(row.get<int>(0)) + "|" + row.get<std::string>(1) + "|" + row.get<std::string>(2) + "|" +
               std::to_string(row.get<int>(3)) + "|" + row.get<std::string>(4) + ";";
    }
    return out;
}

// Prepares the user's folder but not the database: each test calls initLocalDatabase itself, since
// the state before and after that call is what it examines. The temporary folder is a member, so
// every test starts without a database file.
class DatabaseSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SdkContext &context = SdkContext::instance();
        context.setFileDir(dir.str());
        context.setUserId("1001");
        context.makeUserFolders();
        path = dir.str() + "/1001/bimdb.db";
    }

    // Opens a separate connection on the user's file, outside the pool. The key is always the
    // default passphrase, whatever setDatabasePassphrase last set, and it has to be given before
    // the first statement reads the file.
    std::unique_ptr<database> open()
    {
        auto db = std::make_unique<database>(path, "", kOpenReadWrite);
        db->key(kDefaultDatabasePassphrase);
        return db;
    }

    TempDir dir;
    std::string path;
};

} // namespace

TEST_F(DatabaseSchemaTest, NewUserGetsTheEncryptedSchemaWithItsSeedRows)
{
    ASSERT_FALSE(std::filesystem::exists(path));
    initLocalDatabase();
    ASSERT_TRUE(std::filesystem::exists(path));

    // Encrypted: no plain header, and unreadable without the key.
    {
        std::ifstream in(path, std::ios::binary);
        std::string header(16, '\0');
        in.read(&header[0], 16);
        EXPECT_NE(std::string("SQLite format 3\0", 16), header);
        // Opening without a key succeeds, because SQLite reads the file only when a statement
        // needs it; the error therefore comes from the query.
        database plain(path, "", kOpenReadOnly);
        EXPECT_THROW(query q(plain, "select count(*) from sqlite_master;"), database_error);
    }

    auto db = open();
    const auto tables = schemaObjects(*db, "table");
    // The count catches a table too many, which the loop below would miss since it walks only the
    // expected names.
    ASSERT_EQ(23u, tables.size());
    for (const auto &[table, columns] : kExpectedTables) {
        ASSERT_TRUE(tables.count(table)) << table;
        EXPECT_EQ(columns, describeColumns(*db, table)) << table;
    }

    const auto indexes = schemaObjects(*db, "index");
    ASSERT_EQ(2u, indexes.size());
    EXPECT_EQ("im_msg", indexes.at("index_msg_conversion_time"));
    EXPECT_EQ((std::vector<std::string>{"conversation_id", "msg_time"}),
              indexColumns(*db, "index_msg_conversion_time"));
    EXPECT_EQ("im_conversation_set", indexes.at("index_itemType_itemId"));
    EXPECT_EQ((std::vector<std::string>{"item_id", "item_type"}), indexColumns(*db, "index_itemType_itemId"));
    {
        // Starts at -1 so that an index missing from the list is told apart from one that is there
        // but not unique, which reports 0.
        int unique = -1;
        query list(*db, "pragma index_list(im_conversation_set);");
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it).get<std::string>(1) == "index_itemType_itemId")
                unique = (*it).get<int>(2);
        }
        EXPECT_EQ(1, unique);
    }

    std::map<std::string, long long> expectedItems;
    for (const char *name : kSyncItems)
        expectedItems[name] = 0;
    EXPECT_EQ(expectedItems, syncItems(*db));
    // The note holds the GBK bytes of "database version number".
    EXPECT_EQ("1|db_version|1.0.0|1|CAFDBEDDBFE2B0E6B1BEBAC5;", configRows(*db));
}

TEST_F(DatabaseSchemaTest, LaterLoginsKeepStoredRowsAndFailUnsentMessages)
{
    initLocalDatabase();
    {
        // This scope closes the connection before the set-up runs again, so the second run finds
        // the file with no other user.
        auto db = open();
        ASSERT_EQ(0, db->execute("update im_sync_item set last_sequence = 42 where item_name = 'syncFriendList';"));
        ASSERT_EQ(0, db->execute("delete from im_sync_item where item_name = 'syncBlackList';"));
        ASSERT_EQ(0, db->execute("update im_config set doc_value = '1.0.7' where doc_key = 'db_version';"));
        // One message for each of four states, named after it, so the check at the end can tell
        // which states the next set-up changes.
        for (int state : {1, 2, 3, 5})
            ASSERT_EQ(0, db->execute("insert into im_msg (msg_id, from_id, to_id, msg_index, msg_state) values ('m" +
                                     std::to_string(state) + "', 'a', 'b', 0, " + std::to_string(state) + ");"));
    }
    initLocalDatabase();

    auto db = open();
    const auto items = syncItems(*db);
    // Eight again: the deleted row is back and the seven others were not doubled. The 42 below
    // shows that seeding does not overwrite a stored sequence.
    EXPECT_EQ(8u, items.size());
    EXPECT_EQ(42, items.at("syncFriendList"));
    EXPECT_EQ(0, items.at("syncBlackList")); // a lost seed row comes back
    // The stored 1.0.7 must survive, and no second db_version row may appear. The table would not
    // prevent one, as its only key is id.
    EXPECT_EQ("1|db_version|1.0.7|1|CAFDBEDDBFE2B0E6B1BEBAC5;", configRows(*db));

    std::map<std::string, int> states;
    query q(*db, "select msg_id, msg_state from im_msg;");
    for (auto it = q.begin(); it != q.end(); ++it)
        states[(*it).get<std::string>(0)] = (*it).get<int>(1);
    // Only state 1 changes, to 3; states 2, 3 and 5 stay as they were stored.
    EXPECT_EQ((std::map<std::string, int>{{"m1", 3}, {"m2", 2}, {"m3", 3}, {"m5", 5}}), states);
    EXPECT_EQ(2u, schemaObjects(*db, "index").size());
}

TEST_F(DatabaseSchemaTest, SetUpOnAFileItCannotReadLeavesItAlone)
{
    // A database written with another passphrase: every statement fails, nothing is thrown, the file stays.
    setDatabasePassphrase("other-key");
    initLocalDatabase();
    // Must come before the second set-up, which is meant to meet the file with the wrong key. It
    // also puts back the setting that the tests in this process share.
    setDatabasePassphrase(kDefaultDatabasePassphrase);
    const auto size = std::filesystem::file_size(path);
    initLocalDatabase();
    EXPECT_EQ(size, std::filesystem::file_size(path));
    auto db = open();
    // The default key still cannot read the file, so the second set-up did not replace it with a
    // new database under that key.
    EXPECT_THROW(query q(*db, "select 1 from im_config;"), database_error);
}

TEST(ProfileKeyMapsTest, KeysMapToTheirColumns)
{
    // An empty column stands for a key the map must not contain, such as userName among the friend
    // keys.
    const struct
    {
        const ProfileKeyMap &map;
        const char *key;
        const char *column;
    } cases[] = {
        {friendProfileKeyMap(), "addSource", "add_source"},
        {friendProfileKeyMap(), "userName", ""},
        {groupProfileKeyMap(), "applyJoinOption", "apply_join_option"},
        {groupProfileKeyMap(), "groupRemark", ""},
        {groupMemberProfileKeyMap(), "groupMemberName", "group_member_name"},
        {userProfileKeyMap(), "selfSignature", "self_signature"},
        {userProfileKeyMap(), "userType", ""},
    };
    for (const auto &c : cases) {
        const auto it = c.map.find(c.key);
        EXPECT_EQ(c.column, it == c.map.end() ? std::string() : it->second) << c.key;
    }
    // The sizes catch entries added or dropped beyond the few keys sampled above.
    EXPECT_EQ(3u, friendProfileKeyMap().size());
    EXPECT_EQ(9u, groupProfileKeyMap().size());
    EXPECT_EQ(2u, groupMemberProfileKeyMap().size());
    EXPECT_EQ(9u, userProfileKeyMap().size());
}
