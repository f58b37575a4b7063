// The black-list window in the real client QML under X, logged in through the peers: taking the last user off the
// list with the mouse and the confirmation's Return key shows the success toast and leaves the list empty; a list
// that cannot be loaded stops the busy indicator.

#include "../contact_engine_fixture.h"
#include "quickitems.h"

#include "app/qmlregistration.h"
#include "models/objectlistmodel.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace contacttest;
using tivora::test::clickItem;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

// Gives the signed-in client a black list of one user and drives the panel over it in a real
// window. The web answer is scripted before the login, and the engine then fills the model behind
// the panel. Each test loads the panel in a QML engine of its own and waits for a count of 1
// before it acts, so a later change of the list or the busy indicator comes from the test's own
// step.
class BlacklistWindow : public ContactEngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Both calls must come before a component is created: the panel is loaded from a qrc
        // address and its QML uses the registered types. Once for the suite is enough, since
        // resources and type registrations hold for the whole process.
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void scriptLogin() override
    {
        // One entry only, so a single removal takes the count from 1 to 0.
        Json::Value black(Json::arrayValue);
        black.append(syncEntry("b1", "Blocked Bob", "", "blackType"));
        web.setAnswer("/v3/friendship/syncBlackList", syncPage(black));
    }
};

} // namespace

TEST_F(BlacklistWindow, RemovingTheLastUserShowsTheToastAndAnEmptyList)
{
    // Declared before the component and the object, so it is destroyed after them; QML objects
    // must not outlive their engine.
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/panels/setting/BlacklistPanel.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    auto *list = window->findChild<QQuickItem *>(QStringLiteral("blacklistList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));
    QQuickItem *button = nullptr;
    // The button can exist before its row is laid out; without a width there is nothing to click.
    ASSERT_TRUE(waitUntil([&] {
        button = findItem(window->contentItem(), QStringLiteral("blacklistRemoveButton"));
        return button && button->isVisible() && button->width() > 0;
    }));

    EXPECT_TRUE(tivora::test::saveScreenshot(window, "blacklist-panel.png", 100));

    // Set before the click, so the answer is in place when the confirmed request goes out. The
    // envelope's code and the code of the entry for b1 are both 0, a success at both levels.
    web.setAnswer("/v3/friendship/deleteBlackList", WebAnswer::envelope(0, "", jsonOf(R"([{"code":0,"toId":"b1"}])")));
    clickItem(window, button);
    // The confirmation is a window of its own, so its button must be clicked through that window
    // and not through the panel's.
    QQuickWindow *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirm = window->findChild<QQuickWindow *>(QStringLiteral("blacklistConfirm"));
        return confirm && confirm->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(confirm));
    auto *text = confirm->findChild<QQuickItem *>(QStringLiteral("messageDialogText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), "确定移除‘Blocked Bob’吗?");
    auto *ok = confirm->findChild<QQuickItem *>(QStringLiteral("btnOk"));
    ASSERT_NE(ok, nullptr);
    clickItem(confirm, ok);

    auto *toast = window->findChild<QQuickItem *>(QStringLiteral("blacklistToast"));
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(waitUntil([&] { return toast->isVisible(); })) << "the success toast";
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 0; })) << "the list is empty";
    // The engine's own model is checked beside the view, and exactly one request may have left.
    EXPECT_EQ(service->getBlacklistListModel()->rowCount(), 0);
    EXPECT_EQ(requestsOf("/v3/friendship/deleteBlackList"), 1u);

    EXPECT_TRUE(tivora::test::saveScreenshot(window, "blacklist-panel-removed.png", 100));
}

TEST_F(BlacklistWindow, AListThatCannotBeLoadedStopsTheBusyIndicator)
{
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/panels/setting/BlacklistPanel.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("blacklistList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));

    auto *busy = window->findChild<QQuickItem *>(QStringLiteral("blacklistBusy"));
    ASSERT_NE(busy, nullptr);
    // Turned on by hand because the list is already loaded; without this the final check would
    // pass even if the failure were ignored.
    busy->setProperty("running", true);
    QSignalSpy failed(service, &ContactService::loadingBlackListFailed);
    emit service->signal_getBlacklistInfo(QJsonObject{{"code", 7}, {"error", "refused"}});
    // The signal may already have come inside the emit. wait() sees only later emissions and would
    // then time out, so the count is looked at first.
    ASSERT_TRUE(failed.count() == 1 || failed.wait(5000));
    EXPECT_EQ(failed.at(0).at(0).toInt(), 7);
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("refused"));
    EXPECT_FALSE(busy->property("running").toBool());
    EXPECT_EQ(list->property("count").toInt(), 1) << "a failed load keeps what is shown";
}
