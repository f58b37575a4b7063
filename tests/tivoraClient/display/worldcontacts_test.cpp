// The contact pages of the real window on the loopback world, each reached by the clicks a person makes: new
// friends with an application pushed while online, the friend details (remark, deletion), the black list from the
// settings, the "+" menu's find dialog and the new-contact search panel.

#include "widgettexts.h"
#include "worldloginwindow.h"

#include "contactservice/contactservice.h"
#include "program_paths.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

#include <json/value.h>

using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

class WorldContacts : public WorldLoginFixture
{
protected:
    void openContacts()
    {
        clickNamed("navContacts");
        ASSERT_TRUE(waitShown("contactsListPage"));
        // The ten friends, then the robot, after which the list is sorted once more.
        ASSERT_TRUE(waitUntil([&] { return item("contactListView")->property("count").toInt() >= 11; }))
            << "the friends and the robot";
        QTest::qWait(300);
    }

    // The row of the new-friend list for the applicant.
    QQuickItem *applicationOf(const QString &name) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("newFriendItem") &&
                   candidate->property("itemName").toString() == name;
        });
    }

    QQuickItem *contactRow(const char *userId) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("contactItem") &&
                   candidate->property("itemId").toString() == QLatin1String(userId);
        });
    }

    // A click on the friend's row of the contact list: the friend's detail page.
    void openDetailsOf(const char *userId)
    {
        QQuickItem *row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return shown(row = contactRow(userId)); })) << userId;
        click(row);
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *page = item("contactDetailPage");
            return shown(page) && page->property("userId").toString() == QLatin1String(userId);
        })) << "the details of "
            << userId;
        QTest::qWait(200);
    }

    // The remarks the web API peer was asked to store, in order.
    QStringList remarksSent() const
    {
        QStringList remarks;
        for (const QJsonObject &request : requestsOn("/v3/friendship/updateFriend"))
            for (const QJsonValue &entry : request.value("data").toArray())
                for (const QJsonValue &standard : entry.toObject().value("standardItem").toArray())
                    if (standard.toObject().value("key").toString() == QLatin1String("remark"))
                        remarks << entry.toObject().value("toId").toString() + QLatin1Char(':') +
                                       standard.toObject().value("value").toString();
        return remarks;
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

TEST_F(WorldContacts, ARemarkConfirmedWithEnterOrLeftByAClickElsewhereReachesTheServer)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openContacts());
    ASSERT_NO_FATAL_FAILURE(openDetailsOf("20014"));
    click(item("contactDetailRemark"));
    ASSERT_TRUE(waitUntil([&] { return item("contactDetailRemark")->hasActiveFocus(); }));
    type(QStringLiteral("羽球搭子"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !remarksSent().isEmpty(); })) << "Enter stores the remark";
    EXPECT_EQ(remarksSent(), QStringList{"20014:羽球搭子"});
    EXPECT_FALSE(item("contactDetailRemark")->hasActiveFocus()) << "Enter leaves the field";
    screenshot("world-contact-remark.png");

    // Typing on, then a click on the page away from the field.
    click(item("contactDetailRemark"));
    ASSERT_TRUE(waitUntil([&] { return item("contactDetailRemark")->hasActiveFocus(); }));
    press(Qt::Key_End);
    type(QStringLiteral("阿晨"));
    click(item("contactDetailPage"), Qt::LeftButton, QPointF(20, item("contactDetailPage")->height() - 20));
    ASSERT_TRUE(waitUntil([&] { return remarksSent().size() == 2; })) << "a click elsewhere stores it";
    EXPECT_EQ(remarksSent().last(), QStringLiteral("20014:羽球搭子阿晨"));
}

TEST_F(WorldContacts, AFriendDeletedThroughTheEngineLeavesItsDetailPage)
{
    openAndLogIn();
    // The server deletes the friend and says so for the one asked.
    Json::Value result(Json::objectValue);
    result["toId"] = "20019";
    result["code"] = 0;
    Json::Value data(Json::objectValue);
    data["resultItems"].append(result);
    web.setAnswer("/v3/friendship/deleteFriend", tivora::peers::WebAnswer::envelope(0, "", data));
    ASSERT_NO_FATAL_FAILURE(openContacts());
    ASSERT_NO_FATAL_FAILURE(openDetailsOf("20019"));
    click(contactRow("20019"), Qt::RightButton);
    clickNamed("contactMenuDelete");
    // The question names the friend it is about.
    QQuickItem *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(question = inAnyWindow(QStringLiteral("messageDialogText"))); }));
    EXPECT_EQ(question->property("text").toString(), QStringLiteral("确定删除当前好友“刘洋”?"));
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/friendship/deleteFriend").empty(); }));
    EXPECT_TRUE(waitUntil([&] { return item("contactDetailPage") == nullptr; })) << "the page goes";
    EXPECT_TRUE(waitUntil([&] { return contactRow("20019") == nullptr; })) << "the row goes";
    screenshot("world-contact-deleted.png");
}

// "查找" of the add menu opens the search page, which tells what it finds before anything is typed; its
// "网络查找Tivora号/手机号" opens the find-new-friend dialog.
TEST_F(WorldContacts, FindInTheAddMenuOpensTheSearchPageWhoseNetworkRowOpensTheFindNewFriendDialog)
{
    openAndLogIn();
    pickFromAddMenu(QStringLiteral("查      找"));
    QQuickItem *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(page = item("searchPage")); })) << "the search page";
    QQuickItem *guide = findItem(page, QStringLiteral("searchGuideTitle"));
    ASSERT_TRUE(shown(guide));
    EXPECT_EQ(guide->property("text").toString(), QStringLiteral("搜索联系人/群名称"));
    EXPECT_EQ(findItem(page, QStringLiteral("searchGuideHint"))->property("text").toString(),
              QStringLiteral("请输入想要搜索的好友昵称、备注名或群名称"));
    EXPECT_TRUE(waitUntil([&] { return tivora::test::drawnShare(guide, QColor(QStringLiteral("#333333"))) > 0.02; }))
        << "the guide is drawn";
    screenshot("world-search-page.png");

    // A keyword, typed as a person types Chinese at once (the page's field has the keys), then 网络查找.
    QQuickItem *field = findItem(page, QStringLiteral("txtSearch"));
    ASSERT_NE(field, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus() && QGuiApplication::focusObject() == field; }))
        << "the search field does not have the keys";
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("阿"));
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &typed);
    QQuickItem *network = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(network = findItem(page, QStringLiteral("findFriendRow"))); }));
    click(network);
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("findNewFriendDlg") && top->isVisible())
                dialog = top;
        return dialog != nullptr;
    })) << "the find-new-friend dialog";
    QTest::qWait(300);
    // Its title stands off the left edge as the other dialogs' titles do, its texts whole.
    tivora::test::expectTitleBarMargins(dialog, "label", "closeButton");
    tivora::test::expectTextsWhole(dialog);
    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    dialog->grab().save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/world-find-new-friend.png")));
    dialog->close();
}

} // namespace
