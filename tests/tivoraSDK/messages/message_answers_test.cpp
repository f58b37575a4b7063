// The IM server's answers to messages this user sent, pushed by the loopback server: accepted, refused with a
// notice, unknown, and the answers to retractions. User 1001 is signed in; the cache runs on the test's thread.
#include "message_testsupport.h"

#include "appstate.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/messagemodel.h"
#include "task/messagereceivedqueue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::ImHeader;
using tivora::test::waitUntil;

namespace {

// Base for the times in these tests. A message gets this plus its id, an answer gets this plus
// 90000, so with ids below 900 an answer is later than the messages.
constexpr long long kSentTime = 1700000000000LL;

// Each test stores and shows a message with sent(), has the loopback server push an answer for its
// id with answer(), and waits until the outcome is visible. Outcomes are read in two places that
// must agree, the database through stored() and the cache's model through shownState(). The entity
// returned by sent() is a copy from before the answer; it serves for its ids and original values,
// not for the current state.
class MessageAnswersTest : public tivora::test::SdkImTest
{
protected:
    void SetUp() override
    {
        SdkImTest::SetUp();
        cache = TivoraRuntimeCache::instance();
        // The received queue is started before the connection, so it is already running when the
        // first answer is pushed.
        MessageReceivedQueue::intance()->startReceived();
        connect();
    }

    // A message this user sent and the cache shows, stored with the server id msgId.
    ChatMsgEntity sent(const QString &msgId, int chatMode = 1, int to = 20002, const QString &type = "txt",
                       const QString &body = R"({"text":"hello"})")
    {
        ChatMsgEntity message;
        // The local id differs from the server id, "{local-801}" for "801", so a mix-up of the two
        // shows in the checks.
        message.setId("{local-" + msgId + "}");
        message.setMsgId(msgId);
        message.setConversationId(QStringLiteral("%1__1001__%2").arg(chatMode).arg(to));
        message.setFrom(1001);
        message.setTo(to);
        message.setMsgType(type);
        message.setMsgBody(body);
        message.setMsgContent(QStringLiteral("hello"));
        // Message 801 gets the time 1700000000801, so each id has a time of its own and a copied
        // time can be traced to its message.
        message.setMsgTime(kSentTime + msgId.toLongLong());
        // Starts in state 1, so a later 3 or -1 can only come from the answer.
        message.setMsgState(1);
        message.setIsReaded(true);
        return storeShown(message, chatMode, to);
    }

    // The header repeats the sent message's id, sender and receiver; reply set to 1 marks it as an
    // answer and not a new message. The error text is pasted into the JSON as it is, so it must
    // not contain quotes or backslashes.
    void answer(const QString &msgId, int code, int chatMode = 1, int to = 20002, const std::string &error = "")
    {
        ImHeader header;
        header.apiId = 1003;
        header.id = msgId.toLongLong();
        header.from = 1001;
        header.to = to;
        header.reply = 1;
        header.chatMode = std::uint8_t(chatMode);
        header.time = double(kSentTime + 90000);
        ASSERT_TRUE(peer.sendFrame(header, R"({"api":"Message","code":)" + std::to_string(code) + R"(,"error":")" +
                                               error + R"(","data":{}})"));
    }

    // Reads the database anew on each call, so it can be polled. When no row has the id, the
    // returned entity has an empty id, which the retraction test uses to see that a message is
    // gone.
    static ChatMsgEntity stored(const QString &msgId) { return ChatMsgDao().getChatMsg(msgId); }

    // Gives -99 when the cache has no model for the message. That is none of the states used here,
    // so a wait on 3 or -1 goes on and does not pass by mistake.
    int shownState(const ChatMsgEntity &message)
    {
        const tivoraSDK::MessageModel *model = cache->getMessageModel(message.conversationId(), message.id());
        return model ? int(model->getMsgState()) : -99;
    }

    // Picks the "cmd" rows among up to 100 of the conversation, which leaves out the sent message
    // itself.
    static QList<ChatMsgEntity> notices(const QString &conversationId)
    {
        QList<ChatMsgEntity> found;
        ChatMsgDao dao;
        const QList<ChatMsgEntity> rows = dao.getChatMsgList(conversationId, 100);
        for (const ChatMsgEntity &row : rows)
            if (row.msgType() == QLatin1String("cmd"))
                found << row;
        return found;
    }

    TivoraRuntimeCache *cache = nullptr;
};

TEST_F(MessageAnswersTest, AnAcceptedMessageIsFinalInTheStoreAndTheModel)
{
    // The answer carries the id of a stored message: it is no duplicate delivery.
    const ChatMsgEntity message = sent("801");
    answer("801", 0);
    ASSERT_TRUE(waitUntil([&] { return stored("801").msgState() == 3 && shownState(message) == 3; }));
    EXPECT_TRUE(notices(message.conversationId()).isEmpty());
    // The received time moves to the answer's own time, 1700000090000, and not to the message's
    // 1700000000801.
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kSentTime + 90000);
    EXPECT_TRUE(framesOf(1045).empty());
    EXPECT_TRUE(log.recordsContaining("重复消息").isEmpty());
}

TEST_F(MessageAnswersTest, ARefusedMessageFailsWithANoticeOfWhy)
{
    struct Case
    {
        const char *msgId;
        int code;
        int chatMode;
        int to;
        const char *notice;
    };
    // Every case has its own receiver and so its own conversation, which is why exactly one notice
    // can be expected in each. The first seven codes have a fixed text; 636, 700 and 1 show the
    // server's error text instead.
    const Case cases[] = {
        {"811", 635, 1, 20002, "对方还没回应你哦~再等一等"},
        {"812", 642, 1, 20003, "对方已结束临时聊天"},
        {"813", 643, 1, 20004, "对方拒绝接收陌生人消息"},
        {"814", 646, 1, 20005, "你已结束临时聊天"},
        {"815", 648, 1, 20006, "对方拒收您的消息哦！"},
        {"816", 649, 2, 555, "您被移除群聊"},
        {"817", 650, 2, 556, "该群已解散!"},
        {"818", 636, 1, 20007, "server says no"},
        {"819", 700, 1, 20008, "server says no"},
        {"820", 1, 2, 557, "server says no"},
    };
    for (const Case &c : cases) {
        const ChatMsgEntity message = sent(c.msgId, c.chatMode, c.to);
        // The same error text is sent with every code, so the cases with a fixed text also prove
        // that it takes precedence over the server's.
        answer(c.msgId, c.code, c.chatMode, c.to, "server says no");
        ASSERT_TRUE(waitUntil([&] { return stored(c.msgId).msgState() == -1 && shownState(message) == -1; })) << c.code;
        const QList<ChatMsgEntity> found = notices(message.conversationId());
        ASSERT_EQ(found.size(), 1) << c.code;
        EXPECT_EQ(found.first().msgContent(), QString::fromUtf8(c.notice)) << c.code;
        EXPECT_TRUE(found.first().isReaded());
        EXPECT_EQ(found.first().msgState(), 3);
        EXPECT_TRUE(waitUntil([&] { return cache->getMessageModel(message.conversationId(), found.first().id()); }))
            << c.code;
    }
    // The log keeps the server's error even for 649, where the user is shown the fixed text.
    EXPECT_TRUE(log.waitForRecord("fail msgId:816,code:649,error:server says no"));
}

TEST_F(MessageAnswersTest, AnAnswerForAnUnknownIdAddsNothing)
{
    answer("899", 0);
    answer("898", 649);
    // Waits for the record of the answer pushed last before looking for leftovers.
    EXPECT_TRUE(log.waitForRecord("unknown msgId:898"));
    // Delivers what is already posted to this thread, so a conversation added by mistake would be
    // in the cache before the check.
    QCoreApplication::sendPostedEvents();
    ChatMsgDao dao;
    EXPECT_TRUE(dao.getChatMsgList("1__1001__20002", 100).isEmpty());
    EXPECT_EQ(cache->getConversationModel("1__1001__20002"), nullptr);
}

TEST_F(MessageAnswersTest, AnAcceptedRetractionReplacesTheMessageARefusedOneKeepsIt)
{
    const ChatMsgEntity kept = sent("850");
    // A retraction is a message with its own id, 851, whose body names the message to take back,
    // 850. The refusal therefore fails 851 and leaves 850 with its row.
    const ChatMsgEntity refusedRetraction = sent("851", 1, 20002, "retract", R"({"retractId":"850"})");
    answer("851", 655);
    ASSERT_TRUE(waitUntil([&] { return stored("851").msgState() == -1; }));
    EXPECT_EQ(stored("850").id(), kept.id());

    const ChatMsgEntity retracted = sent("860");
    sent("861", 1, 20002, "retract", R"({"retractId":"860"})");
    // The spy has to exist before the answer is pushed, or the signal could be missed.
    QSignalSpy replaced(cache, &TivoraRuntimeCache::retractMessage);
    answer("861", 0);
    ASSERT_TRUE(waitUntil([&] { return stored("860").id().isEmpty(); }));
    const ChatMsgEntity record = stored("861");
    EXPECT_EQ(record.msgContent(), "您撤回了一条消息");
    // The record keeps the retraction's id 861 but takes the time of the message it replaces,
    // 1700000000860, so it sorts where that message stood.
    EXPECT_EQ(record.msgTime(), retracted.msgTime());
    EXPECT_EQ(record.msgState(), 3);
    // The body no longer just names the message: it now holds its id, type and content, which are
    // kept here after row 860 is gone.
    const QJsonObject body = QJsonDocument::fromJson(record.msgBody().toUtf8()).object();
    EXPECT_EQ(body.value("msgId").toString(), "860");
    EXPECT_EQ(body.value("msgType").toString(), "txt");
    EXPECT_EQ(body.value("msgContent").toString(), "hello");
    // The host is told to replace the shown message by the record.
    ASSERT_TRUE(waitUntil([&] { return replaced.count() == 1; }));
    // The signal carries the local id, "{local-860}", not the server id.
    EXPECT_EQ(replaced.first().first().toString(), retracted.id());
}

} // namespace
