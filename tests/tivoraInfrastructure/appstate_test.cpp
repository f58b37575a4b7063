// AppState is one object per process whose common file is fixed when it is made: ctest runs every case below
// in a process of its own.
#include "qt_test_env.h"

#include "appstate.h"
#include "tivorainfrastructure.h"

#include <QFileInfo>
#include <QSettings>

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
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "1700000000123");

    // A smaller time writes nothing; the same time writes again.
    state->setReceivedMsgLastTime(1600000000000);
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "1700000000123");
    store(userFile("aaaa"), "lastTime", "7");
    state->setReceivedMsgLastTime(1700000000123);
    EXPECT_EQ(stored(userFile("aaaa"), "lastTime"), "1700000000123");

    // After a user change the cached time still counts until it is read for the new user.
    setUserMd5("bbbb");
    state->setReceivedMsgLastTime(500);
    EXPECT_FALSE(QFileInfo::exists(userFile("bbbb")));
    EXPECT_EQ(state->receivedMsgLastTime(), 0);
    state->setReceivedMsgLastTime(500);
    EXPECT_EQ(stored(userFile("bbbb"), "lastTime"), "500");

    store(userFile("bbbb"), "lastTime", "garbage");
    EXPECT_EQ(state->receivedMsgLastTime(), 0);

    // With nobody signed in the cached value comes back without a file being read.
    setUserMd5("aaaa");
    EXPECT_EQ(state->receivedMsgLastTime(), 1700000000123);
    setUserMd5(QString());
    EXPECT_EQ(state->receivedMsgLastTime(), 1700000000123);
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
