// The desk's main window on the real engine with the engine's data on a small file system the test fills: a message
// the server delivers then cannot be stored, and the agent is told over the main page, whatever module is open; a
// text the store refused until the agent's logout is told on the login page.

#include "deskwindow_fixture.h"

#include "conversationservice/conversationtexts.h"

#include "customerservicescript.h"
#include "pushbodies.h"
#include "smallfilesystem.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using tivora::test::waitUntil;

namespace {

// Runs the desk with its engine data on a small disk, fills that disk once the main page is up,
// and checks which notice the agent sees. SetUp must place the data before the base fixture
// starts, and skips the test when it cannot. Each test then waits first for the service's signal
// and afterwards for the notice on the page, so a failure shows which of the two steps broke. The
// disk is released only at the end, which keeps the store refusing writes throughout.
class DeskFullDiskTest : public desktest::DeskWindowFixture
{
protected:
    void SetUp() override
    {
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        // Tried only on a usable disk and before the base SetUp, since the data folder can be set
        // only once in a process.
        if (!tivora::test::EngineDeployment::instance().placeDataIn(disk.path()))
            GTEST_SKIP() << "the engine's data folder was fixed by an earlier test of this process: run it alone";
        DeskWindowFixture::SetUp();
    }

    // 32u << 20 is 33,554,432, that is 32 MiB in bytes: enough for the login's own data, yet quick
    // to fill.
    tivora::test::SmallFileSystem disk{32u << 20};
};

} // namespace

TEST_F(DeskFullDiskTest, ADeliveryTheFullDiskRefusedIsToldOnTheMainPage)
{
    openDeskMainPage();
    // A fatal assertion inside a helper only returns from that helper, so the test has to check
    // for it and stop here.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return shown("agentStatus") != nullptr; }));
    // The settings module is open: the notice stands over it as well.
    tivora::test::clickItem(window.get(), shown("navSetting"));
    ASSERT_TRUE(waitUntil([&] { return shown("settingPageTabView") != nullptr; }));

    // The spy is in place before the disk fills, so the first refusal is counted.
    QSignalSpy notKept(service(), &ConversationService::receivedMessagesNotKept);
    // Filled only now, so that opening the main page still had room to write.
    ASSERT_TRUE(disk.fill()) << "the small file system did not fill";
    tivora::peers::PushedMessage pushed;
    pushed.msgId = "desk-fulldisk-delivery";
    pushed.fromId = "u2";
    pushed.toId = "u1";
    pushed.msgTime = QDateTime::currentMSecsSinceEpoch();
    pushed.sequence = 1;
    // 4000 bytes of text ask the store for more room than a short message would.
    pushed.text = std::string(4000, 'd');
    push(1103, tivora::peers::newMessagePush(pushed));
    ASSERT_TRUE(waitUntil([&] { return notKept.count() > 0; })) << "the refused delivery is told";
    QQuickItem *notice = nullptr;
    // The assignment inside the condition keeps the very item that ended the wait.
    ASSERT_TRUE(waitUntil([&] { return (notice = shown("storeNotice")) != nullptr; })) << "the notice shows";
    // Text and failure flag are read while the notice is up, before the wait below for it to
    // disappear.
    EXPECT_EQ(tivora::test::findItem(notice, QStringLiteral("deskNoticeText"))->property("text").toString(),
              ConversationTexts::receivedNotKept());
    EXPECT_TRUE(notice->property("failure").toBool());
    save("patrondesk-fulldisk-told.png");
    // It goes by itself.
    EXPECT_TRUE(waitUntil([&] { return shown("storeNotice") == nullptr; }, 15000));
    // Checked after the notice has come and gone, so a second report during that time would fail
    // the test.
    EXPECT_EQ(notKept.count(), 1);
    disk.release();
}

TEST_F(DeskFullDiskTest, ATextTheStoreStillRefusedAtTheLogoutIsToldOnTheLoginPage)
{
    // The customer-service web API takes the agent's logout.
    tivora::peers::WebApiPeer customerService;
    // Started first, because its base URL goes into the configuration file below.
    ASSERT_TRUE(customerService.start());
    tivora::peers::scriptCustomerService(customerService);
    const QString ini = home.home + QStringLiteral("/desk-server.ini");
    ASSERT_TRUE(tivora::test::writeFile(
        ini, "[Server]\nfileServerUrl=" + QByteArray::fromStdString(storage.baseUrl()) +
                 "/tivora\ncustomerServiceUrl=" + QByteArray::fromStdString(customerService.baseUrl()) + "\n"));
    // The variable has to be set before initGlobalConfig runs, and both must precede the main
    // page, so that the desk works with these addresses.
    qputenv("TIVORA_SERVER_CONFIG", ini.toUtf8());
    TivoraInfrastructure::instance()->initGlobalConfig();
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return shown("agentStatus") != nullptr; }));

    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    ASSERT_TRUE(disk.fill()) << "the small file system did not fill";
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               QStringLiteral("<html><body><p>kept?</p></body></html>"), {});
    // The failure must be known before the logout starts; otherwise the notice could be missing
    // simply because the send was still under way.
    ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; })) << "the text failed";

    // Each click waits for its item to show, since it appears only after the previous click has
    // taken effect.
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("navSetting")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("generalItem")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("btnLogout")));
    QQuickItem *notice = nullptr;
    // The login notice is looked up only once the main page is gone, so the two cannot be
    // confused. The disk is still full here, which is why the text remains unstored.
    ASSERT_TRUE(
        waitUntil([&] { return shown("mainPage") == nullptr && (notice = shown("loginNotice")) != nullptr; }, 30000))
        << "the login page with its notice";
    // One text was sent and refused, so the message is built for a count of 1.
    EXPECT_EQ(tivora::test::findItem(notice, QStringLiteral("deskNoticeText"))->property("text").toString(),
              ConversationTexts::failedTextsNotKept(1));
    EXPECT_TRUE(notice->property("failure").toBool());
    save("patrondesk-fulldisk-logout-told.png");
    // Stopped only after the login page is back, because the logout needs its answer.
    customerService.stop();
    disk.release();
}
