// The desk's two conversation groups in the real window on the real engine: a customer moves offline and back only
// by the service's notice, never by what he writes, each move reported to the customer-service peer, without a
// second row and without moving another conversation. Three customers served side by side, a transfer and an ended
// session; a status change answered late; a refused pin; the agent's own quick replies edited and deleted. A
// customer whose name holds markup is shown as written.

#include "bigpictures.h"
#include "deskwindow_fixture.h"
#include "markuptexts.h"
#include "quickitems.h"

#include "conversationservice/deskconversations.h"
#include "customermannager/desktimings.h"
#include "customerservicepushes.h"
#include "customerservicescript.h"
#include "pushbodies.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTimer>

#include <httplib.h>
#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>

using tivora::test::waitUntil;

namespace {

const char kStatusPath[] = "/csIMSession/v1/pc/imSession/setStatus";

QStringList ids(ConversationListModel *list)
{
    QStringList result;
    for (const ConversationItem &item : list->getConversationList())
        result << item.conversationId;
    return result;
}

class DeskOfflineRowsTest : public desktest::DeskWindowFixture
{
protected:
    void SetUp() override
    {
        DeskWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(customerService.start());
        tivora::peers::scriptCustomerService(customerService);
        const QString ini = home.home + QStringLiteral("/desk-server.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Server]\nfileServerUrl=" + QByteArray::fromStdString(storage.baseUrl()) +
                   "/tivora\ncustomerServiceUrl=" + QByteArray::fromStdString(customerService.baseUrl()) + "\n");
        file.close();
        qputenv("TIVORA_SERVER_CONFIG", ini.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
    }

    void TearDown() override
    {
        DeskWindowFixture::TearDown();
        customerService.stop();
    }

    // A text in the conversation with customer, written by the customer or (own) by the agent on another device;
    // returns once the conversation's row, in either group, shows it.
    void say(const std::string &msgId, const std::string &customer, const std::string &text, bool own = false)
    {
        tivora::peers::PushedMessage message;
        message.msgId = msgId;
        message.fromId = own ? "u1" : customer;
        message.toId = own ? customer : "u1";
        message.msgTime = QDateTime::currentMSecsSinceEpoch() + (m_nextTime += 1000);
        message.sequence = ++m_sequence;
        message.text = text;
        push(1103, tivora::peers::newMessagePush(message));
        const QString key = QStringLiteral("0_u1_") + QString::fromStdString(customer);
        ASSERT_TRUE(waitUntil([&] {
            for (ConversationListModel *list :
                 {service()->conversationListModel(), DeskConversations::instance()->offlineList()})
                if (list->isExist(key) &&
                    list->getConversationItem(key).lastMesssageId == QString::fromStdString(msgId))
                    return true;
            return false;
        })) << msgId;
        // The rows decide once their values have settled.
        QTest::qWait(200);
    }

    // The session statuses the customer-service peer received, as "conversationId=status", once count came.
    QStringList statusReports(std::size_t count)
    {
        QStringList reports;
        waitUntil([&] {
            reports.clear();
            for (const auto &request : customerService.requests()) {
                if (request.path != kStatusPath)
                    continue;
                const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
                reports << QStringLiteral("%1=%2")
                               .arg(body.value("conversationId").toString())
                               .arg(body.value("conversationStatus").toInt(-1));
            }
            return std::size_t(reports.size()) >= count;
        });
        return reports;
    }

    // The service's notice about the agent's conversation with customer: 0 he left, 1 in session.
    void announce(const std::string &customer, int status, const std::string &agent = "u1")
    {
        QJsonObject notice{{"msgId", QStringLiteral("notice-%1").arg(++m_sequence)},
                           {"conversationId", QString::fromStdString("0_" + agent + "_" + customer)},
                           {"userId", QString::fromStdString(customer)},
                           {"conversationStatus", status}};
        push(3004, QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
    }

    std::size_t requestsTo(const std::string &path) const
    {
        std::size_t count = 0;
        for (const auto &request : customerService.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    std::size_t statusRequests() const { return requestsTo(kStatusPath); }

    // Every text the item and its shown descendants show, one a line.
    static QString shownText(QQuickItem *root)
    {
        if (!root || !root->isVisible())
            return QString();
        QString text;
        const QVariant own = root->property("text");
        if (own.type() == QVariant::String && !own.toString().isEmpty())
            text += own.toString() + QLatin1Char('\n');
        for (QQuickItem *child : root->childItems())
            text += shownText(child);
        return text;
    }

    QQuickItem *item(const QString &name) const { return tivora::test::findItem(window->contentItem(), name); }

    // The shown row of the conversation, in either group.
    QQuickItem *rowOf(const QString &key) const
    {
        QList<QQuickItem *> rows;
        tivora::test::findAll(window->contentItem(), QStringLiteral("conversationItem"), rows);
        for (QQuickItem *row : rows)
            if (row->property("conversationKey").toString() == key)
                return row;
        return nullptr;
    }

    // Clicks the conversation's row until its chat is the open one; that chat panel.
    QQuickItem *openChat(const QString &key)
    {
        QQuickItem *chat = nullptr;
        const bool opened = waitUntil([&] {
            QQuickItem *row = rowOf(key);
            if (!row)
                return false;
            chat = item(QStringLiteral("chatOutputPanel"));
            if (chat && chat->property("itemKey").toString() == key)
                return true;
            tivora::test::clickItem(window.get(), row);
            QTest::qWait(200);
            chat = item(QStringLiteral("chatOutputPanel"));
            return chat && chat->property("itemKey").toString() == key;
        });
        return opened ? chat : nullptr;
    }

    // A top-level window of the program shown with the object name.
    static QQuickWindow *shownWindow(const QString &name)
    {
        for (QWindow *top : QGuiApplication::topLevelWindows())
            if (top->isVisible() && top->objectName() == name)
                return qobject_cast<QQuickWindow *>(top);
        return nullptr;
    }

    QString offlineTitle() const
    {
        QQuickItem *header = tivora::test::findItem(window->contentItem(), QStringLiteral("offlineHeader"));
        QQuickItem *title = header ? tivora::test::findItem(header, QStringLiteral("groupTitle")) : nullptr;
        return title ? title->property("text").toString() : QString();
    }

    tivora::peers::WebApiPeer customerService;

private:
    std::int64_t m_sequence = 100;
    std::int64_t m_nextTime = 0;
};

} // namespace

TEST_F(DeskOfflineRowsTest, ACustomersWordsNeverMoveHimOnlyTheServicesNoticeDoes)
{
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    ConversationListModel *active = service()->conversationListModel();
    ConversationListModel *offline = DeskConversations::instance()->offlineList();
    say("c1-1", "c1", "你好");
    say("c2-1", "c2", "在吗");
    say("c3-1", "c3", "hello");
    ASSERT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(0)人"); }));

    // What a customer writes, however it reads, leaves him in session, and the service is told nothing.
    for (const char *words : {"你们客服是不是已离线了？", "客户已离线"})
        say(std::string("c1-w") + std::to_string(std::strlen(words)), "c1", words);
    say("u1-1", "c2", "客户已离线", true);
    QTest::qWait(300);
    EXPECT_TRUE(ids(offline).isEmpty()) << ids(offline).join(' ').toStdString();
    EXPECT_EQ(ids(active).count("0_u1_c1"), 1);
    EXPECT_EQ(statusRequests(), 0u) << "a status reported for a customer's words";

    // The service says c1 left: his row moves under 已离线 and the service is told the status 0. A notice about
    // another agent's conversation moves nothing.
    announce("c3", 0, "u9");
    announce("c1", 0);
    ASSERT_TRUE(waitUntil([&] { return ids(offline) == QStringList{"0_u1_c1"}; }))
        << ids(offline).join(' ').toStdString();
    EXPECT_EQ(statusReports(1), QStringList{"0_u1_c1=0"});
    EXPECT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(1)人"); }));
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-customer-offline.png"));

    // c1 writes while offline: his row takes the message where it stands, no second row appears.
    say("c1-3", "c1", "我回来了");
    EXPECT_EQ(ids(offline), QStringList{"0_u1_c1"});
    EXPECT_FALSE(ids(active).contains("0_u1_c1"));
    EXPECT_EQ(offline->getConversationItem("0_u1_c1").lastMesssageId, QStringLiteral("c1-3"));

    // The service announces his session again: the row goes back, once.
    announce("c1", 1);
    ASSERT_TRUE(waitUntil([&] { return ids(offline).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return ids(active).count("0_u1_c1") == 1; }));
    for (const char *key : {"0_u1_c1", "0_u1_c2", "0_u1_c3"})
        EXPECT_EQ(ids(active).count(key), 1) << key << ": " << ids(active).join(' ').toStdString();
    EXPECT_EQ(active->getConversationItem("0_u1_c1").lastMesssageId, QStringLiteral("c1-3"));
    EXPECT_EQ(statusReports(2), (QStringList{"0_u1_c1=0", "0_u1_c1=1"}));
    EXPECT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(0)人"); }));
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-customer-back.png"));
}

// Three customers write at once: each message lands in its own row and chat. Handing one to a colleague and
// ending another's session leave the third as he was. The transfer list says why it offers nobody, and "确定"
// without a choice says what is missing.
TEST_F(DeskOfflineRowsTest, ThreeCustomersAtOnceAndATransferOrAnEndLeavesTheOthersAsTheyWere)
{
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    ConversationListModel *active = service()->conversationListModel();
    ConversationListModel *offline = DeskConversations::instance()->offlineList();
    const std::string customers[] = {"c1", "c2", "c3"};
    for (int round = 1; round <= 2; ++round)
        for (const std::string &customer : customers)
            say(customer + "-" + std::to_string(round), customer, customer + " 第" + std::to_string(round) + "句");
    for (const std::string &customer : customers) {
        const QString key = QString::fromStdString("0_u1_" + customer);
        EXPECT_EQ(active->getConversationItem(key).lastMesssageId, QString::fromStdString(customer + "-2"));
        QQuickItem *chat = openChat(key);
        ASSERT_TRUE(chat) << customer;
        // The chat shows this customer's two messages and nobody else's.
        EXPECT_TRUE(waitUntil([&] {
            const QString shown = shownText(chat);
            bool mine = shown.contains(QString::fromStdString(customer + " 第1句")) &&
                        shown.contains(QString::fromStdString(customer + " 第2句"));
            for (const std::string &other : customers)
                mine = mine && (other == customer || !shown.contains(QString::fromStdString(other + " 第")));
            return mine;
        })) << customer
            << ": " << shownText(chat).toStdString();
        EXPECT_TRUE(chat->property("customerChat").toBool()) << customer;
    }

    // 转移 on c2's chat: with the service silent the list says why it is empty, and "确定" says a choice is
    // missing; once the service answers, 客服002 is chosen and the request goes out.
    QQuickItem *chat = openChat(QStringLiteral("0_u1_c2"));
    ASSERT_TRUE(chat);
    DeskTimings timings;
    timings.webWaitMs = 500;
    DeskTimings::set(timings);
    customerService.setAnswer("/csAccount/v1/pc/onlineCustomer",
                              tivora::peers::WebAnswer::raw(200, "{}").late(std::chrono::milliseconds(1500)));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("btnTransfer")));
    QQuickWindow *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = shownWindow(QStringLiteral("transferListDialog"))) != nullptr; }));
    QQuickItem *reason = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            reason = tivora::test::findItem(list->contentItem(), QStringLiteral("emptyReason"));
            return reason && reason->isVisible();
        },
        10000));
    EXPECT_EQ(reason->property("text").toString(), QStringLiteral("无法获取在线客服：客服服务无应答"));
    tivora::test::saveScreenshot(list, QStringLiteral("patrondesk-transfer-list-unanswered.png"), 300);
    Json::Value online(Json::objectValue);
    online["code"] = 1;
    online["data"] = tivora::peers::onlineAgents();
    customerService.setAnswer("/csAccount/v1/pc/onlineCustomer",
                              tivora::peers::WebAnswer::raw(200, tivora::peers::compactUtf8Json(online)));
    timings.webWaitMs = 3000;
    DeskTimings::set(timings);
    ASSERT_TRUE(tivora::test::clickWhenShown(list, QStringLiteral("btnRefresh")));
    ASSERT_TRUE(waitUntil([&] { return tivora::test::findItem(list->contentItem(), QStringLiteral("agent_1235")); }));
    ASSERT_TRUE(tivora::test::clickWhenShown(list, QStringLiteral("btnOk")));
    QQuickItem *choice = tivora::test::findItem(list->contentItem(), QStringLiteral("choiceHint"));
    ASSERT_TRUE(choice);
    EXPECT_TRUE(waitUntil([&] { return choice->isVisible(); }));
    EXPECT_EQ(choice->property("text").toString(), QStringLiteral("请选择要转移的客服"));
    ASSERT_TRUE(tivora::test::clickWhenShown(list, QStringLiteral("agent_1235")));
    ASSERT_TRUE(tivora::test::clickWhenShown(list, QStringLiteral("btnOk")));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/csIMSession/v1/pc/transfer/apply") == 1; }));
    // 客服002 accepts: c2 leaves 会话中, his row and his chat say to whom, and no session status is reported.
    push(3003, R"({"msgId":"answer-1","toId":"u1","fromId":"1235","userName":"客服002",)"
               R"("conversationId":"0_u1_c2","approvStatus":1})");
    ASSERT_TRUE(waitUntil([&] { return ids(offline) == QStringList{"0_u1_c2"}; }))
        << ids(offline).join(' ').toStdString();
    QQuickItem *line = item(QStringLiteral("handedOverLine"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(waitUntil([&] { return line->isVisible(); }));
    EXPECT_TRUE(item(QStringLiteral("handedOverText"))->property("text").toString().contains("客服002"));
    EXPECT_FALSE(item(QStringLiteral("deskActions"))->isVisible()) << "转移 and 结束会话 stay for a handed-over chat";
    // He writes no more to c2: a click into the box and a key leave it as it was.
    QList<QQuickItem *> inputs;
    tivora::test::findAll(window->contentItem(), QStringLiteral("txtMsg"), inputs);
    const auto shownInput = std::find_if(inputs.begin(), inputs.end(), [](QQuickItem *i) { return i->isVisible(); });
    ASSERT_NE(shownInput, inputs.end());
    QQuickItem *input = *shownInput;
    const int typed = input->property("length").toInt();
    EXPECT_TRUE(waitUntil([&] { return !input->isEnabled(); })) << "the handed-over chat still takes input";
    tivora::test::clickItem(window.get(), input);
    QTest::keyClick(window.get(), Qt::Key_X);
    QTest::qWait(100);
    EXPECT_EQ(input->property("length").toInt(), typed);
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *row = rowOf(QStringLiteral("0_u1_c2"));
        QQuickItem *message = row ? tivora::test::findItem(row, QStringLiteral("conversationMessage")) : nullptr;
        return message && message->property("text").toString() == QStringLiteral("已转移给客服002");
    }));
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-handed-over.png"));

    // 结束会话 on c3 → 强制离开 (red): c3 goes under 已离线, reported; c1 stays as he was.
    ASSERT_TRUE(openChat(QStringLiteral("0_u1_c3")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("btnStopSession")));
    QQuickWindow *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = shownWindow(QStringLiteral("stopSessionDialog"))) != nullptr; }));
    QQuickItem *force = tivora::test::findItem(ask->contentItem(), QStringLiteral("btnOk"));
    EXPECT_EQ(force->property("color").value<QColor>(), QColor(QStringLiteral("#FF5858")));
    ASSERT_TRUE(tivora::test::clickWhenShown(ask, QStringLiteral("btnOk")));
    ASSERT_TRUE(waitUntil([&] { return ids(offline).contains("0_u1_c3"); }));
    EXPECT_EQ(statusReports(1), QStringList{"0_u1_c3=0"});
    EXPECT_EQ(ids(active), QStringList{"0_u1_c1"});
    EXPECT_EQ(active->getConversationItem("0_u1_c1").lastMesssageId, QStringLiteral("c1-2"));
    EXPECT_EQ(offline->getConversationItem("0_u1_c2").lastMesssageId, QStringLiteral("c2-2"));
    // c1 writes on and lands in his own row.
    say("c1-3", "c1", "还有一个问题");
    EXPECT_EQ(ids(active), QStringList{"0_u1_c1"});
    EXPECT_EQ(ids(offline).size(), 2);
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-three-customers.png"));
}

// A customer's name that holds an <img> of a picture server and a <font>: the conversation row and the chat show it
// as written, and the picture server gets no request. (The order card's fields: tst_deskpages.qml.)
TEST_F(DeskOfflineRowsTest, ACustomersNameWithMarkupIsShownAsWritten)
{
    tivora::peers::WebApiPeer pictures;
    pictures.setResponder("/beacon.ico", [](const tivora::peers::HttpRequestRecord &) {
        const QByteArray icon = tivora::test::iconAround(tivora::test::zeroPng(10500, 10500));
        return tivora::peers::WebAnswer::raw(200, icon.toStdString(), "image/x-icon");
    });
    ASSERT_TRUE(pictures.start());
    const std::string markup =
        "<img src=\"" + pictures.baseUrl() + "/beacon.ico\" width=1 height=1><font color=\"#ff0000\">!</font>";
    const qint64 before = tivora::test::peakResidentBytes();
    web.setResponder("/v3/account/getUserStandardInfo", [markup](const tivora::peers::HttpRequestRecord &request) {
        Json::Value data(Json::arrayValue);
        for (const QJsonValue &id :
             QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object().value("userIdList").toArray()) {
            Json::Value profile(Json::objectValue);
            profile["userId"] = id.toString().toStdString();
            profile["userName"] = "顾客" + markup;
            profile["userPhoto"] = "";
            profile["userType"] = 1;
            data.append(profile);
        }
        return tivora::peers::WebAnswer::envelope(0, "", data);
    });

    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    say("c9-1", "c9", "你好");
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = tivora::test::findItem(window->contentItem(), QStringLiteral("conversationItem"));
        return row && row->property("conversationKey").toString() == QStringLiteral("0_u1_c9");
    })) << "the customer's row";
    tivora::test::clickItem(window.get(), row);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *chat = tivora::test::findItem(window->contentItem(), QStringLiteral("chatOutputPanel"));
        return chat && chat->property("itemKey").toString() == QStringLiteral("0_u1_c9");
    })) << "the customer's chat";
    int shown = 0;
    waitUntil([&] { return (shown = tivora::test::textsHoldingMarker(QStringLiteral("beacon.ico"), "desk")) >= 2; });
    EXPECT_GE(shown, 2) << "the customer's name in the row and the chat's title, shown as text";
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-hostile-customer.png"));
    QTest::qWait(500);
    EXPECT_EQ(pictures.requestCount(), 0u) << "the picture server was asked for the picture the texts name";
    const qint64 grown = (tivora::test::peakResidentBytes() - before) / (1024 * 1024);
    std::cout << "peak resident size grew by " << grown << " MB with the desk's window" << std::endl;
    EXPECT_LT(grown, 300);
    pictures.stop();
}

// 忙碌 chosen while the service is slow: the chooser closes at once and offers nothing more while the change waits;
// the answer comes after the wait ran out, the service has made the change, and the title bar ends showing what
// the service holds (asked again), not a refusal.
TEST_F(DeskOfflineRowsTest, AStatusChangeAnsweredLateEndsShowingWhatTheServiceHolds)
{
    // The agent's token, with which the service gives him his own record.
    Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    account.token = QString::fromStdString(tivora::peers::sampleAgent().token);
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    DeskTimings timings;
    timings.webWaitMs = 1500;
    DeskTimings::set(timings);
    const std::string path = "/csAccount/v1/pc/SetOnlineStatus";
    const tivora::peers::WebApiPeer::Responder keep = customerService.responder(path);
    customerService.setResponder(path, [keep](const tivora::peers::HttpRequestRecord &request) {
        return keep(request).late(std::chrono::milliseconds(3000));
    });
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem *shown = item(QStringLiteral("agentStatus"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->property("text").toString(), QStringLiteral("在线"));

    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("statusOpen")));
    QQuickItem *busy = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (busy = item(QStringLiteral("statusEntry2"))) && busy->isVisible(); }));
    // The chooser's opening settles before the click.
    QTest::qWait(400);
    // The change waits for the service inside the click; meanwhile the agent looks and tries again.
    bool closedWhileWaiting = false;
    bool offeredAgain = true;
    QTimer::singleShot(300, [&] {
        closedWhileWaiting = !busy->isVisible();
        tivora::test::clickItem(window.get(), item(QStringLiteral("statusOpen")));
        QTest::qWait(300);
        offeredAgain = busy->isVisible();
    });
    tivora::test::clickItem(window.get(), busy);
    EXPECT_TRUE(closedWhileWaiting) << "the chooser stays open while the change waits";
    EXPECT_FALSE(offeredAgain) << "a second change is offered while the first waits";

    ASSERT_TRUE(waitUntil([&] { return shown->property("text").toString() == QStringLiteral("忙碌"); }, 15000));
    QQuickItem *notice = item(QStringLiteral("mainNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->property("failure").toBool());
    EXPECT_EQ(requestsTo(path), 1u);
    EXPECT_EQ(requestsTo("/customerapi/csAccount/v1/pc/customer"), 1u);
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-status-answered-late.png"), 300);
}

// 置顶 refused by the server: the refusal is said beside the rows, where the agent asked for it.
TEST_F(DeskOfflineRowsTest, ARefusedPinIsSaidBesideTheRows)
{
    web.setAnswer("/v3/msgService/setConversationList", tivora::peers::WebAnswer::envelope(1, "no such conversation"));
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    say("c5-1", "c5", "你好");
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowOf(QStringLiteral("0_u1_c5"))) != nullptr; }));
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, centre.toPoint());
    QQuickItem *pin = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pin = item(QStringLiteral("pinAction"))) && pin->isVisible(); }));
    ASSERT_TRUE(tivora::test::waitPopupOpened(pin));
    tivora::test::clickItem(window.get(), pin);
    QQuickItem *notice = item(QStringLiteral("listNotice"));
    ASSERT_TRUE(notice);
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }, 10000));
    const QString said = notice->property("text").toString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("置顶失败："))) << said.toStdString();
    EXPECT_TRUE(notice->property("failure").toBool());
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-pin-refused.png"), 300);
}

// The agent's own quick replies, in the drawer that 快捷回复设置's "编辑" opens: one is changed through its pen and
// then deleted through its ×, and the service holds each change.
TEST_F(DeskOfflineRowsTest, AnOwnQuickReplyIsEditedAndDeletedThroughTheService)
{
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    const auto ownReplies = [&] {
        httplib::Client client("127.0.0.1", customerService.port());
        const auto answer = client.Get("/csQuickReply/v1/pc/getCustomQuickReplys");
        return answer ? tivora::peers::jsonObjectOf(answer->body)["data"] : Json::Value();
    };
    ASSERT_EQ(ownReplies().size(), 5u);
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("navSetting")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("quickReplyItem")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("btnEdit")));
    QList<QQuickItem *> pens;
    ASSERT_TRUE(waitUntil([&] {
        pens.clear();
        tivora::test::findAll(window->contentItem(), QStringLiteral("btnEditReply"), pens);
        return pens.size() == 5;
    })) << pens.size();
    tivora::test::clickItem(window.get(), pens.first());
    QQuickWindow *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = shownWindow(QStringLiteral("editCustomMsgPage"))) != nullptr; }));
    QQuickItem *area = tivora::test::findItem(editor->contentItem(), QStringLiteral("contentArea"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("您好，对不起，让您久等了"));
    tivora::test::clickItem(editor, area);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("Just a moment"))
        QTest::keyClick(editor, c.toLatin1());
    ASSERT_TRUE(tivora::test::clickWhenShown(editor, QStringLiteral("btnOk")));
    ASSERT_TRUE(waitUntil([&] { return !editor->isVisible(); })) << "the editor stays open after the change was kept";
    const Json::Value edited = ownReplies();
    ASSERT_EQ(edited.size(), 5u);
    EXPECT_EQ(edited[0]["replyContent"].asString(), "Just a moment");
    EXPECT_EQ(edited[0]["relId"].asInt(), 1);
    QQuickItem *drawer = item(QStringLiteral("quickReplySettingPage"));
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(waitUntil([&] { return shownText(drawer).contains(QStringLiteral("Just a moment")); }));

    QList<QQuickItem *> crosses;
    tivora::test::findAll(drawer, QStringLiteral("btnDeleteReply"), crosses);
    ASSERT_FALSE(crosses.isEmpty());
    tivora::test::clickItem(window.get(), crosses.first());
    QQuickWindow *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = shownWindow(QStringLiteral("deleteReplyDialog"))) != nullptr; }));
    ASSERT_TRUE(tivora::test::clickWhenShown(ask, QStringLiteral("btnOk")));
    ASSERT_TRUE(waitUntil([&] { return ownReplies().size() == 4u; }));
    for (const Json::Value &own : ownReplies())
        EXPECT_NE(own["relId"].asInt(), 1);
    QQuickItem *notice = tivora::test::findItem(drawer, QStringLiteral("replyNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->property("text").toString(), QStringLiteral("已删除：Just a moment"));
    QQuickItem *rows = tivora::test::findItem(drawer, QStringLiteral("quickReplyList"));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(waitUntil([&] { return !shownText(rows).contains(QStringLiteral("Just a moment")); }));
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-own-reply-deleted.png"), 300);
}
