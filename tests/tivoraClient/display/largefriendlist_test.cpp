// An account with 10,000 friends, more than one statement of the engine's database may bind: the login reaches the
// main window, and the contacts page lists every friend; its index letter leads to the seeded ones. And a login
// whose data cannot be loaded is not left on its loading page: the login page says why, and nothing more is asked.

#include "worldloginwindow.h"

#include "bigpictures.h"

#include <json/value.h>

#include <QQuickItem>
#include <QTest>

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
    EXPECT_EQ(item("contactFriendsHeader")->property("text").toString(), QStringLiteral("好友 (%1)").arg(kListed));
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
                   error->property("text").toString() == QStringLiteral("login synchronisation failed（1004）");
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
