// Version upgrade and migration of the previous generation's data, on real files in a temporary folder.

#include "bimsdk/bimcallback.h"
#include "bimsdk/cache/database.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/upgradeservice.h"

#include "tempdir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

using namespace Brevanto::IM;
using tivora::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Exercises the upgrade of the local encrypted database on real files below a temporary home
// folder. The fixture points HOME and the SdkContext singleton there, initLocalDatabase creates a
// database at version 1.0.0, and makeOldData can lay out the previous generation's databases
// beside it. A test then runs Upgradeservice and reads the result back through fresh connections,
// comparing rows, columns and the stored version. Outcomes that leave no trace in the data are
// checked through captured log lines, which a mutex guards. Further tests cover the path helpers
// and the behaviour with a rollback journal or a write-ahead log.
std::mutex g_logMutex;
// Outlives a single test, so SetUp clears it; otherwise logContains could match a line left by an
// earlier test.
std::vector<std::string> g_log;

// The callback is a plain function pointer without captures, so the lines go to a global. Storing
// them as std::string copies the text, and the entry no longer depends on the pointer after the
// call.
void captureLog(BIMLogLevel, const char *line, const void *)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(line);
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
}

// Matches a part of a line, so callers need not know what the logger puts before or after the
// text. It looks at everything since the last clearLog, not just at the latest step.
bool logContains(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string &line : g_log) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Creates the missing parent folders first, because ofstream does not. The temporary stream is
// destroyed at the end of its statement, so the content is flushed and closed before the function
// returns.
void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// One ChatMsg row of the previous generation. GroupId and MsgState have no field here, because the
// insert in makeOldData writes them as the constants 0 and 1.
struct OldMessage
{
    const char *msgId;
    long long fromId;
    long long toId;
    const char *msgType;
    long long msgTime;
    const char *msgContent;
    const char *msgBody;
    int isReaded;
    // Old form with separators: "1_1001_2002" is the user's chat with friend 2002 and
    // "2_1001_7007" the one with group 7007. The migration turns the leading 1 into 0 and the
    // leading 2 into 1.
    const char *conversationId;
    const char *localFilePath;
};

class UpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old data is looked up below the home folder, so HOME has to point into the temporary
        // folder. XDG_CONFIG_HOME is removed because a user-dirs file found through it could move
        // the documents folder elsewhere.
        home = dir.str() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        SdkContext &context = SdkContext::instance();
        context.setFileDir(dir.str() + "/data");
        fs::create_directories(dir.str() + "/data");
        // The user id has to be set before the user's folders are made and before userFolder() is
        // read for dbPath.
        context.setUserId("1001");
        context.makeUserFolders();
        dbPath = context.userFolder() + "/bimdb.db";
        // The last part is the MD5 hex of the user id "1001", as Md5HexOfTheUserId confirms.
        // Another user id in SetUp needs another folder name here, or the migration finds no old
        // data.
        oldBase = home + "/Documents/tivora/b8c37e33defde51cf91e1e03e51657da";
        clearLog();
        BIMSetLogCallback(kBIMLogAll, captureLog, nullptr);
    }
    // Removes the capture function again, so later tests that do not use this fixture add nothing
    // to g_log.
    void TearDown() override { BIMSetLogCallback(kBIMLogOff, nullptr, nullptr); }

    std::unique_ptr<database> open()
    {
        // Opens without the create mode that makeOldData uses, so a helper is meant to meet a
        // database that initLocalDatabase has already made.
        auto db = std::make_unique<database>(dbPath, "", kOpenReadWrite);
        // SQLCipher needs the key before the first statement that touches the file; without it the
        // pages cannot be read.
        db->key(kDefaultDatabasePassphrase);
        return db;
    }

    // A failed ASSERT leaves just this helper, not the calling test, which goes on after the
    // failure is recorded. The connection closes on return and so holds no lock when the upgrade
    // starts.
    void exec(const std::string &sql)
    {
        auto db = open();
        ASSERT_EQ(0, db->execute(sql)) << sql << ": " << db->errorMessage();
    }

    std::string version()
    {
        auto db = open();
        query q(*db, "select doc_value from im_config where doc_key = 'db_version';");
        auto it = q.begin();
        return it == q.end() ? std::string("<none>") : (*it).get<std::string>(0);
    }

    bool hasColumn(const std::string &table, const std::string &column)
    {
        auto db = open();
        query q(*db, "pragma table_info(" + table + ");");
        for (auto it = q.begin(); it != q.end(); ++it) {
            // Column 1 of table_info is the column name; column 0 is its position. A table that
            // does not exist gives no rows, so the answer is then false.
            if ((*it).get<std::string>(1) == column)
                return true;
        }
        return false;
    }

    // msg_id -> "conversation_id|item_type|msg_type|msg_content|msg_state|is_readed|msg_time"
    std::map<std::string, std::string> messages()
    {
        std::map<std::string, std::string> out;
        auto db = open();
        query q(*db, "select msg_id, conversation_id, item_type, msg_type, msg_content, msg_state, is_readed, "
                     "msg_time, from_id, to_id from im_msg;");
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto r = *it;
            // Keyed by msg_id, so a test can compare the whole table with one expected map
            // whatever order the rows come in. The value ends with sender and receiver as
            // "from>to", which makes a swapped direction visible.
            out[r.get<std::string>(0)] =
                r.get<std::string>(1) + "|" + r.get<std::string>(2) + "|" + r.get<std::string>(3) + "|" +
                r.get<std::string>(4) + "|" + r.get<std::string>(5) + "|" + r.get<std::string>(6) + "|" +
                r.get<std::string>(7) + "|" + r.get<std::string>(8) + ">" + r.get<std::string>(9);
        }
        return out;
    }

    // The message must exist, because the first row is read without a comparison with end().
    Json::Value body(const std::string &msgId)
    {
        auto db = open();
        query q(*db, "select msg_body from im_msg where msg_id = ?;");
        q.bind(1, msgId);
        Json::Value value;
        const std::string text = (*q.begin()).get<std::string>(0);
        std::istringstream in(text);
        Json::CharReaderBuilder builder;
        std::string errors;
        // An empty body is not parsed and leaves the value null, which is what the checks on m9
        // and m10 rely on.
        if (!text.empty())
            Json::parseFromStream(builder, in, &value, &errors);
        return value;
    }

    // The previous generation's plain databases and media folder.
    void makeOldData(const std::vector<OldMessage> &chat)
    {
        fs::create_directories(oldBase + "/Contact");
        fs::create_directories(oldBase + "/Msg");
        // Created without a key, unlike the new database: the previous generation's files are
        // plain SQLite.
        database contact(oldBase + "/Contact/tvcontact.db", "", kOpenReadWriteCreate);
        // Friends 2002 and 300 are current and 3003 is deleted. Group 7007 is current, 8008
        // dismissed and 9009 deleted. The chat rows refer to these ids to show which conversations
        // are carried over.
        ASSERT_EQ(0, contact.execute("create table Friend (UserId integer, DelFlag integer, Remark text);"
                                     "insert into Friend values (2002, 0, ''), (300, 0, ''), (3003, 1, '');"
                                     "create table GroupList (GroupId integer, DelFlag integer, IsDismiss integer);"
                                     "insert into GroupList values (7007, 0, 0), (8008, 0, 1), (9009, 1, 0);"));
        database msg(oldBase + "/Msg/tvmsg.db", "", kOpenReadWriteCreate);
        ASSERT_EQ(0, msg.execute("create table ChatMsg (MsgId text primary key, FromId integer, ToId integer, "
                                 "GroupId integer, MsgType text, MsgTime integer, MsgContent text, MsgBody text, "
                                 "MsgState integer, IsReaded integer, ConversationId text, LocalFilePath text);"));
        // The two literals are GroupId 0 and MsgState 1, so the ten bind positions skip them:
        // position 4 is MsgType and position 8 is IsReaded.
        command insert(msg, "insert into ChatMsg values (?, ?, ?, 0, ?, ?, ?, ?, 1, ?, ?, ?);");
        for (const OldMessage &m : chat) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset comes before the binds. On the first pass it has no effect.
            insert.reset();
            insert.bind(1, m.msgId);
            insert.bind(2, m.fromId);
            insert.bind(3, m.toId);
            insert.bind(4, m.msgType);
            insert.bind(5, m.msgTime);
            insert.bind(6, m.msgContent);
            insert.bind(7, m.msgBody);
            insert.bind(8, m.isReaded);
            insert.bind(9, m.conversationId);
            insert.bind(10, m.localFilePath);
            ASSERT_EQ(0, insert.execute()) << m.msgId;
        }
    }

    // Seven of the eleven rows survive the migration: m1 to m4 and m9 to m11. Dropped are m5 (a
    // low peer id, though 300 is a current friend), m6 (dismissed group), m7 (one separator in the
    // id) and m8 (deleted friend). Of the survivors, m9 has an unknown type, m10 an unreadable
    // body and m11 the earliest time.
    const std::vector<OldMessage> kChat = {
        {"m1", 1001, 2002, "txt", 100, "hi", R"({"text":"hi"})", 1, "1_1001_2002", ""},
        {"m2", 2002, 1001, "file", 200, "[file]", R"({"id":"k2","fileSize":10,"fileName":"a.txt"})", 0, "1_1001_2002",
         "/old/1_1001_2002/a.txt"},
        {"m3", 1001, 2002, "img", 150, "[image]", R"({"id":"big","smallId":"small","width":4,"height":3})", 1,
         "1_1001_2002", "/old/Image/1_1001_2002/p.png"},
        {"m4", 2002, 7007, "txt", 50, "group hi", R"({"text":"group hi"})", 1, "2_1001_7007", ""},
        {"m5", 300, 1001, "txt", 60, "low id", R"({"text":"x"})", 1, "1_1001_300", ""},
        {"m6", 2002, 8008, "txt", 70, "dismissed", R"({"text":"x"})", 1, "2_1001_8008", ""},
        {"m7", 2002, 1001, "txt", 80, "one separator", R"({"text":"x"})", 1, "1_2002", ""},
        {"m8", 3003, 1001, "txt", 90, "deleted friend", R"({"text":"x"})", 1, "1_1001_3003", ""},
        {"m9", 2002, 1001, "mystery", 10, "?", R"({"text":"x"})", 0, "1_1001_2002", ""},
        {"m10", 2002, 1001, "img", 20, "[broken image]", "not json", 0, "1_1001_2002", ""},
        {"m11", 2002, 1001, "file", 5, "[file]", R"({"id":"k11","fileName":"late.pdf"})", 0, "1_1001_2002", ""},
    };

    TempDir dir;
    std::string home;
    // Read by open(), so a test that moves the data folder has to compute it again before it uses
    // the helpers.
    std::string dbPath;
    std::string oldBase;
};

} // namespace

// Runs the whole chain from 1.0.0 to 1.0.7 once and checks its products in turn: messages, bodies,
// conversation rows, added columns and copied media.
TEST_F(UpgradeTest, NewDatabaseTakesOverThePreviousGenerationAndReachesTheCurrentVersion)
{
    makeOldData(kChat);
    writeFile(oldBase + "/Files/Temp/1_1001_2002/t.png", "thumb");
    writeFile(oldBase + "/Files/File/1_1001_2002/a.txt", "file");
    writeFile(oldBase + "/Files/Video/v.mp4", "video");
    writeFile(oldBase + "/Files/Image/.hidden/skip.png", "hidden");
    initLocalDatabase();

    Upgradeservice upgrade;
    // A freshly created database reports 1.0.0, and that is the stored version at which the
    // migration runs.
    EXPECT_EQ("1.0.0", upgrade.dbVersion());
    ASSERT_TRUE(upgrade.needUpgrade());
    upgrade.doUpgrade();
    EXPECT_EQ("1.0.7", version());

    // Messages of current friends and groups only, with the conversation ids rewritten to the engine form.
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"m1", "0_1001_2002|0|1|hi|2|1|100|1001>2002"},
                  {"m2", "0_1001_2002|0|7|a.txt|5|0|200|2002>1001"},
                  {"m3", "0_1001_2002|0|4||2|1|150|1001>2002"},
                  {"m4", "1_1001_7007|1|1|group hi|5|1|50|2002>7007"},
                  {"m9", "0_1001_2002|0|0|?|5|0|10|2002>1001"},
                  {"m10", "0_1001_2002|0|4|[broken image]|5|0|20|2002>1001"},
                  {"m11", "0_1001_2002|0|7|late.pdf|5|0|5|2002>1001"},
              }),
              messages());
    // The unreadable image body was skipped with a log line instead of failing its step.
    EXPECT_TRUE(logContains("parse json string error:"));

    // Bodies: the own file path follows the new conversation id; a received file keeps none.
    EXPECT_EQ("hi", body("m1")["msgContent"]["text"].asString());
    EXPECT_FALSE(body("m2")["msgContent"].isMember("filePath"));
    // The old body's "id" arrives as "url" inside msgContent.
    EXPECT_EQ("k2", body("m2")["msgContent"]["url"].asString());
    // In paths the id loses its separators as well: 1_1001_2002 becomes 010012002, while the
    // conversation_id column of im_msg holds 0_1001_2002.
    EXPECT_EQ("/old/Image/010012002/p.png", body("m3")["msgContent"]["filePath"].asString());
    EXPECT_TRUE(body("m9").isNull());
    EXPECT_TRUE(body("m10").isNull());

    // One conversation row per conversation, its last message the newest one; ids keep the migrated form.
    {
        std::map<std::string, std::string> rows;
        auto db = open();
        query q(*db, "select conversation_id, item_id, item_type, last_msg_id, last_msg_content, last_msg_time, "
                     "unread_count from im_conversation;");
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto r = *it;
            rows[r.get<std::string>(0)] = r.get<std::string>(1) + "|" + r.get<std::string>(2) + "|" +
                                          r.get<std::string>(3) + "|" + r.get<std::string>(4) + "|" +
                                          r.get<std::string>(5) + "|" + r.get<std::string>(6);
        }
        // Of the times 100, 200, 150, 10, 20 and 5 in the chat with 2002, 200 is the newest, so m2
        // is the last message although m11 was inserted last. The row keeps the old summary
        // "[file]", while im_msg now says "a.txt". The unread count is 0 even with m2 still
        // unread.
        EXPECT_EQ((std::map<std::string, std::string>{{"010012002", "2002|0|m2|[file]|200|0"},
                                                      {"110017007", "7007|1|m4|group hi|50|0"}}),
                  rows);
    }

    for (const auto &[table, column] : std::vector<std::pair<std::string, std::string>>{{"im_msg", "at_member_list"},
                                                                                        {"im_msg", "local_custom_data"},
                                                                                        {"im_user", "user_type"},
                                                                                        {"im_user", "user_state"},
                                                                                        {"im_group", "group_remark"}})
        EXPECT_TRUE(hasColumn(table, column)) << table << "." << column;

    // Media: "Temp" becomes "Image", file folders get a "Chat" level, old conversation ids are renamed.
    const std::string files = SdkContext::instance().userFolder() + "/Files";
    EXPECT_TRUE(fs::exists(files + "/Image/010012002/t.png"));
    EXPECT_TRUE(fs::exists(files + "/File/010012002/Chat/a.txt"));
    EXPECT_TRUE(fs::exists(files + "/Video/v.mp4"));
    // Folders whose name starts with a dot are left out of the copy.
    EXPECT_FALSE(fs::exists(files + "/Image/.hidden"));
    // The old files are only read.
    EXPECT_TRUE(fs::exists(oldBase + "/Files/Temp/1_1001_2002/t.png"));

    // Committed: the next login finds nothing to do.
    EXPECT_FALSE(Upgradeservice().needUpgrade());
}

// A trigger makes one chosen version write fail. If that is the final step the transaction is
// rolled back; if a later step succeeds after it, the work is committed.
TEST_F(UpgradeTest, TheLastStepThatRunsDecidesBetweenCommitAndRollback)
{
    struct Case
    {
        const char *failingVersion; // the version write that a trigger refuses
        bool committed;
    };
    for (const Case &c : {Case{"1.0.7", false}, Case{"1.0.2", true}}) {
        SCOPED_TRACE(c.failingVersion);
        clearLog(); // each case shows its own failure line
        // Both sides have to go: the new database must start at 1.0.0 again, and makeOldData would
        // fail on tables that already exist.
        fs::remove(dbPath);
        fs::remove_all(oldBase);
        makeOldData(kChat);
        initLocalDatabase();
        exec(std::string("create trigger refuse before update on im_config when new.doc_value = '") + c.failingVersion +
             "' begin select raise(abort, 'injected'); end;");

        Upgradeservice upgrade;
        upgrade.doUpgrade();
        // 19 is SQLite's constraint error, the code that raise(abort) produces in a trigger.
        EXPECT_TRUE(logContains("execute sql update im_config set doc_value = ? where doc_key = ?; error ret = 19"));
        if (c.committed) {
            // The repair failed only on its version row; its rewritten ids and every later step stand.
            EXPECT_EQ("1.0.7", version());
            EXPECT_EQ(7u, messages().size());
            // Position 0 means that the row starts with the rewritten conversation id, the first
            // part of the joined value.
            EXPECT_EQ(0u, messages().at("m1").find("0_1001_2002|"));
            EXPECT_TRUE(hasColumn("im_user", "user_state"));
        } else {
            // Everything, the migration included, is rolled back and runs again at the next login.
            EXPECT_EQ("1.0.0", version());
            // SQLite rolls back schema changes together with rows, so the added columns vanish
            // along with the migrated messages.
            EXPECT_TRUE(messages().empty());
            EXPECT_FALSE(hasColumn("im_msg", "at_member_list"));
            EXPECT_FALSE(hasColumn("im_user", "user_type"));
            EXPECT_TRUE(Upgradeservice().needUpgrade());
        }
    }
}

// The two halves stop the migration at different points, first at the contact database and then at
// the message database. In both the version still reaches 1.0.7, because later steps succeed.
TEST_F(UpgradeTest, MissingOldDataFailsTheMigrationButTheLaterStepsCommit)
{
    initLocalDatabase();
    Upgradeservice upgrade;
    upgrade.doUpgrade();
    EXPECT_TRUE(logContains("Upgradeservice::moveDataFromV2 error old contact db dir " + oldBase +
                            "/Contact/tvcontact.db not found!"));
    EXPECT_EQ("1.0.7", version());
    EXPECT_TRUE(messages().empty());

    // With the contact database but no message database.
    fs::remove(dbPath);
    makeOldData({});
    // makeOldData creates both files, so the message database is removed afterwards to leave the
    // contact database alone.
    fs::remove(oldBase + "/Msg/tvmsg.db");
    initLocalDatabase();
    Upgradeservice().doUpgrade();
    EXPECT_TRUE(logContains("Upgradeservice::moveDataFromV2 error old db dir " + oldBase + "/Msg/tvmsg.db not found!"));
    EXPECT_EQ("1.0.7", version());
}

// Goes through the stored versions and checks for each which steps leave their mark. One extra
// message, "own", shows the id repair and the summary step without any need for the migration.
TEST_F(UpgradeTest, StoredVersionDecidesWhichStepsRun)
{
    struct Case
    {
        const char *stored; // nullptr: no version row
        bool needUpgrade;
        bool migrates;
        bool repairs;
        bool addsMessageColumns;
        bool fillsSummaries;
        bool addsUserType;
        bool addsUserState;
        const char *after;
    };
    const Case cases[] = {
        {nullptr, true, false, true, true, true, true, true, "<none>"},
        {"1.0.0", true, true, true, true, true, true, true, "1.0.7"},
        {"1.0.1", true, false, true, true, true, true, true, "1.0.7"},
        {"1.0.10", true, false, false, true, true, true, true, "1.0.7"},
        {"1.0.2", true, false, false, true, true, true, true, "1.0.7"},
        {"1.0.3", true, false, false, false, true, true, true, "1.0.7"},
        {"1.0.6", true, false, false, false, false, false, true, "1.0.7"},
        {"1.0.7", false, false, false, false, false, false, false, "1.0.7"},
        {"1.0.8", false, false, false, false, false, false, false, "1.0.8"},
    };
    // Built once for the whole loop, since the upgrade just reads the old files; the new database
    // is recreated for each case.
    makeOldData(kChat);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no version row");
        fs::remove(dbPath);
        initLocalDatabase();
        if (c.stored)
            exec(std::string("update im_config set doc_value = '") + c.stored + "' where doc_key = 'db_version';");
        else
            exec("delete from im_config;");
        // A message stored under an old conversation id, with a file body whose summary is still empty.
        exec("insert into im_msg (msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_content, "
             "msg_body, msg_index) values ('own', '1001', '2002', 'stale', 0, 7, '', "
             "'{\"msgType\":7,\"msgContent\":{\"fileName\":\"n.pdf\"}}', 0);");

        Upgradeservice upgrade;
        EXPECT_EQ(c.needUpgrade, upgrade.needUpgrade());
        if (c.needUpgrade)
            upgrade.doUpgrade();
        const auto rows = messages();
        EXPECT_EQ(c.migrates, rows.count("m1") == 1);
        // The repair builds the id from the row itself: item type 0, sender 1001 and receiver 2002
        // turn "stale" into "0_1001_2002".
        EXPECT_EQ(c.repairs, rows.at("own").find("0_1001_2002|") == 0) << rows.at("own");
        EXPECT_EQ(c.addsMessageColumns, hasColumn("im_msg", "at_member_list"));
        // msg_type and msg_content are neighbours in the joined value, so this matches type 7 with
        // the file name taken from the body.
        EXPECT_EQ(c.fillsSummaries, rows.at("own").find("|7|n.pdf|") != std::string::npos) << rows.at("own");
        EXPECT_EQ(c.addsUserType, hasColumn("im_user", "user_type"));
        EXPECT_EQ(c.addsUserState, hasColumn("im_user", "user_state"));
        EXPECT_EQ(c.after, version());
    }
}

TEST_F(UpgradeTest, GroupRemarkIsAddedOnlyWhereItIsMissing)
{
    // The order matters: the log is not cleared between the passes, and the error line of the
    // second one would break the first one's check that no such line exists.
    for (bool hasRemark : {true, false}) {
        SCOPED_TRACE(hasRemark);
        fs::remove(dbPath);
        initLocalDatabase();
        // Starting at 1.0.4 leaves the group step and the user steps to run.
        exec("update im_config set doc_value = '1.0.4' where doc_key = 'db_version';");
        if (!hasRemark)
            exec("drop table im_group; create table im_group (group_id varchar(50) PRIMARY KEY, group_name "
                 "varchar(100));");
        // Refuse "1.0.5" so that only the group step can fail if it writes it.
        exec("create trigger refuse before update on im_config when new.doc_value = '1.0.5' begin "
             "select raise(abort, 'group step ran'); end;");
        Upgradeservice().doUpgrade();
        EXPECT_TRUE(hasColumn("im_group", "group_remark"));
        // Where the column existed the step wrote nothing; where it was missing its failed version write
        // was followed by the user steps, which decide.
        EXPECT_EQ("1.0.7", version());
        EXPECT_EQ(!hasRemark, logContains("error ret = 19"));
    }
}

// Covers two failures: with no file the constructor succeeds and doUpgrade throws, while with a
// file under another key the constructor itself throws.
TEST_F(UpgradeTest, MissingOrUnreadableDatabaseThrowsOutOfTheUpgrade)
{
    Upgradeservice missing;
    // With no file to read, the version is empty, and an empty version counts as needing an
    // upgrade.
    EXPECT_EQ("", missing.dbVersion());
    EXPECT_TRUE(missing.needUpgrade());
    try {
        missing.doUpgrade();
        FAIL();
    } catch (const database_error &e) {
        EXPECT_STREQ("can't connect database", e.what());
    }

    setDatabasePassphrase("another-key");
    initLocalDatabase();
    // The default has to be back before the service is built, so that it opens a file keyed
    // differently. The fixture's open() uses the default too.
    setDatabasePassphrase(kDefaultDatabasePassphrase);
    EXPECT_THROW(Upgradeservice(), database_error);
}

TEST(UpgradePathsTest, DocumentsFolderFollowsTheUserDirsFile)
{
    TempDir dir;
    const std::string home = dir.str();
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // With no user-dirs file the folder falls back to Documents below HOME.
    EXPECT_EQ(home + "/Documents", userDocumentsFolder());

    // The comment line and the desktop entry come first, so the parser has to pass over them and
    // then expand $HOME.
    writeFile(dir / ".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(home + "/Dokumente", userDocumentsFolder());

    // Both files exist now, which shows that XDG_CONFIG_HOME wins over ~/.config. The absolute
    // path is taken as it stands, less its trailing slash.
    writeFile(dir / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n");
    ::setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    EXPECT_EQ("/srv/docs", userDocumentsFolder());
    ::unsetenv("XDG_CONFIG_HOME");
}

// Dot-dot parts are resolved before the comparison: Image/../File/a.txt stays inside, while
// Image/../../bimdb.db ends at /u/1001/bimdb.db. FilesX shares the text prefix but is another
// folder, and the folder itself does not count as inside.
TEST(UpgradePathsTest, MediaDestinationsStayInsideTheNewFolder)
{
    const struct
    {
        const char *path;
        bool inside;
    } cases[] = {
        {"/u/1001/Files/Image/010012002/t.png", true},
        {"/u/1001/Files/Image/../File/a.txt", true},
        {"/u/1001/Files/Image/../../bimdb.db", false},
        {"/u/1001/Files/../../../etc/passwd", false},
        {"/u/1001/FilesX/a", false},
        {"/u/1001/Files", false},
        {"/u/1001/Files/", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.inside, isPathInsideFolder(c.path, "/u/1001/Files")) << c.path;
}

TEST(UpgradePathsTest, Md5HexOfTheUserId)
{
    EXPECT_EQ("b8c37e33defde51cf91e1e03e51657da", SdkContext::md5Hex("1001"));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", SdkContext::md5Hex(""));
}

TEST_F(UpgradeTest, RenamedMediaDestinationThatLeavesTheUserFolderIsSkipped)
{
    // A data folder whose name reads like an old conversation id: renaming that id inside a destination would
    // move the copy out of the user's folder.
    SdkContext &context = SdkContext::instance();
    context.setFileDir(dir.str() + "/5_y_2002");
    fs::create_directories(dir.str() + "/5_y_2002");
    context.makeUserFolders();
    // The fixture's value still points into the folder set by SetUp.
    dbPath = context.userFolder() + "/bimdb.db";
    // The first message makes 5_y_2002 a known old id whose new form is 0y2002. Applied to a
    // destination, it would change the data folder's own name and lead to a sibling folder.
    makeOldData({{"e1", 2002, 1001, "txt", 1, "x", R"({"text":"x"})", 0, "5_y_2002", ""},
                 {"e2", 2002, 1001, "txt", 2, "y", R"({"text":"y"})", 0, "1_1001_2002", ""}});
    writeFile(oldBase + "/Files/Video/v.mp4", "video");
    writeFile(oldBase + "/Files/Image/1_1001_2002/p.png", "image");
    initLocalDatabase();

    Upgradeservice().doUpgrade();
    EXPECT_EQ("1.0.7", version());
    EXPECT_FALSE(fs::exists(dir.str() + "/0y2002"));
    EXPECT_FALSE(fs::exists(context.userFolder() + "/Files/Video/v.mp4"));
    EXPECT_TRUE(logContains("is outside " + context.userFolder() + "/Files"));
    // Other files still arrive.
    EXPECT_TRUE(fs::exists(context.userFolder() + "/Files/Image/010012002/p.png"));
}

namespace {

// A file that cannot be opened reads as an empty string, so a search that should find nothing
// proves something just when the file is known to hold data.
std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string pragma(database &db, const char *sql)
{
    query q(db, sql);
    auto it = q.begin();
    return it == q.end() ? std::string() : (*it).get<std::string>(0);
}

} // namespace

TEST_F(UpgradeTest, ADatabaseOfTheRollbackJournalOpensOnTheWriteAheadLogWithEveryRow)
{
    ASSERT_TRUE(initLocalDatabase());
    {
        // The file as the previous version left it: a rollback journal.
        auto db = open();
        ASSERT_EQ("delete", pragma(*db, "PRAGMA journal_mode=DELETE;"));
        // The recursive query counts from 1 to 500 and yields the ids r1 to r500 in a single
        // statement.
        ASSERT_EQ(0, db->execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) "
                                 "insert into im_msg (msg_id, from_id, to_id, msg_index, conversation_id) "
                                 "select 'r' || i, '2002', '1001', 0, '0_1001_2002' from n;"));
    }
    ASSERT_FALSE(fs::exists(dbPath + "-wal"));

    SqlitePool::createUserPool();
    {
        // The inner block ends the guard's life before closeAll runs.
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        ASSERT_TRUE(guard);
        EXPECT_EQ("wal", pragma(*guard, "PRAGMA journal_mode;"));
        EXPECT_EQ("2", pragma(*guard, "PRAGMA synchronous;")); // full
        EXPECT_EQ("500", pragma(*guard, "select count(1) from im_msg;"));
    }
    SqlitePool::closeAll();
    EXPECT_EQ("500", pragma(*open(), "select count(1) from im_msg;"));
}

TEST_F(UpgradeTest, TheUpgradeRunsBesideAnOpenWriteAheadLogAndTheLogIsFoldedInAtClose)
{
    makeOldData(kChat);
    ASSERT_TRUE(initLocalDatabase());
    // At 1.0.2 the migration and the id repair are skipped, so the steps left are those that add
    // columns and fill summaries.
    exec("update im_config set doc_value = '1.0.2' where doc_key = 'db_version';");
    const std::string secret = "plain-text-that-only-the-passphrase-reads";
    SqlitePool::createUserPool();
    {
        // Written through the pool, whose open connection keeps the commit in the log.
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        ASSERT_TRUE(guard);
        command ins(*guard, "insert into im_msg (msg_id, from_id, to_id, msg_index, conversation_id, msg_content) "
                            "values ('w1', '2002', '1001', 0, '0_1001_2002', ?);");
        ins.bind(1, secret);
        ASSERT_EQ(0, ins.execute());
    }
    // An empty or missing log would make the search for the secret below meaningless.
    ASSERT_GT(fs::file_size(dbPath + "-wal"), 0u);
    // The passphrase protects the log as it does the file.
    EXPECT_EQ(std::string::npos, fileBytes(dbPath + "-wal").find(secret));
    EXPECT_EQ(std::string::npos, fileBytes(dbPath).find(secret));

    // The pool is still open here, so the upgrade works on a database that another connection
    // holds with commits in its log.
    Upgradeservice upgrade;
    ASSERT_TRUE(upgrade.needUpgrade());
    upgrade.doUpgrade();
    EXPECT_EQ("1.0.7", version());
    EXPECT_EQ(1u, messages().count("w1"));
    EXPECT_TRUE(hasColumn("im_msg", "at_member_list"));

    // SQLite writes the log back into the database file when the last connection closes, so the
    // pool must be closed before the file is copied.
    SqlitePool::closeAll();
    EXPECT_FALSE(fs::exists(dbPath + "-wal") && fs::file_size(dbPath + "-wal") > 0);
    // The file alone holds every commit: a copy of it without the log reads the same.
    const std::string copy = dir.str() + "/copy.db";
    fs::copy_file(dbPath, copy);
    database copied(copy, "", kOpenReadWrite);
    copied.key(kDefaultDatabasePassphrase);
    EXPECT_EQ("1.0.7", pragma(copied, "select doc_value from im_config where doc_key = 'db_version';"));
    EXPECT_EQ(secret, pragma(copied, "select msg_content from im_msg where msg_id = 'w1';"));
    EXPECT_EQ(std::string::npos, fileBytes(dbPath).find(secret));
}
