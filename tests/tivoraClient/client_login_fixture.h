#pragma once

// A client logged in for real: the web API and pipeline peers on loopback, the login road and the login skill
// scripted, the client's services and the engine started as the program starts them, and a login through the
// account service. Engine state is process-wide: each test runs in a process of its own.

#include "clienttest_support.h"

#include "accountserivce/accountserivce.h"
#include "accountserivce/logintimings.h"
#include "accountserivce/loginweb.h"
#include "cache/tivoraappdatabase.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "qrcodelogin/qrcodeloginservice.h"

#include "tivorainfrastructure.h"

#include "bimsdk/bimmanager.h"

#include "engine_peers_support.h"
#include "loginskill.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace tivora::test {

class ClientLoginFixture : public ::testing::Test
{
protected:
    // The application secret the tests' deployment file names.
    static constexpr const char *kAppSecret = "0123456789abcdef";

    void SetUp() override
    {
        const QString runtime = sandbox.home + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

        shortenTimings();
        ASSERT_TRUE(startLoginPeers(web, pipe));
        skill.apply(web, "127.0.0.1", pipe.port());
        tivora::peers::answerHeartbeats(pipe, static_cast<std::uint32_t>(std::time(nullptr)));
        scriptPeers();
        if (HasFatalFailure())
            return;

        const QString config = sandbox.home + QStringLiteral("/server.ini");
        ASSERT_TRUE(writeFile(config, QStringLiteral("[Server]\napiHost=127.0.0.1:%1\nappSecret=%2\n%3")
                                          .arg(web.port())
                                          .arg(QString::fromLatin1(kAppSecret), deploymentExtras())
                                          .toUtf8()));
        qputenv("TIVORA_SERVER_CONFIG", config.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();

        // As the program starts: the services register their engine events before the engine starts.
        AccountSerivce::instance();
        ConversationService::instance();
        GroupService::instance();
        ContactService::instance();
        QRCodeLoginService::instance();

        // No account signed in yet, as a process starts, whoever an earlier test of the process signed in.
        TivoraInfrastructure::instance()->setCurrentAccount(Account());
        TivoraAppDatabase *database = TivoraAppDatabase::instance();
        ASSERT_TRUE(database->init());
        // The account's folders in the engine's data folder, as in the program.
        TivoraInfrastructure::setCacheDataPath(EngineDeployment::instance().cacheFolder());
        ASSERT_EQ(initEngineAgainst(engine, web, engineExtras()), 0);
    }

    // Scripts the peers further once the login road is in place, before the client and the engine start.
    virtual void scriptPeers() {}
    // Further lines of the deployment file's [Server] group, each ended by a line break.
    virtual QString deploymentExtras() const { return QString(); }
    // Further members of the engine's configuration.
    virtual QJsonObject engineExtras() const { return QJsonObject(); }

    void TearDown() override { logoutAndStopPeers(engine, web, pipe); }

    static void shortenTimings()
    {
        LoginTimings *timings = LoginTimings::instance();
        timings->webRequestTimeoutMs = 3000;
        timings->qrStatusTimeoutMs = 1000;
        timings->qrPollIntervalMs = 100;
        timings->loginTimeoutMs = 3000;
    }

    // The current account as the phone's confirmation leaves it.
    void confirmAccount(const std::string &userSig)
    {
        Account account;
        account.userId = QString::fromStdString(skill.account().userId);
        account.userName = QString::fromStdString(skill.account().userName);
        account.userPhoto = QString::fromStdString(skill.account().userPhoto);
        account.token = QString::fromStdString(userSig);
        account.userIdMd5 = LoginWeb::userIdMd5(account.userId);
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    // Logs the skill's account in and waits until the pipeline peer has accepted its login; false on failure.
    bool logIn()
    {
        confirmAccount(skill.account().userSig);
        QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
        QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
        const std::size_t connections = pipe.connectionCount();
        AccountSerivce::instance()->loginImServer();
        if (!waitUntil([&] { return succeeded.count() > 0 || failed.count() > 0; }, 20000) || failed.count() > 0)
            return false;
        return pipe.waitForConnections(connections + 1, std::chrono::seconds(10)) &&
               pipe.waitForFrame(1002, std::chrono::seconds(10), logins++).has_value();
    }

    // Sends a push frame over the client's current pipeline connection.
    bool push(std::uint16_t command, const std::string &body) { return pipe.sendFrame(command, body); }

    std::size_t requestsTo(const std::string &path) const { return tivora::test::requestsTo(web, path); }

    HomeSandbox sandbox;
    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipe;
    tivora::peers::LoginSkill skill;
    Brevanto::IM::BIMManager engine;
    std::size_t logins = 0; // pipeline logins seen so far
};

} // namespace tivora::test
