// The three cache databases of a fresh user: exact schema, seed rows, file modes, validity checks and
// re-creation.
#include "sdk_db_fixture.h"

#include "cache/cachetables.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace tivora::test;
using tivoraSDK::TivoraAppDatabase;
using tivoraSDK::tivoraMsgDatabase;

namespace {

// The statements exactly as the files must hold them, written out by hand.
const QStringList kMessageSchema = {
    "CREATE TABLE IF NOT EXISTS ChatMsg(Id VARCHAR (36) PRIMARY KEY UNIQUE,MsgId VARCHAR (36) ,ConversationId "
    "VARCHAR, GroupId INTEGER, FromId INTEGER, ToId INTEGER, MsgType VARCHAR, MsgTime INTEGER, MsgContent VARCHAR, "
    "MsgBody VARCHAR, IsSyncMsg BOOLEAN, ToUserIds VARCHAR, LocalFilePath VARCHAR, SenderName VARCHAR, SenderPhoto "
    "VARCHAR, MsgState INTEGER,IsReaded BOOLEAN);",
    "CREATE UNIQUE INDEX IF NOT EXISTS ChatMsg_Index_MsgId ON ChatMsg ( MsgId )",
    "CREATE INDEX  IF NOT EXISTS ChatMsg_Index_ConversationId ON ChatMsg ( ConversationId )",
    "CREATE INDEX  IF NOT EXISTS ChatMsg_Index_MsgTime ON ChatMsg ( MsgTime )",
    "CREATE TABLE IF NOT EXISTS Conversation(Id VARCHAR (30) PRIMARY KEY UNIQUE,UserId INTEGER,UserName VARCHAR (30), "
    "UserPhoto VARCHAR (100), LocalMsgId VARCHAR (36), LastMessage VARCHAR (100), LastMessageTime INTEGER, "
    "LastMessageState INTEGER, UnreadCount INTEGER, ChatMode INTEGER, ChatType INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS Conversation_Index_ConversationId ON Conversation ( Id )",
    "CREATE INDEX  IF NOT EXISTS Conversation_Index_MsgTime ON Conversation ( LastMessageTime )",
    "CREATE TABLE IF NOT EXISTS ConversationSetting(Id VARCHAR (30) PRIMARY KEY UNIQUE,UserId INTEGER,MsgItemId "
    "INTEGER, TopTime DATETIME, DoNotDisturb INTEGER, EndChat INTEGER, DelFlag INTEGER, ItemType INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS ConversationSetting_Index_ConversationId ON ConversationSetting ( Id )",
    "CREATE TABLE IF NOT EXISTS ContactSyncRecord(ItemName VARCHAR (30) PRIMARY KEY,SyncDateTime VARCHAR (30));",
    "CREATE TABLE IF NOT EXISTS SysNotify (Id VARCHAR (36) PRIMARY KEY UNIQUE, MsgId VARCHAR (36), UserId INTEGER, "
    "GroupId INTEGER, SysNotifyType INTEGER, SysNotifyTime INTEGER, SysNotifyContent VARCHAR, SysNotifyBody VARCHAR, "
    "DisableTime INTEGER, ParentType INTEGER, ParentTypeName VARCHAR, ReportType INTEGER, ReportTypeName VARCHAR, "
    "IsReaded BOOLEAN)",
    "CREATE INDEX IF NOT EXISTS idx_sysnotify_time ON SysNotify (SysNotifyTime DESC)",
};

// The spacing inside the statements matters, because SQLite keeps the text after the object's name
// as written and the comparison is by text. Tidying a double space between two columns here would
// make the schema test fail.
const QStringList kContactSchema = {
    "CREATE TABLE IF NOT EXISTS Friend(UserId INTEGER PRIMARY KEY UNIQUE,UserName VARCHAR (30), UserPinyinCode "
    "VARCHAR (30), UserPhoto VARCHAR (100), UserRemark VARCHAR (30), RelationType INTEGER, RelationDelType INTEGER, "
    "CreateTime DATETIME, Sex INTEGER, Province VARCHAR (30), City VARCHAR (30), Mobile VARCHAR (30), UserSign "
    "VARCHAR (30), Birthday DATETIME, Favorite VARCHAR (30), DelFlag INTEGER, UserSource INTEGER, SourceGroup "
    "INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS Friend_Index_userId ON Friend ( UserId )",
    "CREATE TABLE IF NOT EXISTS GroupList(GroupId INTEGER PRIMARY KEY UNIQUE,GroupOwnerId INTEGER, GroupName VARCHAR "
    "(100), GroupPhoto VARCHAR (30), GroupIntroduction VARCHAR (30), GroupLabel VARCHAR (30), GroupNumMember INTEGER, "
    "GroupFrozenStatus INTEGER, GroupUnfrozenTime DATETIME, GroupSecurityKey VARCHAR (30), GroupCreateTime DATETIME, "
    "JoinAuthType INTEGER, IsDismiss BOOLEAN, UserPower INTEGER, DelFlag INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS Group_Index_groupId ON GroupList ( GroupId )",
    "CREATE TABLE IF NOT EXISTS GroupMember(UserId INTEGER,UserName VARCHAR (30), UserPhoto VARCHAR (100), GroupId "
    "INTEGER, AuditUserId INTEGER, RecommendByUser INTEGER, MemoInGroup VARCHAR (30), UserPower INTEGER, CreateTime "
    "DATETIME, Sex INTEGER, Province VARCHAR (30), City VARCHAR (30), Mobile VARCHAR (30), UserSign VARCHAR (30), "
    "Birthday DATETIME, Favorite VARCHAR (30), DelFlag INTEGER, UserSource INTEGER, SourceGroup INTEGER,PRIMARY "
    "KEY(UserId,GroupId));",
    "CREATE UNIQUE INDEX GroupMember_Index_UserIdAndGroupId ON GroupMember (UserId, GroupId);",
    "CREATE TABLE IF NOT EXISTS FansAttention(UserId INTEGER PRIMARY KEY UNIQUE,UserName VARCHAR (30),UserPhoto "
    "VARCHAR (100),AttentionType INTEGER,AttentionStatus INTEGER,AttentionTime DATETIME);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS FansAttention_Index_UserId ON FansAttention ( UserId )",
    "CREATE TABLE IF NOT EXISTS Blacklist(UserId INTEGER PRIMARY KEY UNIQUE,UserName VARCHAR (30), UserPhoto VARCHAR "
    "(100), DelFlag INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS Blacklist_Index_UserId ON Blacklist ( UserId )",
    "CREATE TABLE IF NOT EXISTS Stranger(UserId INTEGER PRIMARY KEY UNIQUE,UserName VARCHAR (30), UserPhoto VARCHAR "
    "(100), DelFlag INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS Stranger_Index_UserId ON Stranger ( UserId )",
    "CREATE TABLE IF NOT EXISTS ContactSyncRecord(ItemName VARCHAR (30) PRIMARY KEY UNIQUE,SyncDateTime VARCHAR "
    "(30));",
    "CREATE UNIQUE INDEX  IF NOT EXISTS ContactSyncRecord_Index_itemName ON ContactSyncRecord ( ItemName )",
    "CREATE TABLE IF NOT EXISTS OffLineMsgTask(TaskId INTEGER PRIMARY KEY UNIQUE,DataLastTime DATETIME, ExecuteTime "
    "DATETIME, GetRecordCount INTEGER);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS OffLineMsgTask_Index_taskId ON OffLineMsgTask ( TaskId )",
    "CREATE TABLE IF NOT EXISTS NewFriendApply(ApplyUserId INTEGER PRIMARY KEY UNIQUE, ApplyUserName VARCHAR (100), "
    "ApplyUserPhoto VARCHAR (100), AuditStatus INTEGER, ApplyTime DATETIME, FriendMemo VARCHAR (100), FriendSource "
    "INTEGER, ApplyRemark VARCHAR (30),Sex INTEGER, Province VARCHAR (30), City VARCHAR (30), SourceGroup VARCHAR "
    "(30), SourceGroupName VARCHAR (30), IsReaded BOOLEAN);",
    "CREATE UNIQUE INDEX  IF NOT EXISTS NewFriendApply_Index_ApplyUserId ON NewFriendApply ( ApplyUserId )",
    "CREATE TABLE IF NOT EXISTS GroupMemberSyncRecord(GroupId INTEGER PRIMARY KEY UNIQUE,SyncDateTime VARCHAR (30));",
    "CREATE UNIQUE INDEX  IF NOT EXISTS GroupMemberSyncRecord_Index_groupId ON GroupMemberSyncRecord ( GroupId )",
};

// These are tables only, without any index. The seed rows of AppParameters are checked separately,
// by value.
const QStringList kAppSchema = {
    "CREATE TABLE IF NOT EXISTS AppParameters(Id INTEGER PRIMARY KEY UNIQUE,KeyName VARCHAR (30), KeyValue VARCHAR "
    "(100), GroupName VARCHAR (30), Note VARCHAR (200));",
    "CREATE TABLE IF NOT EXISTS LoginRecord(UserId INTEGER PRIMARY KEY UNIQUE,UserName VARCHAR (100), UserPhoto "
    "VARCHAR (100), UserMobile VARCHAR (20), UserSex INTEGER, UserSign VARCHAR (500), UserArea VARCHAR (50), Token "
    "VARCHAR (50), ExpiryDate DATETIME, LastLoginTime DATETIME);",
};

// Sorting by type and name makes the result independent of the order of creation. The list also
// holds the indexes SQLite makes by itself for keys such as the VARCHAR primary keys, which have
// no SQL text.
const char *kSchemaQuery = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name";

// The schema a file made from the statements above has.
QStringList referenceSchema(const QString &folder, const QStringList &statements)
{
    // SQLite creates a missing database file but not the folders above it.
    QDir().mkpath(folder);
    SideDatabase reference(folder + "/reference.db");
    // The function returns a value, so it can't use ASSERT, which needs a void function. EXPECT
    // reports each failing statement and goes on with the next.
    for (const QString &statement : statements)
        EXPECT_TRUE(execOn(&reference, statement)) << statement.toStdString();
    return rowsOf(&reference, kSchemaQuery);
}

QStringList schemaOf(const QString &path)
{
    // Opens the file by its path instead of asking the database object under test, so the result
    // shows what that file holds.
    SideDatabase file(path);
    return rowsOf(&file, kSchemaQuery);
}

int modeOf(const QString &path)
{
    struct stat info
    {};
    // The -1 can't equal any permission value, so a missing file fails the comparison instead of
    // passing for one with no rights.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and the special bits: a regular file with mode 0100600 gives
    // 0600.
    return info.st_mode & 0777;
}

// Signs user 10001 in before each test but creates no database, so a test that needs complete
// files has to prepare them itself. The application database sits directly in the database folder,
// while the contact and message files have paths that depend on the user.
class CacheSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override { signIn("10001"); }

    QString appPath() const { return TivoraInfrastructure::getDatabasePath() + "/tv.db"; }
    QString contactPath() const { return userDatabasePath("10001", "Contact", "tvcontact.db"); }
    QString messagePath() const { return userDatabasePath("10001", "Msg", "tvmsg.db"); }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so the sign-in
    // and the whole test body happen inside the sandbox.
    HomeSandbox sandbox;
};

TEST_F(CacheSchemaTest, AFreshUserGetsTheExactSchemaAndSeedRowsInOwnerOnlyFiles)
{
    TivoraAppDatabase *app = TivoraAppDatabase::instance();
    // The check comes before init() on purpose: asking whether a database is valid must answer
    // false for a missing file without bringing that file into being.
    EXPECT_FALSE(app->checkDbIsValid());
    EXPECT_FALSE(QFileInfo::exists(appPath())) << "the check creates nothing";
    ASSERT_TRUE(app->init());
    EXPECT_TRUE(app->checkDbIsValid());

    TivoraContactDatabase *contact = TivoraContactDatabase::instance();
    // For the contact and message databases init() only binds the signed-in user's file, and
    // createCacheDb() makes it. For the application database init() does both, so there is no
    // separate creation call for it above.
    contact->init();
    EXPECT_FALSE(contact->checkDbIsValid());
    EXPECT_FALSE(QFileInfo::exists(contactPath()));
    ASSERT_TRUE(contact->createCacheDb());
    EXPECT_TRUE(contact->checkDbIsValid());

    tivoraMsgDatabase *messages = tivoraMsgDatabase::instance();
    messages->init();
    EXPECT_FALSE(messages->checkDbIsValid());
    EXPECT_FALSE(QFileInfo::exists(messagePath()));
    ASSERT_TRUE(messages->createCacheDb());
    EXPECT_TRUE(messages->checkDbIsValid());
    EXPECT_TRUE(app->checkDbVersion());

    const QString scratch = sandbox.home;
    // Each reference gets a folder of its own because the file name in it is fixed. In a shared
    // file the contact and message lists would collide: both define ContactSyncRecord, but
    // differently, and "IF NOT EXISTS" would silently keep the first.
    EXPECT_EQ(referenceSchema(scratch + "/app", kAppSchema), schemaOf(appPath()));
    EXPECT_EQ(referenceSchema(scratch + "/contact", kContactSchema), schemaOf(contactPath()));
    EXPECT_EQ(referenceSchema(scratch + "/msg", kMessageSchema), schemaOf(messagePath()));

    for (const QString &path : {appPath(), contactPath(), messagePath()})
        EXPECT_EQ(0600, modeOf(path)) << path.toStdString();

    SideDatabase appFile(appPath());
    // Rows 1 to 3 hold an Id and otherwise empty values. In this output a SQL NULL and the text
    // NULL look alike, so the comparison can't tell row 4 from row 6 in GroupName, and the typeof
    // query that follows is needed to separate them.
    EXPECT_EQ(QStringList({"1||||", "2||||", "3||||", "4|IsReceiveStrangerMsg|false|NULL|是否接收私信",
                           "5|IsPowerBoot|false|NULL|启动选项-是否开机启动", "6|CacheDir|NULL|NULL|缓存位置",
                           "7|AppVersion|1.0.4|NULL|数据库版本"}),
              rowsOf(&appFile, "SELECT Id, KeyName, KeyValue, GroupName, Note FROM AppParameters ORDER BY Id"));
    // Rows 4 and 5 hold the four-letter text NULL, rows 6 and 7 SQL NULL.
    EXPECT_EQ(QStringList({"4|text", "5|text", "6|null", "7|null"}),
              rowsOf(&appFile, "SELECT Id, typeof(GroupName) FROM AppParameters WHERE Id > 3 ORDER BY Id"));

    // Ordering by rowid gives the order in which the seeds were inserted. The bar at the end of
    // each row is followed by an empty sync time, which is how a fresh user starts.
    EXPECT_EQ(QStringList({"myGroupLastUpdateTime|", "contactLastUpdateTime|", "strangerLastUpdateTime|",
                           "myBlackLastUpdateTime|"}),
              rowsOf(contact, "SELECT ItemName, SyncDateTime FROM ContactSyncRecord ORDER BY rowid"));
    EXPECT_EQ(QStringList({"myMsgItemSetLastUpdateTime|"}),
              rowsOf(messages, "SELECT ItemName, SyncDateTime FROM ContactSyncRecord"));
}

TEST_F(CacheSchemaTest, RunningTheCreationAgainKeepsEveryStoredValue)
{
    ASSERT_TRUE(prepareAppDatabase());
    ASSERT_TRUE(prepareUserDatabases());
    TivoraContactDatabase *contact = TivoraContactDatabase::instance();
    tivoraMsgDatabase *messages = tivoraMsgDatabase::instance();
    // Changes one seeded row and adds one row of user data, so that both a seed written over and a
    // table made anew would show after the second creation.
    ASSERT_TRUE(execOn(contact, "UPDATE ContactSyncRecord SET SyncDateTime = 'c1' WHERE ItemName = "
                                "'contactLastUpdateTime'; INSERT INTO Friend (UserId, UserName) VALUES (7, 'kept')"));
    ASSERT_TRUE(execOn(messages, "UPDATE ContactSyncRecord SET SyncDateTime = 'm1'"));
    // Differs from the seeded version 1.0.4, so a second init() that wrote its seed again would be
    // caught.
    ASSERT_TRUE(TivoraAppDatabase::instance()->setDbVersion("1.0.0.0"));
    const QStringList schemaBefore = schemaOf(contactPath());

    // Has to exist before the creation runs, since the failure of the index shows only in the log:
    // createCacheDb() still returns true.
    MessageCapture capture;
    // The GroupMember index has no "IF NOT EXISTS": it fails on every later run, is logged, and changes nothing.
    EXPECT_TRUE(contact->createCacheDb());
    EXPECT_TRUE(capture.contains("GroupMember_Index_UserIdAndGroupId"));
    EXPECT_TRUE(messages->createCacheDb());
    EXPECT_TRUE(TivoraAppDatabase::instance()->init());

    EXPECT_EQ(schemaBefore, schemaOf(contactPath()));
    // Four is the number of seeds of a fresh contact database. More rows would mean that the
    // second run added them again.
    EXPECT_EQ(4, countRows(contact, "ContactSyncRecord"));
    EXPECT_EQ(QStringList{"c1"},
              rowsOf(contact, "SELECT SyncDateTime FROM ContactSyncRecord WHERE ItemName = 'contactLastUpdateTime'"));
    EXPECT_EQ(QStringList{"kept"}, rowsOf(contact, "SELECT UserName FROM Friend"));
    EXPECT_EQ(QStringList{"myMsgItemSetLastUpdateTime|m1"},
              rowsOf(messages, "SELECT ItemName, SyncDateTime FROM ContactSyncRecord"));
    EXPECT_EQ("1.0.0.0", TivoraAppDatabase::instance()->getDbVersion());
}

// One state of the two user databases and the answer expected from each check. A false flag also
// makes the test run the creation and check again. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct ValidityCase
{
    const char *name;
    const char *contactDrop; // statements run on a complete contact database before the check
    const char *messageDrop; // the same for the message database
    bool contactValid;
    bool messageValid;
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const ValidityCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the sign-in and the sandbox from CacheSchemaTest and adds the parameter. Every case
// therefore starts with a new fixture, and tables dropped by one case are not missing in the next.
class CacheValidityTest : public CacheSchemaTest, public ::testing::WithParamInterface<ValidityCase>
{};

TEST_P(CacheValidityTest, TheCheckCountsItsTablesAndTheCreationAddsWhatIsMissing)
{
    const ValidityCase &c = GetParam();
    ASSERT_TRUE(prepareUserDatabases());
    TivoraContactDatabase *contact = TivoraContactDatabase::instance();
    tivoraMsgDatabase *messages = tivoraMsgDatabase::instance();
    ASSERT_TRUE(execOn(contact, c.contactDrop));
    ASSERT_TRUE(execOn(messages, c.messageDrop));
    // No case drops Conversation, so this row must still be there at the end, whether or not the
    // creation ran again.
    ASSERT_TRUE(execOn(messages, "INSERT INTO Conversation (Id, UserId) VALUES ('1__2__3', 3)"));

    // A new login binds the files again.
    contact->init();
    messages->init();
    EXPECT_EQ(c.contactValid, contact->checkDbIsValid());
    EXPECT_EQ(c.messageValid, messages->checkDbIsValid());
    // The creation is repeated only for a database that was found invalid. With Blacklist dropped,
    // the contact check gives false, createCacheDb() adds the table and the second check gives
    // true. With GroupMemberSyncRecord dropped, the check already gives true, so nothing is
    // created and the table stays missing.
    if (!c.contactValid) {
        EXPECT_TRUE(contact->createCacheDb());
        EXPECT_TRUE(contact->checkDbIsValid());
    }
    if (!c.messageValid) {
        EXPECT_TRUE(messages->createCacheDb());
        EXPECT_TRUE(messages->checkDbIsValid());
    }
    // Exactly one row: the repeated creation must neither empty the table nor add to it.
    EXPECT_EQ(1, countRows(messages, "Conversation")) << "existing rows survive";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CacheValidityTest,
    ::testing::Values(ValidityCase{"complete", "", "", true, true},
                      // GroupMemberSyncRecord is not counted; ContactSyncRecord of the message database neither.
                      ValidityCase{"uncountedTablesMissing", "DROP TABLE GroupMemberSyncRecord",
                                   "DROP TABLE ContactSyncRecord", true, true},
                      ValidityCase{"oneCountedTableMissing", "DROP TABLE Blacklist", "DROP TABLE ConversationSetting",
                                   false, false}),
    [](const ::testing::TestParamInfo<ValidityCase> &info) { return std::string(info.param.name); });

// Covers all three databases. A table that can't be created must make the whole creation return
// false, unlike the repeated GroupMember index, whose failure is only logged.
TEST_F(CacheSchemaTest, AFailingCreateTableFailsTheCreation)
{
    ASSERT_TRUE(prepareUserDatabases());
    TivoraContactDatabase *contact = TivoraContactDatabase::instance();
    tivoraMsgDatabase *messages = tivoraMsgDatabase::instance();
    // An index that holds a table's name makes its CREATE TABLE fail, "IF NOT EXISTS" or not.
    ASSERT_TRUE(execOn(contact, "DROP TABLE Friend; CREATE TABLE other(x); CREATE INDEX Friend ON other(x)"));
    // The order of the statements matters. The table has to go first, because an index can't take
    // the name of an existing table, and the index needs some other table to stand on.
    ASSERT_TRUE(execOn(messages, "DROP TABLE Conversation; CREATE TABLE other(x); CREATE INDEX Conversation ON "
                                 "other(x)"));

    ASSERT_TRUE(prepareAppDatabase());
    {
        // The inner block closes this extra connection before init() runs on the same file below.
        SideDatabase app(TivoraInfrastructure::getDatabasePath() + "/tv.db");
        ASSERT_TRUE(execOn(&app, "DROP TABLE AppParameters; CREATE TABLE other(x); CREATE INDEX AppParameters ON "
                                 "other(x)"));
    }

    MessageCapture capture;
    EXPECT_FALSE(contact->createCacheDb());
    EXPECT_FALSE(messages->createCacheDb());
    EXPECT_FALSE(TivoraAppDatabase::instance()->init());
    // This is SQLite's own error text, so it shows that the creation failed for the intended
    // reason and not for some other one.
    EXPECT_TRUE(capture.contains("there is already an index named Friend"));
    // The other tables are still created.
    EXPECT_EQ(4, countRows(contact, "ContactSyncRecord"));
}

TEST_F(CacheSchemaTest, TableNamesAreTheStoredOnes)
{
    // Here the stored name differs from the constant's: ColumnFrom is FromId and ColumnTo is ToId.
    // FROM and TO are SQL keywords and could not stand unquoted as column names in the statements.
    EXPECT_EQ("FromId", ChatMsgTable::ColumnFrom);
    EXPECT_EQ("ToId", ChatMsgTable::ColumnTo);
    // pageTotal is not a column of ChatMsg in kMessageSchema, so it can't be selected as a stored
    // value of that table.
    EXPECT_EQ("pageTotal", ChatMsgTable::ColumnPageTotal);
    EXPECT_EQ("GroupList", GroupTable::TableName);
    EXPECT_EQ("UserRemark", FriendTable::ColumnUserRemark);
    EXPECT_EQ(GroupMemberTable::ColumnUserId, BlacklistTable::ColumnUserId);

    ASSERT_TRUE(prepareUserDatabases());
    TivoraContactDatabase *contact = TivoraContactDatabase::instance();
    // The query uses the connection's handle directly, so the test takes the mutex itself. The
    // query is declared after the locker and is therefore destroyed first, while the lock is still
    // held.
    QMutexLocker locker(contact->mutex());
    QSqlQuery query(contact->database()->getHandle());
    EXPECT_TRUE(query.exec("SELECT count(*) FROM " + GroupTable::TableName));
    // The quotes are needed for the check to mean anything. GROUP is a keyword, so the unquoted
    // form would be a syntax error even if such a table existed. Quoted, the query fails because
    // there is no table of that name.
    EXPECT_FALSE(query.exec("SELECT count(*) FROM \"Group\""));
}

TEST_F(CacheSchemaTest, WithoutAUserIdMd5NothingIsBound)
{
    // Binds both databases for user 10001 first, so the test also shows that a later init()
    // without a userIdMd5 lets go of the earlier user's file instead of keeping it in use.
    ASSERT_TRUE(prepareUserDatabases());
    signIn("20002", false);
    MessageCapture capture;
    tivoraMsgDatabase::instance()->init();
    TivoraContactDatabase::instance()->init();
    EXPECT_TRUE(capture.contains("no userIdMd5"));
    {
        // The block releases the mutex before the calls that follow, which would hang if they take
        // the same lock on this thread.
        QMutexLocker locker(tivoraMsgDatabase::instance()->mutex());
        EXPECT_EQ(nullptr, tivoraMsgDatabase::instance()->database());
    }
    EXPECT_FALSE(tivoraMsgDatabase::instance()->checkDbIsValid());
    EXPECT_FALSE(tivoraMsgDatabase::instance()->createCacheDb());
    EXPECT_FALSE(TivoraContactDatabase::instance()->createCacheDb());
    // No Msg folder may appear directly under the database folder, which is where a path lacking
    // its user part would lead.
    EXPECT_FALSE(QFileInfo::exists(TivoraInfrastructure::getDatabasePath() + "/Msg"));
}

} // namespace
