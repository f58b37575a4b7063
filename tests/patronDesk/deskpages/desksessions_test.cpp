// What the customer-service web API said of each customer's session, in the real desk on the loopback peers: a
// customer handed to 客服002 and one who left stay out of 会话中 after a logout and a login, the handed-over chat
// takes no input and the third customer's row shows his message; pins and mutes of customer rows outlive the login;
// a customer the agent ended writes again and is back in 会话中 with his badge; 客服002 offers a session, which the
// agent takes and refuses. A status and a quick reply the service answers late end showing what it holds; with the
// service down the reason is shown.

#include "deskworldwindow.h"
#include "worldwindow.h"

#include "conversationservice/deskconversations.h"
#include "customermannager/customermannager.h"

#include <QNetworkAccessManager>
#include <QQuickItem>

using tivora::test::waitUntil;

namespace {

class DeskSessions : public desktest::DeskWorldWindow<tivora::test::WorldWindowFixture>
{
protected:
    static QString keyOf(const char *customer)
    {
        return QStringLiteral("0_%1_%2").arg(tivora::peers::sampleAgent().serviceId).arg(QLatin1String(customer));
    }

    // The shown row of the customer's conversation, or null.
    QQuickItem *rowOf(const char *customer) const
    {
        for (QQuickItem *row : conversationRows())
            if (row->property("conversationKey").toString() == keyOf(customer))
                return row;
        return nullptr;
    }

    // Where the customer's row stands: "会话中", "已离线", or "" while there is none.
    QString groupOf(const char *customer) const
    {
        QQuickItem *row = rowOf(customer);
        return !row                                ? QString()
               : row->property("offline").toBool() ? QStringLiteral("已离线")
                                                   : QStringLiteral("会话中");
    }

    static QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    QString secondLine(const char *customer) const
    {
        QQuickItem *row = rowOf(customer);
        return row ? textOf(tivora::test::findItem(row, QStringLiteral("conversationMessage"))) : QString();
    }

    QString offlineTitle() const
    {
        QQuickItem *header = item(QStringLiteral("offlineHeader"));
        return header ? textOf(tivora::test::findItem(header, QStringLiteral("groupTitle"))) : QString();
    }

    QString noticeText(const char *name) const
    {
        QQuickItem *notice = shownItem(QString::fromLatin1(name));
        return notice ? textOf(notice) : QString();
    }

    // The shown input of the open chat.
    QQuickItem *shownInput() const { return shownItem(QStringLiteral("txtMsg")); }

    // Opens the customer's chat by a click on his row (again while the rows still move), until it is the open one.
    bool openCustomer(const char *customer)
    {
        const QString key = keyOf(customer);
        const auto open = [&] {
            QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
            return panel && panel->property("itemKey").toString() == key;
        };
        return waitUntil([&] {
            if (open())
                return true;
            if (QQuickItem *row = rowOf(customer))
                click(centreOf(row));
            return waitUntil(open, 500);
        });
    }

    // A right click on the customer's row, then the entry of its menu.
    bool fromRowMenu(const char *customer, const char *entry)
    {
        QQuickItem *row = rowOf(customer);
        if (!row)
            return false;
        click(centreOf(row), Qt::RightButton);
        QQuickItem *action = nullptr;
        if (!waitUntil([&] { return (action = shownItem(QString::fromLatin1(entry))) != nullptr; }) ||
            !tivora::test::waitPopupOpened(action))
            return false;
        click(centreOf(action));
        return true;
    }

    // The session as the service holds it: "open/1234", "left/", "ended/", "none/".
    std::string serviceSession(const char *customer)
    {
        const Json::Value status =
            callService((std::string("/loopback/customer/status?customer=") + customer).c_str(), {});
        return status["session"].asString() + "/" + status["agent"].asString();
    }

    // The customer-service peer stops, as a service that is down: the desk's kept connections go first.
    void stopService()
    {
        for (QNetworkAccessManager *network : CustomerMannager::instance()->findChildren<QNetworkAccessManager *>())
            network->clearConnectionCache();
        customerService.stop();
    }
};

} // namespace

TEST_F(DeskSessions, AHandedOverAndALeftCustomerStayOutOfSessionAfterALogoutAndALogin)
{
    for (const char *customer : {"9001", "9002", "9003"})
        ASSERT_TRUE(customerSays(customer, std::string("question of ") + customer));
    ASSERT_TRUE(waitUntil([&] {
        return groupOf("9001") == "会话中" && groupOf("9002") == "会话中" && groupOf("9003") == "会话中";
    })) << "three customers in session";

    // 顾客小王 goes to 客服002 through 转移; 顾客小陈 leaves.
    ASSERT_TRUE(openCustomer("9002"));
    ASSERT_TRUE(clickShown(QStringLiteral("btnTransfer")));
    QQuickWindow *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = shownWindow(QStringLiteral("transferListDialog"))) != nullptr; }));
    ASSERT_TRUE(tivora::test::clickWhenShown(list, QStringLiteral("agent_1235"), 10000));
    ASSERT_TRUE(tivora::test::clickWhenShown(list, QStringLiteral("btnOk")));
    ASSERT_TRUE(waitUntil([&] { return groupOf("9002") == "已离线"; }, 15000)) << "the handed-over row";
    EXPECT_EQ(serviceSession("9002"), "open/1235");
    ASSERT_EQ(callService("/loopback/customer/leave", R"({"customer":"9003"})")["code"].asInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return groupOf("9003") == "已离线"; })) << "the row of the customer who left";
    EXPECT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(1)人"); }))
        << "the handed-over customer is not counted as offline: " << offlineTitle().toStdString();
    activateMainWindowAlone();
    screenshot(QStringLiteral("patrondesk-sessions-before-logout.png"));

    ASSERT_NO_FATAL_FAILURE(logOut());
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(waitUntil([&] { return rowOf("9001") && rowOf("9002") && rowOf("9003"); }, 20000)) << "the rows";
    EXPECT_TRUE(waitUntil([&] {
        return groupOf("9001") == "会话中" && groupOf("9002") == "已离线" && groupOf("9003") == "已离线";
    })) << groupOf("9001").toStdString()
        << " " << groupOf("9002").toStdString() << " " << groupOf("9003").toStdString();
    EXPECT_EQ(secondLine("9001"), QStringLiteral("question of 9001")) << "the first customer's message";
    EXPECT_EQ(secondLine("9002"), QStringLiteral("已转移给客服002"));
    EXPECT_EQ(offlineTitle(), QStringLiteral("已离线(1)人"));

    // The handed-over chat says to whom and takes no input; it offers neither 转移 nor 结束会话.
    ASSERT_TRUE(openCustomer("9002"));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("handedOverLine")); }));
    EXPECT_FALSE(shown(QStringLiteral("deskActions")));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (input = shownInput()) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return !input->isEnabled(); })) << "the handed-over chat takes input";
    const int typed = input->property("length").toInt();
    click(centreOf(input));
    key(Qt::Key_X);
    QTest::qWait(100);
    EXPECT_EQ(input->property("length").toInt(), typed);
    screenshot(QStringLiteral("patrondesk-sessions-after-login.png"));
}

TEST_F(DeskSessions, PinnedAndMutedCustomersStaySoAfterALogin)
{
    ASSERT_TRUE(customerSays("9001", "pin me"));
    ASSERT_TRUE(customerSays("9002", "mute me"));
    ASSERT_TRUE(waitUntil([&] { return rowOf("9001") && rowOf("9002"); }));
    ASSERT_TRUE(fromRowMenu("9001", "pinAction"));
    ASSERT_TRUE(waitUntil([&] { return rowOf("9001") && rowOf("9001")->property("isShowTopTip").toBool(); }));
    ASSERT_TRUE(fromRowMenu("9002", "muteAction"));
    ASSERT_TRUE(waitUntil([&] { return rowOf("9002") && rowOf("9002")->property("isShowDoNotDisturb").toBool(); }));

    ASSERT_NO_FATAL_FAILURE(logOut());
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(waitUntil([&] { return rowOf("9001") && rowOf("9002"); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return rowOf("9001")->property("isShowTopTip").toBool(); })) << "the pin";
    EXPECT_TRUE(waitUntil([&] { return rowOf("9002")->property("isShowDoNotDisturb").toBool(); })) << "the mute";
    EXPECT_FALSE(rowOf("9001")->property("isShowDoNotDisturb").toBool());
    EXPECT_FALSE(rowOf("9002")->property("isShowTopTip").toBool());
    screenshot(QStringLiteral("patrondesk-sessions-pinned-muted.png"));
}

// A reply half written to one customer while the agent turns to another: the row says "[草稿]" with it, and so it
// does after a logout and a login, where the chat offers it again.
TEST_F(DeskSessions, ADraftIsShownInItsRowAndKeptOverALogin)
{
    ASSERT_TRUE(customerSays("9001", "a question"));
    ASSERT_TRUE(customerSays("9002", "another question"));
    ASSERT_TRUE(openCustomer("9001"));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (input = shownInput()) != nullptr; }));
    click(centreOf(input));
    for (const QChar c : QStringLiteral("half written"))
        QTest::keyClick(window, c.toLatin1());
    ASSERT_TRUE(openCustomer("9002"));
    EXPECT_TRUE(waitUntil([&] { return secondLine("9001") == QStringLiteral("[草稿]half written"); }))
        << secondLine("9001").toStdString();

    ASSERT_NO_FATAL_FAILURE(logOut());
    ASSERT_NO_FATAL_FAILURE(logIn());
    EXPECT_TRUE(waitUntil([&] { return secondLine("9001") == QStringLiteral("[草稿]half written"); }, 20000))
        << "the draft after the login: " << secondLine("9001").toStdString();
    ASSERT_TRUE(openCustomer("9001"));
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *box = shownInput();
        return box && box->property("length").toInt() == QStringLiteral("half written").size();
    })) << "the chat offers the draft again";
    screenshot(QStringLiteral("patrondesk-sessions-draft-kept.png"));
}

TEST_F(DeskSessions, ACustomerEndedWithForceLeaveWhoWritesAgainIsBackInSessionWithHisBadge)
{
    ASSERT_TRUE(customerSays("9001", "first words"));
    ASSERT_TRUE(customerSays("9002", "another customer"));
    ASSERT_TRUE(openCustomer("9001"));
    ASSERT_TRUE(clickShown(QStringLiteral("btnStopSession")));
    QQuickWindow *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = shownWindow(QStringLiteral("stopSessionDialog"))) != nullptr; }));
    ASSERT_TRUE(tivora::test::clickWhenShown(ask, QStringLiteral("btnOk")));
    ASSERT_TRUE(waitUntil([&] { return groupOf("9001") == "已离线"; })) << "the ended session's row";
    EXPECT_EQ(serviceSession("9001"), "ended/");
    // An ended session is neither handed over nor ended again.
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("deskActions")); }));

    // With another chat open, he writes again: the service opens a new session, and his row is back with a badge.
    ASSERT_TRUE(openCustomer("9002"));
    ASSERT_TRUE(customerSays("9001", "I am back"));
    ASSERT_TRUE(waitUntil([&] { return groupOf("9001") == "会话中" && secondLine("9001") == "I am back"; }))
        << groupOf("9001").toStdString() << " " << secondLine("9001").toStdString();
    QQuickItem *badge = tivora::test::findItem(rowOf("9001"), QStringLiteral("unreadBadge"));
    ASSERT_TRUE(badge);
    EXPECT_TRUE(waitUntil([&] { return badge->isVisible() && badge->property("text").toString() == "1"; }));
    EXPECT_TRUE(shown(QStringLiteral("navMessageRedPoint"))) << "the navigation counts him";
    EXPECT_EQ(serviceSession("9001"), "open/1234");
    screenshot(QStringLiteral("patrondesk-sessions-ended-customer-back.png"));
}

TEST_F(DeskSessions, AnotherAgentsTransferIsOfferedAcceptedAndRefused)
{
    // Accepted: the customer's session is the agent's, and his words reach him.
    ASSERT_EQ(callService("/loopback/agent/transfer", R"({"customer":"9002","text":"still waiting"})")["code"].asInt(),
              1);
    QQuickWindow *offer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (offer = shownWindow(QStringLiteral("conversationTransferPopup"))) != nullptr;
    })) << "no transfer offered";
    QQuickItem *asked = tivora::test::findItem(offer->contentItem(), QStringLiteral("askText"));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(textOf(asked).contains(QStringLiteral("客服002"))) << textOf(asked).toStdString();
    tivora::test::saveScreenshot(offer, QStringLiteral("patrondesk-sessions-transfer-offered.png"), 300);
    ASSERT_TRUE(tivora::test::clickWhenShown(offer, QStringLiteral("btnOk")));
    EXPECT_TRUE(waitUntil([&] {
        return noticeText("mainNotice").startsWith(QStringLiteral("已接受客服002的会话转移"));
    })) << noticeText("mainNotice").toStdString();
    EXPECT_TRUE(waitUntil([&] { return groupOf("9002") == "会话中" && secondLine("9002") == "still waiting"; }));
    EXPECT_EQ(serviceSession("9002"), "open/1234");
    screenshot(QStringLiteral("patrondesk-sessions-transfer-accepted.png"));

    // Refused: the session stays with 客服002, and the agent gets no row of it.
    ASSERT_EQ(callService("/loopback/agent/transfer", R"({"customer":"9003"})")["code"].asInt(), 1);
    ASSERT_TRUE(
        waitUntil([&] { return (offer = shownWindow(QStringLiteral("conversationTransferPopup"))) != nullptr; }));
    ASSERT_TRUE(tivora::test::clickWhenShown(offer, QStringLiteral("btnCancel")));
    EXPECT_TRUE(waitUntil([&] { return noticeText("mainNotice") == QStringLiteral("已拒绝客服002的会话转移"); }))
        << noticeText("mainNotice").toStdString();
    EXPECT_EQ(serviceSession("9003"), "open/1235");
    EXPECT_EQ(rowOf("9003"), nullptr);
    screenshot(QStringLiteral("patrondesk-sessions-transfer-refused.png"));
}

namespace {

// The service answers late: the desk waits a second, then asks again what the service holds.
class DeskLateService : public DeskSessions
{
protected:
    DeskTimings timings() const override
    {
        DeskTimings shortened;
        shortened.webWaitMs = 1000;
        shortened.recheckDelayMs = 300;
        return shortened;
    }

    void answerLate(const char *path)
    {
        tivora::peers::WebFault fault;
        fault.kind = tivora::peers::WebFault::Kind::Late;
        fault.delay = std::chrono::milliseconds(4000);
        customerService.setFault(path, fault);
    }
};

} // namespace

TEST_F(DeskLateService, AStatusAndAQuickReplyAnsweredLateShowWhatTheServiceHolds)
{
    answerLate("/csAccount/v1/pc/SetOnlineStatus");
    QQuickItem *status = item(QStringLiteral("agentStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(textOf(status), QStringLiteral("在线"));
    // The status itself opens the chooser.
    click(centreOf(status));
    QQuickItem *busy = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (busy = shownItem(QStringLiteral("statusEntry2"))) != nullptr; }));
    QTest::qWait(300);
    click(centreOf(busy));
    EXPECT_TRUE(waitUntil([&] { return textOf(status) == QStringLiteral("忙碌"); }, 8000))
        << "the status the service holds; notice: " << noticeText("mainNotice").toStdString();
    EXPECT_EQ(noticeText("mainNotice"), QStringLiteral("客服服务应答迟缓，状态已改为忙碌"));
    screenshot(QStringLiteral("patrondesk-status-late-answer.png"));

    // An own quick reply deleted while the service answers late: the drawer ends showing the service's texts.
    answerLate("/customerapi/csQuickReply/v1/pc/updateCustomQuickReply");
    ASSERT_TRUE(clickShown(QStringLiteral("navSetting")));
    ASSERT_TRUE(clickShown(QStringLiteral("quickReplyItem")));
    ASSERT_TRUE(clickShown(QStringLiteral("btnEdit")));
    QList<QQuickItem *> crosses;
    ASSERT_TRUE(waitUntil([&] { return (crosses = all(QStringLiteral("btnDeleteReply"))).size() == 5; }));
    click(centreOf(crosses.first()));
    QQuickWindow *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = shownWindow(QStringLiteral("deleteReplyDialog"))) != nullptr; }));
    ASSERT_TRUE(tivora::test::clickWhenShown(ask, QStringLiteral("btnOk")));
    EXPECT_TRUE(waitUntil(
        [&] { return noticeText("replyNotice").startsWith(QStringLiteral("客服服务应答迟缓，已删除")); }, 8000))
        << noticeText("replyNotice").toStdString();
    EXPECT_TRUE(waitUntil([&] { return all(QStringLiteral("btnDeleteReply")).size() == 4; }))
        << "the drawer offers the deleted text";
    EXPECT_EQ(callService("/csQuickReply/v1/pc/getCustomQuickReplys", {})["data"].size(), 4u);
    screenshot(QStringLiteral("patrondesk-quick-reply-late-answer.png"));
}

TEST_F(DeskLateService, WithTheServiceDownTheReasonIsShown)
{
    stopService();
    click(centreOf(item(QStringLiteral("agentStatus"))));
    QQuickItem *busy = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (busy = shownItem(QStringLiteral("statusEntry2"))) != nullptr; }));
    QTest::qWait(300);
    click(centreOf(busy));
    EXPECT_TRUE(waitUntil(
        [&] { return noticeText("mainNotice") == QStringLiteral("状态未能确认：连接被拒绝，仍显示在线"); }, 8000))
        << noticeText("mainNotice").toStdString();
    EXPECT_EQ(textOf(item(QStringLiteral("agentStatus"))), QStringLiteral("在线"));
    screenshot(QStringLiteral("patrondesk-service-down-status.png"));

    ASSERT_TRUE(clickShown(QStringLiteral("navSetting")));
    ASSERT_TRUE(clickShown(QStringLiteral("quickReplyItem")));
    EXPECT_TRUE(
        waitUntil([&] { return noticeText("replyNotice") == QStringLiteral("未能获取快捷回复：连接被拒绝"); }, 8000))
        << noticeText("replyNotice").toStdString();
    screenshot(QStringLiteral("patrondesk-service-down-quick-replies.png"));
}
