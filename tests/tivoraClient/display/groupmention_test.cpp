// The mention popup in a group chat, against the engine and the group service: the group and its members come
// from the web API peer, a member's message is pushed by the pipeline peer, a right click on the member's avatar
// shows the popup, and its click puts the mention into the input; the sent message reaches the pipeline peer
// with the member's id among the mentioned.

#include "engineqmlfixture.h"
#include "groupscript.h"
#include "groupservice/groupservice.h"
#include "quickitems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using tivora::test::clickItem;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

class GroupMentionTest : public tivora::test::EngineQmlFixture
{
protected:
    void beforeLogin() override
    {
        // The group service handles the engine's group events from the start, as in the program.
        GroupService::instance();
        using tivora::peers::ScriptedGroup;
        ScriptedGroup team{"g1", "Team", "u1", 2, 1, 3, {{"u1", "Me", "", 3, 1}, {"u2", "Ann", "Annie", 1, 2}}};
        tivora::peers::scriptGroups(web, {team});
        tivora::peers::acknowledgeMessages(pipe, 1104, 1047);
    }
};

} // namespace

TEST_F(GroupMentionTest, ARightClickOnAMembersAvatarMentionsTheMember)
{
    GroupService *groups = GroupService::instance();
    groups->getMyGroupList();
    ASSERT_TRUE(waitUntil([&] { return service()->getConversationGroupInfo(QStringLiteral("1_u1_g1")) != nullptr; }));
    groups->getGroupMemberList(QStringLiteral("g1"));
    ASSERT_TRUE(
        waitUntil([&] { return !groups->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("u2")).isEmpty(); }));

    tivora::peers::PushedMessage message;
    message.msgId = "gm1";
    message.fromId = "u2";
    message.toId = "g1";
    message.group = true;
    message.msgTime = QDateTime::currentMSecsSinceEpoch() - 60000;
    message.text = "who is in?";
    push(1104, tivora::peers::newMessagePush(message));
    ASSERT_TRUE(waitUntil([] { return rowOf(QStringLiteral("1_u1_g1")) != nullptr; }));

    service()->initItemKey(1, 0, QStringLiteral("g1")); // what the container does when it opens a conversation
    QQmlComponent component(engine.get());
    component.setData(
        "import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
        "Window {\n width: 700; height: 600; visible: true\n"
        " Component.onCompleted: Qt.createComponent(\"qrc:/pages/ChatPage.qml\").createObject(contentItem,"
        " {\"itemKey\": \"1_u1_g1\", \"friendId\": \"g1\", \"chatMode\": 1, \"chatType\": 0,"
        " \"itemName\": \"Team\", \"width\": 700, \"height\": 600})\n}\n",
        QUrl(QStringLiteral("qrc:/test/GroupMentionChat.qml")));
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The member's avatar beside the message.
    QQuickItem *avatar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QList<QQuickItem *> avatars;
        findAll(window->contentItem(), QStringLiteral("msgUserHeaderItem"), avatars);
        for (QQuickItem *candidate : avatars)
            if (candidate->property("userId").toString() == "u2" && candidate->isVisible())
                avatar = candidate;
        return avatar != nullptr;
    }));
    const QString shownName = avatar->property("userName").toString();
    EXPECT_EQ(shownName, "Annie") << "the member's name in the group";
    QTest::qWait(100);
    QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier,
                      avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] {
        return findItem(window->contentItem(), QStringLiteral("userAtPopupArea")) != nullptr;
    })) << "the popup opened";
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("group-mention-popup.png"), 300));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("userAtPopupArea")));

    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("txtMsg")));
    QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
    for (char key : {'o', 'k'})
        QTest::keyClick(window.get(), key);
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("sendButton")));

    ASSERT_TRUE(waitUntil([&] { return written(1104).size() >= 1; })) << "the mention left";
    const QJsonObject sent = written(1104).front();
    EXPECT_EQ(sent.value("groupId").toString(), "g1");
    EXPECT_EQ(sent.value("atMemberList").toArray(), QJsonArray({"u2"}));
    const QString text =
        sent.value("msgBody").toArray().first().toObject().value("msgContent").toObject().value("text").toString();
    EXPECT_EQ(text, "@" + shownName + " ok") << text.toStdString();
}
