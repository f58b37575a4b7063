// The group pages of the real window on the loopback world, each reached by the clicks a person makes: the detail
// drawer from a group chat's "…" (owner and member), the member card from the drawer's grid, and "发起群聊".

#include "worldloginwindow.h"

#include "conversationservice/conversationservice.h"
#include "models/conversationlistmodel.h"

#include <json/value.h>

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

class WorldGroups : public WorldLoginFixture
{
protected:
    QString groupKey(const char *groupId) const { return QStringLiteral("1_%1_%2").arg(ownId(), groupId); }

    // The group's chat, then its "…": the detail drawer with the group's members.
    void openDrawerOf(const char *groupId, int members)
    {
        openConversation(groupKey(groupId));
        if (HasFatalFailure())
            return;
        clickNamed("chatSettingButton");
        ASSERT_TRUE(waitShown("groupDetailPage")) << "the drawer";
        ASSERT_TRUE(waitUntil([&] {
            return item("groupMemberGridVew") && item("groupMemberGridVew")->property("count").toInt() >= members;
        })) << "the members";
        QTest::qWait(300);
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
};

TEST_F(WorldGroups, TheOwnerSeesTheGroupsNameItsRemoveTileAndLeavingThatDeletesTheGroup)
{
    openAndLogIn();
    ASSERT_NO_FATAL_FAILURE(openDrawerOf("30001", 5));
    EXPECT_EQ(text("txtGroupName"), QStringLiteral("回环技术群"));
    EXPECT_EQ(text("groupLeaveButtonText"), QStringLiteral("退出并删除群聊"));
    EXPECT_TRUE(shown(item("groupMember_-101"))) << "the remove tile";
    EXPECT_TRUE(shown(item("groupMember_-100"))) << "the add tile";
    EXPECT_TRUE(shown(item("joinModeBox"))) << "the owner sets the join mode";
    screenshot("world-group-drawer-owner.png");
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
    EXPECT_FALSE(shown(findItem(rowOf(key), "doNotDisturbMark"))) << "the list row's mute mark";

    // Leaving: confirmed, the server answers, the drawer closes and the conversation goes.
    clickNamed("groupLeaveButton");
    clickInAnyWindow("btnOk");
    ASSERT_TRUE(waitUntil([&] { return !requestsOn("/v3/group/quitGroup").empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !shown(item("drawerWindowContainer")); })) << "the drawer closes";
    EXPECT_TRUE(waitUntil([&] { return rowOf(key) == nullptr; })) << "the conversation leaves the list";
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

    click(shownChoosable("20012"));
    QQuickItem *tick = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tick = findItem(choosable("20012"), QStringLiteral("choosableTick"));
        return tick && tick->property("source").toUrl().toString().endsWith("ico_list_item_radio.svg");
    })) << "the chosen row is ticked";
    EXPECT_TRUE(findItem(choosable("20014"), QStringLiteral("choosableTick"))
                    ->property("source")
                    .toUrl()
                    .toString()
                    .endsWith("ico_list_nor.svg"));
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

} // namespace
