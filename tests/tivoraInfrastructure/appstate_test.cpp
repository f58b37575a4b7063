// AppState is one object per process whose common file is fixed when it is made: ctest runs every case below
// in a process of its own.
#include "qt_test_env.h"

#include "accountevents.h"
#include "appstate.h"
#include "tivorainfrastructure.h"

#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

using tivora::test::HomeSandbox;
using tivora::test::TempDir;

namespace {

class AppStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = QString::fromStdString(m_cacheDir.str());
        TivoraInfrastructure::setCacheDataPath(cache);
        setUserMd5(QString());
    }

    static void setUserMd5(const QString &md5)
    {
        Account account;
        account.userId = md5.isEmpty() ? QString() : "user-" + md5;
        account.userIdMd5 = md5;
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    QString commonFile() const { return cache + "/v3/Common/appConfig.ini"; }
    QString userFile(const QString &md5) const { return cache + "/v3/" + md5 + "/Config/appConfig.ini"; }

    static QString stored(const QString &file, const QString &key)
    {
        QSettings settings(file, QSettings::IniFormat);
        return settings.value("AppState/" + key).toString();
    }

    static void store(const QString &file, const QString &key, const QString &value)
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("AppState/" + key, value);
    }

    HomeSandbox sandbox;
    QString cache;

private:
    TempDir m_cacheDir;
};

TEST_F(AppStateTest, FreshInstallationGivesTheDefaults)
{
    AppState *state = AppState::instance();
    EXPECT_EQ(state->getSkipVersionCode(), 120);
    EXPECT_EQ(state->getSkipVersionCode(108), 108) << "the desk's base code when none is stored";
    EXPECT_EQ(state->getCacheDir(), sandbox.home + "/Documents/tivoraClient");
    EXPECT_EQ(state->receivedMsgLastTime(), 0);
    EXPECT_EQ(state->getNetworkState(), AppState::Disconnected);
    EXPECT_TRUE(state->getCurrentConversationId().isEmpty());
    EXPECT_TRUE(state->unreadMsgLastUserPhoto().isEmpty());
    // Reading defaults writes nothing.
    EXPECT_FALSE(QFileInfo::exists(commonFile()));
    EXPECT_FALSE(QFileInfo::exists(cache + "/v3/Config"));
}

TEST_F(AppStateTest, CommonValuesPersistInTheCommonFile)
{
    AppState *state = AppState::instance();
    state->setCacheDir("/data/chosen cache");
    EXPECT_EQ(stored(commonFile(), "CacheDir"), "/data/chosen cache");
    EXPECT_EQ(state->getCacheDir(), "/data/chosen cache");
    // A value put there from outside is read back on the next call.
    store(commonFile(), "CacheDir", "/elsewhere");
    EXPECT_EQ(state->getCacheDir(), "/elsewhere");
}

TEST_F(AppStateTest, SkippedVersionOnlyRises)
{
    AppState *state = AppState::instance();
    // Before the first read any code of 0 or more is taken.
    state->setSkipVersionCode(5);
    EXPECT_EQ(stored(commonFile(), "SkipVersionCode"), "5");
    store(commonFile(), "SkipVersionCode", "not a number");
    EXPECT_EQ(state->getSkipVersionCode(), 0);
    store(commonFile(), "SkipVersionCode", "120");
    EXPECT_EQ(state->getSkipVersionCode(), 120);

    state->setSkipVersionCode(100);
    EXPECT_EQ(stored(commonFile(), "SkipVersionCode"), "120");
    state->setSkipVersionCode(130);
    EXPECT_EQ(stored(commonFile(), "SkipVersionCode"), "130");
    EXPECT_EQ(state->getSkipVersionCode(), 130);
    EXPECT_EQ(state->getSkipVersionCode(108), 130) << "a stored code wins over the default";
}

TEST_F(AppStateTest, LastMessageTimeFollowsTheUser)
{
    AppState *state = AppState::instance();
    setUserMd5("aaaa");
    EXPECT_EQ(state->receivedMsgLastTime(), 0);
    state->setReceivedMsgLastTime(1700000000123);
    // The newest time at once, and on file once it was asked for.
    EXPECT_EQ(state->receivedMsgLastTime(), 1700000000123);
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "1700000000123");

    // A smaller time writes nothing; the same time writes again.
    state->setReceivedMsgLastTime(1600000000000);
    state->flushReceivedMsgLastTime();
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "1700000000123");
    store(userFile("aaaa"), "lastTime", "7");
    state->setReceivedMsgLastTime(1700000000123);
    state->flushReceivedMsgLastTime();
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "1700000000123");

    // After a user change the cached time still counts until it is read for the new user.
    setUserMd5("bbbb");
    state->setReceivedMsgLastTime(500);
    state->flushReceivedMsgLastTime();
    EXPECT_FALSE(QFileInfo::exists(userFile("bbbb")));
    EXPECT_EQ(state->receivedMsgLastTime(), 0);
    state->setReceivedMsgLastTime(500);
    EXPECT_EQ(state->receivedMsgLastTime(), 500);
    EXPECT_EQ(stored(userFile("bbbb"), "lastTime"), "500");

    // What is on file counts, but never below a time set for the user in this run.
    store(userFile("bbbb"), "lastTime", "garbage");
    EXPECT_EQ(state->receivedMsgLastTime(), 500);
    store(userFile("bbbb"), "lastTime", "900");
    EXPECT_EQ(state->receivedMsgLastTime(), 900);

    // With nobody signed in the cached value comes back without a file being read.
    setUserMd5("aaaa");
    EXPECT_EQ(state->receivedMsgLastTime(), 1700000000123);
    setUserMd5(QString());
    EXPECT_EQ(state->receivedMsgLastTime(), 1700000000123);
}

// Each received message sets the time; the file is rewritten at most once an interval, with the newest time,
// by itself, and at once before the time is read, at a logout and at a change of user.
TEST_F(AppStateTest, TheReceivedTimeIsWrittenAtMostOnceAnIntervalAndWhenItMustBeOnFile)
{
    AppState *state = AppState::instance();
    setUserMd5("aaaa");
    state->setReceivedMsgLastTime(100);
    // The first time goes to its file by itself.
    ASSERT_TRUE(tivora::test::waitUntil([&] { return stored(userFile("aaaa"), "lastTime") == "100"; }));

    // Within the interval later times stay in memory, served from there.
    AppState::setReceivedTimeWriteInterval(std::chrono::hours(1));
    state->setReceivedMsgLastTime(101);
    state->setReceivedMsgLastTime(102);
    QThread::msleep(200);
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "100");
    // A logout writes it.
    emit AccountEvents::instance()->logout();
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "102");

    // A change of user writes the earlier user's time to that user's file.
    state->setReceivedMsgLastTime(103);
    setUserMd5("bbbb");
    state->setReceivedMsgLastTime(104);
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "103");
    EXPECT_FALSE(QFileInfo::exists(userFile("bbbb")));

    // Once the interval is over the newest time reaches the file without another call.
    AppState::setReceivedTimeWriteInterval(std::chrono::milliseconds(50));
    state->setReceivedMsgLastTime(105);
    EXPECT_TRUE(tivora::test::waitUntil([&] { return stored(userFile("bbbb"), "lastTime") == "105"; }));
}

// A user comes back after another: the cached time is the other user's (older) one by then, but a time older than
// one already set for the returning user is neither answered nor written over it.
TEST_F(AppStateTest, TheReceivedTimeOfAUserNeverGoesBackAcrossAUserChange)
{
    AppState *state = AppState::instance();
    setUserMd5("aaaa");
    state->setReceivedMsgLastTime(500);
    EXPECT_EQ(state->receivedMsgLastTime(), 500);
    setUserMd5("bbbb");
    EXPECT_EQ(state->receivedMsgLastTime(), 0);

    setUserMd5("aaaa");
    state->setReceivedMsgLastTime(300);
    state->flushReceivedMsgLastTime();
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "500");
    EXPECT_EQ(state->receivedMsgLastTime(), 500);
    // Nor does a time taken for a file that already holds a newer one (written by the process before) go on it.
    store(userFile("aaaa"), "lastTime", "900");
    state->setReceivedMsgLastTime(600);
    state->flushReceivedMsgLastTime();
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "900");
    EXPECT_EQ(state->receivedMsgLastTime(), 900);
}

// The process ends within the interval: the time it held is written on the way out.
TEST_F(AppStateTest, TheReceivedTimeReachesItsFileWhenTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    AppState *state = AppState::instance();
    setUserMd5("aaaa");
    EXPECT_EXIT(
        {
            // An interval longer than the machine has been up: the first time still goes to its file at once.
            AppState::setReceivedTimeWriteInterval(std::chrono::hours(24 * 365 * 100));
            state->setReceivedMsgLastTime(200);
            tivora::test::waitUntil([&] { return stored(userFile("aaaa"), "lastTime") == "200"; });
            state->setReceivedMsgLastTime(201);
            std::exit(stored(userFile("aaaa"), "lastTime") == "200" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "201");
}

TEST_F(AppStateTest, InMemoryValuesAreKept)
{
    AppState *state = AppState::instance();
    state->setCurrentConversationId("1_2_3");
    state->setNetworkState(AppState::Connected);
    state->setUnreadMsgLastUserPhoto("http://photo/1.png");
    EXPECT_EQ(state->getCurrentConversationId(), "1_2_3");
    EXPECT_EQ(state->getNetworkState(), AppState::Connected);
    EXPECT_EQ(static_cast<int>(state->getNetworkState()), 1);
    EXPECT_EQ(state->unreadMsgLastUserPhoto(), "http://photo/1.png");
}

} // namespace
