// An account with 10,000 friends, more than one statement of the engine's database may bind: the login reaches the
// main window, and the contacts page lists every friend; its index letter leads to the seeded ones. And a login
// whose data cannot be loaded is not left on its loading page: the login page says why, and nothing more is asked.

#include "guiresponse.h"
#include "worldloginwindow.h"

#include "bigpictures.h"
#include "contactservice/contactservice.h"

#include <json/value.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

#include <atomic>
#include <chrono>
#include <iostream>

using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

constexpr int kSeededFriends = 10000;
// The world's ten friends and its robot, listed among the contacts too.
constexpr int kListed = kSeededFriends + 11;

class LargeFriendList : public WorldLoginFixture
{
protected:
    tivora::peers::LoopbackWorld worldToServe() const override
    {
        return tivora::peers::withSeededFriends(WorldLoginFixture::worldToServe(), kSeededFriends);
    }

    // The shown contact row with the name.
    QQuickItem *contactNamed(const QString &name) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("contactItem") &&
                   candidate->property("itemName").toString() == name;
        });
    }

    // The index bar's letter.
    QQuickItem *indexLetter(const QString &letter) const
    {
        QQuickItem *bar = item("contactIndexBar");
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->parentItem() == bar && candidate->property("text").toString() == letter;
        });
    }
};

TEST_F(LargeFriendList, TenThousandFriendsReachTheMainWindowAndTheContactsPageListsThemAll)
{
    openAndLogIn();
    ASSERT_FALSE(HasFatalFailure());
    clickNamed("navContacts");
    ASSERT_TRUE(waitShown("contactsListPage"));
    ASSERT_TRUE(waitUntil([&] { return item("contactListView")->property("count").toInt() == kListed; }, 60000))
        << "every friend is listed; listed: " << item("contactListView")->property("count").toInt();
    // The header follows the count at the view's next layout.
    EXPECT_TRUE(waitUntil([&] {
        return item("contactFriendsHeader")->property("text").toString() == QStringLiteral("好友 (%1)").arg(kListed);
    })) << item("contactFriendsHeader")->property("text").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown(contactNamed(QStringLiteral("阿强"))); })) << "the world's own friends";

    // "H" leads to the seeded friends (好友…).
    click(indexLetter(QStringLiteral("H")));
    EXPECT_TRUE(waitUntil([&] {
        return itemWhere([](QQuickItem *candidate) {
                   return candidate->objectName() == QLatin1String("contactItem") &&
                          candidate->property("itemName").toString().startsWith(QStringLiteral("好友"));
               }) != nullptr;
    })) << "a seeded friend's row";
    screenshot("large-friend-list.png");
    std::cout << "peak resident memory of the test process (peers included): "
              << tivora::test::peakResidentBytes() / (1024 * 1024) << " MiB" << std::endl;
}

// An account with 80,000 friends, whose list comes in 81 pages: from the first page on, the window answers within
// 100 ms; once the loading mask lets a click through, the contacts tab opens and lists every friend, within 10 s of
// the last page.
class EightyThousandFriends : public WorldLoginFixture
{
protected:
    static constexpr int kFriends = 80000;
    static constexpr int kAllListed = kFriends + 11;
    static constexpr const char *kFriendPages = "/v3/friendship/syncFriendList";

    tivora::peers::LoopbackWorld worldToServe() const override
    {
        return tivora::peers::withSeededFriends(WorldLoginFixture::worldToServe(), kFriends);
    }

    void scriptPeers() override
    {
        WorldLoginFixture::scriptPeers();
        // The world's answer, noting when the first and the last page left the server.
        const auto pages = web.responder(kFriendPages);
        ASSERT_TRUE(pages);
        auto first = m_firstPageAt;
        auto last = m_lastPageAt;
        web.setResponder(kFriendPages, [pages, first, last](const tivora::peers::HttpRequestRecord &request) {
            tivora::peers::WebAnswer answer = pages(request);
            const auto now = Clock::now().time_since_epoch().count();
            Clock::rep none = 0;
            first->compare_exchange_strong(none, now);
            if (answer.data["isCompleted"].asBool())
                last->store(now);
            return answer;
        });
    }

    using Clock = std::chrono::steady_clock;
    using Moment = std::shared_ptr<std::atomic<Clock::rep>>;

    // Milliseconds since the moment; -1 before it.
    static qint64 sinceMs(const Moment &moment)
    {
        const Clock::rep at = moment->load();
        if (at == 0)
            return -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch() -
                                                                     Clock::duration(at))
            .count();
    }

    Moment m_firstPageAt = std::make_shared<std::atomic<Clock::rep>>(0);
    Moment m_lastPageAt = std::make_shared<std::atomic<Clock::rep>>(0);
};

TEST_F(EightyThousandFriends,
       TheContactsPageListsThemWithinTenSecondsOfTheLastPageAndTheWindowAnswersThroughoutAndWhenTheyComeAgain)
{
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitShown("btnLogin", 30000)) << "the login page offers the remembered account";
    QTest::qWait(200);
    click(item("btnLogin"));
    ASSERT_TRUE(waitUntil([&] { return sinceMs(m_firstPageAt) >= 0; }, 60000)) << "the friend list's first page";
    tivora::test::GuiResponse response;
    response.start();
    ASSERT_TRUE(waitUntil([&] { return sinceMs(m_lastPageAt) >= 0; }, 240000)) << "the friend list's last page";
    // The contacts tab, as soon as the loading mask lets a click through.
    ASSERT_TRUE(
        waitUntil([&] { return item("mainPage") != nullptr && item("initProgressbarPanel") == nullptr; }, 30000))
        << "the main page without its loading mask";
    ASSERT_TRUE(waitShown("navContacts"));
    click(item("navContacts"));
    ASSERT_TRUE(waitShown("contactsListPage")) << "the click on the contacts tab is answered";
    ASSERT_TRUE(waitUntil([&] { return item("contactListView")->property("count").toInt() == kAllListed; }, 60000))
        << "every friend is listed; listed: " << item("contactListView")->property("count").toInt();
    const qint64 listedAfter = sinceMs(m_lastPageAt);
    response.stop();
    std::cout << "listed " << listedAfter << " ms after the last page; over " << response.elapsedMs()
              << " ms the longest gap of the GUI thread was " << response.longestGapMs() << " ms, its longest work "
              << response.longestBusyMs() << " ms (" << response.gaps().toStdString() << ")" << std::endl;
    EXPECT_LE(listedAfter, 10000);
    EXPECT_LT(response.longestBusyMs(), 100) << response.gaps().toStdString();
    // The header follows the count at the view's next layout.
    EXPECT_TRUE(waitUntil([&] {
        return item("contactFriendsHeader")->property("text").toString() == QStringLiteral("好友 (%1)").arg(kAllListed);
    })) << item("contactFriendsHeader")->property("text").toString().toStdString();
    screenshot("eighty-thousand-friends.png");

    // 马六 taken off the black list: the whole list is read again and takes the place of the one shown, the window
    // answering all along.
    QQuickItem *remove = blacklistRemoveButton();
    ASSERT_NE(remove, nullptr) << "the black list";
    click(remove);
    QSignalSpy replaced(ContactService::instance()->getContactModel()->sourceModel(), &QAbstractItemModel::rowsRemoved);
    response.start();
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil(
        [&] { return replaced.count() > 0 && item("contactListView")->property("count").toInt() == kAllListed; },
        60000))
        << "listed: " << item("contactListView")->property("count").toInt();
    response.stop();
    std::cout << "listed again over " << response.elapsedMs() << " ms; the longest gap of the GUI thread was "
              << response.longestGapMs() << " ms, its longest work " << response.longestBusyMs() << " ms ("
              << response.gaps().toStdString() << ")" << std::endl;
    EXPECT_LT(response.longestBusyMs(), 100) << response.gaps().toStdString();
}

// The server refuses the friends' profile page: the login's synchronisation fails, as a store that keeps refusing
// makes it fail.
class RefusedSynchronisation : public WorldLoginFixture
{
protected:
    static constexpr const char *kProfilePages = "/v3/friendship/syncFriendInfo";

    void scriptPeers() override
    {
        WorldLoginFixture::scriptPeers();
        web.setAnswer(kProfilePages, tivora::peers::WebAnswer::envelope(500, "service busy", Json::Value()));
    }

    size_t profilePagesAsked() const { return requestsOn(kProfilePages).size(); }
};

TEST_F(RefusedSynchronisation, TheLoginPageSaysWhyAndNothingIsAskedForAgain)
{
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitShown("btnLogin", 30000));
    QTest::qWait(200);
    click(item("btnLogin"));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *error = item("lblError");
            return shown(error) &&
                   error->property("text").toString() == QStringLiteral("登录后同步数据失败，请稍后重试（1004）");
        },
        30000))
        << "the login page tells the failure";
    EXPECT_EQ(item("txtName")->property("text").toString(), QStringLiteral("登录失败"));
    EXPECT_EQ(item("btnLoginText")->property("text").toString(), QStringLiteral("重新登录"));
    EXPECT_EQ(item("initProgressbarPanel"), nullptr) << "no loading page is left";
    screenshot("sync-failed-login-page.png");
    EXPECT_EQ(profilePagesAsked(), 1u);
    QTest::qWait(1500);
    EXPECT_EQ(profilePagesAsked(), 1u) << "nothing is asked again";
}

} // namespace
