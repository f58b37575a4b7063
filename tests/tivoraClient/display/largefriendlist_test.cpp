// An account with 10,000 friends, more than one statement of the engine's database may bind: the login reaches the
// main window, and the contacts page lists every friend; its index letter leads to the seeded ones.

#include "worldloginwindow.h"

#include "bigpictures.h"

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

} // namespace
