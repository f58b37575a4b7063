// The account service against the real engine and the web API and pipeline peers: the login and what follows
// it, the one-process-per-account guard, the engine's account events (pushes of the pipeline peer) and the one
// road every logout takes. Each case runs in a process of its own (the engine is process-wide).

#include "client_login_fixture.h"

#include "cache/dao/loginrecorddao.h"
#include "models/conversationlistmodel.h"
#include "setting/settingservice.h"
#include "shell/appbackstageevents.h"

#include "accountevents.h"
#include "platform/instancelock/instancelock.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::test::ClientLoginFixture;
using tivora::test::readAll;
using tivora::test::waitUntil;

namespace {

class AccountTest : public ClientLoginFixture
{
protected:
    std::string lockName(const std::string &userId) const
    {
        return "tivora_" + LoginWeb::userIdMd5(QString::fromStdString(userId)).toStdString();
    }

    // True when no process holds the account's guard (taken and given back at once).
    bool guardIsFree(const std::string &userId) const
    {
        tivora::platform::InstanceLock probe;
        return probe.acquire(lockName(userId)) == tivora::platform::InstanceLock::Result::Acquired;
    }

    std::string ownId() const { return skill.account().userId; }
};

// ---- the stored account ----

TEST_F(AccountTest, LoginAccountComesFromTheLastRecordAndCarriesNoSecret)
{
    AccountSerivce *service = AccountSerivce::instance();
    // No account and no record: user id "0".
    QJsonObject none = service->getLoginAccount();
    EXPECT_EQ(none.value("userId").toString(), QStringLiteral("0"));
    EXPECT_EQ(none.value("userName").toString(), QString());
    EXPECT_EQ(TivoraInfrastructure::instance()->getCurrentAccount().userId, QStringLiteral("0"));

    TivoraInfrastructure::instance()->setCurrentAccount(Account());
    LoginRecordEntity record;
    record.setUserId(QStringLiteral("u7"));
    record.setUserName(QStringLiteral("七"));
    record.setUserSign(QStringLiteral("签名"));
    record.setUserSex(1);
    record.setToken(QStringLiteral("never-stored"));
    record.setLastLoginTime(QDateTime::currentDateTime());
    ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record));
    QSignalSpy named(service, &AccountSerivce::currentUserNameChanged);
    const QJsonObject stored = service->getLoginAccount();
    EXPECT_EQ(stored.value("userId").toString(), QStringLiteral("u7"));
    EXPECT_EQ(stored.value("userSign").toString(), QStringLiteral("签名"));
    EXPECT_EQ(stored.value("userSex").toInt(), 1);
    EXPECT_EQ(named.count(), 1);
    EXPECT_EQ(service->currentUserName(), QStringLiteral("七"));
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.userIdMd5, LoginWeb::userIdMd5(QStringLiteral("u7")));
    EXPECT_TRUE(account.token.isEmpty());

    // The user model offered to QML never holds the signature of the login.
    Account signedIn = account;
    signedIn.token = QStringLiteral("user-sig");
    TivoraInfrastructure::instance()->setCurrentAccount(signedIn);
    QObject *model = service->getCurrentUserModel();
    EXPECT_EQ(model->property("userId").toString(), QStringLiteral("u7"));
    EXPECT_TRUE(model->property("token").toString().isEmpty());
    EXPECT_NE(service->getCurrentUserModel(), model); // a new model each time
}

// ---- the end of a login ----

struct LogoutCase
{
    const char *name;
    int command; // a push of the pipeline peer; 0 for the settings' logout
    bool forcedOffline;
};

void PrintTo(const LogoutCase &value, std::ostream *os)
{
    *os << value.name;
}

class LogoutTest : public AccountTest, public ::testing::WithParamInterface<LogoutCase>
{};

TEST_P(LogoutTest, EveryEndOfALoginClearsTheServicesAndFreesTheAccount)
{
    ASSERT_TRUE(logIn());
    AccountSerivce *account = AccountSerivce::instance();
    ASSERT_TRUE(account->isLogined());
    ASSERT_FALSE(guardIsFree(ownId()));
    ASSERT_TRUE(waitUntil([] { return AppBackstageEvents::instance()->getIsInitLoaded(); })) << "the first load";

    // What the window sees when it is told.
    bool guardFreeAtUi = false;
    bool loggedInAtUi = true;
    bool forcedAtUi = !GetParam().forcedOffline;
    int conversationsAtUi = -1;
    bool loadedAtUi = true;
    QString openConversationAtUi = QStringLiteral("unset");
    QObject receiver;
    QObject::connect(account, &AccountSerivce::logoutToUI, &receiver, [&] {
        guardFreeAtUi = guardIsFree(ownId());
        loggedInAtUi = account->isLogined();
        forcedAtUi = account->getForcedOffline();
        conversationsAtUi = ConversationService::instance()->conversationListModel()->rowCount();
        loadedAtUi = AppBackstageEvents::instance()->getIsInitLoaded();
        openConversationAtUi = ConversationService::instance()->getCurrentConversationKey();
    });
    QSignalSpy toUi(account, &AccountSerivce::logoutToUI);
    QSignalSpy accountLogout(AccountEvents::instance(), &AccountEvents::logout);
    // A conversation is open as the login ends.
    ConversationService::instance()->setCurrentConversationKey(
        QStringLiteral("0_%1_u2").arg(QString::fromStdString(ownId())));

    if (GetParam().command != 0) {
        ASSERT_TRUE(push(static_cast<std::uint16_t>(GetParam().command),
                         R"({"msgId":"push-1","userId":")" + ownId() + R"(","reason":"test"})"));
    } else {
        // The settings' logout: the engine's logout completes, then the client-side logout runs.
        engine.logout(Brevanto::IM::BIMCommCallback(
            [](int code, const char *, const char *, const void *) {
                if (code == 0)
                    emit AccountSerivce::instance()->signalLogoutSDK(0);
            },
            nullptr));
    }
    ASSERT_TRUE(waitUntil([&] { return toUi.count() == 1; }, 15000));
    EXPECT_TRUE(guardFreeAtUi);
    EXPECT_FALSE(loggedInAtUi);
    EXPECT_EQ(forcedAtUi, GetParam().forcedOffline);
    EXPECT_EQ(conversationsAtUi, 0);
    EXPECT_FALSE(loadedAtUi) << "the next login's main page waits behind its mask again";
    EXPECT_TRUE(openConversationAtUi.isEmpty()) << "the next login starts with no conversation open";
    EXPECT_EQ(account->getForcedOffline(), GetParam().forcedOffline);
    EXPECT_EQ(accountLogout.count(), 1) << "the log and the received times leave the user";

    // A second request runs again on empty state and changes nothing that matters.
    emit account->signalLogoutSDK(GetParam().forcedOffline ? 1 : 0);
    ASSERT_TRUE(waitUntil([&] { return toUi.count() == 2; }));
    EXPECT_EQ(accountLogout.count(), 1);
    EXPECT_FALSE(account->isLogined());
    EXPECT_TRUE(guardIsFree(ownId()));
    EXPECT_EQ(account->getForcedOffline(), GetParam().forcedOffline);
}

INSTANTIATE_TEST_SUITE_P(Ends, LogoutTest,
                         ::testing::Values(LogoutCase{"AdminForcedExit", 3000, true},
                                           LogoutCase{"UserForcedExit", 1083, true},
                                           LogoutCase{"KickedOffline", 1085, false},
                                           LogoutCase{"SettingsLogout", 0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AccountTest, ConnectionStatusFourOnlyAsksTheSettingsForALogout)
{
    QSignalSpy settingsLogout(SettingService::instance(), &SettingService::signalLogout);
    QSignalSpy toUi(AccountSerivce::instance(), &AccountSerivce::logoutToUI);
    // Statuses 2 and 1 of an accepted pipeline login change nothing.
    ASSERT_TRUE(logIn());
    QCoreApplication::processEvents();
    EXPECT_EQ(settingsLogout.count(), 0);
    EXPECT_TRUE(AccountSerivce::instance()->isLogined());

    // The pipeline server refuses the next login of the pipe: status 4.
    tivora::peers::answerLogins(pipe, 1);
    ASSERT_TRUE(pipe.closeConnection());
    ASSERT_TRUE(waitUntil([&] { return settingsLogout.count() >= 1; }, 15000));
    EXPECT_EQ(toUi.count(), 0);
    EXPECT_TRUE(AccountSerivce::instance()->isLogined());
}

// ---- the own profile ----

TEST_F(AccountTest, OwnProfilePushesChangeOnlyTheOwnAccount)
{
    ASSERT_TRUE(logIn());
    auto signature = [] { return TivoraInfrastructure::instance()->getCurrentAccount().selfSignature; };
    ASSERT_TRUE(waitUntil([&] { return signature() == QString::fromStdString(skill.account().selfSignature); }));
    QSignalSpy renamed(ConversationService::instance(), &ConversationService::signal_updateGroupContactName);

    auto itemPush = [&](const std::string &msgId, const std::string &userId, const std::string &key,
                        const std::string &value) {
        return push(1010, R"({"msgId":")" + msgId + R"(","userId":")" + userId + R"(","standardItem":[{"key":")" + key +
                              R"(","value":")" + value + R"("}]})");
    };

    ASSERT_TRUE(itemPush("p1", ownId(), "selfSignature", "新的签名"));
    ASSERT_TRUE(waitUntil([&] { return signature() == QStringLiteral("新的签名"); }));
    EXPECT_EQ(renamed.count(), 0);

    // Another user's push and a text that is not JSON change nothing; a later own push shows they were handled.
    ASSERT_TRUE(itemPush("p2", "someone-else", "selfSignature", "别人的"));
    ASSERT_TRUE(itemPush("p3", "someone-else", "userPhoto", "head/other.png"));
    emit AccountSerivce::instance()->selfInfoPushed(QStringLiteral("{not json"));
    ASSERT_TRUE(itemPush("p4", ownId(), "userPhoto", "head/new.png"));
    ASSERT_TRUE(waitUntil([&] { return renamed.count() == 1; }));
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.selfSignature, QStringLiteral("新的签名"));
    EXPECT_EQ(account.userPhoto, QStringLiteral("head/new.png"));
    EXPECT_EQ(renamed.at(0).at(0).toString(), QString::fromStdString(ownId()));
    EXPECT_EQ(renamed.at(0).at(1).toString(), account.userName);
    EXPECT_EQ(renamed.at(0).at(2).toString(), QStringLiteral("head/new.png"));
}

// ---- completion ----

TEST_F(AccountTest, CompletionSavesTheRecordWithoutTokenAndAppliesTheOwnProfile)
{
    // The profile as the server may send it: sex as text, custom keys with text around them.
    Json::Value &profile = skill.profile();
    profile["customItem"][0]["key"] = "x_custom_field_mobile_y";
    profile["customItem"][1]["key"] = "pre.custom_field_tv_id";
    ASSERT_TRUE(logIn());
    AccountSerivce *service = AccountSerivce::instance();
    EXPECT_TRUE(service->isLogined());
    ASSERT_TRUE(waitUntil([] { return TivoraInfrastructure::instance()->getCurrentAccount().tvId == "tv20001"; }));
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.userSex, 1);
    EXPECT_EQ(account.mobile, QStringLiteral("13800000001"));
    EXPECT_EQ(account.location, QString::fromStdString(skill.account().location));
    EXPECT_EQ(account.token, QString::fromStdString(skill.account().userSig)); // kept in memory only

    // The login report: "imei" and "uuid" are the same text.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/v3/user/reportedAccountUserLogin") == 1; }));
    for (const auto &request : web.requests()) {
        if (request.path != "/v3/user/reportedAccountUserLogin")
            continue;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        EXPECT_EQ(body.value("imei"), body.value("uuid"));
        EXPECT_EQ(body.value("userId").toString(), QString::fromStdString(ownId()));
        EXPECT_EQ(body.value("ip").toString(), QString()); // no public-IP lookup configured
    }

    // tv.db holds the account and no token.
    const QString file = QDir(TivoraInfrastructure::getDatabasePath()).filePath(QStringLiteral("tv.db"));
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT * FROM LoginRecord")));
        int rows = 0;
        while (query.next()) {
            ++rows;
            const QSqlRecord record = query.record();
            EXPECT_EQ(query.value(record.indexOf(QStringLiteral("UserId"))).toString(),
                      QString::fromStdString(ownId()));
            EXPECT_EQ(query.value(record.indexOf(QStringLiteral("Token"))).toString(), QString());
        }
        EXPECT_EQ(rows, 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    EXPECT_EQ(readAll(file).indexOf(QByteArray::fromStdString(skill.account().userSig)), -1);
}

TEST_F(AccountTest, ProfileSexThatIsNotTextBecomesZero)
{
    skill.profile()["userSex"] = 1; // a number, not text
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(waitUntil([] { return !TivoraInfrastructure::instance()->getCurrentAccount().tvId.isEmpty(); }));
    EXPECT_EQ(TivoraInfrastructure::instance()->getCurrentAccount().userSex, 0);
}

TEST_F(AccountTest, RefusedEngineLoginEndsAtOnceWithItsCauseAndAnUnansweredOneAtTheLoginTimeOut)
{
    struct Case
    {
        const char *name;
        bool slowServer;   // the web login's answer comes after the client's time-out
        bool notJson;      // the web login is answered by a page that is no JSON
        const char *shown; // the server's text, the engine's cause in the person's words, or the client's own text
                           // when its time-out ended the login
    };
    const Case cases[] = {
        {"refused", false, false, "userSig invalid（1001）"},
        {"unanswered in time", true, false, "登录失败"},
        {"answered with a page", false, true, "登录服务器的应答无法读取，请稍后重试（1006）"},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        confirmAccount("not-the-signature");
        if (item.slowServer)
            web.setAnswer("/v3/user/login",
                          tivora::peers::WebAnswer::envelope(1001, "userSig invalid").late(std::chrono::seconds(5)));
        else if (item.notJson)
            web.setAnswer("/v3/user/login", tivora::peers::WebAnswer::notJson());
        QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
        QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
        AccountSerivce::instance()->loginImServer();
        ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }, 10000));
        EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromUtf8(item.shown));
        EXPECT_EQ(succeeded.count(), 0);
        EXPECT_FALSE(AccountSerivce::instance()->isLogined());
        EXPECT_TRUE(guardIsFree(ownId()));
    }
    // The account can try again at once, and now logs in.
    skill.apply(web, "127.0.0.1", pipe.port());
    EXPECT_TRUE(logIn());
}

// ---- the guard ----

TEST_F(AccountTest, GuardRefusesAnAccountHeldByAnotherProcessUntilThatProcessDies)
{
    std::string error;
    const std::string path = tivora::platform::InstanceLock::runtimeFolder(error) + "/" + lockName(ownId()) + ".lock";
    ASSERT_TRUE(error.empty()) << error;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char byte = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');

    confirmAccount(skill.account().userSig);
    QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
    AccountSerivce::instance()->loginImServer();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("该账户已登录"));
    QTest::qWait(300);
    EXPECT_EQ(requestsTo("/v3/user/login"), 0u);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(logIn());
}

TEST_F(AccountTest, GuardRefusesASecondLoginInOneProcessAndIsFreeAfterTheLogout)
{
    ASSERT_TRUE(logIn());
    QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
    AccountSerivce::instance()->loginImServer();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("该账户已登录"));
    EXPECT_EQ(requestsTo("/v3/user/login"), 1u);

    // After the logout the same account logs in again ...
    QSignalSpy toUi(AccountSerivce::instance(), &AccountSerivce::logoutToUI);
    ASSERT_TRUE(push(1085, R"({"msgId":"k1"})"));
    ASSERT_TRUE(waitUntil([&] { return toUi.count() == 1; }));
    EXPECT_TRUE(logIn());

    // ... and after another logout so does another account, as far as the guard goes (the peers know only one
    // account, so its engine login is refused and ends after the login time-out).
    ASSERT_TRUE(push(1085, R"({"msgId":"k2"})"));
    ASSERT_TRUE(waitUntil([&] { return toUi.count() == 2; }));
    Account other;
    other.userId = QStringLiteral("30003");
    other.token = QStringLiteral("sig-of-30003");
    TivoraInfrastructure::instance()->setCurrentAccount(other);
    const std::size_t before = requestsTo("/v3/user/login");
    AccountSerivce::instance()->loginImServer();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/v3/user/login") > before; }));
}

} // namespace
