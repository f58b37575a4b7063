// The send queue: which messages may go (by table), what a refused message leaves behind, what a sent one carries
// to the wire, the store and the model the cache shows; push order; file messages to the upload queue; the
// logout. The runtime cache lives on the test's main thread, which the waits keep serving.
#include "imservice_testsupport.h"

#include "accountevents.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/messagemodel.h"
#include "cache/tivoraruntimecache.h"
#include "task/fileuploadqueue.h"
#include "task/messagesendqueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace std::chrono_literals;
using tivora::peers::ImFrame;
using tivora::test::settle;
using tivora::test::waitUntil;
using tivoraSDK::MessageModel;

namespace {

constexpr int kMe = 1001;

void cacheGroup(int groupId, bool dismissed, bool removed)
{
    GroupEntity group;
    group.setGroupId(groupId);
    group.setGroupName(QStringLiteral("group %1").arg(groupId));
    group.setIsDismiss(dismissed);
    group.setDelFlag(removed);
    TivoraRuntimeCache::instance()->slot_setGroupModel(group);
}

void cacheContact(int userId, int relationType, int relationDelType)
{
    FriendEntity contact;
    contact.setUserId(userId);
    contact.setUserName(QStringLiteral("friend %1").arg(userId));
    contact.setRelationType(relationType);
    contact.setRelationDelType(relationDelType);
    TivoraRuntimeCache::instance()->slot_updateContactModel(contact);
}

class SendQueueTest : public tivora::test::ImServiceTestBase
{
protected:
    void SetUp() override
    {
        ImServiceTestBase::SetUp();
        useDatabases();
        tivora::peers::answerMessages(peer);
    }

    // A parentless outgoing text, as a host makes it.
    static MessageModel *text(const QString &localId, int chatMode, int chatType, int to)
    {
        auto *model = new MessageModel;
        model->setLocalMsgId(localId);
        model->setConversationId(QStringLiteral("%1__%2__%3").arg(chatMode).arg(kMe).arg(to));
        model->setFrom(kMe);
        model->setTo(to);
        model->setChatMode(ChatModeClass::ChatMode(chatMode));
        model->setChatType(ChatTypeClass::ChatType(chatType));
        model->setMsgType(MsgTypeClass::MsgType(0));
        model->setMsgContent(QStringLiteral("hello ") + localId);
        model->setMsgBody(QJsonObject{{"text", "hello " + localId}});
        model->setMsgState(MsgStateClass::MsgState(1));
        model->setSenderName(QStringLiteral("me"));
        return model;
    }

    static MessageSendQueue *startedQueue()
    {
        MessageSendQueue *queue = MessageSendQueue::instance();
        queue->startSend();
        return queue;
    }

    // The nth 1003 frame, waited for while the main thread serves the cache.
    std::optional<ImFrame> sentMessage(std::size_t nth = 0)
    {
        std::optional<ImFrame> found;
        waitUntil(
            [&] {
                std::size_t seen = 0;
                for (const ImFrame &frame : peer.frames()) {
                    if (frame.header.apiId == 1003 && seen++ == nth) {
                        found = frame;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }

    static QJsonObject dataOf(const ImFrame &frame)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object().value("data").toObject();
    }

    static ChatMsgEntity row(const QString &localId) { return ChatMsgDao().getChatMsgById(localId); }

    // The id requests, as "path?query".
    QStringList idRequests() const
    {
        QStringList found;
        for (const auto &request : web.requests())
            found.append(QString::fromStdString(request.path + "?" + request.query));
        return found;
    }
};

struct Refusal
{
    const char *name;
    int chatMode;
    int to;
    void (*prepare)();
    const char *notice;
};

void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class SendQueueRefusalTest : public SendQueueTest, public ::testing::WithParamInterface<Refusal>
{};

TEST_P(SendQueueRefusalTest, IsStoredFailedBesideItsNoticeAndAnnounced)
{
    const Refusal &c = GetParam();
    c.prepare();
    connectService();
    QStringList announced;
    QObject listener;
    QObject::connect(TivoraRuntimeCache::instance(), &TivoraRuntimeCache::addNewMessage, &listener,
                     [&](MessageModel *m) { announced.append(m->getLocalMsgId()); });

    MessageModel *model = text("R1", c.chatMode, 0, c.to);
    startedQueue()->pushMessage(model);

    ASSERT_TRUE(waitUntil([&] { return row("R1").msgState() == -1 && announced.size() >= 2; }));
    const QString conversationId = model->getConversationId();
    EXPECT_EQ(TivoraRuntimeCache::instance()->getMessageModel(conversationId, "R1"), model);
    EXPECT_EQ(int(model->getMsgState()), -1);

    ChatMsgEntity notice;
    const QList<ChatMsgEntity> rows = ChatMsgDao().getChatMsgList(conversationId, 10);
    for (const ChatMsgEntity &stored : rows)
        if (stored.msgType() == QLatin1String("cmd"))
            notice = stored;
    EXPECT_EQ(notice.msgContent(), QString::fromUtf8(c.notice));
    EXPECT_EQ(notice.msgState(), 3);
    EXPECT_EQ(notice.from(), kMe);
    EXPECT_TRUE(notice.isReaded());
    EXPECT_EQ(notice.id(), notice.msgId());
    EXPECT_TRUE(announced.contains("R1"));
    EXPECT_TRUE(announced.contains(notice.id()));

    settle(200);
    EXPECT_TRUE(idRequests().filter("entrytype=1").isEmpty() && idRequests().filter("entrytype=2").isEmpty());
    EXPECT_FALSE(peer.waitForFrame(1003, 0ms));
}

INSTANTIATE_TEST_SUITE_P(
    ByTable, SendQueueRefusalTest,
    ::testing::Values(Refusal{"DismissedGroup", 2, 300, [] { cacheGroup(300, true, false); }, "本群已解散"},
                      Refusal{"RemovedFromGroup", 2, 300, [] { cacheGroup(300, false, true); }, "你被移除群聊"},
                      Refusal{"UncachedGroup", 2, 300, [] {}, ""},
                      Refusal{"RefusingContact", 1, 20002, [] { cacheContact(20002, 2, 0); }, "对方拒绝接收您的消息"},
                      Refusal{"NotInContactsList", 1, 20002, [] { cacheContact(20002, 0, 3); },
                              "您不在对方通讯录内，有事找Ta"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// A file-helper message, a stranger's and an uncached contact's go whatever the relation says, in push order.
TEST_F(SendQueueTest, MessagesThatMayGoAreSentInPushOrder)
{
    cacheContact(20002, 2, 3);
    connectService();
    MessageSendQueue *queue = startedQueue();
    const QList<MessageModel *> pushed{text("F1", 1, 3, 20002), text("S1", 1, 1, 20002), text("U1", 1, 0, 20003)};
    for (MessageModel *model : pushed)
        queue->pushMessage(model);

    for (int n = 0; n < pushed.size(); ++n) {
        const auto sent = sentMessage(n);
        ASSERT_TRUE(sent) << n;
        EXPECT_EQ(dataOf(*sent).value("body").toObject().value("text").toString(),
                  "hello " + pushed[n]->getLocalMsgId());
        EXPECT_EQ(QString::number(sent->header.id), row(pushed[n]->getLocalMsgId()).msgId()) << n;
    }
}

// The sent message's id and time reach its row and the model the cache shows: the pushed model itself when it
// has no parent, the cache's own model beside it when it has one.
TEST_F(SendQueueTest, ASentMessageCarriesItsIdToTheRowAndTheShownModel)
{
    cacheContact(20002, 0, 0);
    cacheGroup(300, false, false);
    connectService();
    MessageSendQueue *queue = startedQueue();

    MessageModel *single = text("T1", 1, 0, 20002);
    QObject owner;
    MessageModel *group = text("G1", 2, 0, 300);
    group->setParent(&owner);
    group->setToUserIds({5, 6});
    queue->pushMessage(single);
    queue->pushMessage(group);

    const auto first = sentMessage(0);
    const auto second = sentMessage(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->header.to, 20002);
    EXPECT_EQ(first->header.chatMode, 1);
    EXPECT_EQ(dataOf(*first).value("subType").toString(), "txt");
    EXPECT_EQ(second->header.chatMode, 2);
    EXPECT_EQ(dataOf(*second).value("tokenIds").toArray(), (QJsonArray{"5", "6"}));
    const QStringList ids = idRequests();
    EXPECT_EQ(ids.filter("entrytype=1&myid=1001&partnerid=20002").size(), 1) << ids.join(' ').toStdString();
    EXPECT_EQ(ids.filter("entrytype=2&groupid=300").size(), 1) << ids.join(' ').toStdString();

    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    const QString singleId = QString::number(first->header.id);
    const QString groupId = QString::number(second->header.id);
    ASSERT_TRUE(waitUntil([&] {
        MessageModel *shown = cache->getMessageModel("2__1001__300", "G1");
        return single->getMsgId() == singleId && group->getMsgId() == groupId && shown && shown->getMsgId() == groupId;
    }));
    EXPECT_EQ(cache->getMessageModel("1__1001__20002", "T1"), single);
    EXPECT_NE(cache->getMessageModel("2__1001__300", "G1"), group);
    EXPECT_EQ(single->thread(), cache->thread());

    const ChatMsgEntity stored = row("T1");
    EXPECT_EQ(stored.msgId(), singleId);
    EXPECT_EQ(stored.msgTime(), single->getMsgTime());
    EXPECT_EQ(qint64(first->header.time), stored.msgTime());
    EXPECT_EQ(stored.msgType(), "txt");
    EXPECT_EQ(row("G1").toUserIds(), "5,6");
    EXPECT_EQ(row("G1").groupId(), 300);
    EXPECT_EQ(ConversationDao().getConversationEntity("2__1001__300").userName(), "group 300");
    EXPECT_EQ(ConversationDao().getConversationEntity("1__1001__20002").userName(), "me");
}

// A message whose model the cache does not show gets the id it was sent under on the cache's own model, however
// late the cache's thread comes to the stored row: here it is held until the queue has sent the message and
// passed on its id.
TEST_F(SendQueueTest, TheCachesOwnModelGetsTheIdWhenTheCacheComesLateToTheRow)
{
    connectService();
    MessageSendQueue *queue = startedQueue();
    QObject owner;
    // A service chat: no look-up on the cache's thread before the message goes out.
    MessageModel *first = text("S1", 1, 3, 20009);
    MessageModel *second = text("S2", 1, 3, 20009);
    first->setParent(&owner);
    second->setParent(&owner);
    queue->pushMessage(first);
    queue->pushMessage(second);

    // The queue takes the second message only when it is done with the first.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queue->waitingCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queue->waitingCount(), 0);

    const auto sent = sentMessage(0);
    ASSERT_TRUE(sent);
    const QString sentId = QString::number(sent->header.id);
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    EXPECT_TRUE(waitUntil([&] {
        MessageModel *shown = cache->getMessageModel("1__1001__20009", "S1");
        return shown && shown->getMsgId() == sentId;
    })) << "the cache's model of S1 kept no id";
    EXPECT_EQ(row("S1").msgId(), sentId);
    EXPECT_TRUE(waitUntil([&] { return second->getMsgId() == row("S2").msgId() && !second->getMsgId().isEmpty(); }));
}

// A message with a local file goes to the upload queue, not to the wire; the upload fails (no object storage
// yet) and fails the message by its local id. A null push is refused.
TEST_F(SendQueueTest, AFileMessageGoesToTheUploadQueue)
{
    connectService();
    MessageSendQueue *queue = startedQueue();
    queue->pushMessage(nullptr);
    EXPECT_EQ(queue->waitingCount(), 0);
    EXPECT_TRUE(log.waitForRecord("MessageSendQueue::pushMessage: no message"));

    MessageModel *file = text("P1", 1, 0, 20003);
    file->setMsgType(MsgTypeClass::MsgType(5));
    file->setLocalFilePath(sandbox.home + "/report.pdf");
    queue->pushMessage(file);
    ASSERT_TRUE(waitUntil([&] { return row("P1").msgType() == "file"; }));
    FileUploadQueue::intance()->startUpload();

    ASSERT_TRUE(waitUntil([&] { return row("P1").msgState() == -1 && int(file->getMsgState()) == -1; }));
    EXPECT_TRUE(log.waitForRecord("FileUploadQueue::run upload failed localId:P1"));
    settle(200);
    EXPECT_FALSE(peer.waitForFrame(1003, 0ms));
}

TEST_F(SendQueueTest, ALogoutEmptiesTheWaitingListAndTheThreadGoesOn)
{
    connectService();
    MessageSendQueue *queue = MessageSendQueue::instance();
    const std::unique_ptr<MessageModel> dropped[]{std::unique_ptr<MessageModel>(text("W1", 1, 0, 20003)),
                                                  std::unique_ptr<MessageModel>(text("W2", 1, 0, 20003))};
    for (const auto &model : dropped)
        queue->pushMessage(model.get());
    EXPECT_EQ(queue->waitingCount(), 2);
    emit AccountEvents::instance()->logout();
    ASSERT_TRUE(waitUntil([&] { return queue->waitingCount() == 0; }));
    EXPECT_TRUE(queue->isRunning());

    queue->startSend();
    queue->pushMessage(text("W3", 1, 0, 20003));
    const auto sent = sentMessage(0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(dataOf(*sent).value("body").toObject().value("text").toString(), "hello W3");
    EXPECT_TRUE(row("W1").id().isEmpty());
}

// A message that cannot go (no connection, then no id) is failed by its local id in the row and in the model
// the cache shows, and nothing is sent.
TEST_F(SendQueueTest, AMessageThatCannotGoIsFailedInTheShownModel)
{
    MessageSendQueue *queue = startedQueue();
    MessageModel *offline = text("N1", 1, 0, 20003);
    queue->pushMessage(offline);
    ASSERT_TRUE(waitUntil([&] { return row("N1").msgState() == -1 && int(offline->getMsgState()) == -1; }));

    connectService();
    web.setAnswer("/msgid", tivora::peers::WebAnswer::raw(200, R"({"id":null})"));
    MessageModel *noId = text("N2", 1, 0, 20003);
    queue->pushMessage(noId);
    // The cache takes the model in a queued call of its own, which may come after the state reached the model.
    ASSERT_TRUE(waitUntil([&] {
        return row("N2").msgState() == -1 && int(noId->getMsgState()) == -1 &&
               TivoraRuntimeCache::instance()->getMessageModel("1__1001__20003", "N2");
    }));
    EXPECT_TRUE(row("N2").msgId().isEmpty());
    EXPECT_TRUE(noId->getMsgId().isEmpty());
    EXPECT_EQ(TivoraRuntimeCache::instance()->getMessageModel("1__1001__20003", "N2"), noId);
    settle(200);
    EXPECT_FALSE(peer.waitForFrame(1003, 0ms));
}

} // namespace
