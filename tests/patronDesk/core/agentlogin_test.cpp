// The agent login against the customer-service, web API and pipeline peers with the real engine: the request,
// the refusals and the time-out, the login record, what QML is given, and that no secret reaches the log.

#include "desk_fixture.h"

#include <QJsonDocument>
#include <QTcpServer>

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
{};

TEST_F(AgentLoginTest, LogsTheAgentInAndKeepsOneRecordPerAgentWithoutSecrets)
{
    // An empty database offers nobody.
    EXPECT_EQ(AccountSerivce::instance()->getLoginAccount().value("userId").toString(), QStringLiteral("0"));

    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.userId, QStringLiteral("1234"));
    EXPECT_EQ(account.loginName, sampleName());
    EXPECT_EQ(account.roleId, tivora::peers::sampleAgent().roleId);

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
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), false));
    EXPECT_TRUE(loginRows().isEmpty());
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
        {"", QStringLiteral("登录失败")},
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
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("登录失败"));
    EXPECT_EQ(DeskTimings().webWaitMs, 8000);
}

TEST_F(AgentLoginTest, WithoutASecretStoreNothingIsRemembered)
{
    if (!qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING"))
        GTEST_SKIP() << "runs without a secret store";
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    EXPECT_EQ(loginRows().size(), 1); // the name is offered again
    EXPECT_FALSE(AccountSerivce::instance()->hasRememberedLogin());
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    customerService.clearRequests();
    EXPECT_FALSE(AccountSerivce::instance()->loginRemembered());
    EXPECT_TRUE(customerService.requests().empty());
}

// Runs on a private session bus with gnome-keyring-daemon (tests/patronDesk/core/with-keyring.sh).
TEST_F(AgentLoginTest, TheSecretStoreRemembersATickedLoginAndForgetsAnUntickedOne)
{
    if (qEnvironmentVariableIsEmpty("TIVORA_TEST_KEYRING"))
        GTEST_SKIP() << "needs the private keyring of with-keyring.sh";
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), true));
    ASSERT_TRUE(AccountSerivce::instance()->hasRememberedLogin()) << desktest::capturedText().toStdString();

    // The quick re-login sends the remembered password again.
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    customerService.clearRequests();
    QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
    ASSERT_TRUE(AccountSerivce::instance()->loginRemembered());
    ASSERT_TRUE(tivora::test::waitUntil([&] { return succeeded.count() > 0; }, 20000));
    ASSERT_FALSE(customerService.requests().empty());
    EXPECT_EQ(customerService.requests().front().body, R"({"account":"agent01","pwd":"agent-pass-01"})");

    // Unticked, the stored password goes.
    AccountSerivce::instance()->slot_logoutFromSDK(0);
    ASSERT_TRUE(agentLogin(sampleName(), samplePassword(), false));
    EXPECT_FALSE(AccountSerivce::instance()->hasRememberedLogin());
    EXPECT_TRUE(noSecretIn(desktest::capturedText()));
}
