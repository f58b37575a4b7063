// The desk's main window on the real engine, driven by real mouse clicks: the agent's name and status in the
// title bar, the customer-service settings reached from the settings menu, and the two groups of the
// conversation list. Screenshots are kept in the test artifacts.

#include "deskwindow_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>

using tivora::test::waitUntil;

namespace {

class DeskMainWindowTest : public desktest::DeskWindowFixture
{};

} // namespace

TEST_F(DeskMainWindowTest, TheAgentsMainPageShowsItsStatusSettingsAndConversationGroups)
{
    Account agent = TivoraInfrastructure::instance()->getCurrentAccount();
    agent.loginName = QStringLiteral("agent01");
    TivoraInfrastructure::instance()->setCurrentAccount(agent);
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return shown("agentStatus") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return shown("offlineHeader") != nullptr; }));
    EXPECT_EQ(shown("agentStatus")->property("text").toString(), QStringLiteral("在线"));
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *header = shown("offlineHeader");
        QQuickItem *title = header ? tivora::test::findItem(header, QStringLiteral("groupTitle")) : nullptr;
        return title && title->property("text").toString() == QStringLiteral("已离线(0)人");
    }));
    save("patrondesk-main.png");

    // The settings entry of the navigation, then the agents' table.
    QQuickItem *settings = shown("navSetting");
    ASSERT_TRUE(settings) << "the navigation's settings entry";
    tivora::test::clickItem(window.get(), settings);
    ASSERT_TRUE(waitUntil([&] { return shown("memberItem") != nullptr; }));
    tivora::test::clickItem(window.get(), shown("memberItem"));
    ASSERT_TRUE(waitUntil([&] { return shown("customerTable") != nullptr; }));
    save("patrondesk-settings-members.png");
}
