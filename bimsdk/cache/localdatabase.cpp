/*
 * Prepares the logged-in user's database file: initLocalDatabase runs a fixed list of SQL
 * statements on it, and createUpgradedIndexes adds one index once the database has been upgraded.
 * Both open a connection of their own instead of borrowing one from SqlitePool, key it, set the
 * busy wait and then execute. Failures arrive either as a result code from execute or as a
 * database_error exception, and both end in a log line and false. The set-up has to come first,
 * since the index is built on im_msg, which the set-up creates.
 */
#include "bimsdk/cache/localdatabase.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"

#include <string>
#include <vector>

namespace Brevanto::IM {

namespace {

// The set-up's statements, in the order they run.
const std::vector<std::string> &localDatabaseSetupStatements()
{
    // The note of the version row is stored in the GBK code page ("database version number"); databases
    // written so far hold exactly these bytes.
    static const std::vector<std::string> statements = {
        "create table if not exists im_friend_apply (user_id varchar(50) PRIMARY KEY, user_name varchar(50), "
        "user_photo INTEGER, apply_type INTEGER, apply_additional varchar(256), apply_remark varchar(100), "
        "apply_time bigint, approve_status smallint, approv_time bigint, add_source varchar(256), "
        "is_read INTEGER, expire_time bigint);",
        "create table if not exists im_friend_extend (id varchar(50), doc_key varchar(50), doc_value varchar(512), "
        "primary key (id, doc_key));",
        "create table if not exists im_friend_group (group_id varchar(50) not null, group_name varchar(50), "
        "group_sequence INTEGER, primary key (group_id));",
        "create table if not exists im_friend_group_relation (group_id varchar(50) not null, "
        "friend_id varchar(50) not null, primary key (group_id, friend_id));",
        "create table if not exists im_group (group_id varchar(50) PRIMARY KEY, group_name varchar(100), "
        "group_remark varchar(200), group_photo varchar(1000), group_type INTEGER, owner_id varchar(50), "
        "introduction varchar(2000), notification varchar(4000), member_num INTEGER, max_member_num INTEGER, "
        "create_time bigint, self_role INTEGER, del_flag bit, apply_join_option int);",
        "create table if not exists im_group_extend (id varchar(50), doc_key varchar(50), doc_value varchar(512), "
        "primary key (id, doc_key));",
        "create table if not exists im_group_member (group_id varchar(50), group_member_id varchar(50), "
        "group_member_role INTEGER, group_member_name varchar(100), join_time bigint, del_flag bit, "
        "primary key (group_id, group_member_id));",
        "create table if not exists im_group_member_extend (id varchar(50), member_id varchar(255), "
        "doc_key varchar(50), doc_value varchar(512), primary key (id, member_id, doc_key));",
        "create table if not exists im_group_apply (group_id varchar(50), user_id varchar(50), "
        "apply_additional varchar(256), apply_time bigint, approve_user_id varchar(256), approve_status smallint, "
        "approve_time bigint, approve_additional varchar(256), is_read int, expire_time bigint, "
        "primary key (group_id, user_id));",
        "create table if not exists im_blacklist (user_id varchar(50) PRIMARY KEY not null, black_time bigint);",
        "create table if not exists im_config (id INTEGER PRIMARY KEY AUTOINCREMENT, doc_key varchar(50), "
        "doc_value varchar(500), group_name varchar(50), note varchar(100));",
        "create table if not exists im_friend (user_id varchar(50) PRIMARY KEY, add_source varchar(256), "
        "join_friend_time bigint);",
        "create table if not exists im_sync_item (item_name varchar(50), last_sequence bigint, "
        "primary key (item_name));",
        "create table if not exists im_sync_multi_item (item_id varchar(50), sync_type int, last_sequence bigint, "
        "primary key (item_id, sync_type));",
        "create table if not exists im_user (user_id varchar(50) PRIMARY KEY not null, user_name varchar(96), "
        "user_photo varchar(2000), user_sex varchar(50), location varchar(50), birthday varchar(50), "
        "create_time bigint, role varchar(50), security_key varchar(50), self_signature char(10), level char(10), "
        "remark varchar(96));",
        "create table if not exists im_user_extend (id varchar(50), doc_key varchar(50), doc_value varchar(512), "
        "primary key (id, doc_key));",
        "create table if not exists im_msg (msg_id varchar(36), from_id varchar(36), to_id varchar(36), "
        "conversation_id varchar(36), item_type integer, msg_type integer, msg_content varchar(36), "
        "msg_body varchar(2000), msg_time bigint, msg_random bigint, msg_sequence bigint, msg_state integer, "
        "is_readed integer, security_key varchar(40), msg_index integer, msg_count integer, "
        "primary key (msg_id, from_id, to_id, msg_index));",
        "create table if not exists im_msg_extend (id varchar(50), doc_key varchar(50), doc_value varchar(512), "
        "primary key (id, doc_key));",
        "create table if not exists im_conversation (conversation_id varchar(36) PRIMARY KEY not null, "
        "item_id varchar(36), item_type integer, last_msg_id varchar(36) default '', "
        "last_msg_content varchar(200) default '', last_msg_time bigint default 0, unread_count integer default 0, "
        "draft_msg varchar(2000));",
        "create table im_conversation_set (conversation_id varchar(36) not null, item_id varchar(36), "
        "item_type integer, do_not_disturb tinyint, conversation_top bigint, readed_msg_sequence bigint, "
        "primary key (conversation_id));",
        "create table if not exists im_conversation_set_extend (id varchar(36) not null, doc_key varchar(50) not null, "
        "doc_value varchar(512), primary key (id, doc_key));",
        "create table if not exists im_group_invite (group_id varchar(50), inviter_id varchar(50), "
        "join_id varchar(50), invite_time bigint, approv_status int, approv_time bigint, approv_user_id varchar(50), "
        "join_approv_status int, join_approv_time bigint, expire_time bigint, "
        "primary key (group_id, inviter_id, join_id));",
        "create table if not exists im_face (face_id int not null, face_name varchar(100), thumb_url varchar(1000), "
        "thumb_md5 varchar(1000), original_url varchar(1000), original_md5 varchar(1000), width int, height int, "
        "top bigint, del_flag int, type int, primary key (face_id, original_md5));",
        "insert into im_sync_item (item_name, last_sequence) values ('syncFriendList', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncBlackList', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncFriendApplyList', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncFriendInfo', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncGroupApplyList', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncJoinedGroupList', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncConversionList', 0);",
        "insert into im_sync_item (item_name, last_sequence) values ('syncGroupInviteList', 0);",
        "insert into im_config (id, doc_key, doc_value, group_name, note) values (1, 'db_version', '1.0.0', NULL, '"
        "\xca\xfd\xbe\xdd\xbf\xe2\xb0\xe6\xb1\xbe\xba\xc5"
        "');",
        "create index if not exists index_msg_conversion_time on im_msg (conversation_id, msg_time);",
        "create unique index index_itemType_itemId on im_conversation_set (item_id, item_type);",
        "update im_msg set msg_state = 3 where msg_state = 1;",
    };
    // The order matters: im_sync_item and im_config are created before the rows inserted into
    // them, and im_msg and im_conversation_set before their indexes and the closing update.
    // Changing a column in a "create table if not exists" text affects new files only, because an
    // existing table makes that statement do nothing.
    return statements;
}

// SQLite's generic error for "table ... already exists" / "index ... already exists", and a seed row that is
// stored already.
bool isExpectedOnExistingDatabase(int rc, const std::string &message)
{
    // These two values are SQLite's primary result codes SQLITE_ERROR and SQLITE_CONSTRAINT. The
    // first covers many unrelated faults, from bad syntax to a missing column, so it needs the
    // message text beside it.
    constexpr int kSqliteError = 1;
    constexpr int kSqliteConstraint = 19;
    // A repeated seed insert ends here. With ('syncFriendList', 42) stored, inserting
    // ('syncFriendList', 0) breaks the primary key on item_name, gives 19 and leaves 42 in place,
    // so last_sequence does not fall back to 0 at the next login.
    if (rc == kSqliteConstraint)
        return true;
    // Code 1 with "table im_conversation_set already exists" is accepted, while code 1 with "no
    // such table: im_msg" is not. The match relies on SQLite's English wording.
    return rc == kSqliteError && message.find("already exists") != std::string::npos;
}

} // namespace

// Works without a surrounding transaction, so statements that succeeded before a failure stay in
// the file. The next login starts again from the first statement and passes over what is already
// there.
bool initLocalDatabase()
{
    try {
        database db(userDatabasePath(), std::string(), kOpenReadWriteCreate, nullptr);
        keyUserDatabase(db);
        // The previous login's last write may still hold the lock (its work ends with that write).
        waitWhileLocked(db, "initLocalDatabase");
        // Every statement runs; on an existing database the creates without "if not exists" and the seed
        // inserts fail on what is already there, which leaves stored rows unchanged. Any other failure (a file
        // that is not this user's database, a full or read-only disk) leaves a database the login cannot use.
        for (const std::string &sql : localDatabaseSetupStatements()) {
            const int rc = db.execute(sql);
            // The message has to be read before the next execute, since SQLite keeps only the text
            // of the most recent call on a connection.
            if (rc == 0 || isExpectedOnExistingDatabase(rc, db.errorMessage()))
                continue;
            // Anything else stops the loop at once: a full disk, for example, gives 13, which is
            // neither 1 nor 19, so the later statements are not tried.
            BIMLOG_ERROR("initLocalDatabase statement failed (%d, %s): %s", rc, db.errorMessage().c_str(), sql.c_str());
            daoutil::lastRefusalOnThread() = DatabaseFailure{rc, db.errorMessage()};
            return false;
        }
        return true;
    } catch (const database_error &e) {
        // Only the exception's text is used here, no result code, so the disk-full case is
        // recognised by searching that text. Other exceptions are logged and return false without
        // noting a failure for the caller.
        BIMLOG_ERROR("initLocalDatabase catch exception %s", e.what());
        // SQLite's text names a full disk; the login tells it apart from other causes.
        if (std::string(e.what()).find("database or disk is full") != std::string::npos)
            daoutil::lastRefusalOnThread() = DatabaseFailure{SQLITE_FULL, e.what()};
    }
    return false;
}

// Needs the upgrade to have run: the im_msg definition in the set-up has no at_member_list column,
// and without it SQLite rejects the statement and the result is false. Rows whose at_member_list
// is NULL stay out of the index too, because NULL != '' is not true in SQL. SQLite uses a partial
// index only for queries whose own conditions imply its where clause, so a query should repeat
// both comparisons to profit from it.
bool createUpgradedIndexes()
{
    // Only rows that name someone are in it: the conversation list walks the mentions, not the whole history.
    static const char *const kMentionIndex = "create index if not exists index_msg_at_member on im_msg (msg_time) "
                                             "where at_member_list != '' and at_member_list != 'null';";
    try {
        // Opened without the create flag that initLocalDatabase uses, so a missing file is an
        // error here instead of a new empty database.
        database db(userDatabasePath(), std::string(), kOpenReadWrite, nullptr);
        keyUserDatabase(db);
        waitWhileLocked(db, "createUpgradedIndexes");
        const int rc = db.execute(kMentionIndex);
        // On later logins "if not exists" finds the name taken and still yields 0, so no check for
        // an existing index is needed. It compares the name alone: a changed where clause under
        // the same name would not reach databases that already have the index.
        if (rc == 0)
            return true;
        BIMLOG_ERROR("createUpgradedIndexes statement failed (%d, %s): %s", rc, db.errorMessage().c_str(),
                     kMentionIndex);
    } catch (const database_error &e) {
        BIMLOG_ERROR("createUpgradedIndexes catch exception %s", e.what());
    }
    // Both failure paths meet here. Nothing is noted in lastRefusalOnThread, as the login goes on
    // without this index.
    return false;
}

} // namespace Brevanto::IM
