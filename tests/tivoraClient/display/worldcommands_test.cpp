// The service's command notices in the real window on the loopback world: a member of the account's group invites
// people, the account's chat shows the notice with the people as links, a name opens the add-friend dialog, and
// "去确认" opens the approval view, whose "同意邀请" reaches the world and then reads "已通过". Every step is reached
// by the clicks a person makes; what is drawn is checked by its pixels.

#include "worldloginwindow.h"

#include "accountserivce/accountserivce.h"
#include "groupservice/groupservice.h"

#include <httplib.h>

#include <QColor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <chrono>

using tivora::test::drawnShare;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

// The colours of a notice: its links and its words.
const QColor kNoticeLink(QStringLiteral("#3D7EFF"));
const QColor kNoticeWords(QStringLiteral("#999999"));

class WorldCommandNotices : public WorldLoginFixture
{
protected:
    // The notice of the command in the open chat; null while there is none.
    QQuickItem *noticeOf(const char *command) const
    {
        return itemWhere([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("cmdBody") &&
                   candidate->property("command").toString() == QLatin1String(command);
        });
    }

    // The notice's link that reads the text.
    static QQuickItem *linkOf(QQuickItem *notice, const QString &text)
    {
        QList<QQuickItem *> links;
        findAll(notice, QStringLiteral("cmdLink"), links);
        for (QQuickItem *link : links)
            if (link->property("text").toString() == text)
                return link;
        return nullptr;
    }

    static QStringList linkTexts(QQuickItem *notice)
    {
        QList<QQuickItem *> links;
        findAll(notice, QStringLiteral("cmdLink"), links);
        QStringList texts;
        for (QQuickItem *link : links)
            texts << link->property("text").toString();
        return texts;
    }

    // The program's shown window with the name (dialogs are windows of their own).
    static QQuickWindow *shownWindow(const char *name)
    {
        for (QWindow *top : QGuiApplication::topLevelWindows())
            if (top->isVisible() && top->objectName() == QLatin1String(name))
                return qobject_cast<QQuickWindow *>(top);
        return nullptr;
    }

    // What another member's client sends: the member asks the world to invite the users into the group.
    int inviteAs(const char *memberId, const char *groupId, const char *userIds)
    {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(std::chrono::seconds(5));
        const std::string body = std::string(R"({"groupId":")") + groupId + R"(","groupMemberId":")" + memberId +
                                 R"(","userList":)" + userIds + "}";
        auto result = client.Post((std::string("/v3/group/inviteUserJoinGroup?identifier=") + memberId).c_str(), body,
                                  "application/json");
        return result
                   ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value("code").toInt(-1)
                   : -1;
    }

    QStringList worldMembersOf(const char *groupId) const
    {
        httplib::Client client("127.0.0.1", web.port());
        const std::string body = std::string(R"({"lastSequence":0,"groupId":")") + groupId + "\"}";
        auto result = client.Post("/v3/group/syncGroupMemberList", body, "application/json");
        QStringList ids;
        if (!result)
            return ids;
        const QJsonArray members = QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
                                       .object()
                                       .value("data")
                                       .toObject()
                                       .value("dataList")
                                       .toArray();
        for (const QJsonValue &member : members)
            ids << member.toObject().value("groupMemberId").toString();
        return ids;
    }
};

} // namespace

TEST_F(WorldCommandNotices, AMembersInvitationShowsWithLinkedNamesAndIsApprovedInItsView)
{
    openAndLogIn();
    const QString key = QStringLiteral("1_%1_30001").arg(ownId());
    openConversation(key);

    // 张伟 invites 钱多多, who is no friend of the account, and 陈晨.
    ASSERT_EQ(inviteAs("20011", "30001", R"(["20030","20014"])"), 0);
    QQuickItem *notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(notice = noticeOf("receivedJoinGroupApply")); })) << "the notice";
    EXPECT_EQ(notice->property("noticeText").toString(), QStringLiteral("张伟想邀请钱多多、陈晨加入群聊，去确认"));
    EXPECT_EQ(linkTexts(notice), (QStringList{"张伟", "钱多多", "陈晨", "去确认"}));
    QQuickItem *stranger = linkOf(notice, QStringLiteral("钱多多"));
    ASSERT_NE(stranger, nullptr);
    QTest::qWait(300);
    EXPECT_GT(drawnShare(stranger, kNoticeLink), 0.05) << "a name is drawn as a link";
    QList<QQuickItem *> words;
    findAll(notice, QStringLiteral("cmdPiece"), words);
    ASSERT_FALSE(words.isEmpty());
    EXPECT_GT(drawnShare(words.first(), kNoticeWords), 0.05) << "the words are drawn grey";
    EXPECT_LT(drawnShare(words.first(), kNoticeLink), 0.01);
    screenshot("world-command-invitation-notice.png");

    // A name opens the add-friend dialog for that user, with the greeting and the account's login name.
    click(stranger);
    QQuickWindow *addFriend = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (addFriend = shownWindow("addFriendDialog")) != nullptr; }))
        << "the add-friend dialog";
    EXPECT_EQ(addFriend->property("friendId").toString(), QStringLiteral("20030"));
    EXPECT_EQ(addFriend->property("friendName").toString(), QStringLiteral("钱多多"));
    QQuickItem *greeting = findItem(addFriend->contentItem(), QStringLiteral("addFriendContent"));
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->property("text").toString(),
              QStringLiteral("我是") + AccountSerivce::instance()->getLoginName());
    screenshot("world-command-add-friend.png", addFriend);
    click(findItem(addFriend->contentItem(), QStringLiteral("btnEsc")));
    ASSERT_TRUE(waitUntil([&] { return shownWindow("addFriendDialog") == nullptr; }));
    EXPECT_TRUE(requestsOn("/v3/friendship/addFriend").empty()) << "cancelled, nothing sent";

    // "去确认": the approval view with the inviter and the invited; the owner may approve.
    click(linkOf(notice, QStringLiteral("去确认")));
    QQuickWindow *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = shownWindow("inviteJoinGroupView")) != nullptr; })) << "the view";
    QQuickItem *agree = findItem(view->contentItem(), QStringLiteral("inviteJoinGroupButton"));
    ASSERT_NE(agree, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        QList<QQuickItem *> names;
        findAll(view->contentItem(), QStringLiteral("inviteJoinGroupMemberName"), names);
        QStringList texts;
        for (QQuickItem *name : names)
            texts << name->property("text").toString();
        texts.sort();
        return texts == QStringList{"钱多多", "陈晨"};
    })) << "the invited, looked up";
    EXPECT_EQ(view->property("userName").toString(), QStringLiteral("张伟"));
    EXPECT_EQ(agree->property("text").toString(), QStringLiteral("同意邀请"));
    EXPECT_TRUE(agree->property("enabled").toBool());
    QTest::qWait(300);
    EXPECT_GT(drawnShare(agree, QColor(QStringLiteral("#3D7EFF"))), 0.3) << "the button is drawn enabled";
    screenshot("world-command-approval.png", view);

    click(agree);
    ASSERT_TRUE(waitUntil([&] { return requestsOn("/v3/group/approvInviteForAdmin").size() == 1; }));
    const QJsonObject approval = requestsOn("/v3/group/approvInviteForAdmin").front();
    EXPECT_EQ(approval.value("groupId").toString(), QStringLiteral("30001"));
    EXPECT_EQ(approval.value("inviterId").toString(), QStringLiteral("20011"));
    EXPECT_EQ(approval.value("joinUserList").toArray(), (QJsonArray{"20030", "20014"}));
    EXPECT_EQ(approval.value("groupInviterBatch").toString(), QStringLiteral("1"));
    EXPECT_EQ(approval.value("msgId").toString(), notice->property("msgId").toString());
    ASSERT_TRUE(waitUntil([&] { return agree->property("text").toString() == QStringLiteral("已通过"); }))
        << agree->property("text").toString().toStdString();
    EXPECT_FALSE(agree->property("enabled").toBool());
    QTest::mouseMove(view, QPoint(10, 10));
    QTest::qWait(300);
    EXPECT_LT(drawnShare(agree, QColor(QStringLiteral("#3D7EFF"))), 0.1) << "the button is drawn answered";
    screenshot("world-command-approved.png", view);
    EXPECT_TRUE(worldMembersOf("30001").contains("20030"));
    EXPECT_TRUE(worldMembersOf("30001").contains("20014"));
    view->close();

    // The chat is told who joined.
    QQuickItem *joined = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(joined = noticeOf("joinedGroupTwo")); })) << "the joined notice";
    EXPECT_EQ(joined->property("noticeText").toString(), QStringLiteral("张伟邀请钱多多、陈晨加入了群聊"));
    screenshot("world-command-joined.png");
}

namespace {

// "同意邀请" whose answer is lost on its way back (the world let the invited in, then answers after the engine gave
// up): the view says the server did not answer and keeps its button waiting, asks the world again, and then reads
// "已通过" as the world holds the invited as members, saying so.
TEST_F(WorldCommandNotices, AnApprovalWhoseAnswerIsLostSaysSoThenReadsAsTheWorldHoldsIt)
{
    openAndLogIn();
    openConversation(QStringLiteral("1_%1_30001").arg(ownId()));
    ASSERT_EQ(inviteAs("20011", "30001", R"(["20030"])"), 0);
    QQuickItem *notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(notice = noticeOf("receivedJoinGroupApply")); })) << "the notice";
    loseNextAnswer("/v3/group/approvInviteForAdmin");

    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(confirm = linkOf(notice, QStringLiteral("去确认"))); }));
    QTest::qWait(300);
    click(confirm);
    QQuickWindow *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = shownWindow("inviteJoinGroupView")) != nullptr; })) << "the view";
    QQuickItem *agree = findItem(view->contentItem(), QStringLiteral("inviteJoinGroupButton"));
    ASSERT_NE(agree, nullptr);
    ASSERT_TRUE(waitUntil([&] { return agree->property("enabled").toBool(); }));
    QSignalSpy told(GroupService::instance(), &GroupService::sigAgreeInviteJoinGroup);
    QTest::qWait(300);
    click(agree);
    ASSERT_TRUE(waitUntil([&] { return told.count() >= 1; }, 20000)) << "the engine's end of the approval";
    EXPECT_EQ(told.at(0).at(0).toJsonObject().value("error").toString(),
              QStringLiteral("同意邀请：服务器没有应答（1011），正在向服务器核实…"));
    EXPECT_FALSE(agree->property("enabled").toBool()) << "the button waits while the world is asked";
    QQuickItem *tips = findItem(view->contentItem(), QStringLiteral("inviteJoinGroupTips"));
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(waitUntil([&] { return told.count() == 2; }, 20000)) << "what the world holds";
    const QString checked = QStringLiteral("同意邀请：服务器没有应答，已按服务器上的现状显示");
    EXPECT_EQ(told.at(1).at(0).toJsonObject().value("error").toString(), checked);
    ASSERT_TRUE(waitUntil([&] { return shown(tips) && tips->property("text").toString() == checked; }))
        << "the view says so: " << tips->property("text").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return agree->property("text").toString() == QStringLiteral("已通过"); }))
        << agree->property("text").toString().toStdString();
    EXPECT_FALSE(agree->property("enabled").toBool());
    EXPECT_TRUE(worldMembersOf("30001").contains("20030"));
    EXPECT_EQ(requestsOn("/v3/group/approvInviteForAdmin").size(), 1u) << "asked once";
    screenshot("world-command-approval-no-answer.png", view);
    view->close();
}

// The add-friend dialog opened from a notice's name says what became of the application: refused, why, and it
// stays to be sent again; taken, that it was sent, and it goes.
TEST_F(WorldCommandNotices, TheAddFriendDialogSaysARefusalWithItsReasonAndThatTheApplicationWasSent)
{
    openAndLogIn();
    openConversation(QStringLiteral("1_%1_30001").arg(ownId()));
    ASSERT_EQ(inviteAs("20011", "30001", R"(["20030"])"), 0);
    QQuickItem *notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(notice = noticeOf("receivedJoinGroupApply")); })) << "the notice";
    QQuickItem *stranger = linkOf(notice, QStringLiteral("钱多多"));
    ASSERT_NE(stranger, nullptr);
    QTest::qWait(300);
    click(stranger);
    QQuickWindow *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownWindow("addFriendDialog")) != nullptr; })) << "the dialog";
    QQuickItem *answer = findItem(dialog->contentItem(), QStringLiteral("addFriendAnswer"));
    ASSERT_NE(answer, nullptr);

    tivora::peers::WebFault refusal;
    refusal.code = 30005;
    refusal.error = "对方设置了拒绝添加好友";
    refusal.times = 1;
    web.setFault("/v3/friendship/addFriend", refusal);
    QTest::qWait(200);
    click(findItem(dialog->contentItem(), QStringLiteral("btnOk")));
    const QString refused = QStringLiteral("添加失败：对方设置了拒绝添加好友（30005）");
    ASSERT_TRUE(waitUntil([&] { return shown(answer) && answer->property("text").toString() == refused; }))
        << answer->property("text").toString().toStdString();
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays";
    EXPECT_GT(drawnShare(answer, QColor(QStringLiteral("#E64340"))), 0.01) << "the refusal is drawn";
    screenshot("world-add-friend-dialog-refused.png", dialog);

    click(findItem(dialog->contentItem(), QStringLiteral("btnOk")));
    const QString sent = QStringLiteral("好友申请已发送");
    ASSERT_TRUE(waitUntil([&] { return answer->property("text").toString() == sent; }))
        << answer->property("text").toString().toStdString();
    EXPECT_EQ(requestsOn("/v3/friendship/addFriend").size(), 2u);
    screenshot("world-add-friend-dialog-sent.png", dialog);
    EXPECT_TRUE(waitUntil([&] { return shownWindow("addFriendDialog") == nullptr; })) << "then it goes";
}

} // namespace
