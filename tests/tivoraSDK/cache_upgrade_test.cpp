// The cache schema version in the application database and the message database's upgrade to 1.0.4.
#include "sdk_db_fixture.h"

#include <QDir>

using namespace tivora::test;
using tivoraSDK::TivoraAppDatabase;
using tivoraSDK::tivoraMsgDatabase;

namespace {

class CacheUpgradeTest : public SdkDatabaseTest
{
protected:
    static QString appPath() { return TivoraInfrastructure::getDatabasePath() + "/tv.db"; }
    static bool hasSysNotify() { return countRows(messages(), "sqlite_master", "name = 'SysNotify'") == 1; }
    static TivoraAppDatabase *app() { return TivoraAppDatabase::instance(); }
};

TEST_F(CacheUpgradeTest, Version1000AddsSysNotifyAndStoresTheCurrentVersion)
{
    ASSERT_TRUE(execOn(messages(), "DROP TABLE SysNotify"));
    ASSERT_TRUE(app()->setDbVersion("1.0.0.0"));

    EXPECT_TRUE(app()->checkDbVersion());
    EXPECT_TRUE(hasSysNotify());
    EXPECT_EQ(1, countRows(messages(), "sqlite_master", "name = 'idx_sysnotify_time'"));
    EXPECT_EQ("1.0.4", app()->getDbVersion());
    EXPECT_TRUE(app()->checkDbVersion());
}

TEST_F(CacheUpgradeTest, ARefusedVersionWriteFailsTheCheckOnce)
{
    ASSERT_TRUE(app()->setDbVersion("1.0.0.0"));
    {
        SideDatabase file(appPath());
        ASSERT_TRUE(refuse(&file, "UPDATE", "AppParameters", "new.KeyValue = '1.0.4'"));
    }
    MessageCapture capture;
    EXPECT_FALSE(app()->checkDbVersion());
    EXPECT_TRUE(capture.contains("refused by the test"));
    EXPECT_EQ("1.0.0.0", app()->getDbVersion());
    EXPECT_TRUE(hasSysNotify()) << "the upgrade itself ran";
}

TEST_F(CacheUpgradeTest, AnEmptyOrUnknownVersionCountsAsTheCurrentOne)
{
    for (const char *statements :
         {"UPDATE AppParameters SET KeyValue = '9.9.9' WHERE KeyName = 'AppVersion'",
          "DELETE FROM AppParameters WHERE KeyName = 'AppVersion'", "DROP TABLE AppParameters"}) {
        SCOPED_TRACE(statements);
        {
            SideDatabase file(appPath());
            ASSERT_TRUE(execOn(&file, statements));
        }
        EXPECT_TRUE(app()->checkDbVersion());
    }
}

TEST_F(CacheUpgradeTest, ASecondUsersValidMessageDatabaseGetsSysNotify)
{
    const QString path = userDatabasePath("20002", "Msg", "tvmsg.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        SideDatabase older(path);
        ASSERT_TRUE(execOn(&older, "CREATE TABLE ChatMsg(Id VARCHAR (36) PRIMARY KEY UNIQUE, MsgId VARCHAR (36));"
                                   "CREATE TABLE Conversation(Id VARCHAR (30) PRIMARY KEY UNIQUE);"
                                   "CREATE TABLE ConversationSetting(Id VARCHAR (30) PRIMARY KEY UNIQUE);"
                                   "INSERT INTO ChatMsg (Id, MsgId) VALUES ('local', 'server')"));
    }
    ASSERT_EQ("1.0.4", app()->getDbVersion());

    signIn("20002");
    messages()->init();
    EXPECT_TRUE(messages()->checkDbIsValid());
    EXPECT_TRUE(hasSysNotify());
    EXPECT_EQ(1, countRows(messages(), "ChatMsg"));
    EXPECT_TRUE(app()->checkDbVersion());
}

TEST_F(CacheUpgradeTest, AFailedUpgradeLeavesNoSysNotifyAndFailsTheCheck)
{
    // A table holding the index's name makes the index statement fail after the table statement ran.
    ASSERT_TRUE(execOn(messages(), "DROP TABLE SysNotify; CREATE TABLE idx_sysnotify_time (x)"));
    MessageCapture capture;
    EXPECT_FALSE(messages()->upgradeToVersion_1_0_4());
    EXPECT_TRUE(capture.contains("tivoraMsgDatabase::upgradeToVersion_1_0_4:"));
    EXPECT_FALSE(hasSysNotify());

    messages()->init();
    EXPECT_FALSE(messages()->checkDbIsValid());
    EXPECT_FALSE(messages()->createCacheDb());

    ASSERT_TRUE(execOn(messages(), "DROP TABLE idx_sysnotify_time"));
    EXPECT_TRUE(messages()->upgradeToVersion_1_0_4());
    EXPECT_TRUE(messages()->upgradeToVersion_1_0_4()) << "running it again changes nothing";
    EXPECT_TRUE(hasSysNotify());
    EXPECT_TRUE(messages()->checkDbIsValid());
}

} // namespace
