// The group pages in the real client QML under X, logged in through the peers and driven by mouse clicks: the
// group list reached from the contacts page, the member editor creating a group (the web API peer records the
// request), and the join-application page accepting a pushed application. Group photos served by the storage are
// fetched to a file and decoded within the bound at the size they are shown.

#include "../group_engine_fixture.h"
#include "bigpictures.h"
#include "contactshost.h"
#include "drawnpictures.h"
#include "quickitems.h"

#include "app/qmlregistration.h"
#include "conversationservice/conversationservice.h"
#include "imageproviders/networkpictureprovider.h"
#include "imageproviders/providersupport.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"
#include "pushbodies.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QTest>

#include <memory>

using namespace contacttest;
using namespace tivora::peers;
using tivora::test::clickItem;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

const char kApplyHost[] = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 420
    height: 600
    color: "#FFFFFF"
    Loader { anchors.fill: parent; source: "qrc:/pages/drawer/JoinGroupApplyPage.qml"
             onLoaded: item.args = {"groupId": "g1", "groupNumMember": 3} }
}
)";

// Here args goes in through setSource as an initial property, so the drawer has it before its
// bindings and Component.onCompleted run, and can load the members by itself. itemKey and groupId
// have to name the same group, g1, which the scripted login makes the user own.
const char kDetailHost[] = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 400
    height: 700
    color: "#FFFFFF"
    Loader { anchors.fill: parent
             Component.onCompleted: setSource("qrc:/pages/drawer/GroupDetailPage.qml",
                                              {"args": {"itemKey": "1_me_g1", "groupId": "g1"}}) }
}
)";

// The list page needs no arguments: its rows follow from what the conversation service holds,
// which the test changes by pushing frames.
const char kConversationListHost[] = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
Window {
    width: 300
    height: 400
    color: "#FFFFFF"
    Loader { anchors.fill: parent; source: "qrc:/pages/ConversationListPage.qml" }
}
)";

// Each test starts logged in with three friends and two groups. The user owns g1 and is a plain
// member of g2, so a test chooses the role it needs by choosing the group.
class GroupPages : public grouptest::GroupEngineFixture
{
protected:
    // Runs once, before the first test of the suite builds a QQmlEngine. Type registration is
    // process-wide, and the pages in the resources cannot be loaded until both their files and
    // their C++ types are known.
    static void SetUpTestSuite()
    {
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    // Sets up the peers' answers for the login. The friends scripted here are also what later
    // tests count on: three rows in the contact model, and choosable_u1 and choosable_u2 in the
    // member editor.
    void scriptGroupsLogin() override
    {
        Json::Value friends(Json::arrayValue);
        friends.append(syncEntry("u1", "Ann", ""));
        friends.append(syncEntry("u2", "Bob", ""));
        friends.append(syncEntry("u3", "Carl", ""));
        web.setAnswer("/v3/friendship/syncFriendList", syncPage(friends));
        // The first number of a member entry is the role: 3 for an owner, 1 for a plain member.
        // The user has 3 in g1 and 1 in g2, which is why Trip is listed among the managed groups
        // and Club among the joined ones.
        ScriptedGroup owned{"g1", "Trip", kOwnId, 2, 2, 3, {{kOwnId, "Me", "", 3, 1}, {"u1", "Ann", "", 1, 2}}};
        ScriptedGroup joined{"g2", "Club", "u2", 1, 1, 1, {{"u2", "Bob", "", 3, 1}, {kOwnId, "Me", "", 1, 2}}};
        // a9 is passed separately because it is neither a friend nor a member of either group. The
        // invitation test relies on this: the name Applicant has to be looked up, as no friend or
        // member entry holds it.
        scriptGroups(web, {owned, joined}, {{"a9", "Applicant", "", 1, 0}});
        // The groups' photos, on the file server as their entries name them.
        for (const ScriptedGroup &group : {owned, joined})
            storage.putObject("tivora", joinedGroupEntry(group)["groupPhoto"].asString(),
                              tivora::peers::drawnPicture(group.groupId, tivora::peers::PictureKind::Group),
                              "image/png");
    }

    // Callers declare the engine before the object, so that the object is destroyed first, while
    // the engine it was created in still exists.
    QQuickWindow *showHost(QQmlEngine &engine, const char *host, std::unique_ptr<QObject> &object)
    {
        return tivora::test::showWindow(engine, object, QStringLiteral("qrc:/test/GroupHost.qml"), host);
    }

    // The contacts page, once both groups are known, switched to the group list by a click on 我的群组; null
    // (with the failure recorded) when it cannot be shown.
    QQuickWindow *openGroupList(QQmlEngine &engine, std::unique_ptr<QObject> &object)
    {
        // Waits for g2 alone, the later of the two groups in the script, and takes its arrival as
        // the sign that both are loaded.
        const bool known = waitUntil([] {
            return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g2")) != nullptr;
        });
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a pointer. The failure is recorded here, and the null result lets
        // the caller stop with its own ASSERT_NE.
        EXPECT_TRUE(known) << "the groups were loaded";
        QQuickWindow *window = known ? showHost(engine, tivora::test::kContactsHost, object) : nullptr;
        QQuickItem *entry = nullptr;
        // The null check comes first, so the search never touches a window that was not shown.
        // Groups that never loaded, a host that did not open and a missing entry all end in this
        // branch. The assignment inside the lambda keeps the found item for the click.
        if (!window ||
            !waitUntil([&] { return (entry = findItem(window->contentItem(), "contactMyGroups")) != nullptr; })) {
            ADD_FAILURE() << "no 我的群组 entry on the contacts page";
            return nullptr;
        }
        // Returns straight after the click, when the group list may not be built yet, so callers
        // have to wait for the rows they need.
        clickItem(window, entry);
        return window;
    }
};

// A missing item reads as an empty string. This lets a search result be passed in directly, also
// inside a polling wait: an absent item just fails the comparison instead of being dereferenced.
QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

TEST_F(GroupPages, TheGroupListOpensFromTheContactsPageInItsTwoSections)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window = openGroupList(engine, object);
    ASSERT_NE(window, nullptr);

    QList<QQuickItem *> names;
    // The list is emptied at each try so that items gathered by an earlier try cannot count
    // towards the two expected names.
    ASSERT_TRUE(waitUntil([&] {
        names.clear();
        findAll(window->contentItem(), QStringLiteral("groupItemName"), names);
        return names.size() == 2;
    })) << names.size();
    auto *managed = findItem(window->contentItem(), QStringLiteral("mangerGroupListView"));
    auto *joined = findItem(window->contentItem(), QStringLiteral("joinGroupListView"));
    ASSERT_NE(managed, nullptr);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(managed->property("count").toInt(), 1) << "the group the user owns";
    EXPECT_EQ(joined->property("count").toInt(), 1) << "the group the user is a member of";
    EXPECT_EQ(textOf(findItem(window->contentItem(), QStringLiteral("groupListTitle"))), "我的群组");
    // The search gives no promise about screen order, and the names sit in two different list
    // views, so their own y values are not comparable. Mapping each to the scene gives a common
    // scale: Trip first then means that the managed section stands above the joined one.
    std::sort(names.begin(), names.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    EXPECT_EQ(textOf(names.at(0)), "Trip");
    EXPECT_EQ(textOf(names.at(1)), "Club");
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-list.png"));
}

TEST_F(GroupPages, GroupPhotosAreFetchedToAFileAndDecodedWithinTheBoundAtTheirShownSize)
{
    // g1's photo: an icon whose directory claims 16 x 16 around a 10500 x 10500 picture (441 MB once decoded);
    // g2's an ordinary 400 x 400 picture.
    storage.putObject("tivora", "ph-g1", tivora::test::iconAround(tivora::test::zeroPng(10500, 10500)).toStdString(),
                      "image/x-icon");
    // A plain picture well above the size of a list row, so that decoding it at full size would
    // show in the implicit width checked below.
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    storage.putObject("tivora", "ph-g2", png.toStdString(), "image/png");
    // The peak never goes down, so the later difference is the largest growth from here on. It is
    // read after both test pictures are built, which keeps their memory out of the figure, and
    // before the engine exists, which counts the whole loading of the page.
    const qint64 before = tivora::test::peakResidentBytes();
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window = openGroupList(engine, object);
    ASSERT_NE(window, nullptr);

    // Searches the rows afresh on every call instead of keeping a pointer, since the list may
    // still be creating its rows while the waits poll. Null means that the row or its photo is not
    // there yet.
    auto photoOf = [&](const char *groupId) -> QQuickItem * {
        QList<QQuickItem *> rows;
        findAll(window->contentItem(), QStringLiteral("groupItem"), rows);
        for (QQuickItem *row : rows)
            if (row->property("itemId").toString() == QLatin1String(groupId))
                return findItem(row, QStringLiteral("groupPhoto"));
        return nullptr;
    };
    // The shown picture of a round photo (its first child), once loaded.
    auto shown = [](QQuickItem *photo) -> QQuickItem * {
        // Null until the photo has a child and that child has finished loading, so a caller can
        // poll it without separate checks for each stage.
        QQuickItem *image = photo && !photo->childItems().isEmpty() ? photo->childItems().first() : nullptr;
        return image && image->property("status").toInt() == 1 ? image : nullptr; // Image.Ready
    };
    // The plain storage address, without the provider's prefix. The provider names its file after
    // the MD5 of this string, so the file check below needs exactly this form.
    const QString address = QString::fromStdString(storage.baseUrl()) + QStringLiteral("/tivora/ph-g2");
    ASSERT_TRUE(waitUntil(
        [&] {
            // Checks both ends of the source: the start shows that the provider is used, the end
            // that it was given g2's own photo. The provider id stands in the host part of the
            // URL, where case has no meaning, hence the case-insensitive comparison.
            QQuickItem *image = shown(photoOf("g2"));
            const QString source = image ? image->property("source").toUrl().toString() : QString();
            return source.startsWith(QLatin1String("image://networkpicture/"), Qt::CaseInsensitive) &&
                   source.endsWith(QLatin1String("/tivora/ph-g2"));
        },
        10000))
        << "g2's photo comes through the network picture provider: "
        << (photoOf("g2") && !photoOf("g2")->childItems().isEmpty()
                ? photoOf("g2")->childItems().first()->property("source").toUrl().toString().toStdString() + " " +
                      std::to_string(photoOf("g2")->childItems().first()->property("status").toInt())
                : std::string(photoOf("g2") ? "no child" : "no photo"));
    // Not null here, because the wait above only succeeds with a loaded image.
    QQuickItem *g2 = shown(photoOf("g2"));
    const QSize shownSize(g2->width(), g2->height());
    // The implicit size of an Image follows the picture it loaded, while width and height follow
    // the layout. A picture decoded in full would report 400 here, whatever room the row gives it.
    EXPECT_LE(g2->implicitWidth(), shownSize.width()) << "decoded at the size it is shown, not 400";
    EXPECT_LE(g2->implicitHeight(), shownSize.height());
    // An image that loaded nothing has an implicit size of 0 and would pass the two upper bounds,
    // so this rules that case out.
    EXPECT_GT(g2->implicitWidth(), 0);
    EXPECT_TRUE(QFileInfo(NetworkPictureProvider::folder() + "/" + ImageProviderSupport::md5Hex(address)).isFile())
        << "fetched to a file";

    // g1's photo is refused before it is decoded, at each of the row's three tries: the row ends with the default
    // group picture.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The try counter belongs to the item two levels above the photo. Asking for the third
            // try as well as for the built-in picture makes the memory check below cover every
            // try, not just the first refusal.
            QQuickItem *photo = photoOf("g1");
            return photo && photo->parentItem()->parentItem()->property("loadingNumber").toInt() >= 3 &&
                   photo->property("shownSource").toUrl().scheme() == QLatin1String("qrc");
        },
        15000));
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-list-photos.png"));
    // The limit is 157,286,400 bytes. One full decode of g1's photo takes 10500 x 10500 x 4 =
    // 441,000,000 bytes, so even a single one would break it, while the page itself and g2's small
    // picture have ample room.
    EXPECT_LT(tivora::test::peakResidentBytes() - before, 150LL * 1024 * 1024);
}

// Walks the editor through both outcomes in one window: a choice that is too small is turned down
// with a hint, then the same choice with one more contact goes through to the server.
TEST_F(GroupPages, TheMemberEditorCreatesAGroupFromTwoChosenContacts)
{
    // The editor offers contacts from this model, so it is filled before the panel opens; 3 is the
    // number of scripted friends.
    service->getContactList();
    ASSERT_TRUE(waitUntil([&] { return service->getContactFilterRobotModel()->rowCount() == 3; }));
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window =
        tivora::test::showWindow(engine, object, QStringLiteral("qrc:/panels/group/GroupMemberEditPanel.qml"));
    ASSERT_NE(window, nullptr);

    QQuickItem *ann = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ann = findItem(window->contentItem(), "choosable_u1")) != nullptr; }));
    clickItem(window, ann);
    auto *ok = findItem(window->contentItem(), QStringLiteral("groupMemberEditOk"));
    ASSERT_NE(ok, nullptr);
    // With only Ann chosen the group would have two people, the user and Ann, one short of three.
    // The click must lead to the hint, and the later count of exactly one addGroup request also
    // shows that this click sent none.
    clickItem(window, ok);
    ASSERT_TRUE(waitUntil([&] {
        return textOf(findItem(window->contentItem(), "groupMemberEditTipsText")) == "您所创建的群，不足三人";
    }));
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-editor-too-few.png", 200));

    // Ann stays chosen from before, so Bob makes it three with the user.
    clickItem(window, findItem(window->contentItem(), QStringLiteral("choosable_u2")));
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-editor-chosen.png"));
    // The spy has to exist before the click, or a quick answer could be emitted unseen.
    QSignalSpy created(GroupService::instance(), &GroupService::response_createGroupMember);
    clickItem(window, ok);
    // The wait is longer than usual because the group picture is composed and uploaded before the
    // request, which carries its address.
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v3/group/addGroup") == 1; }, 20000));
    // The peer records the request before the client has handled the answer, so the signal needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    // The peer keeps every request of the session, so the others are skipped. The count of one
    // checked above guarantees that the body is examined exactly once.
    for (const auto &request : web.requests()) {
        if (request.path != "/v3/group/addGroup")
            continue;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        const QJsonArray members = body.value("groupMemberList").toArray();
        // The size is asserted before the entries are read. The chosen contacts come first, in the
        // order they were clicked, and the third entry has role 3, the owner's.
        ASSERT_EQ(members.size(), 3);
        EXPECT_EQ(members.at(0).toObject().value("groupMemberId").toString(), "u1");
        EXPECT_EQ(members.at(1).toObject().value("groupMemberId").toString(), "u2");
        EXPECT_EQ(members.at(2).toObject().value("groupMemberRole").toInt(), 3);
        EXPECT_EQ(body.value("groupType").toInt(), 2);
        EXPECT_FALSE(body.value("groupPhoto").toString().isEmpty()) << "the composed picture was uploaded";
    }
    EXPECT_EQ(created.at(0).at(0).toJsonObject().value("code").toInt(), 0);
}

// The application travels the whole way: pushed as a frame, stored by the client, listed by the
// service, shown on the page, and removed from it once the acceptance has been sent.
TEST_F(GroupPages, TheJoinApplicationPageAcceptsAPushedApplication)
{
    ASSERT_TRUE(waitUntil([] {
        return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g1")) != nullptr;
    }));
    // The applicant's profile is stored with the group's members.
    GroupService::instance()->getGroupMemberList(QStringLiteral("g1"));
    ASSERT_TRUE(waitUntil([] {
        return !GroupService::instance()->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("u1")).isEmpty();
    }));
    ASSERT_TRUE(pipe.sendFrame(kGroupApplyCommand, groupApplyPush("ap1", "g1", "u3", 1700000000123)));
    ObjectListModel *applications = GroupService::instance()->getJoinGroupApplyListModel();
    // The push is handled asynchronously, and a list requested too early would come back without
    // the application. Each try therefore asks again and gives the model 300 ms to fill before the
    // next request.
    ASSERT_TRUE(waitUntil([&] {
        GroupService::instance()->requestJoinGroupApplyList(QStringLiteral("g1"));
        return waitUntil([&] { return applications->cnt() == 1; }, 300);
    }));

    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window = showHost(engine, kApplyHost, object);
    ASSERT_NE(window, nullptr);
    QQuickItem *accept = nullptr;
    // The click is aimed at a screen position, so the button must be visible and not merely exist.
    ASSERT_TRUE(waitUntil([&] {
        return (accept = findItem(window->contentItem(), "joinGroupApplyAccept")) != nullptr && accept->isVisible();
    }));
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-join-application.png"));
    clickItem(window, accept);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v3/group/approvJoinGroupApply") == 1; }));
    // The empty-page item is found while it may still be hidden; what the test waits for is its
    // becoming visible, which happens after the acceptance is answered.
    auto *empty = findItem(window->contentItem(), QStringLiteral("joinGroupApplyEmpty"));
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(waitUntil([&] { return empty->isVisible(); })) << "the accepted application leaves the page";
    EXPECT_EQ(textOf(findItem(window->contentItem(), "joinGroupApplyEmptyText")), "已全部处理");
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-join-application-done.png"));
}

TEST_F(GroupPages, TheDetailDrawerShowsTheMembersAndOpensAMembersCard)
{
    ASSERT_TRUE(waitUntil([] {
        return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g1")) != nullptr;
    }));
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window = showHost(engine, kDetailHost, object);
    ASSERT_NE(window, nullptr);

    // The drawer loads the members itself: the two members, the add tile and, for the owner, the remove tile.
    QQuickItem *grid = nullptr;
    // The grid pointer is kept outside the lambda so that a failure can print the last count seen,
    // or -1 when the grid never appeared.
    ASSERT_TRUE(waitUntil([&] {
        grid = findItem(window->contentItem(), QStringLiteral("groupMemberGridVew"));
        return grid && grid->property("count").toInt() == 4;
    })) << (grid ? grid->property("count").toInt() : -1);
    EXPECT_EQ(textOf(findItem(window->contentItem(), QStringLiteral("groupLeaveButtonText"))), "退出并删除群聊")
        << "the owner of a private group";
    EXPECT_TRUE(findItem(window->contentItem(), QStringLiteral("joinModeBox"))->isVisible());
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-detail.png"));

    // Without notices the area says so; the newest notice of the service's list is shown as plain text and a
    // click opens it with its author and date.
    auto *notice = findItem(window->contentItem(), QStringLiteral("groupNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(textOf(notice), "暂无公告");
    // The older notice is there to show which one is picked: the list is passed oldest first, and
    // its last entry must be displayed. The markup in the newer title is bait for the plain-text
    // check.
    MessageModel old;
    old.setMsgBody(QJsonArray{QJsonObject{{"msgContent", R"({"title":"Old","content":"x"})"}}});
    MessageModel latest;
    latest.setMsgBody(QJsonArray{QJsonObject{{"msgContent", R"({"title":"<b>Meet</b>","content":"at 9"})"}}});
    latest.setSenderName(QStringLiteral("Ann"));
    latest.setMsgTimeFormatted(QStringLiteral("2026/12/14"));
    // Calls the slot that receives the notice result directly, so no answer from the server is
    // needed for this step.
    ConversationService::instance()->slot_requestGroupNoticeResult({old, latest});
    ASSERT_TRUE(waitUntil([&] { return textOf(notice) == "<b>Meet</b>"; })) << textOf(notice).toStdString();
    // The text property returns the raw string in either format, so the comparison above would
    // also hold for a label that renders the tags as bold. Only the format tells them apart; 0 is
    // Text.PlainText.
    EXPECT_EQ(notice->property("textFormat").toInt(), 0) << "plain text";
    clickItem(window, notice);
    // The notice opens in a window of its own, outside this window's item tree, so it is looked
    // for among the application's top-level windows.
    QWindow *placard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow *shown : QGuiApplication::topLevelWindows())
            if (shown->objectName() == "groupPlacardView" && shown->isVisible())
                placard = shown;
        return placard != nullptr;
    }));
    EXPECT_EQ(placard->property("placardTitel").toString(), "<b>Meet</b>");
    EXPECT_EQ(placard->property("placardBody").toString(), "at 9");
    EXPECT_EQ(placard->property("placardMan").toString(), "Ann");
    // The model was given slashes; the view must show the same day with dashes.
    EXPECT_EQ(placard->property("placardDate").toString(), "2026-12-14");
    placard->close();
    // A real request now replaces the notices fed in by hand. No notice is scripted at the peer,
    // so the area has to fall back to its empty text, which shows that it also follows a list that
    // shrinks.
    ConversationService::instance()->requestGroupNoticeListModel(QStringLiteral("1_me_g1"));
    ASSERT_TRUE(waitUntil([&] { return textOf(notice) == "暂无公告"; }));

    QQuickItem *ann = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ann = findItem(window->contentItem(), "groupMember_u1")) != nullptr; }));
    clickItem(window, ann);
    QQuickItem *name = nullptr;
    // The name is set anew at each try, so an item from an earlier try is never kept. The card
    // counts as open only when the item is visible.
    ASSERT_TRUE(waitUntil([&] {
        QList<QQuickItem *> names;
        findAll(window->contentItem(), QStringLiteral("groupCardName"), names);
        name = names.isEmpty() ? nullptr : names.first();
        return name != nullptr && name->isVisible();
    }));
    EXPECT_EQ(textOf(name), "Ann");
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-member-card.png"));
}

// A group conversation's row shows the group's remark, else the group's name: both when the pushed message adds
// the row and when the list is loaded again from the engine's conversation records.
TEST_F(GroupPages, GroupConversationRowsShowTheGroupsNameOrItsRemark)
{
    ASSERT_TRUE(waitUntil([] {
        return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g2")) != nullptr;
    }));
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window = showHost(engine, kConversationListHost, object);
    ASSERT_NE(window, nullptr);
    // Without a matching row it returns a text that equals no expected name, so a wait simply
    // continues. On failure the same text shows whether the model lacks the row or only its
    // delegate is missing; a count of -1 means there is no list at all.
    const auto nameOf = [window](const QString &key) {
        QList<QQuickItem *> rows;
        findAll(window->contentItem(), QStringLiteral("conversationItem"), rows);
        for (QQuickItem *row : rows)
            if (row->property("conversationKey").toString() == key)
                return textOf(findItem(row, QStringLiteral("conversationName")));
        auto *list = findItem(window->contentItem(), QStringLiteral("conversationListView"));
        return QStringLiteral("<no row of %1 rows, %2 shown>")
            .arg(list ? list->property("count").toInt() : -1)
            .arg(rows.size());
    };

    // The counter gives both pushes their own increasing time and sequence: g1 gets 1700000000001
    // and 1, g2 gets 1700000000002 and 2. The messages carry only the group's id in the fields set
    // here, so the shown names must come from the stored groups.
    std::int64_t sequence = 0;
    for (const char *groupId : {"g1", "g2"}) {
        PushedMessage message;
        message.msgId = std::string("gm-") + groupId;
        message.fromId = "u2";
        message.toId = groupId;
        message.group = true;
        message.msgTime = 1700000000000 + ++sequence;
        message.sequence = sequence;
        ASSERT_TRUE(pipe.sendFrame(1104, newMessagePush(message)));
    }
    EXPECT_TRUE(waitUntil([&] { return nameOf("1_me_g2") == "Club"; })) << nameOf("1_me_g2").toStdString();
    EXPECT_TRUE(waitUntil([&] { return nameOf("1_me_g1") == "Trip"; })) << nameOf("1_me_g1").toStdString();

    // Only g1 gets a remark. g2 keeps its name throughout and shows that the fallback still works
    // beside it.
    ASSERT_TRUE(pipe.sendFrame(kGroupRemarkCommand, groupRemarkPush("rm1", "g1", "Our trip")));
    EXPECT_TRUE(waitUntil([&] { return nameOf("1_me_g1") == "Our trip"; })) << nameOf("1_me_g1").toStdString();

    // The spy is set before the reload so that its signal cannot be missed. Without waiting for
    // it, the checks below could pass on the rows left from before the reload.
    QSignalSpy loaded(ConversationService::instance(), &ConversationService::sigGetConversationSuccess);
    ConversationService::instance()->getConversationListModel();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return nameOf("1_me_g2") == "Club"; })) << nameOf("1_me_g2").toStdString();
    EXPECT_TRUE(waitUntil([&] { return nameOf("1_me_g1") == "Our trip"; })) << nameOf("1_me_g1").toStdString();
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-conversation-rows.png"));
}

// The owner approves the friends a member invited: the view names the invited, its button sends the approval to
// the server and the invitation then reads as answered.
TEST_F(GroupPages, TheOwnerApprovesAnInvitationInItsView)
{
    ASSERT_TRUE(waitUntil([] {
        return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g1")) != nullptr;
    }));
    // The user's own member entry holds the owner's role. The button's label is read below without
    // a wait, so the entry must be stored before the view is created.
    GroupService::instance()->getGroupMemberList(QStringLiteral("g1"));
    ASSERT_TRUE(waitUntil([] {
        return !GroupService::instance()
                    ->getGroupMemberModel(QStringLiteral("g1"), QString::fromLatin1(kOwnId))
                    .isEmpty();
    }));
    QQmlEngine engine;
    // Image providers belong to a single engine, so an engine built by hand needs them before the
    // view asks for pictures.
    ClientQml::addImageProviders(&engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/panels/message/InviteJoinGroupView.qml")));
    // Initial properties are set before the view's bindings and Component.onCompleted run, so it
    // never works with an empty group or list. userIdList holds one id, which is why exactly one
    // name is expected below.
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"groupId", "g1"},
                                                                           {"fromId", "u1"},
                                                                           {"userName", "Ann"},
                                                                           {"userIdList", QVariantList{"a9"}},
                                                                           {"groupInviterBatch", "9"},
                                                                           {"msgId", "inv1"}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    auto *button = findItem(window->contentItem(), QStringLiteral("inviteJoinGroupButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(textOf(button), "同意邀请") << "the owner may approve";
    ASSERT_TRUE(waitUntil([&] {
        QList<QQuickItem *> names;
        findAll(window->contentItem(), QStringLiteral("inviteJoinGroupMemberName"), names);
        return names.size() == 1 && textOf(names.first()) == "Applicant";
    })) << "the invited user's name is looked up";
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-invitation-approval.png"));

    clickItem(window, button);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v3/group/approvInviteForAdmin") == 1; }));
    // The body must repeat what the view was given: the group, the batch and the list with a9, and
    // not the inviter u1.
    for (const auto &request : web.requests()) {
        if (request.path != "/v3/group/approvInviteForAdmin")
            continue;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        EXPECT_EQ(body.value("groupId").toString(), "g1");
        EXPECT_EQ(body.value("groupInviterBatch").toString(), "9");
        EXPECT_EQ(body.value("joinUserList").toArray(), QJsonArray{"a9"});
    }
    EXPECT_TRUE(waitUntil([&] { return textOf(button) == "已通过"; })) << "an accepted approval reads as answered";
    EXPECT_FALSE(button->property("enabled").toBool());
    // The outcome is checked in the service too, under the group and message ids, so it does not
    // rest on the button alone.
    EXPECT_FALSE(GroupService::instance()->isJoinGroup(QStringLiteral("g1"), QStringLiteral("inv1")));
}

// The invitation to a group opened from its card: for a group the user is not in, "加入群聊" sends the join with
// the invitation's sequence and turns into "已申请"; for a group the user is in, the button opens it.
TEST_F(GroupPages, TheInvitationDialogJoinsAGroupOrOpensOneTheUserIsIn)
{
    // The dialog's label depends on whether the user is in the group, so g2 has to be known before
    // its dialog opens. g7 is in no script and stands for a group the user has not joined.
    ASSERT_TRUE(waitUntil([] {
        return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g2")) != nullptr;
    }));
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/panels/group/JoinGroupDialog.qml")));
    // One component serves both dialogs, each call creating a fresh one owned by the caller.
    // Failures are only recorded here, since the lambda returns a value; a null or non-window
    // result is caught by the caller's cast and assertion.
    const auto open = [&](const char *groupId, const char *groupName) {
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties({{"groupId", groupId},
                                                                               {"groupName", groupName},
                                                                               {"inviteUserId", "u1"},
                                                                               {"inviteSequence", 42},
                                                                               {"groupNumMember", 3}}));
        EXPECT_TRUE(dialog) << component.errorString().toStdString();
        if (auto *window = qobject_cast<QQuickWindow *>(dialog.get())) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return dialog;
    };

    std::unique_ptr<QObject> invitation = open("g7", "Hikers");
    auto *window = qobject_cast<QQuickWindow *>(invitation.get());
    ASSERT_NE(window, nullptr);
    auto *button = findItem(window->contentItem(), QStringLiteral("joinGroupButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(textOf(button), "加入群聊");
    // Gives the newly exposed dialog a moment to settle, as the click goes to the button's
    // position at that instant.
    QTest::qWait(200);
    clickItem(window, button);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v3/group/approvInviteForJoinUser") == 1; }));
    for (const auto &request : web.requests()) {
        if (request.path != "/v3/group/approvInviteForJoinUser")
            continue;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        EXPECT_EQ(body.value("groupId").toString(), "g7");
        EXPECT_EQ(body.value("inviteSequence").toInt(), 42);
        EXPECT_EQ(body.value("joinUserId").toString(), kOwnId);
    }
    // Read as soon as the request has been recorded, with no further wait, so the label must
    // already have changed by then.
    EXPECT_EQ(textOf(button), "已申请");
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "group-invitation-dialog.png"));
    window->close();

    std::unique_ptr<QObject> member = open("g2", "Club");
    auto *memberWindow = qobject_cast<QQuickWindow *>(member.get());
    ASSERT_NE(memberWindow, nullptr);
    // Both dialogs have a button of this name. Searching the second window's own tree keeps them
    // apart, as the first dialog is closed but its object lives until the test ends.
    auto *enter = findItem(memberWindow->contentItem(), QStringLiteral("joinGroupButton"));
    ASSERT_NE(enter, nullptr);
    EXPECT_TRUE(waitUntil([&] { return textOf(enter) == "进入群聊"; })) << textOf(enter).toStdString();
}
