// The contact pages of the real window on the loopback world, each reached by the clicks a person makes: new
// friends with an application pushed while online, the friend details (remark, deletion), the black list from the
// settings, the "+" menu's find dialog and the new-contact search panel.

#include "worldwindow.h"

#include "contactservice/contactservice.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldWindowFixture;

namespace {

class WorldContacts : public WorldWindowFixture
{
protected:
    void openContacts()
    {
        clickNamed("navContacts");
        ASSERT_TRUE(waitShown("contactsListPage"));
        ASSERT_TRUE(waitUntil([&] { return item("contactListView")->property("count").toInt() >= 10; }))
            << "the friends";
    }

    // The row of the new-friend list for the applicant.
    QQuickItem *applicationOf(const QString &name) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("newFriendItem") &&
                   candidate->property("itemName").toString() == name;
        });
    }

    static QString textOf(QQuickItem *row, const char *name)
    {
        QQuickItem *found = findItem(row, QString::fromLatin1(name));
        return found ? found->property("text").toString() : QString();
    }
};

TEST_F(WorldContacts, AnApplicationPushedWhileOnlineShowsUnderNewFriendsWithItsTextAndPointUntilReadElsewhere)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openContacts());
    clickNamed("contactNewFriends");
    QQuickItem *qian = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(qian = applicationOf(QStringLiteral("钱多多"))); }));
    EXPECT_EQ(textOf(qian, "newFriendTip"), QStringLiteral("你好，我是钱多多，想加你为好友"))
        << "the applicant's words";
    // Opening the page marks the applications read.
    ASSERT_TRUE(waitUntil([&] { return !shown(item("contactNewFriendsPoint")); }));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(push(1015, QStringLiteral(R"({"msgId":"apply-1","fromId":"20032","fromUserName":"孙七",)"
                                          R"("fromUserPhoto":"","applyToRemark":"我是孙七，想和你交个朋友",)"
                                          R"("applyTime":%1,"approvStatus":0,"unreadStatus":0,"addSource":"8"})")
                               .arg(now)
                               .toStdString()));
    QQuickItem *sun = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(sun = applicationOf(QStringLiteral("孙七"))); })) << "the pushed one";
    EXPECT_EQ(textOf(sun, "newFriendTip"), QStringLiteral("我是孙七，想和你交个朋友"));
    EXPECT_EQ(textOf(sun, "newFriendButtonText"), QStringLiteral("通过"));
    ASSERT_TRUE(waitUntil([&] { return shown(item("contactNewFriendsPoint")); })) << "the red point";
    EXPECT_TRUE(shown(item("navContactsRedPoint")));
    screenshot("world-new-friend-pushed.png");

    // Read on another device: the server's read mark names the account.
    ASSERT_TRUE(
        push(4000, QStringLiteral(R"({"msgId":"read-1","sequence":1,"userId":"%1"})").arg(ownId()).toStdString()));
    EXPECT_TRUE(waitUntil([&] { return !shown(item("contactNewFriendsPoint")); })) << "the point clears";

    // An answered application stays readable: dark grey on grey.
    click(findItem(qian, QStringLiteral("newFriendButton")));
    ASSERT_TRUE(waitUntil([&] {
        qian = applicationOf(QStringLiteral("钱多多"));
        return qian && textOf(qian, "newFriendButtonText") == QStringLiteral("已通过");
    }));
    QQuickItem *answered = findItem(qian, QStringLiteral("newFriendButtonText"));
    EXPECT_NE(answered->property("color").value<QColor>(), QColor(Qt::white)) << "no white text on grey";
    screenshot("world-new-friend-answered.png");
}

} // namespace
