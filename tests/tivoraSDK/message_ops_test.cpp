// Sending and retracting messages through the IM service: the id of the right entry type, the stored row and the
// model stamped with it, the frame on the wire; messages that cannot go are failed by their local id; the
// retraction notice and its frame.
#include "imservice_testsupport.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/messagemodel.h"
#include "client/client.h"
#include "client/tivoramessagemanager.h"
#include "impeer.h"
#include "sdktimings.h"
#include "tivoraimservice.h"
#include "webapipeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::ImPeer;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::LogCapture;
using tivora::test::TempDir;
using tivora::test::waitUntil;
using tivoraSDK::MessageModel;

namespace {

// Each test stores an outgoing row, builds a model with the same local id, hands the model to the
// IM service and then compares four places: the query the id service got, the frame the loopback
// server got, the stored row and the model. The local id ties row and model together, so both must
// be given the same one. The connection is left to the tests, because one of them needs to begin
// without it.
class MessageOpsTest : public tivora::test::ImServiceTestBase
{
protected:
    void SetUp() override
    {
        // The base goes first: it points the SDK at the loopback servers and the sandbox folder,
        // which must hold before user 1001 signs in and the databases are prepared.
        ImServiceTestBase::SetUp();
        useDatabases();
    }

    void connect() { connectService(); }

    // An empty msgId stands for a message that has not been given a server id yet; the retraction
    // tests pass one, since a retraction has to name the message it takes back.
    ChatMsgEntity storeOutgoing(const QString &localId, const QString &conversationId, const QString &msgId = {})
    {
        ChatMsgEntity row;
        row.setId(localId);
        row.setMsgId(msgId);
        row.setConversationId(conversationId);
        row.setFrom(1001);
        // The receiver is the third part of the conversation id: "2__1001__300" splits into "2",
        // "1001" and "300", giving 300. An id with fewer parts would give 0.
        row.setTo(conversationId.split("__").value(2).toInt());
        row.setMsgType(QStringLiteral("txt"));
        row.setMsgBody(R"({"text":"hi"})");
        row.setMsgState(1);
        EXPECT_TRUE(ChatMsgDao().saveChatMsg(row));
        return row;
    }

    // Sets no server id or time, so whatever a test later reads from those two was put there by
    // the send.
    void fill(MessageModel &model, const QString &localId, int chatMode, int to)
    {
        model.setLocalMsgId(localId);
        model.setFrom(1001);
        model.setTo(to);
        model.setChatMode(ChatModeClass::ChatMode(chatMode));
        model.setMsgType(MsgTypeClass::MsgType(0));
        model.setMsgBody(QJsonObject{{"text", "hi"}});
        model.setMsgState(MsgStateClass::MsgState(1));
    }

    // A body that is not a JSON object comes back as an empty object, so the lookups on it yield
    // empty values and the expectations fail without a crash.
    static QJsonObject bodyOf(const tivora::peers::ImFrame &frame)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object();
    }

    // Only the newest request counts, so this has to be read before anything else asks the web
    // server. With no request at all it gives an empty string, which matches none of the expected
    // queries.
    std::string lastQuery() const { return web.requests().empty() ? std::string() : web.requests().back().query; }
};

// The text leaves in the frame and nowhere else: no log record or debug line holds it.
TEST_F(MessageOpsTest, AOneToOneTextGoesUnderAFriendId)
{
    connect();
    storeOutgoing("L1", "1__1001__20002");
    MessageModel model;
    fill(model, "L1", 1, 20002);
    model.setMsgBody(QJsonObject{{"text", "你好 zq-sdk-marker"}});
    TivoraIMService::intance()->sendTxtMessage(&model);

    // The frame carries the id in its header, so once it has arrived the id request is over and
    // its query can be checked.
    const auto sent = peer.waitForFrame(1003, 15s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(lastQuery(), "entrytype=1&myid=1001&partnerid=20002");
    EXPECT_EQ(sent->header.id, 900000000001LL);
    EXPECT_EQ(sent->header.from, 1001);
    EXPECT_EQ(sent->header.to, 20002);
    EXPECT_EQ(sent->header.chatMode, 1);
    const QJsonObject data = bodyOf(*sent).value("data").toObject();
    EXPECT_EQ(data.value("subType").toString(), "txt");
    EXPECT_EQ(data.value("body").toObject().value("text").toString(), "你好 zq-sdk-marker");
    // Holds both when tokenIds is absent and when it is an empty array; a one-to-one text just
    // must not mention anyone.
    EXPECT_FALSE(data.contains("tokenIds") && !data.value("tokenIds").toArray().isEmpty());

    // The row and the model must end up with the same id as the frame header, 900000000001, and
    // with the same time as each other.
    const ChatMsgEntity row = ChatMsgDao().getChatMsgById("L1");
    EXPECT_EQ(row.msgId(), "900000000001");
    EXPECT_EQ(row.msgTime(), 1700000000001);
    EXPECT_EQ(model.getMsgId(), "900000000001");
    EXPECT_EQ(model.getMsgTime(), 1700000000001);
    // Written out from the log's thread: the sent frame's line is awaited before the look.
    EXPECT_TRUE(waitUntil([&] { return log.everything().contains("900000000001"); }));
    // Only the ASCII end of the text is searched for, so the match does not depend on how the
    // Chinese characters would be written to the log.
    EXPECT_FALSE(log.everything().contains("zq-sdk-marker")) << log.everything().toStdString();
}

TEST_F(MessageOpsTest, AGroupTextGoesUnderAGroupIdWithItsMentions)
{
    connect();
    storeOutgoing("L2", "2__1001__300");
    MessageModel model;
    fill(model, "L2", 2, 300);
    model.setToUserIds({5, 6});
    TivoraIMService::intance()->sendTxtMessage(&model);

    const auto sent = peer.waitForFrame(1003, 15s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(lastQuery(), "entrytype=2&groupid=300");
    EXPECT_EQ(sent->header.chatMode, 2);
    // The user ids 5 and 6 are set as numbers but travel as strings. The array comparison is
    // strict about type and order.
    EXPECT_EQ(bodyOf(*sent).value("data").toObject().value("tokenIds").toArray(), (QJsonArray{"5", "6"}));
}

TEST_F(MessageOpsTest, AMessageThatCannotGoIsFailedByItsLocalId)
{
    // No connection: failed without asking for an id.
    storeOutgoing("L3", "1__1001__20002");
    MessageModel offline;
    fill(offline, "L3", 1, 20002);
    // The connection has not been started here. The state is read straight after the call, so the
    // failure has to be set before sendTxtMessage returns.
    TivoraIMService::intance()->sendTxtMessage(&offline);
    EXPECT_EQ(int(offline.getMsgState()), -1);
    EXPECT_EQ(ChatMsgDao().getChatMsgById("L3").msgState(), -1);
    EXPECT_TRUE(web.requests().empty());

    // Connected, but no id: failed, not sent, no id stored.
    connect();
    // Replaces the working id answer from the base set-up. The service is connected by now, so the
    // missing id is the only reason left for the failure.
    web.setAnswer("/msgid", WebAnswer::raw(200, R"({"id":null})"));
    storeOutgoing("L4", "1__1001__20002");
    MessageModel noId;
    fill(noId, "L4", 1, 20002);
    TivoraIMService::intance()->sendTxtMessage(&noId);
    EXPECT_EQ(int(noId.getMsgState()), -1);
    const ChatMsgEntity row = ChatMsgDao().getChatMsgById("L4");
    EXPECT_EQ(row.msgState(), -1);
    EXPECT_TRUE(row.msgId().isEmpty());
    // Nothing signals that a frame was not sent, so the test gives it 300ms to turn up.
    EXPECT_FALSE(peer.waitForFrame(1003, 300ms));

    TivoraIMService::intance()->sendTxtMessage(nullptr);
    EXPECT_TRUE(log.waitForRecord("sendTxtMessage: no message"));
}

TEST_F(MessageOpsTest, ARetractionIsStoredAndSentInTheConversationsMode)
{
    connect();
    storeOutgoing("L5", "2__1001__300", "777");
    TivoraIMService::intance()->retractMessage(0, "L5");

    const auto sent = peer.waitForFrame(1003, 15s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(lastQuery(), "entrytype=3");
    // Mode and receiver come from the stored message's conversation: "2__1001__300" gives chat
    // mode 2 and receiver 300.
    EXPECT_EQ(sent->header.chatMode, 2);
    EXPECT_EQ(sent->header.to, 300);
    const QJsonObject data = bodyOf(*sent).value("data").toObject();
    EXPECT_EQ(data.value("subType").toString(), "retract");
    EXPECT_EQ(data.value("body").toObject().value("retractId").toString(), "777");

    // The notice is a row of its own, stored under the new id that went out in the header, while
    // its body points to the retracted message by 777.
    const ChatMsgEntity notice = ChatMsgDao().getChatMsg(QString::number(sent->header.id));
    EXPECT_EQ(notice.msgType(), "retract");
    EXPECT_EQ(notice.conversationId(), "2__1001__300");
    EXPECT_EQ(notice.msgState(), 1);
    EXPECT_TRUE(notice.isReaded());
    EXPECT_EQ(QJsonDocument::fromJson(notice.msgBody().toUtf8()).object().value("retractId").toString(), "777");
    EXPECT_EQ(ChatMsgDao().getChatMsgById("L5").msgId(), "777"); // the retracted message stays as it was

    // An unknown local id does nothing.
    const std::size_t requests = web.requests().size();
    TivoraIMService::intance()->retractMessage(0, "no-such");
    // One 1003 frame has already arrived from the first retraction; the last argument makes the
    // wait pass over it and look for a second.
    EXPECT_FALSE(peer.waitForFrame(1003, 300ms, 1));
    EXPECT_EQ(web.requests().size(), requests);
}

// Without an id from the id service neither a retraction nor an offline request goes out; each leaves its
// error record, and the retraction stores no notice.
TEST_F(MessageOpsTest, WithoutAnIdNeitherARetractionNorAnOfflineRequestIsSent)
{
    connect();
    storeOutgoing("L6", "1__1001__20002", "778");
    // Here the id is the string "0", not null as in the failed text above; both must count as
    // having no id.
    web.setAnswer("/msgid", WebAnswer::raw(200, R"({"id":"0"})"));

    TivoraIMService::intance()->retractMessage(0, "L6");
    EXPECT_TRUE(log.waitForRecord("retractMessage localId:L6 not retracted: no message id"));
    EXPECT_FALSE(Tivora::IM::Client::instance()->messageManager().getOfflineMessageRequest(
        Tivora::IM::TivoraMessageManager::DownLoading));
    EXPECT_TRUE(log.waitForRecord("no message id lastTime:"));

    EXPECT_FALSE(peer.waitForFrame(1003, 300ms));
    // The wait before this one has already given both calls their 300ms, so a look without waiting
    // is enough for 1101.
    EXPECT_FALSE(peer.waitForFrame(1101, 0ms));
    // The original text L6 is still in this conversation, so the rows are checked by type and the
    // list is not expected to be empty.
    for (const ChatMsgEntity &row : QList<ChatMsgEntity>(ChatMsgDao().getChatMsgList("1__1001__20002", 10)))
        EXPECT_NE(row.msgType(), "retract");
}

// Needs no fixture: the table is asked directly, without servers, databases or a signed-in user.
TEST(SdkMessageTypes, BodyTypeNamesByTable)
{
    // Types 1, 6 and 8 are listed with an empty name on purpose: a type without a name must give
    // an empty string and not a neighbour's name.
    const QList<QPair<int, QString>> cases{{0, "txt"},  {1, ""}, {2, "audio"},    {3, "img"}, {4, "video"},
                                           {5, "file"}, {6, ""}, {7, "userCard"}, {8, ""},    {12, "gif"}};
    for (const auto &c : cases)
        EXPECT_EQ(TivoraIMService::intance()->getMsgType(MsgTypeClass::MsgType(c.first)), c.second) << c.first;
}

} // namespace
