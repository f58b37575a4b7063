// Packets of the IM server through the receive queue: the dispatch by apiId, the duplicate test, the offline pull
// page by page, and the logout. The IM service connects to the loopback IM server; ids come from the loopback id
// service; the user's databases lie in the sandbox.
#include "imservice_testsupport.h"

#include "accountevents.h"
#include "appstate.h"
#include "cache/dao/chatmsgdao.h"
#include "client/client.h"
#include "client/tivoramessagemanager.h"
#include "impeer.h"
#include "sdktimings.h"
#include "task/messagereceivedqueue.h"
#include "tivoraimservice.h"
#include "webapipeer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tivora::IM::TivoraMessageManager;
using tivora::peers::encodeImFrame;
using tivora::peers::ImHeader;
using tivora::peers::ImPeer;
using tivora::peers::OfflineRecord;
using tivora::peers::WebApiPeer;
using tivora::test::LogCapture;
using tivora::test::TempDir;
using tivora::test::waitUntil;

namespace {

using tivora::test::settle;

// Every frame is addressed to user 1001 and carries the same time, so frames made here differ only
// in apiId, id, sender and body. The id is what the duplicate test compares with the stored msgId.
std::string frame(int apiId, long long id, int from, const std::string &body = R"({"api":"X","data":{}})")
{
    ImHeader header;
    header.apiId = apiId;
    header.id = id;
    header.from = from;
    header.to = 1001;
    header.time = 1700000000000.0;
    return encodeImFrame(header, body);
}

class ReceiveQueueTest : public tivora::test::ImServiceTestBase
{
protected:
    void SetUp() override
    {
        ImServiceTestBase::SetUp();
        useDatabases();
    }

    void connect()
    {
        connectService();
        // The tests push frames from the server side, so the connection has to be there before the
        // first send.
        ASSERT_TRUE(peer.waitForConnections(1, 15s));
    }

    // Searches everything captured so far and consumes nothing: a text logged before the call
    // satisfies it at once, so within one test a text can prove only its first occurrence.
    bool waitForQtMessage(const QString &text)
    {
        return waitUntil([&] { return tivora::test::capturedQtMessages().join('\n').contains(text); });
    }

    // Keeps the order in which the server got the frames. A body that is not JSON gives an empty
    // object but still counts as a request.
    std::vector<QJsonObject> offlineRequests() const
    {
        std::vector<QJsonObject> found;
        for (const auto &f : peer.frames())
            if (!f.ping && f.header.apiId == 1101)
                found.push_back(
                    QJsonDocument::fromJson(QByteArray::fromStdString(f.body)).object().value("data").toObject());
        return found;
    }
};

TEST_F(ReceiveQueueTest, DispatchesByApiIdAndDropsStoredIds)
{
    // The row must exist before frame 555 arrives. Its local id differs from its msgId, so a match
    // can only come from the server's id.
    ChatMsgEntity stored;
    stored.setId(QStringLiteral("{local-1}"));
    stored.setMsgId(QStringLiteral("555"));
    stored.setConversationId(QStringLiteral("1__1001__20002"));
    stored.setMsgType(QStringLiteral("txt"));
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(stored));
    connect();
    MessageReceivedQueue::intance()->startReceived();

    ASSERT_TRUE(peer.sendRaw(frame(1010, 555, 20002)));
    EXPECT_TRUE(log.waitForRecord("重复消息 msgId： 555"));

    // 557 is not stored, so this frame passes the duplicate test and gets as far as the dispatch,
    // which has no case for 4242.
    ASSERT_TRUE(peer.sendRaw(frame(4242, 557, 20002)));
    EXPECT_TRUE(log.waitForRecord("未处理消息 apiId: 4242"));

    // Two frames in one write, which the receiver has to split. The 1010 frame sent after them is
    // the marker: once its handler has logged, the missing records for 0 and -3 mean they were
    // passed over, not that they are still on the way.
    ASSERT_TRUE(peer.sendRaw(frame(0, 556, 20002) + frame(-3, 558, 20002)));
    ASSERT_TRUE(peer.sendRaw(frame(1010, 559, 20002)));
    EXPECT_TRUE(waitForQtMessage("TivoraUserManager::receivedUpdateUser"));
    EXPECT_TRUE(log.recordsContaining("msgId： 556").isEmpty());
    EXPECT_TRUE(log.recordsContaining("未处理消息 apiId: 0").isEmpty());
    EXPECT_TRUE(log.recordsContaining("未处理消息 apiId: -3").isEmpty());

    // A chat message goes through the queue's thread; the server's answer to the user's own goes straight on.
    ASSERT_TRUE(peer.sendRaw(frame(1003, 560, 20002)));
    EXPECT_TRUE(waitForQtMessage("TivoraMessageManager::saveOnlineMessage"));
    ImHeader answer;
    answer.apiId = 1003;
    answer.id = 555; // answers are never taken for duplicates
    answer.from = 1001;
    answer.reply = 1;
    ASSERT_TRUE(peer.sendFrame(answer, R"({"api":"Message","code":0,"data":{}})"));
    EXPECT_TRUE(waitForQtMessage("TivoraMessageManager::responseImCallbackReceiveMessage"));
}

// 1205 stored frames come in a page of 1200 and a last page of 5; each request says where the client stands.
TEST_F(ReceiveQueueTest, PullsOfflinePagesUntilTheLastOne)
{
    std::vector<OfflineRecord> stored;
    const long long base = 1700000000000LL;
    // Ids run from 1001 to 2200, clear of 3001 to 3004 below, so no record is a duplicate of
    // another. Times rise by one, which lets lastTime name the exact record reached.
    for (int i = 1; i <= 1200; ++i)
        stored.push_back({1003, base + i, frame(1003, 1000 + i, 20002, R"({"api":"Message","data":{}})"), true});
    stored.push_back({1003, base + 1201, frame(1003, 3001, 20002), false});
    stored.push_back({1013, base + 1202, frame(1013, 3002, 20002), false});
    stored.push_back({1020, base + 1203, frame(1020, 3003, 20002), false});
    stored.push_back({1010, base + 1204, frame(1010, 3004, 20002), false});
    // Cannot be decoded, yet its time still moves the position on to base + 1205 and it counts
    // among the five of the last page.
    stored.push_back({1003, base + 1205, "not a frame", false});
    tivora::peers::serveOfflinePages(peer, stored);
    connect();

    // Only this request is made by the test; the other three follow from the pages received.
    EXPECT_TRUE(
        Tivora::IM::Client::instance()->messageManager().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    // Every record of the first page is stored, one transaction each, before the next page is asked for.
    ASSERT_TRUE(waitUntil([&] { return offlineRequests().size() >= 4; }, 120000)) << offlineRequests().size();
    // Leaves time for a surplus fifth request to show up before the exact count.
    settle(300);
    const auto requests = offlineRequests();
    ASSERT_EQ(requests.size(), 4u);
    // Requests 0 and 1 fetch the pages, from time 0 and from base + 1200, with a page size of
    // 1200. Requests 2 and 3 fetch nothing, hence size 0, and only report states 1 and 2.
    const int states[] = {0, 0, 1, 2};
    const int sizes[] = {1200, 1200, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].value("clientState").toInt(), states[i]) << i;
        EXPECT_EQ(requests[i].value("pageSize").toInt(), sizes[i]) << i;
        EXPECT_EQ(requests[i].value("userId").toInt(), 1001);
    }
    // Read as long long because these times exceed the int range, where toInt() would return its
    // default of 0.
    EXPECT_EQ(requests[0].value("lastTime").toVariant().toLongLong(), 0);
    EXPECT_EQ(requests[1].value("lastTime").toVariant().toLongLong(), base + 1200);
    // The last page is announced once it is stored, with the time of what is stored.
    EXPECT_EQ(requests[2].value("lastTime").toVariant().toLongLong(), base + 1205);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), base + 1205);

    EXPECT_EQ(log.recordsContaining("receiveOfflineMessageResponse error content:").size(), 1);
    // 1010 has a handler when it arrives online, but not in an offline page.
    EXPECT_EQ(log.recordsContaining("未处理的离线消息 apiId: 1010").size(), 1);
    EXPECT_TRUE(log.recordsContaining("apiId: 1013").isEmpty());
    EXPECT_TRUE(log.recordsContaining("apiId: 1020").isEmpty());
    EXPECT_EQ(log.recordsContaining("拉取离线消息结束 msgCount:5").size(), 1);
}

TEST_F(ReceiveQueueTest, AFailedPageEndsThePull)
{
    tivora::peers::serveOfflinePages(peer, {{1003, 5, frame(1003, 1, 20002), false}}, 1);
    connect();
    Tivora::IM::Client::instance()->messageManager().getOfflineMessageRequest(TivoraMessageManager::DownLoading);
    EXPECT_TRUE(log.waitForRecord("获取离线消息失败"));
    settle(300);
    // A single request means that the failure led neither to a retry nor to a report of state 1 or
    // 2.
    EXPECT_EQ(offlineRequests().size(), 1u);
}

TEST_F(ReceiveQueueTest, ALogoutEmptiesTheWaitingListAndTheThreadGoesOn)
{
    MessageReceivedQueue *queue = MessageReceivedQueue::intance();
    // The queue has not been started yet, so nothing takes these messages and the count stays at
    // exactly 3.
    for (int i = 0; i < 3; ++i)
        queue->pushMessage(QJsonObject{{"apiId", 1003}, {"id", QString::number(i)}});
    EXPECT_EQ(queue->waitingCount(), 3);
    emit AccountEvents::instance()->logout();
    EXPECT_TRUE(waitUntil([&] { return queue->waitingCount() == 0; }));
    EXPECT_TRUE(queue->isRunning());

    // Started again after the logout; the message pushed next shows that the surviving thread
    // still does its work.
    queue->startReceived();
    queue->pushMessage(QJsonObject{{"apiId", 1003}, {"id", "9"}});
    EXPECT_TRUE(waitForQtMessage("TivoraMessageManager::saveOnlineMessage"));
}

} // namespace
