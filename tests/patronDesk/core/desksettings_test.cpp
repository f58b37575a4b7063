// The desk's settings service, contact search and version check against the peers: the web logout and what
// follows it, the data folder's size, the version text, the search's two forms, the version request and a package
// signed for the client offered to the desk.

#include "clienttest_support.h"

#include "accountserivce/accountserivce.h"
#include "contactservice/contactservice.h"
#include "customermannager/desktimings.h"
#include "customerservicescript.h"
#include "setting/settingservice.h"
#include "upgrade/clientupgrade.h"
#include "utils/fileutil.h"

#include "appstate.h"
#include "objectstoragepeer.h"
#include "peerclient_support.h"
#include "tivorainfrastructure.h"
#include "upgradepackages.h"
#include "webapipeer.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tivora::peers::WebAnswer;
using tivora::test::waitUntil;

// Checks the desk's settings, contact search and upgrade services against two local HTTP peers,
// one for the web API and one for customer service. SetUp starts both peers before it writes
// server.ini, since the file carries the ports they were given, and then loads that configuration
// so the services talk to them. A test scripts an answer, calls a service, and compares the
// signals it emits with the requests the peer recorded. The current account, the data paths and
// the upgrade hooks belong to the process and not to the fixture, so a test that changes them can
// affect the ones after it.
class DeskSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start());
        ASSERT_TRUE(customerService.start());
        tivora::peers::scriptCustomerService(customerService);
        const QString config = sandbox.home + QStringLiteral("/server.ini");
        ASSERT_TRUE(tivora::test::writeFile(config, QStringLiteral("[Server]\napiHost=127.0.0.1:%1\n"
                                                                   "customerServiceUrl=%2\n")
                                                        .arg(web.port())
                                                        .arg(QString::fromStdString(customerService.baseUrl()))
                                                        .toUtf8()));
        // The variable has to name the file before initGlobalConfig runs, because that call loads
        // the peers' addresses.
        qputenv("TIVORA_SERVER_CONFIG", config.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
        TivoraInfrastructure::setCacheDataPath(sandbox.home + QStringLiteral("/cache"));
        DeskTimings timings;
        // Two seconds bound a web wait, so a peer that does not answer fails the test soon instead
        // of holding it for the production wait.
        timings.webWaitMs = 2000;
        DeskTimings::set(timings);
    }

    void TearDown() override
    {
        web.stop();
        customerService.stop();
    }

    tivora::test::HomeSandbox sandbox;
    tivora::peers::WebApiPeer web;
    tivora::peers::WebApiPeer customerService;
};

TEST_F(DeskSettingsTest, WebLogoutRunsTheLogoutChainOnlyForCodeOne)
{
    Account agent;
    agent.userId = QStringLiteral("1234");
    // The logout request has to carry this token as its cstoken header, so the account is set
    // before the first logout.
    agent.token = QString::fromStdString(tivora::peers::sampleAgent().token);
    TivoraInfrastructure::instance()->setCurrentAccount(agent);
    struct Case
    {
        const char *reply;
        int logouts;
    };
    // Code 1 is the one reply here that leads to the login page. Code 0 is a refusal and the empty
    // body has no code to read, so both must leave the agent logged in, with no logoutToUI signal.
    for (const Case &c : {Case{R"({"code":1})", 1}, Case{R"({"code":0})", 0}, Case{"", 0}}) {
        // The peer keeps its requests between rounds; without this the second round would count
        // two and fail the size check below.
        customerService.clearRequests();
        customerService.setAnswer("/csAccount/v1/pc/loginOut", WebAnswer::raw(200, c.reply));
        QSignalSpy toLogin(AccountSerivce::instance(), &AccountSerivce::logoutToUI);
        SettingService::instance()->logout();
        // The count is read as soon as logout() returns, with no wait, so logout() must have
        // received the reply and emitted the signal before it returns.
        EXPECT_EQ(toLogin.count(), c.logouts) << c.reply;
        const auto requests = customerService.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, "/csAccount/v1/pc/loginOut");
        EXPECT_EQ(requests[0].header("cstoken"), tivora::peers::sampleAgent().token);
    }
}

TEST_F(DeskSettingsTest, CacheSizeAndVersionTexts)
{
    SettingService *settings = SettingService::instance();
    EXPECT_EQ(settings->getAppVersion(), QStringLiteral("V3.0.8"));

    // A missing data folder, then a data path that names a file.
    EXPECT_EQ(settings->getCacheSize(), QString());
    // The path now exists but is a plain file, which a mere check for existence would let through;
    // the size text must still be empty.
    ASSERT_TRUE(tivora::test::writeFile(TivoraInfrastructure::getDataPath(), "not a folder"));
    EXPECT_EQ(settings->getCacheSize(), QString());

    // A folder: the total of its contents.
    QFile::remove(TivoraInfrastructure::getDataPath());
    // One file lies in a subfolder and one at the top, so the total is right only if the walk goes
    // down into subfolders: 1024 + 512 = 1536 bytes.
    ASSERT_TRUE(tivora::test::writeFile(TivoraInfrastructure::getDataPath() + "/a/one.bin", QByteArray(1024, 'x')));
    ASSERT_TRUE(tivora::test::writeFile(TivoraInfrastructure::getDataPath() + "/two.bin", QByteArray(512, 'y')));
    // The expected text comes from the same formatter, so this checks the sum of the bytes and not
    // the way a size is written.
    EXPECT_EQ(settings->getCacheSize(), FileUtil::instance()->formatFileSize(1536));
    EXPECT_EQ(settings->getAppCacheDir(), TivoraInfrastructure::getDataPath());
}

// Logged out, nothing holds the history open: clearing removes it and says so; a file of it still held open stays
// and is named, never reported as cleared. The logs the process writes stay without a word.
TEST_F(DeskSettingsTest, ClearingReportsTheHistoryGoneOnlyWhenItIsGone)
{
    const QString data = TivoraInfrastructure::getDataPath();
    ASSERT_TRUE(tivora::test::writeFile(data + "/1234/bimdb.db", "history"));
    ASSERT_TRUE(tivora::test::writeFile(data + "/pictures/p.png", "picture"));
    ASSERT_TRUE(tivora::test::writeFile(data + "/Log/debug_20261216_000000.log", "log"));
    QFile history(data + "/1234/bimdb.db");
    QFile log(data + "/Log/debug_20261216_000000.log");
    // Both files stay open through the first clearing. The history's handle must make it fail,
    // while the log's handle must make no difference to the outcome.
    ASSERT_TRUE(history.open(QIODevice::ReadWrite) && log.open(QIODevice::ReadWrite | QIODevice::Append));
    SettingService *settings = SettingService::instance();
    QSignalSpy result(settings, &SettingService::clearCacheResult);

    settings->clearCache();
    ASSERT_EQ(result.size(), 1);
    QJsonObject outcome = result.at(0).at(0).toJsonObject();
    // One file that cannot go makes the whole outcome -1, yet the clearing does not stop there:
    // the picture is gone even though the history stays.
    EXPECT_EQ(outcome.value("code").toInt(), -1);
    EXPECT_TRUE(outcome.value("message").toString().contains(QStringLiteral("bimdb.db")))
        << outcome.value("message").toString().toStdString();
    EXPECT_FALSE(outcome.value("message").toString().contains(QStringLiteral("debug_")));
    EXPECT_FALSE(QFile::exists(data + "/pictures/p.png"));

    // With the handle released the same call can finish. The log is still open at this point, so
    // the code 0 below also shows that a log in use does not count as a failure.
    history.close();
    settings->clearCache();
    ASSERT_EQ(result.size(), 2);
    // The spy was not cleared, so the second outcome is at index 1.
    outcome = result.at(1).at(0).toJsonObject();
    EXPECT_EQ(outcome.value("code").toInt(), 0);
    EXPECT_EQ(outcome.value("message").toString(), QStringLiteral("聊天记录已清除"));
    EXPECT_FALSE(QFile::exists(data + "/1234/bimdb.db"));
    EXPECT_TRUE(QFile::exists(data + "/Log/debug_20261216_000000.log")) << "the log being written stays";
    EXPECT_TRUE(settings->takeNotice().isEmpty()) << "logged out, the page that asked heard it";
}

TEST_F(DeskSettingsTest, ContactSearchFormsSendTheSameRequest)
{
    web.setAnswer("/v3/user/userByMobile", WebAnswer::raw(200, R"({"code":1,"error":"not found"})"));
    ContactService *contacts = ContactService::instance();
    QSignalSpy notFound(contacts, &ContactService::signalSearchFriend);
    // The short form gives the number alone, the long form adds a text and two numbers. None of
    // the extra arguments may show in the request, so method, path, query and body are compared
    // between the two.
    contacts->requestSearchNewContactList(QStringLiteral("13800000000"));
    contacts->requestSearchNewContactList(QStringLiteral("13800000000"), QStringLiteral("1"), 5, 10);
    // The replies arrive after the calls have returned, so the test waits for both signals before
    // it reads the recorded requests.
    ASSERT_TRUE(waitUntil([&] { return notFound.count() == 2; }));
    EXPECT_EQ(notFound.at(0).at(0).toJsonObject().value("code").toInt(), 1);
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, requests[1].method);
    EXPECT_EQ(requests[0].path, "/v3/user/userByMobile");
    EXPECT_EQ(requests[0].path, requests[1].path);
    EXPECT_EQ(requests[0].query, requests[1].query);
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST_F(DeskSettingsTest, VersionRequestCarriesTheProcessTypeAndTheDeskCodes)
{
    // An empty list offers no version, and the check must still end with one result.
    web.setAnswer("/v3/version/GetPcVersion", WebAnswer::raw(200, "[]"));
    ASSERT_TRUE(QDir().mkpath(TivoraInfrastructure::getDataPath()));
    ClientUpgrade upgrade;
    // Waiting for the result before returning keeps the checks one after another, so requests[0]
    // to requests[2] match the three calls in order.
    auto check = [&](bool isSkipIgnoreVersion) {
        QSignalSpy results(&upgrade, &ClientUpgrade::checkAppVersionResult);
        upgrade.checkAppVersion(isSkipIgnoreVersion);
        EXPECT_TRUE(waitUntil([&] { return results.count() == 1; }));
    };
    check(true); // nothing skipped yet
    // Remembering 130 changes the code sent by a check that honours skipped versions: check(true)
    // sends verCode=108 before this line and verCode=130 after it, while check(false) goes on
    // sending 108.
    upgrade.skipAppVersion(130);
    check(true);
    check(false);
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query, "procType=1&verCode=108&appId=10000");
    EXPECT_EQ(requests[1].query, "procType=1&verCode=130&appId=10000");
    EXPECT_EQ(requests[2].query, "procType=1&verCode=108&appId=10000");
}

TEST_F(DeskSettingsTest, TheUpdaterEndsAndRestartsTheDesk)
{
    ClientUpgrade upgrade;
    const QStringList arguments = upgrade.updaterArguments(QStringLiteral("3.0.9"));
    // The number of arguments is fixed at five, but only the first three are compared: the new
    // version, the program to end and the program to start.
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments.at(0), QStringLiteral("3.0.9"));
    EXPECT_EQ(arguments.at(1), QStringLiteral("patronDesk"));
    EXPECT_EQ(arguments.at(2), QStringLiteral("tivoraUpdate"));
}

// The client and the desk may trust one upgrade key: a client package (of a code above the desk's own) verifies only
// for the client. The same archive signed for the desk gets past the signature.
TEST_F(DeskSettingsTest, AClientPackageIsRefusedByTheDesk)
{
    tivora::peers::ObjectStoragePeer storage;
    ASSERT_TRUE(storage.start());
    // Rewrites the configuration with the public half of the key the peer signs with; otherwise
    // neither package could pass and the two offers would not differ.
    ASSERT_TRUE(tivora::test::pointClientAt(
        sandbox.home, QStringLiteral("127.0.0.1:%1").arg(web.port()),
        QStringLiteral("upgradePublicKey=%1\n").arg(QString::fromStdString(tivora::peers::testUpgradePublicKey()))));
    ASSERT_TRUE(QDir().mkpath(TivoraInfrastructure::getDataPath()));
    const QString appFolder = sandbox.home + QStringLiteral("/app");
    ASSERT_TRUE(QDir().mkpath(appFolder));
    // The upgrade is pointed at an empty folder in the sandbox and its exit is replaced by a
    // counter, so an accepted package can neither touch the test program's folder nor end its
    // process. Both hooks are static and outlive this test.
    ClientUpgrade::setApplicationFolder(appFolder);
    int selfExits = 0;
    ClientUpgrade::setSelfExit([&] { ++selfExits; });

    const std::string archive = tivora::test::packageZip("3.5.0");
    // Offers the same archive signed for the given program and returns the first failure text, or
    // an empty string if the upgrade went as far as its exit. The version check has to come first,
    // since it brings the entry for 130 that the download then uses.
    auto offer = [&](const std::string &program) {
        ClientUpgrade upgrade;
        Json::Value entries(Json::arrayValue);
        entries.append(tivora::peers::serveSignedPackage(storage, "packages", tivora::test::versionEntry(130, "3.5.0"),
                                                         archive, program));
        web.setAnswer("/v3/version/GetPcVersion", WebAnswer::raw(200, tivora::test::compactJson(entries)));
        QSignalSpy results(&upgrade, &ClientUpgrade::checkAppVersionResult);
        upgrade.checkAppVersion(false);
        EXPECT_TRUE(waitUntil([&] { return results.count() == 1; }));
        QSignalSpy failures(&upgrade, &ClientUpgrade::upgradeFailed);
        upgrade.downloadUpgradePackage(130);
        // A download ends either in a failure or in the replaced exit, so the wait accepts both
        // and does not run out when a package is taken.
        EXPECT_TRUE(waitUntil([&] { return failures.count() > 0 || selfExits > 0; }, 20000));
        return failures.isEmpty() ? QString() : failures.first().first().toString();
    };
    EXPECT_EQ(offer(tivora::peers::kClientPackageProgram), QStringLiteral("更新包的签名无效"));
    EXPECT_EQ(selfExits, 0);
    // Only the signature's verdict matters here. The desk's package may still fail later for
    // another reason, or reach the exit, and both count as having passed the signature.
    EXPECT_NE(offer(tivora::peers::kDeskPackageProgram), QStringLiteral("更新包的签名无效"));
    // The hook captures a local counter by reference and must be removed before the test returns.
    // The checks since it was set are EXPECTs, which do not leave the function, so this line is
    // reached even when one of them fails.
    ClientUpgrade::setSelfExit({});
    ClientUpgrade::setApplicationFolder(QString());
    storage.stop();
}
