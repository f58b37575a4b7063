// The desk's two conversation groups in the real window on the real engine: customers' messages pushed by the
// pipeline peer move a conversation offline and back, each move reported to the customer-service peer, without a
// second row and without moving another conversation. A customer whose name holds markup is shown as written.

#include "bigpictures.h"
#include "deskwindow_fixture.h"
#include "markuptexts.h"
#include "quickitems.h"

#include "customerservicescript.h"
#include "pushbodies.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>

#include <json/value.h>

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
            for (ConversationListModel *list : {service()->conversationListModel(), service()->offlineListModel()})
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

TEST_F(DeskOfflineRowsTest, ACustomerGoesOfflineAndComesBackInOneRowAndNoOtherConversationMoves)
{
    openDeskMainPage();
    ASSERT_FALSE(HasFatalFailure());
    ConversationListModel *active = service()->conversationListModel();
    ConversationListModel *offline = service()->offlineListModel();
    say("c1-1", "c1", "你好");
    say("c2-1", "c2", "在吗");
    say("c3-1", "c3", "hello");
    ASSERT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(0)人"); }));

    // c1, the last row, goes offline: its new message sorts it first, where c3 stood.
    say("c1-2", "c1", "客户已离线");
    ASSERT_TRUE(waitUntil([&] { return ids(offline) == QStringList{"0_u1_c1"}; }))
        << ids(offline).join(' ').toStdString();
    EXPECT_EQ(statusReports(1), QStringList{"0_u1_c1=0"});
    EXPECT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(1)人"); }));
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-customer-offline.png"));

    // The agent's own text never moves a row.
    say("u1-1", "c2", "客户已离线", true);
    EXPECT_EQ(ids(offline), QStringList{"0_u1_c1"});
    EXPECT_TRUE(ids(active).contains("0_u1_c2"));

    // c1 writes again: the offline row takes the message and moves back; no second row.
    say("c1-3", "c1", "我回来了");
    ASSERT_TRUE(waitUntil([&] { return ids(offline).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return ids(active).count("0_u1_c1") == 1; }));
    for (const char *key : {"0_u1_c1", "0_u1_c2", "0_u1_c3"})
        EXPECT_EQ(ids(active).count(key), 1) << key << ": " << ids(active).join(' ').toStdString();
    EXPECT_EQ(active->getConversationItem("0_u1_c1").lastMesssageId, QStringLiteral("c1-3"));
    EXPECT_EQ(statusReports(2), (QStringList{"0_u1_c1=0", "0_u1_c1=1"}));
    EXPECT_TRUE(waitUntil([&] { return offlineTitle() == QStringLiteral("已离线(0)人"); }));
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-customer-back.png"));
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
