// The steps of the data initialisation as the host sees them: progress values and texts, the databases made on
// a first run and left alone on the next, and the runs that stop while the databases are prepared.
#include "datainit_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tivora::test {
namespace {

const QString kChecking = QStringLiteral("检查本地缓存");
const QString kLoading = QStringLiteral("加载用户数据");
const QString kSyncing = QStringLiteral("同步用户数据");

using Progress = std::pair<int, QString>;

// The complete sequence of a successful run, compared pair by pair, so a changed text, a repeated
// step or another order fails. The values rise by 5 up to 35 and by 10 from there to 95.
const std::vector<Progress> kFullRun{{5, kChecking},
                                     {10, kChecking},
                                     {15, kChecking},
                                     {20, kChecking},
                                     {25, QStringLiteral("检查本地缓存完成")},
                                     {30, kLoading},
                                     {35, kLoading},
                                     {45, kLoading},
                                     {55, kSyncing},
                                     {65, kSyncing},
                                     {75, kSyncing},
                                     {85, kSyncing},
                                     {95, kSyncing},
                                     {100, QStringLiteral("同步完成")}};

using DataInitProgressTest = DataInitTest;

TEST_F(DataInitProgressTest, FirstRunMakesTheDatabasesWithALoginRecordAndEndsWithTheOfflineRequest)
{
    // The run has to start without files, or the existence checks afterwards would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(appDbPath()));
    ASSERT_FALSE(QFileInfo::exists(contactDbPath()));
    ASSERT_FALSE(QFileInfo::exists(msgDbPath()));

    runTask();

    EXPECT_EQ(progress(), kFullRun);
    EXPECT_EQ(overCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(contactDbPath()));
    EXPECT_TRUE(QFileInfo::exists(msgDbPath()));

    // Opened only after the run, so that this connection cannot be what made the file.
    SideDatabase app(appDbPath());
    // IFNULL turns a missing token into an empty text, which is why the expected row ends with a
    // bar. The other values are those of the account set in SetUp.
    EXPECT_EQ(rowsOf(&app, QStringLiteral("SELECT UserId, UserName, UserPhoto, UserMobile, UserSex, UserSign, "
                                          "UserArea, IFNULL(Token, '') FROM LoginRecord")),
              QStringList{QStringLiteral("1001|Lin|head/1001.png|13900001001|2|morning person|Hangzhou|")});
    // Looks for the beginning of the account's token, so a token stored whole or inside a longer
    // text would be counted.
    EXPECT_EQ(rowsOf(&app, QStringLiteral("SELECT count(*) FROM LoginRecord WHERE Token LIKE '%tok-%'")),
              QStringList{QStringLiteral("0")});

    // The own profile is asked for once; the offline messages after the end.
    EXPECT_TRUE(waitUntil([&] { return !requestsTo(kGetUserPath).empty(); }));
    // The wait above ends at the first request, so the list is read again here to count them.
    const auto userRequests = requestsTo(kGetUserPath);
    ASSERT_EQ(userRequests.size(), 1u);
    EXPECT_EQ(dataOf(userRequests.front()).value(QStringLiteral("userId")).toInt(), 1001);
    const auto offline = offlineRequests();
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(bodyOf(offline.front()).value(QStringLiteral("data")).toObject().value(QStringLiteral("clientState")),
              QJsonValue(0));
}

TEST_F(DataInitProgressTest, SecondRunWritesNoLoginRecordAndMakesNoTable)
{
    runTask();
    {
        SideDatabase app(appDbPath());
        // With the row gone, a second write would bring the count from 0 back to 1. Had it stayed,
        // writing the same user again would go unnoticed.
        ASSERT_TRUE(execOne(&app, QStringLiteral("DELETE FROM LoginRecord")));
    }
    const QString schema = QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY name");
    SideDatabase contacts(contactDbPath());
    SideDatabase messages(msgDbPath());
    // Taken between the two runs. The query sorts by name, so the lists can be compared directly
    // afterwards.
    const QStringList contactTables = rowsOf(&contacts, schema);
    const QStringList messageTables = rowsOf(&messages, schema);

    runTask();

    const std::vector<Progress> both = progress();
    // The recorder is not cleared between runs, so two runs give 28 entries. This must hold before
    // the second half is cut out by its offset below.
    ASSERT_EQ(both.size(), 2 * kFullRun.size());
    EXPECT_EQ(std::vector<Progress>(both.begin() + kFullRun.size(), both.end()), kFullRun);
    EXPECT_EQ(overCount(), 2);
    SideDatabase app(appDbPath());
    EXPECT_EQ(countRows(&app, QStringLiteral("LoginRecord")), 0);
    EXPECT_EQ(rowsOf(&contacts, schema), contactTables);
    EXPECT_EQ(rowsOf(&messages, schema), messageTables);
    EXPECT_EQ(offlineRequests().size(), 2u);
}

TEST_F(DataInitProgressTest, AContactDatabaseThatCannotBeMadeStopsTheRunAfterTen)
{
    // A folder where the file should be: the file can neither be opened nor made.
    ASSERT_TRUE(QDir().mkpath(contactDbPath()));

    runTask();

    EXPECT_EQ(progressValues(), (std::vector<int>{5, 10}));
    // runTask returns for a stopped task as well, so the missing end signal here is a result and
    // not a wait that was too short.
    EXPECT_EQ(overCount(), 0);
    EXPECT_TRUE(offlineRequests().empty());
    EXPECT_TRUE(requestsTo(kSyncPath).empty());
    EXPECT_TRUE(log.waitForRecord("AppDataInitTask::work TVCONTACTDB->createCacheDb faild!"));
    // The message database comes after the contact database, so a failure at the contact database
    // leaves it unmade.
    EXPECT_FALSE(QFileInfo::exists(msgDbPath()));
}

TEST_F(DataInitProgressTest, AFailingVersionCheckStopsTheRunAfterTwenty)
{
    // An old schema version whose upgrade cannot be stored.
    ASSERT_TRUE(prepareAppDatabase());
    {
        SideDatabase app(appDbPath());
        // This change has to come before the refusal below, which would block it too.
        ASSERT_TRUE(execOne(&app, QStringLiteral("UPDATE AppParameters SET KeyValue = '1.0.0.0' "
                                                 "WHERE KeyName = 'AppVersion'")));
        // The condition 1 is true for every row, so no update of the table gets through, whichever
        // parameter it is for.
        ASSERT_TRUE(refuse(&app, QStringLiteral("UPDATE"), QStringLiteral("AppParameters"), QStringLiteral("1")));
    }

    runTask();

    // 20 is still reported before the check fails. The text that tells of a finished check, at 25,
    // is not, and nothing is synchronised.
    EXPECT_EQ(progressValues(), (std::vector<int>{5, 10, 15, 20}));
    EXPECT_EQ(overCount(), 0);
    EXPECT_TRUE(offlineRequests().empty());
    EXPECT_TRUE(requestsTo(kSyncPath).empty());
}

} // namespace
} // namespace tivora::test
