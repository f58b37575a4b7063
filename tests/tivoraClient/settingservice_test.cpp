// The settings service against the web API peer and the real engine: the stored settings reaching the settings
// window after each login, the feedback post and its answers, the version text, the logout from the window
// and from the page reaching the account service, and the screenshot key and the chat's screenshot request reaching
// the screenshot bridge.

#include "accountevents.h"
#include "accountserivce/accountserivce.h"
#include "imageproviders/desktoptooltimings.h"
#include "peerclient_support.h"
#include "screenshot/screenshotoper.h"
#include "screenshotport.h"
#include "screenshotstandin.h"
#include "setting/settingservice.h"
#include "tivorainfrastructure.h"
#include "webapipeer.h"
#include "widgets/systemsetdlg.h"
#include "widgettest_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <json/value.h>

#include <memory>
#include <vector>

using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::FakeHotkey;
using tivora::test::HomeSandbox;
using tivora::test::waitUntil;

namespace {

const char *const kUserInfoPath = "/v3/account/getUserInfo";
const char *const kFeedbackPath = "/v3/v1.2/Public/AddFeedBack";

Json::Value userRecord(const std::string &name, const std::vector<std::pair<std::string, std::string>> &items)
{
    Json::Value user(Json::objectValue);
    user["userName"] = name;
    user["userPhoto"] = "";
    Json::Value custom(Json::arrayValue);
    for (const auto &[key, value] : items) {
        Json::Value item(Json::objectValue);
        item["key"] = key;
        item["value"] = value;
        custom.append(item);
    }
    user["customItem"] = custom;
    Json::Value data(Json::arrayValue);
    data.append(user);
    return data;
}

class SettingServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tivora::test::EngineDeployment::instance().start(peer));
        const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        ASSERT_TRUE(tivora::test::pointClientAt(sandbox.home, host));
        TivoraInfrastructure::setCacheDataPath(sandbox.home + QStringLiteral("/cache"));
        ASSERT_TRUE(QDir().mkpath(TivoraInfrastructure::getDataPath()));
        ASSERT_EQ(tivora::test::initEngineAt(peer), 0);
        hotkey = new FakeHotkey;
        service = std::make_unique<SettingService>(hotkey);
        // The program's own settings service, which an earlier test of the process may have made, asks for every
        // login's settings too: it stays out of these tests, which count their own service's requests.
        QObject::disconnect(AccountEvents::instance(), &AccountEvents::login, SettingService::instance(),
                            &SettingService::loadCustomItems);
    }

    void TearDown() override
    {
        QObject::connect(AccountEvents::instance(), &AccountEvents::login, SettingService::instance(),
                         &SettingService::loadCustomItems, Qt::QueuedConnection);
        service.reset();
        peer.stop();
    }

    template<typename T> T *child(const char *name)
    {
        return service->dialog()->findChild<T *>(QString::fromLatin1(name));
    }

    // Signs in as userId and waits until the stored settings reached the window.
    bool login(const char *userId, const char *tvId = "")
    {
        Account account;
        account.userId = QString::fromLatin1(userId);
        account.tvId = QString::fromLatin1(tvId);
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        QSignalSpy applied(service.get(), &SettingService::customItemsApplied);
        emit AccountEvents::instance()->login();
        return applied.wait(10000);
    }

    HomeSandbox sandbox;
    WebApiPeer peer;
    FakeHotkey *hotkey = nullptr;
    std::unique_ptr<SettingService> service;
};

TEST_F(SettingServiceTest, StoredSettingsReachTheWindowAfterEachLogin)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<std::string, std::string>> items;
        bool autoDownload;
        const char *hotkey; // registered; empty when the item is missing and nothing is registered
        const char *number; // shown; null: the account's own number, here its user id
        bool enterSends;
    };
    // The window starts with automatic download on, Enter sending and no screenshot key registered.
    const std::vector<Case> cases = {
        {"none present", {}, true, "", nullptr, true},
        {"empty values",
         {{"custom_field_tv_id", ""},
          {"is_auto_down_file", ""},
          {"screenshot_shortcuts", ""},
          {"enter_send_news_keys", ""}},
         true,
         "Ctrl+Alt+S",
         nullptr,
         true},
        {"auto download 0", {{"is_auto_down_file", "0"}, {"custom_field_tv_id", "tv-7"}}, false, "", "tv-7", true},
        {"auto download 1", {{"is_auto_down_file", "1"}}, true, "", nullptr, true},
        {"auto download 2 and Ctrl+Enter",
         {{"is_auto_down_file", "2"}, {"enter_send_news_keys", "1"}},
         true,
         "",
         nullptr,
         false},
        {"another key",
         {{"screenshot_shortcuts", "Ctrl+Shift+A"}, {"other", "x"}},
         true,
         "Ctrl+Shift+A",
         nullptr,
         true},
    };
    int userNumber = 0;
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh window for each case, signed in as a user of its own.
        service = std::make_unique<SettingService>(hotkey = new FakeHotkey);
        const std::string userId = "u-" + std::to_string(++userNumber);
        peer.setAnswer(kUserInfoPath, WebAnswer::envelope(0, "", userRecord("name-" + userId, item.items)));
        peer.clearRequests();
        ASSERT_TRUE(login(userId.c_str()));
        EXPECT_EQ(child<QCheckBox>("isAutoDowndCheckBox")->isChecked(), item.autoDownload);
        EXPECT_EQ(hotkey->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(item.hotkey));
        EXPECT_EQ(child<QLabel>("tivoraNumberLabel")->text(),
                  QStringLiteral("Tivora号：") + QString::fromStdString(item.number ? item.number : userId));
        EXPECT_EQ(service->isUserEnterSendMessage(), item.enterSends);
        EXPECT_EQ(child<QLabel>("userNicknameLabel")->text(), QString::fromStdString("name-" + userId));

        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, kUserInfoPath);
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
        EXPECT_TRUE(
            body.value(QLatin1String("userIds")).toVariant().toStringList().contains(QString::fromStdString(userId)) ||
            QByteArray::fromStdString(requests[0].body).contains(QByteArray::fromStdString(userId)));
    }

    // A second login in the same process shows the second user's settings.
    peer.setAnswer(
        kUserInfoPath,
        WebAnswer::envelope(0, "", userRecord("second", {{"custom_field_tv_id", "tv-2"}, {"is_auto_down_file", "0"}})));
    ASSERT_TRUE(login("u-second"));
    EXPECT_TRUE(child<QLabel>("tivoraNumberLabel")->text().endsWith(QStringLiteral("tv-2")));
    EXPECT_EQ(child<QLabel>("userNicknameLabel")->text(), QStringLiteral("second"));
    EXPECT_FALSE(child<QCheckBox>("isAutoDowndCheckBox")->isChecked());

    // Without a stored number the account's number from its profile is shown, never the form's sample.
    peer.setAnswer(kUserInfoPath, WebAnswer::envelope(0, "", userRecord("third", {})));
    ASSERT_TRUE(login("u-third", "tv-third"));
    EXPECT_EQ(child<QLabel>("tivoraNumberLabel")->text(), QStringLiteral("Tivora号：tv-third"));
}

TEST_F(SettingServiceTest, NobodyLoggedInAsksNothing)
{
    TivoraInfrastructure::instance()->setCurrentAccount(Account());
    emit AccountEvents::instance()->login();
    waitUntil([] { return false; }, 300);
    for (const auto &request : peer.requests())
        ADD_FAILURE() << "asked " << request.method << ' ' << request.path << '?' << request.query << ' '
                      << request.body;
}

TEST_F(SettingServiceTest, FeedbackIsPostedAndItsAnswerPassedOn)
{
    Account account;
    account.userId = QStringLiteral("u-1");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    QSignalSpy results(service.get(), &SettingService::sendFeedbackMessagesResult);

    peer.setAnswer(kFeedbackPath, WebAnswer::envelope(7, "too long"));
    service->sendFeedbackMessages(QStringLiteral("好用 \"quoted\""));
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(results.last().first().toJsonObject(),
              (QJsonObject{{"code", 7}, {"error", "too long"}, {"data", QJsonObject()}}));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kFeedbackPath);
    EXPECT_EQ(requests[0].body, "{\"appId\":0,\"appKey\":\"\",\"appName\":\"tivora_pc\",\"content\":\"好用 "
                                "\\\"quoted\\\"\",\"sourceType\":2,\"userId\":\"u-1\"}");

    // An empty text goes as an empty content.
    service->sendFeedbackMessages(QString());
    ASSERT_TRUE(results.wait(10000));
    requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("\"content\":\"\""), std::string::npos);

    peer.setAnswer(kFeedbackPath, WebAnswer::notJson());
    service->sendFeedbackMessages(QStringLiteral("x"));
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(results.last().first().toJsonObject(), QJsonObject());

    peer.setAnswer(kFeedbackPath, WebAnswer::drop());
    service->sendFeedbackMessages(QStringLiteral("x"));
    ASSERT_TRUE(results.wait(10000));
    const QJsonObject failed = results.last().first().toJsonObject();
    EXPECT_EQ(failed.value("code").toInt(), -1);
    EXPECT_EQ(failed.value("error").toString(), TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl +
                                                    QStringLiteral("/v1.2/Public/AddFeedBack bad response"));
}

TEST_F(SettingServiceTest, VersionAndFolders)
{
    EXPECT_EQ(service->getAppVersion(), QStringLiteral("V3.4.0"));
    EXPECT_EQ(service->getAppCacheDir(), TivoraInfrastructure::getDataPath());
    EXPECT_FALSE(service->getIsReceivedPrivateMessages());
    service->setIsReceivedPrivateMessages(true);
    EXPECT_TRUE(service->getIsReceivedPrivateMessages());
}

TEST_F(SettingServiceTest, LogoutFromTheWindowAndFromThePageReachesTheAccountService)
{
    // The account service ends the logout and tells the window; a user's own logout is no forced one.
    QSignalSpy reachedAccountService(AccountSerivce::instance(), &AccountSerivce::logoutToUI);
    auto logouts = [&] {
        int count = 0;
        for (const auto &request : peer.requests())
            count += request.path == "/v3/user/logout";
        return count;
    };

    emit service->dialog()->logoutSig();
    EXPECT_TRUE(waitUntil([&] { return reachedAccountService.count() == 1; }));
    EXPECT_FALSE(AccountSerivce::instance()->getForcedOffline());
    EXPECT_EQ(logouts(), 1);

    service->logout();
    EXPECT_TRUE(waitUntil([&] { return reachedAccountService.count() == 2; }));
    EXPECT_EQ(logouts(), 2);
}

TEST_F(SettingServiceTest, TheScreenshotKeyAndTheChatsRequestReachTheScreenshotProgram)
{
    // A listener of the test's own stands in for the screenshot program.
    DesktopToolTimings::instance().reconnectIntervalMs = 100;
    DesktopToolTimings::instance().watchdogPeriodMs = 50;
    tivora::test::ScreenshotStandIn program;
    ASSERT_TRUE(program.writePortFile());
    ScreenshotOper *oper = ScreenshotOper::instance();
    oper->monitor()->setProgramPath(sandbox.home + QStringLiteral("/no-such-program"));
    oper->init();
    emit oper->monitor()->restartSig();
    QTcpSocket *connection = program.acceptVerified([oper] { return oper->tcpClient()->isVerified(); });
    ASSERT_NE(connection, nullptr);
    auto readRequest = [connection] { return tivora::test::ScreenshotStandIn::readRequest(connection); };

    // The key registered by the settings window fires: a plain screenshot.
    hotkey->press();
    EXPECT_EQ(readRequest(), QByteArray("{\n    \"argument\": \"\",\n    \"cmd\": \"Screenshots\"\n}\n"));

    // A chat's screenshot names its conversation.
    Account account;
    account.userId = QStringLiteral("u-1");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    service->startShortcutsSysSer(QStringLiteral("1_u-2_0"));
    const QByteArray request = readRequest();
    const QRegularExpression form(
        QStringLiteral("^\\{\n    \"argument\": \"[0-9a-f]{32};1_u-2_0\",\n    \"cmd\": \"ChatScreenshots\"\n\\}\n$"));
    EXPECT_TRUE(form.match(QString::fromUtf8(request)).hasMatch()) << request.constData();
    oper->stop();
}

} // namespace
