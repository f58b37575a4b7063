// The contacts tab and its container in the real client QML under X, logged in through the peers: the friends in
// their letter sections with the robot's badge, a click that opens a friend's detail page, and the new-friends
// entry that opens the applications and marks them read.

#include "../contact_engine_fixture.h"
#include "contactshost.h"
#include "quickitems.h"

#include "app/qmlregistration.h"
#include "conversationservice/conversationservice.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QTest>

#include <memory>

using namespace contacttest;
using tivora::test::clickItem;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

// Scripts the web peer's answers so that the real engine and the QML pages have known data to work
// on: three friends, one robot and one open application. scriptLogin hands the answers to the
// peer, the tests then drive the service until its models hold them, and the window is built after
// that. ContactSearchFooters derives from this class and swaps the answers for its own.
class ContactPages : public ContactEngineFixture
{
protected:
    // Runs once per suite, not per test. ContactSearchFooters inherits it, so with both suites in
    // one process the two registrations run twice.
    static void SetUpTestSuite()
    {
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void scriptLogin() override
    {
        Json::Value friends(Json::arrayValue);
        // u1 is the one friend with a remark, so its list row must read 张三 while bob turns up on
        // the detail page.
        friends.append(syncEntry("u1", "bob", "张三"));
        friends.append(syncEntry("u2", "Alice", ""));
        friends.append(syncEntry("u3", "9lives", ""));
        web.setAnswer("/v3/friendship/syncFriendList", syncPage(friends));
        // The robot is not part of the friend list answer; it comes from this request, which the
        // test sets off itself with getRobotFromWeb.
        web.setAnswer("/v3/account/getUserInfoList",
                      WebAnswer::envelope(0, "",
                                          jsonOf(R"({"completed":true,"maxSequence":1,"dataList":[)"
                                                 R"({"userId":"r1","userType":3,"userName":"Helper"}]})")));
        Json::Value applications(Json::arrayValue);
        Json::Value entry(Json::objectValue);
        entry["fromId"] = "a1";
        entry["fromUserName"] = "Applicant";
        // An application with status 0 is the one whose row must offer the button 通过.
        entry["approvStatus"] = 0;
        entry["applyTime"] = 100;
        applications.append(entry);
        web.setAnswer("/v3/friendship/syncFriendApplyList", syncPage(applications));
        web.setAnswer("/v3/friendship/setFriendApplyReaded", WebAnswer::envelope(0));
    }
};

} // namespace

TEST_F(ContactPages, FriendsAreSectionedAndOpenTheirPagesAndNewFriendsAreMarkedRead)
{
    // The robot is stored through the engine's own fetch; the list is then loaded again with it.
    std::atomic<int> robots{0};
    // The callback captures the counter by reference, and the counter is atomic so that it can be
    // polled here even if the callback runs on another thread.
    manager.getRobotFromWeb(
        true, "",
        Brevanto::IM::BIMCommCallback([&](int, const char *, const char *, const void *) { ++robots; }, nullptr));
    // The list must not be loaded before the robot has arrived, or it could stop at the three
    // friends.
    ASSERT_TRUE(waitUntil([&] { return robots.load() > 0; }));
    service->getContactList();
    // Three friends and the robot make 4 rows.
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    service->sortContactModelList();
    service->requestNewFriendList();
    // The flag has to be seen true first; otherwise the wait for it to turn false at the end could
    // pass without anything having been marked read.
    ASSERT_TRUE(waitUntil([&] { return service->getIsHasNewFriends(); }));

    QQmlEngine engine;
    // Declared after the engine and so destroyed before it, as a QML object must not outlive its
    // engine.
    std::unique_ptr<QObject> object;
    QQuickWindow *window =
        tivora::test::showWindow(engine, object, "qrc:/test/ContactHost.qml", tivora::test::kContactsHost);
    ASSERT_NE(window, nullptr);

    // Remark first, pinyin sections, "#" last, the robot with its badge.
    QList<QQuickItem *> names;
    // The list is emptied on each poll, so hits of an earlier poll, whose delegates may be gone by
    // now, do not count towards the 4.
    ASSERT_TRUE(waitUntil([&] {
        names.clear();
        findAll(window->contentItem(), QStringLiteral("contactItemName"), names);
        return names.size() == 4;
    })) << names.size();
    // The order in the item tree need not be the order on screen, so the names are sorted by their
    // scene position. The click further down relies on it too: index 2 is then the row of 张三.
    std::sort(names.begin(), names.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    QStringList shown;
    for (QQuickItem *name : names)
        shown << name->property("text").toString();
    // Sections A, H, Z (for zhang) and #: the remark decides the section, since bob would have
    // come under B, between Alice and Helper.
    EXPECT_EQ(shown, (QStringList{"Alice", "Helper", "张三", "9lives"}));
    QList<QQuickItem *> badges;
    findAll(window->contentItem(), QStringLiteral("contactItemOfficial"), badges);
    EXPECT_EQ(badges.size(), 1) << "the robot's badge";
    // The pointer is kept to the end of the test, where the same item must have become invisible.
    auto *point = findItem(window->contentItem(), QStringLiteral("contactNewFriendsPoint"));
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->isVisible()) << "unread applications";
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "contacts-list.png"));

    // Typing into the search field with real keys shows the hits in place of the list; clearing it brings the
    // list back.
    auto *field = findItem(window->contentItem(), QStringLiteral("txtSearch"));
    ASSERT_NE(field, nullptr);
    auto *list = findItem(window->contentItem(), QStringLiteral("contactListView"));
    ASSERT_NE(list, nullptr);
    // Key events are sent to the window, which passes them to the item with focus; the click gives
    // that focus to the field.
    clickItem(window, field);
    for (char key : {'A', 'l', 'i'})
        QTest::keyClick(window, key);
    QList<QQuickItem *> hits;
    ASSERT_TRUE(waitUntil([&] {
        hits.clear();
        findAll(window->contentItem(), QStringLiteral("searchItem"), hits);
        // Items that exist without being visible are dropped, so what counts towards the 1 is a
        // hit on display.
        hits.erase(std::remove_if(hits.begin(), hits.end(), [](QQuickItem *i) { return !i->isVisible(); }), hits.end());
        return hits.size() == 1;
    })) << hits.size();
    EXPECT_FALSE(list->isVisible()) << "the hits replace the list";
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "contacts-search.png"));
    // One backspace for each of the three typed letters; with one fewer, a keyword would remain
    // and the list would stay hidden.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // The service's search model must be empty as well, not merely out of sight.
    EXPECT_EQ(ConversationService::instance()->getSearchContactModel()->rowCount(), 0);

    // A click on a friend opens its page in the container.
    clickItem(window, names.at(2));
    QQuickItem *detailName = nullptr;
    // The page may take some turns of the event loop to appear, so it is polled for; the lambda
    // leaves the found item in detailName for the checks after it.
    ASSERT_TRUE(waitUntil([&] {
        detailName = findItem(window->contentItem(), QStringLiteral("contactDetailName"));
        return detailName != nullptr;
    }));
    EXPECT_EQ(detailName->property("text").toString(), "bob");
    auto *remark = findItem(window->contentItem(), QStringLiteral("contactDetailRemark"));
    ASSERT_NE(remark, nullptr);
    EXPECT_EQ(remark->property("text").toString(), "张三");
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "contact-detail.png"));

    // The new-friends entry replaces the page, lists the application and marks it read.
    auto *entry = findItem(window->contentItem(), QStringLiteral("contactNewFriends"));
    ASSERT_NE(entry, nullptr);
    clickItem(window, entry);
    QQuickItem *applicant = nullptr;
    // Item and text are tested in the same poll, as a delegate can exist before its text is set.
    ASSERT_TRUE(waitUntil([&] {
        applicant = findItem(window->contentItem(), QStringLiteral("newFriendName"));
        return applicant != nullptr && applicant->property("text").toString() == "Applicant";
    }));
    // Null means that the detail page has left the item tree, which is more than being hidden.
    EXPECT_EQ(findItem(window->contentItem(), QStringLiteral("contactDetailName")), nullptr) << "one page at a time";
    auto *button = findItem(window->contentItem(), QStringLiteral("newFriendButtonText"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), "通过");
    ASSERT_TRUE(waitUntil([&] { return !service->getIsHasNewFriends(); })) << "opening the page reads them";
    EXPECT_FALSE(point->isVisible());
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "new-friends.png"));
}

namespace {

// Seven friends whose names hold "Ann": more than a section of search hits shows at first.
class ContactSearchFooters : public ContactPages
{
protected:
    // Replaces the base's answers, so there is neither robot nor application here and the contact
    // model ends at seven rows.
    void scriptLogin() override
    {
        Json::Value friends(Json::arrayValue);
        for (int i = 1; i <= 7; ++i)
            friends.append(syncEntry("f" + std::to_string(i), "Ann" + std::to_string(i), ""));
        web.setAnswer("/v3/friendship/syncFriendList", syncPage(friends));
    }
};

} // namespace

TEST_F(ContactSearchFooters, SevenHitsFoldToFiveBehindShowAllAndFoldBackOnCollapse)
{
    service->getContactList();
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 7; }));
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window =
        tivora::test::showWindow(engine, object, "qrc:/test/ContactHost.qml", tivora::test::kContactsHost);
    ASSERT_NE(window, nullptr);

    // Searches the tree anew on each call, since folding and unfolding can replace the items.
    const auto visible = [window](const QString &name) {
        QList<QQuickItem *> found;
        findAll(window->contentItem(), name, found);
        found.erase(std::remove_if(found.begin(), found.end(), [](QQuickItem *i) { return !i->isVisible(); }),
                    found.end());
        return found;
    };
    // Gives a text only when exactly one footer is visible; with none or two the result is empty
    // and the comparisons below fail.
    const auto footerText = [&] {
        const auto footers = visible(QStringLiteral("friendFoldFooter"));
        return footers.size() == 1 ? footers.first()->property("text").toString() : QString();
    };
    auto *field = findItem(window->contentItem(), QStringLiteral("txtSearch"));
    ASSERT_NE(field, nullptr);
    clickItem(window, field);
    for (char key : {'A', 'n', 'n'})
        QTest::keyClick(window, key);
    // "Ann" hits seven names, five are listed, and 7 - 5 = 2 is the number in the footer.
    ASSERT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("显示全部(2)"); })) << footerText().toStdString();
    EXPECT_EQ(visible(QStringLiteral("searchItem")).size(), 5);
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "contacts-search-folded.png"));

    // Taking first() is allowed because footerText matched just before, which needs one visible
    // footer.
    clickItem(window, visible(QStringLiteral("friendFoldFooter")).first());
    EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("searchItem")).size() == 7; }));
    EXPECT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("收起"); })) << footerText().toStdString();
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "contacts-search-unfolded.png"));

    clickItem(window, visible(QStringLiteral("friendFoldFooter")).first());
    EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("searchItem")).size() == 5; }));
    EXPECT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("显示全部(2)"); }));

    // A changed keyword starts folded again.
    clickItem(window, visible(QStringLiteral("friendFoldFooter")).first());
    // The section has to be unfolded at this point, or the folded state after the key press would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("收起"); }));
    clickItem(window, field);
    // The click may put the cursor anywhere in the text; End makes the backspace remove the last
    // letter. "An" still hits all seven names, so the footer again says 2.
    QTest::keyClick(window, Qt::Key_End);
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return footerText() == QStringLiteral("显示全部(2)"); }));
    EXPECT_EQ(visible(QStringLiteral("searchItem")).size(), 5);
}
