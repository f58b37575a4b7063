/*
 * Checks how an account's message database comes into being: the tested operations fail before
 * init(), init() alone writes no file, open() creates it, and the upgrade adds the SysNotify table
 * with its index. Each test starts with a sandboxed home and a current account, whose digest names
 * the folder of the database file. The database is reached through a singleton, and the first test
 * needs it in the state before init().
 */
#include "qt_test_env.h"

#include "cache/tivoramsgdatabase.h"
#include "tivorainfrastructure.h"
#include "tvdatabase.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

using tivora::test::HomeSandbox;

namespace {

class MsgDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Account account;
        account.userId = QStringLiteral("42");
        account.userIdMd5 = QStringLiteral("a1d0c6e83f027327d8461063f4ac58a6");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }
    QString filePath() const
    {
        return TivoraInfrastructure::getDatabasePath() +
               QStringLiteral("/a1d0c6e83f027327d8461063f4ac58a6/Msg/tvmsg.db");
    }
    tivoraMsgDatabase *msgDb() { return tivoraMsgDatabase::instance(); }

    // Gives "name type" for each column, in table order. Needs init() to have run, as database()
    // is null before it. SQLite answers table_info for a table that does not exist with no rows,
    // so an empty list means there is no such table.
    QStringList sysNotifyColumns()
    {
        QStringList names;
        QSqlQuery query(msgDb()->database()->getHandle());
        query.exec(QStringLiteral("pragma table_info(SysNotify)"));
        while (query.next())
            names << query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString();
        return names;
    }
    QStringList indexes()
    {
        QStringList names;
        QSqlQuery query(msgDb()->database()->getHandle());
        // SQLite stores no sql text for the indexes it makes itself for unique or primary keys, so
        // the last condition leaves only those made by a create index statement.
        query.exec(QStringLiteral("select name from sqlite_master where type='index' and tbl_name='SysNotify' and "
                                  "sql is not null"));
        while (query.next())
            names << query.value(0).toString();
        return names;
    }

    // As a member it is built before SetUp() runs, so the home is in place before the account is
    // set.
    HomeSandbox m_home;
};

TEST_F(MsgDatabaseTest, WithoutAHandleEveryOperationFails)
{
    EXPECT_EQ(msgDb()->database(), nullptr);
    EXPECT_FALSE(msgDb()->open());
    EXPECT_FALSE(msgDb()->openIfExists());
    EXPECT_FALSE(msgDb()->upgradeToVersion());
    EXPECT_FALSE(msgDb()->upgradeToVersion_1_0_4());
}

TEST_F(MsgDatabaseTest, OpenIfExistsCreatesNoFile)
{
    msgDb()->init();
    ASSERT_NE(msgDb()->database(), nullptr);
    EXPECT_FALSE(msgDb()->openIfExists());
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    EXPECT_TRUE(msgDb()->open());
    EXPECT_TRUE(QFileInfo::exists(filePath()));
}

TEST_F(MsgDatabaseTest, UpgradeTo104CreatesTheNotificationTableOnce)
{
    msgDb()->init();
    ASSERT_TRUE(msgDb()->upgradeToVersion());
    const QStringList expected = {
        "Id VARCHAR (36)",        "MsgId VARCHAR (36)",    "UserId INTEGER",           "GroupId INTEGER",
        "SysNotifyType INTEGER",  "SysNotifyTime INTEGER", "SysNotifyContent VARCHAR", "SysNotifyBody VARCHAR",
        "DisableTime INTEGER",    "ParentType INTEGER",    "ParentTypeName VARCHAR",   "ReportType INTEGER",
        "ReportTypeName VARCHAR", "IsReaded BOOLEAN",
    };
    EXPECT_EQ(sysNotifyColumns(), expected);
    EXPECT_EQ(indexes(), QStringList{"idx_sysnotify_time"});

    // This row is the witness: an upgrade that dropped and rebuilt the table would bring the count
    // below to 0.
    ASSERT_TRUE(QSqlQuery(msgDb()->database()->getHandle())
                    .exec(QStringLiteral("insert into SysNotify (Id, MsgId) values ('n1', 'm1')")));
    EXPECT_TRUE(msgDb()->upgradeToVersion_1_0_4()) << "a second upgrade changes nothing";
    QSqlQuery count(msgDb()->database()->getHandle());
    ASSERT_TRUE(count.exec(QStringLiteral("select count(*) from SysNotify")));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
}

TEST_F(MsgDatabaseTest, AFailingStepLeavesNeitherTableNorIndex)
{
    msgDb()->init();
    ASSERT_TRUE(msgDb()->open());
    // An object of the index's name that is no index makes the second statement fail.
    ASSERT_TRUE(QSqlQuery(msgDb()->database()->getHandle()).exec(QStringLiteral("create table idx_sysnotify_time(x)")));
    EXPECT_FALSE(msgDb()->upgradeToVersion_1_0_4());
    // The table comes before the index, so an empty column list shows that the failed index
    // statement also undid the table.
    EXPECT_TRUE(sysNotifyColumns().isEmpty());
}

} // namespace
