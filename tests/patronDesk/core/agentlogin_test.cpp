// The agent login against the customer-service, web API and pipeline peers with the real engine: the request,
// the refusals and the time-out, the login record, what QML is given, and that no secret reaches the log.

#include "desk_fixture.h"

#include "cache/dao/loginrecorddao.h"
#include "secretstore/desksecretstore.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QJsonDocument>

#include <QTcpServer>
#include <atomic>
#include <memory>

using desktest::DeskLoginFixture;

namespace {

bool noSecretIn(const QString &text)
{
    const auto &agent = tivora::peers::sampleAgent();
    for (const std::string &secret : {agent.password, agent.token, agent.userSig})
        if (text.contains(QString::fromStdString(secret)))
            return false;
    return true;
}

} // namespace

class AgentLoginTest : public DeskLoginFixture
{
protected:
    // The row an earlier start left for the sample agent, with a secret store that took the password then.
    static void recordSampleAgent()
    {
        LoginRecordEntity record;
        record.setUserId(QStringLiteral("1234"));
        record.setLoginName(sampleName());
        record.setUserName(QStringLiteral("客服001"));
        record.setLastLoginTime(QDateTime::currentDateTime());
        ASSERT_TRUE(LoginRecordDao().saveLoginRecord(record));
        ASSERT_EQ(loginRows().size(), 1);
    }
};

// Runs on a private session bus with gnome-keyring-daemon (tests/patronDesk/core/with-keyring.sh): the agent is
// recorded only when the store took his password.
TEST_F(AgentLoginTest, LogsTheAgentInAndKeepsOneRecordPerAgentWithoutSecrets)
{
    if (qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING"))
        GTEST_SKIP() << "needs the private keyring of with-keyring.sh";
    // An empty database offers nobody.
    EXPECT_EQ(AccountSerivce::instance()->getLoginAccount().value("userId").toString(), QStringLiteral("0"));

    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.userId, QStringLiteral("1234"));
    EXPECT_EQ(account.loginName, sampleName());
    EXPECT_EQ(account.roleId, tivora::peers::sampleAgent().roleId);

    // The engine logged in with the signature of the customer-service login, which neither the account nor the
    // own profile card's model holds.
    bool engineGotTheSignature = false;
    for (const auto &request : web.requests())
        engineGotTheSignature |= request.path == "/v3/user/login" &&
                                 request.body.find(tivora::peers::sampleAgent().userSig) != std::string::npos;
    EXPECT_TRUE(engineGotTheSignature);
    EXPECT_TRUE(account.selfSignature.isEmpty());
    std::unique_ptr<QObject> own(AccountSerivce::instance()->getCurrentUserModel());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->property("userSign").toString(), QString());
    EXPECT_EQ(own->property("token").toString(), QString());

    // The request: compact body, no "cstoken".
    const auto requests = customerService.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "POST");
    EXPECT_EQ(requests.front().path, "/csAccount/v1/pc/login");
    EXPECT_EQ(requests.front().body, R"({"account":"agent01","pwd":"agent-pass-01"})");
    EXPECT_FALSE(requests.front().hasHeader("cstoken"));

    // A second login of the same agent replaces its row.
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    const QList<QVariantMap> rows = loginRows();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap row = rows.front();
    EXPECT_EQ(row.size(), 12);
    EXPECT_EQ(row.value("UserId").toString(), QStringLiteral("1234"));
    EXPECT_EQ(row.value("loginName").toString(), sampleName());
    EXPECT_EQ(row.value("UserName").toString(), QString::fromStdString(tivora::peers::sampleAgent().accountName));
    EXPECT_TRUE(row.value("userPwd").toString().isEmpty());
    EXPECT_TRUE(row.value("Token").toString().isEmpty());
    EXPECT_TRUE(row.value("UserSign").toString().isEmpty());
    EXPECT_TRUE(row.value("UserMobile").toString().isEmpty());
    EXPECT_TRUE(row.value("UserArea").toString().isEmpty());
    EXPECT_TRUE(row.value("ExpiryDate").isNull());
    EXPECT_FALSE(row.value("LastLoginTime").isNull());

    // tv.db stays its owner's.
    TVDatabaseHandle database(TivoraAppDatabase::instance()->newDatabase());
    const QFileDevice::Permissions permissions = QFile::permissions(database->getDatabaseFilePath());
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner));
    EXPECT_EQ(permissions &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // The next start offers the agent without its secrets.
    Account empty;
    TivoraInfrastructure::instance()->setCurrentAccount(empty);
    const QJsonObject offered = AccountSerivce::instance()->getLoginAccount();
    EXPECT_EQ(offered.value("userId").toString(), QStringLiteral("1234"));
    EXPECT_EQ(offered.value("loginName").toString(), sampleName());
    EXPECT_FALSE(offered.contains("userPwd"));
    EXPECT_EQ(offered.value("userSign").toString(), QString());

    EXPECT_TRUE(noSecretIn(desktest::capturedText())) << desktest::capturedText().toStdString();
}

TEST_F(AgentLoginTest, AnUntickedLoginLeavesNoRecord)
{
    // Also the agent's row of an earlier start goes: "记住账号" unticked forgets him.
    recordSampleAgent();
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), false));
    EXPECT_TRUE(loginRows().isEmpty());
    EXPECT_EQ(AccountSerivce::instance()->takeLoginNotice(), QString());
    Account empty;
    TivoraInfrastructure::instance()->setCurrentAccount(empty);
    EXPECT_EQ(AccountSerivce::instance()->getLoginAccount().value("userId").toString(), QStringLiteral("0"));
}

TEST_F(AgentLoginTest, RefusalsReportTheServiceMessageOrLoginFailed)
{
    struct Case
    {
        const char *reply;
        QString expected;
    };
    const Case cases[] = {
        {R"({"code":0,"message":""})", QStringLiteral("登录失败")},
        {R"({"message":""})", QStringLiteral("登录失败")},
        {R"({"code":2,"message":"密码错误"})", QStringLiteral("密码错误")},
        {"", QStringLiteral("登录失败：客服服务的应答无法读取")},
    };
    for (const Case &c : cases) {
        customerService.setAnswer("/csAccount/v1/pc/login", tivora::peers::WebAnswer::raw(200, c.reply));
        QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
        AccountSerivce::instance()->pcLogin(sampleName(), QStringLiteral("wrong"), true);
        ASSERT_EQ(failed.count(), 1) << c.reply;
        EXPECT_EQ(failed.at(0).at(0).toString(), c.expected) << c.reply;
    }
    EXPECT_TRUE(TivoraInfrastructure::instance()->getCurrentAccount().loginName.isEmpty());
}

TEST_F(AgentLoginTest, ASilentServiceEndsTheLoginWithLoginFailed)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString config = sandbox.home + QStringLiteral("/server.ini");
    ASSERT_TRUE(tivora::test::writeFile(
        config,
        QStringLiteral("[Server]\ncustomerServiceUrl=http://127.0.0.1:%1\n").arg(silent.serverPort()).toUtf8()));
    TivoraInfrastructure::instance()->initGlobalConfig();
    DeskTimings timings;
    timings.webWaitMs = 300;
    DeskTimings::set(timings);

    QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
    AccountSerivce::instance()->pcLogin(sampleName(), samplePassword(), true);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("登录失败：客服服务无应答"));
    EXPECT_EQ(DeskTimings().webWaitMs, 8000);
}

TEST_F(AgentLoginTest, WithoutASecretStoreNothingIsRemembered)
{
    if (!qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING"))
        GTEST_SKIP() << "runs without a secret store";
    // "记住账号" ticked, and no store to take the password: the agent is told, and nothing of him is kept, also
    // not the row of an earlier start, so the next start asks for the name as the screen said.
    recordSampleAgent();
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    EXPECT_TRUE(loginRows().isEmpty());
    EXPECT_TRUE(AccountSerivce::instance()->takeLoginNotice().startsWith(QStringLiteral("无法保存密码")));
    EXPECT_EQ(AccountSerivce::instance()->takeLoginNotice(), QString()) << "said once";
    EXPECT_FALSE(AccountSerivce::instance()->hasRememberedLogin());
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    customerService.clearRequests();
    EXPECT_FALSE(AccountSerivce::instance()->loginRemembered());
    EXPECT_TRUE(customerService.requests().empty());
    TivoraInfrastructure::instance()->setCurrentAccount(Account());
    EXPECT_EQ(AccountSerivce::instance()->getLoginAccount().value("userId").toString(), QStringLiteral("0"));
}

// Runs on a private session bus with gnome-keyring-daemon (tests/patronDesk/core/with-keyring.sh).
TEST_F(AgentLoginTest, TheSecretStoreRemembersATickedLogin)
{
    if (qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING"))
        GTEST_SKIP() << "needs the private keyring of with-keyring.sh";
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    ASSERT_TRUE(AccountSerivce::instance()->hasRememberedLogin()) << desktest::capturedText().toStdString();

    // The quick re-login sends the remembered password again. The engine is logged out first: a second engine
    // login while the first one still loads can be refused (1003), which is not what this test is about.
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    std::atomic<bool> loggedOut{false};
    engine.logout(Brevanto::IM::BIMCommCallback(
        [&loggedOut](int, const char *, const char *, const void *) { loggedOut = true; }, nullptr));
    ASSERT_TRUE(tivora::test::waitUntil([&] { return loggedOut.load(); }, 15000));
    customerService.clearRequests();
    QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
    ASSERT_TRUE(AccountSerivce::instance()->loginRemembered());
    ASSERT_TRUE(tivora::test::waitUntil([&] { return succeeded.count() > 0; }, 30000))
        << desktest::capturedText().toStdString();
    ASSERT_FALSE(customerService.requests().empty());
    EXPECT_EQ(customerService.requests().front().body, R"({"account":"agent01","pwd":"agent-pass-01"})");

    EXPECT_TRUE(noSecretIn(desktest::capturedText()));
}

TEST_F(AgentLoginTest, TheSecretStoreForgetsAnUntickedLogin)
{
    if (qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING"))
        GTEST_SKIP() << "needs the private keyring of with-keyring.sh";
    recordSampleAgent();
    ASSERT_EQ(deskSecrets::store(sampleName(), samplePassword()).result, deskSecrets::Result::Done);
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), false));
    EXPECT_EQ(deskSecrets::lookup(sampleName()).result, deskSecrets::Result::NotFound);
    EXPECT_TRUE(loginRows().isEmpty());
}

namespace {

// Owns the Secret Service's name and takes every call without ever answering, as a store waiting on a prompt
// nobody sees.
class SilentSecretService : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

// Runs on a private session bus without a keyring (dbus-run-session, TIVORA_TEST_SILENT_SECRETS).
TEST_F(AgentLoginTest, ASecretStoreThatNeverAnswersLetsTheLoginFinishWithoutRemembering)
{
    if (qEnvironmentVariableIsEmpty("TIVORA_TEST_SILENT_SECRETS"))
        GTEST_SKIP() << "needs a private session bus";
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentSecretService silent;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
    DeskTimings timings = DeskTimings::current();
    timings.secretStoreWaitMs = 1000;
    DeskTimings::set(timings);

    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    EXPECT_TRUE(desktest::capturedText().contains(QStringLiteral("no answer within 1000 ms")))
        << desktest::capturedText().toStdString();
    EXPECT_FALSE(AccountSerivce::instance()->hasRememberedLogin());
    bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
}
