// The group pages of the real window on the loopback world, each reached by the clicks a person makes: the detail
// drawer from a group chat's "…" (owner and member) with the group's notice, the member card from the drawer's grid,
// "发起群聊", "添加" of a friend's chat settings, and the drawer's "添加" and "移除" tiles. What the pages draw is
// checked by its pixels; what a change did, by what the loopback world serves afterwards.

#include "worldloginwindow.h"

#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "models/conversationlistmodel.h"

#include "drawnpictures.h"
#include "pipelineanswers.h"

#include <httplib.h>
#include <json/reader.h>
#include <json/value.h>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <optional>

using tivora::test::colourShare;
using tivora::test::drawnShare;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

// The ground of the photo the world draws for the user.
QColor groundOf(const char *userId)
{
    const tivora::peers::Rgb ground = tivora::peers::pictureGround(userId);
    return QColor(ground.r, ground.g, ground.b);
}

// The account's own photo in these tests (WorldLoginFixture::scriptPeers).
const QColor kOwnPhoto(QStringLiteral("#3D7EFF"));
// The tick of a chosen row.
const QColor kTicked(QStringLiteral("#3D7EFF"));

class WorldGroups : public WorldLoginFixture
{
protected:
    QString groupKey(const char *groupId) const { return QStringLiteral("1_%1_%2").arg(ownId(), groupId); }

    // The group's chat (unless it is open), then its "…": the detail drawer with the group's members (cells).
    void openDrawerOf(const char *groupId, int members)
    {
        QQuickItem *chat = item("chatOutputPanel");
        if (!shown(chat) || chat->property("itemKey").toString() != groupKey(groupId))
            openConversation(groupKey(groupId));
        if (HasFatalFailure())
            return;
        clickNamed("chatSettingButton");
        ASSERT_TRUE(waitShown("groupDetailPage")) << "the drawer";
        ASSERT_TRUE(waitUntil([&] {
            return item("groupMemberGridVew") && item("groupMemberGridVew")->property("count").toInt() >= members;
        })) << "the members";
        QTest::qWait(300);
        QSize size;
        ASSERT_TRUE(waitUntil([&] {
            const bool still = window->size() == size;
            size = window->size();
            QTest::qWait(150);
            return still;
        })) << "the drawer at rest";
    }

    // The world's users' profiles as the web API gives them, the group members who are no contacts with a region.
    void answerProfilesWithRegions()
    {
        const tivora::peers::LoopbackWorld people = tivora::peers::loopbackWorld(skill.account());
        std::vector<tivora::peers::WorldUser> users = people.friends;
        users.insert(users.end(), people.strangers.begin(), people.strangers.end());
        users.push_back(people.applicant);
        users.push_back(people.blacklisted);
        users.push_back(people.robot);
        web.setResponder("/v3/account/getUserStandardInfo", [users](const tivora::peers::HttpRequestRecord &request) {
            const QJsonArray ids =
                QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object().value("userIdList").toArray();
            Json::Value data(Json::arrayValue);
            for (const tivora::peers::WorldUser &user : users) {
                if (!ids.contains(QString::fromStdString(user.userId)))
                    continue;
                Json::Value profile(Json::objectValue);
                profile["userId"] = user.userId;
                profile["userName"] = user.userName;
                profile["userPhoto"] = "";
                profile["userType"] = user.userType;
                profile["userSex"] = "2";
                profile["selfSignature"] = "今天也要加油";
                profile["location"] = user.userId == "20040" ? "浙江 杭州" : "";
                data.append(profile);
            }
            return tivora::peers::WebAnswer::envelope(0, "", data);
        });
    }

    // "+" → "创建群聊": the member editor with the contacts to choose from.
    QQuickWindow *openMemberEditor()
    {
        pickFromAddMenu(QStringLiteral("创建群聊"));
        QQuickItem *list = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            list = inAnyWindow(QStringLiteral("groupMemberEditChoosable"));
            return shown(list) && list->property("count").toInt() >= 10;
        })) << "the member editor with the contacts";
        return list ? list->window() : nullptr;
    }

    // The choosable row of the user in the member editor.
    static QQuickItem *choosable(const char *userId)
    {
        return inAnyWindow(QStringLiteral("choosable_") + QString::fromLatin1(userId));
    }

    // The row once the list has made and shown it: the list counts its model's rows as soon as it has the model,
    // but makes the rows' items only when its window lays it out for a frame.
    QQuickItem *shownChoosable(const char *userId)
    {
        QQuickItem *row = nullptr;
        EXPECT_TRUE(waitUntil([&] { return shown(row = choosable(userId)); })) << "the row of " << userId;
        return row;
    }

    QString text(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // Whether the row's tick is drawn as chosen: a blue disc, not the grey ring of a row not chosen.
    bool tickDrawnChosen(const char *userId)
    {
        QQuickItem *tick = findItem(choosable(userId), QStringLiteral("choosableTick"));
        return tick && drawnShare(tick, kTicked) > 0.3;
    }

    // The member editor's rows as it lists them: the shown names, and the section letters over them.
    void listed(QStringList &names, QStringList &letters)
    {
        QQuickItem *list = inAnyWindow(QStringLiteral("groupMemberEditChoosable"));
        ASSERT_NE(list, nullptr);
        auto *rows = list->property("model").value<QAbstractItemModel *>();
        ASSERT_NE(rows, nullptr);
        const QHash<int, QByteArray> roles = rows->roleNames();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            names << index.data(roles.key("shownName")).toString();
            const QString letter = index.data(roles.key("pinyinCode")).toString().left(1);
            if (letters.isEmpty() || letters.last() != letter)
                letters << letter;
        }
    }

    // The section headers the editor's list draws, top to bottom.
    static QStringList drawnHeaders()
    {
        QQuickItem *list = inAnyWindow(QStringLiteral("groupMemberEditChoosable"));
        QList<QQuickItem *> headers;
        findAll(list, QStringLiteral("choosableSection"), headers);
        std::sort(headers.begin(), headers.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QStringList texts;
        for (QQuickItem *header : headers)
            if (header->isVisible())
                texts << header->property("text").toString();
        return texts;
    }

    QQuickWindow *editorWindow() const
    {
        QQuickItem *list = inAnyWindow(QStringLiteral("groupMemberEditChoosable"));
        return list ? list->window() : nullptr;
    }

    // Chooses the rows and presses 确定 in the member editor.
    void chooseAndConfirm(std::initializer_list<const char *> userIds)
    {
        for (const char *userId : userIds) {
            click(shownChoosable(userId));
            ASSERT_TRUE(waitUntil([&] { return tickDrawnChosen(userId); })) << userId << " drawn chosen";
        }
        click(inAnyWindow(QStringLiteral("groupMemberEditOk")));
    }

    // What the world's web API answers now (its "data"), asked as the account.
    Json::Value worldAnswer(const std::string &path, const std::string &body) const
    {
        httplib::Client client("127.0.0.1", web.port());
        auto result = client.Post((path + "?identifier=" + ownId().toStdString()).c_str(), body, "application/json");
        Json::Value parsed;
        if (result) {
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
            reader->parse(result->body.data(), result->body.data() + result->body.size(), &parsed, &errors);
        }
        return parsed["data"];
    }

    QStringList worldMembersOf(const char *groupId) const
    {
        QStringList ids;
        const Json::Value members = worldAnswer("/v3/group/syncGroupMemberList",
                                                std::string(R"({"lastSequence":0,"groupId":")") + groupId + "\"}");
        for (const Json::Value &member : members["dataList"])
            ids << QString::fromStdString(member["groupMemberId"].asString());
        return ids;
    }

    QString windowTitle() const { return text("winWindowRemark"); }

    // Clicks the item once it stands still: the drawer widens the window as it opens.
    void clickWhenStill(const char *name)
    {
        QPointF at(-1, -1);
        QSize size;
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *found = item(name);
            if (!shown(found))
                return false;
            const QPointF now = found->mapToScene(QPointF());
            const bool still = now == at && window->size() == size;
            at = now;
            size = window->size();
            QTest::qWait(150);
            return still;
        })) << name
            << " stands still";
        click(item(name));
    }

    // Scrolls the drawer's details with the wheel until the item stands wholly in their view.
    void scrollDrawerTo(const char *name)
    {
        QQuickItem *details = item("groupDetailFlickable");
        QQuickItem *target = item(name);
        ASSERT_TRUE(details && target);
        const auto inView = [&] {
            const QRectF view = details->mapRectToScene(QRectF(0, 0, details->width(), details->height()));
            const QRectF shape = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            return view.contains(shape);
        };
        for (int turn = 0; turn < 20 && !inView(); ++turn) {
            const QPoint at = details->mapToScene(QPointF(details->width() / 2, details->height() / 2)).toPoint();
            const bool above = target->mapToScene(QPointF()).y() < details->mapToScene(QPointF()).y();
            QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, above ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &wheel);
            QTest::qWait(100);
        }
        ASSERT_TRUE(waitUntil(inView)) << name << " in the drawer's view";
        QTest::qWait(200);
    }
};

TEST_F(WorldGroups, TheOwnerSeesTheGroupsNameItsNoticesItsRemoveTileAndLeavingBelowEveryRow)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 5));
    EXPECT_EQ(text("txtGroupName"), QStringLiteral("回环技术群"));
    EXPECT_EQ(text("groupLeaveButtonText"), QStringLiteral("退出并删除群聊"));
    EXPECT_TRUE(shown(item("groupMember_-101"))) << "the remove tile";
    EXPECT_TRUE(shown(item("groupMember_-100"))) << "the add tile";
    EXPECT_TRUE(shown(item("joinModeBox"))) << "the owner sets the join mode";

    // The notice the world keeps with the group is the drawer's 群公告, drawn in its text colour.
    const QString notice = QStringLiteral("本周发布安排：周五晚上八点发布新版本，请大家周四前完成测试。");
    ASSERT_TRUE(waitUntil([&] { return text("groupNotice") == notice; }))
        << "the group's notice: " << text("groupNotice").toStdString();
    EXPECT_GT(drawnShare(item("groupNotice"), QColor(QStringLiteral("#232323"))), 0.02) << "the notice is drawn";
    screenshot("world-group-drawer-owner.png");

    // The last rows stand whole above the leaving button, which ends the details.
    ASSERT_NO_FATAL_FAILURE(scrollDrawerTo("groupLeaveButton"));
    const auto shapeOf = [&](const char *name) {
        QQuickItem *found = item(name);
        return found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
    };
    const QRectF view = shapeOf("groupDetailFlickable");
    EXPECT_TRUE(view.contains(shapeOf("groupTopRow"))) << "置顶聊天 is shown whole";
    EXPECT_LE(shapeOf("groupTopRow").bottom(), shapeOf("groupLeaveButton").top()) << "置顶聊天 stands above the button";
    screenshot("world-group-drawer-owner-end.png");

    // 退出并删除群聊 asks first and says who becomes the owner: the member who joined last. Cancelled, nothing goes.
    clickNamed("groupLeaveButton");
    QQuickItem *question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return shown(question = inAnyWindow(QStringLiteral("messageDialogText"))) &&
               !question->property("text").toString().isEmpty();
    })) << "the question";
    EXPECT_EQ(question->property("text").toString(),
              QStringLiteral("确定退出并删除群聊吗?\n退出后，群主将转让给“林夕”"));
    screenshot("world-group-leave-question.png", question->window());
    ASSERT_NO_FATAL_FAILURE(clickInAnyWindow("btnCancel"));
    EXPECT_TRUE(waitUntil([&] { return !shown(inAnyWindow(QStringLiteral("messageDialogText"))); }));
    EXPECT_TRUE(requestsOn("/v3/group/changeGroupOwner").empty() && requestsOn("/v3/group/quitGroup").empty());

    // 全部公告 lists the group's notices in the drawer.
    ASSERT_NO_FATAL_FAILURE(scrollDrawerTo("groupNoticeAll"));
    clickNamed("groupNoticeAll");
    ASSERT_TRUE(waitShown("groupNoticePage")) << "the notice list";
    QQuickItem *notices = item("groupNoticeList");
    ASSERT_TRUE(waitUntil([&] { return notices->property("count").toInt() == 1; })) << "the group's one notice";
    QQuickItem *content = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(content = item("groupNoticeContent")); }));
    EXPECT_EQ(content->property("text").toString(), notice);
    EXPECT_GT(drawnShare(content, QColor(QStringLiteral("#666666"))), 0.02) << "the notice is drawn";
    screenshot("world-group-notices.png");
}

TEST_F(WorldGroups, AMemberOfTheMutedGroupSeesItMutedTurnsItOnAndLeaves)
{
    openAndLogIn();
    const QString key = groupKey("30002");
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30002", 4));
    EXPECT_EQ(text("txtGroupName"), QStringLiteral("周末羽毛球"));
    EXPECT_EQ(text("groupLeaveButtonText"), QStringLiteral("退出本群"));
    EXPECT_FALSE(shown(item("groupMember_-101"))) << "a member removes nobody";
    EXPECT_FALSE(shown(item("joinModeBox"))) << "a member does not set the join mode";
    QQuickItem *mute = item("groupDoNotDisturbSwitch");
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->property("checked").toBool()) << "the group is muted";
    screenshot("world-group-drawer-member.png");

    // Unmuting reaches the engine and the server; the switch and the list row follow.
    click(mute);
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/msgService/setConversationList").empty(); }));
    const QJsonObject sent = requestsOn("/v3/msgService/setConversationList").back();
    EXPECT_EQ(sent.value("conversationId").toString(), key) << QJsonDocument(sent).toJson().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !mute->property("checked").toBool(); }));
    const QJsonObject list = engineAnswer([&](const auto &done) { engine.getConversationList(done); });
    bool found = false;
    for (const QJsonValue &value : list.value("data").toArray()) {
        const QJsonObject conversation = value.toObject();
        if (conversation.value("conversationId").toString() != key)
            continue;
        found = true;
        EXPECT_EQ(conversation.value("doNotDisturb").toInt(), 0) << "the engine's setting";
    }
    EXPECT_TRUE(found);
    // The row follows the switch once the server took the change.
    EXPECT_TRUE(waitUntil([&] { return !shown(findItem(rowOf(key), "doNotDisturbMark")); }))
        << "the list row's mute mark";

    // Leaving, at the end of the details: confirmed, the server answers, the drawer closes and the conversation
    // goes; the world no longer counts the account among the group's members.
    ASSERT_NO_FATAL_FAILURE(scrollDrawerTo("groupLeaveButton"));
    clickNamed("groupLeaveButton");
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/quitGroup").empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !shown(item("drawerWindowContainer")); })) << "the drawer closes";
    EXPECT_TRUE(waitUntil([&] { return rowOf(key) == nullptr; })) << "the conversation leaves the list";
    EXPECT_EQ(worldMembersOf("30002"), (QStringList{"20014", "20015", "20016"}));
    EXPECT_EQ(worldAnswer("/v3/group/syncJoinedGroupList", R"({"lastSequence":0})")["dataList"].size(), 1u)
        << "the account is in its own group only";
}

TEST_F(WorldGroups, AMembersCardOpensInsideTheWindowWithTheRegionOfAUserWhoIsNoContact)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 5));
    answerProfilesWithRegions();
    // 高远 sits in the grid's right column, near the window's right edge.
    clickNamed("groupMember_20040");
    ASSERT_TRUE(waitShown("groupCardValue_area")) << "the card";
    // The card's rows are made again as its values come in.
    ASSERT_TRUE(waitUntil([&] { return text("groupCardValue_area") == QStringLiteral("浙江 杭州"); }))
        << "the region of 高远, who is no contact: " << text("groupCardValue_area").toStdString();
    EXPECT_EQ(text("groupCardName"), QStringLiteral("高远"));
    QTest::qWait(300);
    QQuickItem *body = item("groupCardName");
    while (body->parentItem() && body->parentItem()->width() < 400)
        body = body->parentItem();
    const QRectF shape = body->mapRectToScene(QRectF(0, 0, body->width(), body->height()));
    EXPECT_GE(shape.left(), 0);
    EXPECT_LE(shape.right(), window->width()) << "the card's right edge";
    EXPECT_LE(shape.bottom(), window->height());
    screenshot("world-group-member-card.png");
}

TEST_F(WorldGroups, StartingAGroupChatListsContactsInPinyinOrderUnderOneHeaderPerLetterAndTicksTheChosen)
{
    openAndLogIn();
    QQuickWindow *editor = openMemberEditor();
    ASSERT_NE(editor, nullptr);
    auto *rows =
        inAnyWindow(QStringLiteral("groupMemberEditChoosable"))->property("model").value<QAbstractItemModel *>();
    ASSERT_NE(rows, nullptr);
    const QHash<int, QByteArray> roles = rows->roleNames();
    const int keyRole = roles.key("pinyinCode");
    const int nameRole = roles.key("shownName");
    QStringList names;
    QStringList letters;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        names << index.data(nameRole).toString();
        const QString letter = index.data(keyRole).toString().left(1);
        if (letters.isEmpty() || letters.last() != letter)
            letters << letter;
    }
    // The friends without the robot, by the pinyin of the shown name: 白雪 shows her remark 老同学, under L.
    EXPECT_EQ(names, (QStringList{"阿强", "陈晨", "回声", "老同学", "李娜", "刘洋", "王芳", "张伟", "赵敏", "周杰"}));
    EXPECT_EQ(letters, (QStringList{"A", "C", "H", "L", "W", "Z"})) << "one header per letter";

    // The chosen row's tick is drawn blue; the others' are not.
    click(shownChoosable("20012"));
    ASSERT_TRUE(waitUntil([&] { return tickDrawnChosen("20012"); })) << "the chosen row is drawn ticked";
    EXPECT_FALSE(tickDrawnChosen("20014"));
    EXPECT_EQ(inAnyWindow(QStringLiteral("groupMemberEditCount"))->property("text").toString(),
              QStringLiteral("已选择1个联系人"));
    screenshot("world-start-group-chat.png", editor);
}

TEST_F(WorldGroups, ACreationTheServerAnswersWithoutAGroupEndsAsFailed)
{
    openAndLogIn();
    // The server accepts the creation but names no group.
    web.setAnswer("/v3/group/addGroup", tivora::peers::WebAnswer::envelope(0, "", Json::Value(Json::objectValue)));
    QQuickWindow *editor = openMemberEditor();
    ASSERT_NE(editor, nullptr);
    click(shownChoosable("20012"));
    click(shownChoosable("20014"));
    ASSERT_TRUE(waitUntil([&] {
        return inAnyWindow(QStringLiteral("groupMemberEditCount"))->property("text").toString() ==
               QStringLiteral("已选择2个联系人");
    }));
    const int rowsBefore = ConversationService::instance()->conversationListModel()->rowCount();
    click(inAnyWindow(QStringLiteral("groupMemberEditOk")));
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/addGroup").empty(); }, 20000)) << "the request";
    QQuickItem *tips = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tips = inAnyWindow(QStringLiteral("groupMemberEditTipsText"));
        return shown(tips) && tips->property("text").toString() == QStringLiteral("创建群失败!");
    })) << "the failure is shown";
    EXPECT_TRUE(editor->isVisible()) << "the editor stays open";
    EXPECT_EQ(ConversationService::instance()->conversationListModel()->rowCount(), rowsBefore)
        << "no conversation was made for it";
    EXPECT_EQ(rowOf(QStringLiteral("1_%1_").arg(ownId())), nullptr);
    screenshot("world-group-creation-failed.png", editor);
}

TEST_F(WorldGroups, TheListPagesGroupPictureShowsFourMembersOnceTheirPicturesAreDrawn)
{
    openAndLogIn();
    // The group's members are known once its drawer has loaded them.
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 5));
    bool shownEarly = false;
    QQuickItem *view = nullptr;
    emit ConversationService::instance()->sigCreateGroupPhoto(30001, ownId().toInt(), false);
    ASSERT_TRUE(waitUntil([&] {
        view = itemWhere(
            [](QQuickItem *candidate) { return candidate->objectName() == QLatin1String("createGroupPhotoView"); });
        if (view && !view->property("ready").toBool() && shown(findItem(view, QStringLiteral("groupHeaderFor"))))
            shownEarly = true;
        return view && view->property("ready").toBool();
    })) << "the view, made by the list page, draws its pictures: "
        << (view ? QStringLiteral("count %1 loaded %2 initia %3")
                       .arg(view->property("count").toInt())
                       .arg(view->property("loaded").toInt())
                       .arg(view->property("initia").toBool())
                       .toStdString()
                 : std::string("no view"));
    EXPECT_FALSE(shownEarly) << "nothing shows before the pictures are drawn";
    EXPECT_EQ(view->parentItem()->objectName(), QStringLiteral("conversationListPage"));
    EXPECT_EQ(view->property("groupId").toString(), QStringLiteral("30001"));
    EXPECT_EQ(view->property("count").toInt(), 4) << "four of the five members";
    EXPECT_TRUE(shown(findItem(view, QStringLiteral("groupHeaderFor"))));
    for (const char *other : {"groupHeaderOne", "groupHeaderTow", "groupHeaderThree"})
        EXPECT_FALSE(shown(findItem(view, QString::fromLatin1(other)))) << other;
}

// "添加" in a friend's chat settings opens the member editor with the friend chosen; the new group's picture holds
// the creator's and the members' photos, uploaded and in the new row; an earlier search leaves the list.
TEST_F(WorldGroups, AddInAFriendsSettingsStartsAGroupWithTheFriendAndItsPictureHoldsEveryonesPhotos)
{
    openAndLogIn();
    const QString friendChat = QStringLiteral("0_%1_20015").arg(ownId());
    ASSERT_NO_FATAL_FAILURE(openConversation(friendChat));

    // A search typed into the list's field, as a person types Chinese: the input method's text arrives whole.
    QQuickItem *listPage = item("conversationListPage");
    ASSERT_NE(listPage, nullptr);
    QQuickItem *field = findItem(listPage, QStringLiteral("txtSearch"));
    ASSERT_NE(field, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus() && QGuiApplication::focusObject(); }))
        << "the search field takes the keys";
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("阿"));
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &typed);
    ASSERT_TRUE(waitUntil([&] { return shown(findItem(listPage, QStringLiteral("searchListView"))); }))
        << "the search's results";

    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("chatSettingPage"));
    ASSERT_NO_FATAL_FAILURE(clickWhenStill("settingAddMember"));
    QQuickWindow *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = editorWindow()) && editor->isExposed(); })) << "the member editor";
    EXPECT_EQ(editor->title(), QStringLiteral("发起群聊"));
    EXPECT_EQ(inAnyWindow(QStringLiteral("groupMemberEditTitle"))->property("text").toString(),
              QStringLiteral("发起群聊"));
    ASSERT_NE(shownChoosable("20015"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return tickDrawnChosen("20015"); })) << "李娜 is chosen";
    EXPECT_EQ(inAnyWindow(QStringLiteral("groupMemberEditCount"))->property("text").toString(),
              QStringLiteral("已选择1个联系人"));
    EXPECT_EQ(inAnyWindow(QStringLiteral("groupMemberEditChosen"))->property("count").toInt(), 1);
    screenshot("world-add-from-friend.png", editor);

    ASSERT_NO_FATAL_FAILURE(chooseAndConfirm({"20012"}));
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/addGroup").empty(); }, 20000)) << "the creation";
    const QJsonObject asked = requestsOn("/v3/group/addGroup").back();
    QStringList members;
    for (const QJsonValue &member : asked.value("groupMemberList").toArray())
        members << member.toObject().value("groupMemberId").toString();
    EXPECT_TRUE(members.contains("20015") && members.contains("20012")) << members.join(',').toStdString();

    // The uploaded picture: the creator's photo, then the chosen people's, one tile each.
    const std::string photo = asked.value("groupPhoto").toString().toStdString();
    const std::string base = storage.baseUrl() + "/" + kBucket + "/";
    const std::string key = photo.compare(0, base.size(), base) == 0 ? photo.substr(base.size()) : photo;
    const std::optional<std::string> uploaded = storage.object(kBucket, key);
    ASSERT_TRUE(uploaded) << "the group's picture " << photo;
    const QImage picture = QImage::fromData(QByteArray::fromStdString(*uploaded)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    picture.save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/world-new-group-picture.png")));
    const int tile = picture.width() / 2;
    EXPECT_GT(colourShare(picture, QRect(0, 0, tile, tile), kOwnPhoto), 0.3) << "the creator's photo";
    EXPECT_GT(colourShare(picture, QRect(tile, 0, tile, tile), groundOf("20015")), 0.3) << "李娜's photo";
    EXPECT_GT(colourShare(picture, QRect(0, tile, tile, tile), groundOf("20012")), 0.3) << "阿强's photo";

    // The new group opens; its row shows the picture; the list shows conversations again.
    ASSERT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); })) << "the editor closes";
    const QString groupChat = QStringLiteral("1_%1_30101").arg(ownId());
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *panel = item("chatOutputPanel");
        return shown(panel) && panel->property("itemKey").toString() == groupChat;
    })) << "the new group's chat";
    EXPECT_TRUE(waitUntil([&] { return shown(findItem(listPage, QStringLiteral("conversationListView"))); }))
        << "the conversation list, not the earlier search";
    EXPECT_EQ(findItem(listPage, QStringLiteral("txtSearch"))->property("text").toString(), QString());
    QQuickItem *rowPhoto = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        rowPhoto = findItem(rowOf(groupChat), QStringLiteral("conversationPhoto"));
        return rowPhoto && drawnShare(rowPhoto, kOwnPhoto) > 0.04 && drawnShare(rowPhoto, groundOf("20015")) > 0.04 &&
               drawnShare(rowPhoto, groundOf("20012")) > 0.04;
    })) << "the row's picture holds the three photos";
    screenshot("world-new-group-row.png");

    // "分享名片" of the contacts page lists the new group among the chats to send to, its picture drawn.
    clickNamed("navContacts");
    QQuickItem *contact = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return shown(contact = itemWhere([](QQuickItem *candidate) {
                         return candidate->objectName() == QLatin1String("contactItem") &&
                                candidate->property("itemId").toString() == QLatin1String("20012");
                     }));
    })) << "阿强 on the contacts page";
    QTest::qWait(300);
    click(contact, Qt::RightButton);
    ASSERT_NO_FATAL_FAILURE(clickInAnyWindow("contactMenuShare"));
    QQuickItem *target = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(top);
            if (!quick || !quick->isVisible() || quick->objectName() != QLatin1String("forwardSelectDialog"))
                continue;
            QList<QQuickItem *> rows;
            findAll(quick->contentItem(), QStringLiteral("forwardTarget"), rows);
            for (QQuickItem *row : rows)
                if (row->property("photo").toString() == QString::fromStdString(photo))
                    target = row;
        }
        return shown(target);
    })) << "the new group among the chats to send to";
    QQuickItem *targetPhoto = nullptr;
    for (QQuickItem *child : target->childItems())
        if (child->x() > 20 && child->property("status").isValid())
            targetPhoto = child;
    ASSERT_NE(targetPhoto, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        return targetPhoto->property("status").toInt() == 1 && drawnShare(targetPhoto, kOwnPhoto) > 0.04 &&
               drawnShare(targetPhoto, groundOf("20015")) > 0.04;
    })) << "the group's picture in the forward dialog: "
        << targetPhoto->property("source").toString().toStdString();
    screenshot("world-new-group-share.png", target->window());
    // (Closed, the dialog goes.)
    const QPointer<QQuickWindow> dialog = target->window();
    ASSERT_NO_FATAL_FAILURE(clickInAnyWindow("forwardCancel"));
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

// The drawer's "添加" invites contacts who are not members, listed in pinyin order under letters; the title's count
// grows. "移除" lists the members the owner may remove in the same order; the world keeps both changes.
TEST_F(WorldGroups, TheOwnerInvitesAndRemovesMembersFromListsInPinyinOrderAndTheWorldKeepsThem)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 5));
    EXPECT_EQ(windowTitle(), QStringLiteral("回环技术群(5)"));

    clickNamed("groupMember_-100");
    QQuickWindow *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = editorWindow()) && editor->isExposed(); })) << "the invite list";
    EXPECT_EQ(editor->title(), QStringLiteral("邀请好友进群"));
    QStringList names;
    QStringList letters;
    ASSERT_NO_FATAL_FAILURE(listed(names, letters));
    // The friends who are not members (张伟 and 阿强 are), without the robot, by the pinyin of the shown name.
    EXPECT_EQ(names, (QStringList{"陈晨", "回声", "老同学", "李娜", "刘洋", "王芳", "赵敏", "周杰"}));
    EXPECT_EQ(letters, (QStringList{"C", "H", "L", "W", "Z"}));
    QStringList headers;
    ASSERT_TRUE(waitUntil([&] { return !(headers = drawnHeaders()).isEmpty(); }));
    EXPECT_EQ(headers, letters.mid(0, headers.size())) << "the letters drawn over the rows";
    screenshot("world-invite-list.png", editor);

    ASSERT_NO_FATAL_FAILURE(chooseAndConfirm({"20014"}));
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/inviteUserJoinGroup").empty(); })) << "the invitation";
    ASSERT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); })) << "the editor closes";
    EXPECT_TRUE(waitUntil([&] { return windowTitle() == QStringLiteral("回环技术群(6)"); }))
        << "the title's count: " << windowTitle().toStdString();
    EXPECT_TRUE(worldMembersOf("30001").contains("20014")) << "the world keeps the new member";
    // The world tells the members of the new member; the chat takes it in (and puts its drawer away).
    ASSERT_TRUE(waitUntil([&] {
        for (const tivora::peers::PipelineFrame &frame : pipe.frames())
            if (frame.body.find("world-join-") != std::string::npos)
                return true;
        return false;
    })) << "the member-added push is acknowledged";
    QTest::qWait(500);

    // Six members, 添加 and 移除.
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 8));
    ASSERT_TRUE(shown(item("groupMember_20014"))) << "the new member in the drawer";
    clickNamed("groupMember_-101");
    ASSERT_TRUE(waitUntil([&] { return (editor = editorWindow()) && editor->isExposed(); })) << "the remove list";
    EXPECT_EQ(editor->title(), QStringLiteral("移除群成员"));
    names.clear();
    letters.clear();
    ASSERT_NO_FATAL_FAILURE(listed(names, letters));
    EXPECT_EQ(names, (QStringList{"阿强", "陈晨", "高远", "林夕", "张伟"}));
    EXPECT_EQ(letters, (QStringList{"A", "C", "G", "L", "Z"}));
    ASSERT_TRUE(waitUntil([&] { return !(headers = drawnHeaders()).isEmpty(); }));
    EXPECT_EQ(headers, letters.mid(0, headers.size()));
    screenshot("world-remove-list.png", editor);

    ASSERT_NO_FATAL_FAILURE(chooseAndConfirm({"20040"}));
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/deleteGroupMember").empty(); })) << "the removal";
    ASSERT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); })) << "the editor closes";
    EXPECT_TRUE(waitUntil([&] { return windowTitle() == QStringLiteral("回环技术群(5)"); }))
        << "the title's count: " << windowTitle().toStdString();
    EXPECT_FALSE(worldMembersOf("30001").contains("20040")) << "the world keeps the removal";
}

// A join application reaching the owner while the group's chat is open shows its banner at once; the banner opens
// the applications with the applicant, and goes.
TEST_F(WorldGroups, AJoinApplicationShowsItsBannerAtOnceAndTheBannerOpensTheApplications)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openConversation(groupKey("30001")));
    EXPECT_FALSE(shown(item("joinApplyBanner")));
    Json::Value application(Json::objectValue);
    application["msgId"] = "apply-1";
    application["groupId"] = "30001";
    application["groupMemberId"] = "20030";
    application["applyAdditional"] = "我是钱多多";
    application["applyTime"] = Json::Int64(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(pipe.sendFrame(1023, tivora::peers::compactJson(application)));
    QQuickItem *banner = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(banner = item("joinApplyBanner")); })) << "the banner, without reopening";
    EXPECT_TRUE(waitUntil([&] { return drawnShare(banner, kTicked) > 0.02; })) << "its text is drawn";
    screenshot("world-join-application-banner.png");

    // The applicant, unknown to the store, is looked up.
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject &asked : requestsOn("/v3/account/getUserStandardInfo"))
            if (asked.value("userIdList").toArray().contains(QStringLiteral("20030")))
                return true;
        return false;
    })) << "the applicant's profile";
    QTest::qWait(300);
    click(banner);
    ASSERT_TRUE(waitShown("joinGroupApplyPage")) << "the applications";
    EXPECT_TRUE(waitUntil([&] { return item("joinGroupApplyList")->property("count").toInt() == 1; }))
        << "the applicant's row";
    EXPECT_TRUE(waitUntil([&] { return !shown(item("joinApplyBanner")); })) << "the banner goes once they are seen";
    screenshot("world-join-applications.png");
}

} // namespace

namespace {

// "移除" whose answer is lost on its way back (the world removed the member, then answers after the engine gave up):
// the editor says the server did not answer and that it asks again, then lists the members as the world holds them
// and says so; the drawer's count follows.
TEST_F(WorldGroups, ARemovalWhoseAnswerIsLostSaysSoThenShowsTheMembersTheWorldHolds)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 5));
    EXPECT_EQ(windowTitle(), QStringLiteral("回环技术群(5)"));
    loseNextAnswer("/v3/group/deleteGroupMember");

    clickNamed("groupMember_-101");
    QQuickWindow *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = editorWindow()) && editor->isExposed(); })) << "the remove list";
    QSignalSpy told(GroupService::instance(), &GroupService::requestRemoveGroupMembersResult);
    ASSERT_NO_FATAL_FAILURE(chooseAndConfirm({"20040"}));
    ASSERT_TRUE(waitUntil([&] { return told.count() == 2; }, 20000)) << "no answer, then what the world holds";
    EXPECT_EQ(told.at(0).at(0).toJsonObject().value("error").toString(),
              QStringLiteral("移除群成员：服务器没有应答（1011），正在向服务器核实…"));
    const QString checked = QStringLiteral("移除群成员：服务器没有应答，已按服务器上的现状显示");
    EXPECT_EQ(told.at(1).at(0).toJsonObject().value("error").toString(), checked);
    EXPECT_FALSE(worldMembersOf("30001").contains("20040")) << "the world did remove him";

    QQuickItem *tip = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tip = inAnyWindow(QStringLiteral("groupMemberEditTipsText"));
        return shown(tip) && tip->property("text").toString() == checked;
    })) << "the editor says so";
    EXPECT_TRUE(editor->isVisible()) << "the editor stays, listing the members anew";
    EXPECT_TRUE(waitUntil([&] { return choosable("20040") == nullptr && choosable("20011") != nullptr; }))
        << "高远 is no longer listed";
    EXPECT_TRUE(waitUntil([&] { return windowTitle() == QStringLiteral("回环技术群(4)"); }))
        << "the title's count: " << windowTitle().toStdString();
    EXPECT_FALSE(shown(item("groupMember_20040"))) << "nor in the drawer";
    screenshot("world-remove-no-answer.png", editor);
}

} // namespace
