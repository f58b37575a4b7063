// Chat messages pushed by the loopback IM server or served in its offline pages, through the receive queue into
// the message store, the receipts and the runtime cache; the read-state sync both ways. User 1001 is signed in.
#include "message_testsupport.h"

#include "appstate.h"
#include "cache/conversationmodel.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/messagemodel.h"
#include "dao_contact_support.h"
#include "sdkprocess_support.h"
#include "smallfilesystem.h"
#include "task/messagereceivedqueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

using namespace std::chrono_literals;
using Tivora::IM::TivoraMessageManager;
using tivora::peers::ImHeader;
using tivora::peers::OfflineRecord;
using tivora::test::chatFrame;
using tivora::test::waitUntil;

namespace {

constexpr long long kTime = 1800000000000LL;

ImHeader chatHeader(long long id, int from, int to, int chatMode = 1, int chatType = 0)
{
    return tivora::test::chatHeader(id, from, to, kTime + id, chatMode, chatType);
}

std::string text(long long id, int from, int to = 1001, int chatMode = 1, const std::string &words = "hi")
{
    return chatFrame(chatHeader(id, from, to, chatMode), "txt", R"({"text":")" + words + R"("})");
}

class MessageDeliveryTest : public tivora::test::SdkImTest
{
protected:
    void SetUp() override
    {
        SdkImTest::SetUp();
        cache = TivoraRuntimeCache::instance();
        emit cache->signal_setFriendEntityHash({tivora::test::friendOf(20002, "Ann")});
        QCoreApplication::sendPostedEvents();
        AppState::instance()->setCurrentConversationId(QString());
        messages().setUnreadMsgCount(0);
        MessageReceivedQueue::intance()->startReceived();
    }

    void TearDown() override
    {
        AppState::instance()->setCurrentConversationId(QString());
        SdkImTest::TearDown();
    }

    static ChatMsgEntity stored(const QString &msgId) { return ChatMsgDao().getChatMsg(msgId); }

    std::vector<long long> receiptIds() const
    {
        std::vector<long long> ids;
        for (const auto &f : framesOf(1045))
            ids.push_back(f.header.id);
        return ids;
    }

    bool waitForReceipts(std::size_t count)
    {
        return waitUntil([&] { return receiptIds().size() >= count; });
    }

    // The offline requests (1101) so far: their clientState and lastTime.
    std::vector<std::pair<int, qint64>> offlineRequests() const
    {
        std::vector<std::pair<int, qint64>> requests;
        for (const auto &f : framesOf(1101)) {
            const QJsonObject data = bodyOf(f).value("data").toObject();
            requests.emplace_back(data.value("clientState").toInt(), data.value("lastTime").toVariant().toLongLong());
        }
        return requests;
    }

    bool waitForClosingRequests(std::size_t count)
    {
        return waitUntil([&] {
            std::size_t closing = 0;
            for (const auto &request : offlineRequests())
                closing += request.first == TivoraMessageManager::DownLoadFinished;
            return closing >= count;
        });
    }

    static QString timeOnFile() { return tivora::test::receivedTimeOnFile(); }

    // The records that name the text, and every error record, for a failure's message.
    QByteArray trail(const QByteArray &text) const
    {
        QByteArray lines;
        for (const QByteArray &line : log.records()) {
            if (line.contains(text) || line.contains("rror") || line.contains("ailed"))
                lines += line + '\n';
        }
        return lines;
    }

    pid_t startSdkProcess(const std::string &test) const
    {
        return tivora::test::startSdkProcess(test, cacheFolder(), peer.port(), web.baseUrl());
    }

    // How many of the messages first to last are stored; none may be stored twice.
    static int storedOnce(long long first, long long last)
    {
        const QString range = QStringLiteral("CAST(MsgId AS INTEGER) BETWEEN %1 AND %2").arg(first).arg(last);
        const QStringList counts =
            tivora::test::rowsOf(tivoraSDK::tivoraMsgDatabase::instance(),
                                 "SELECT count(*), count(DISTINCT MsgId) FROM ChatMsg WHERE " + range);
        if (counts.isEmpty())
            return -1;
        const QStringList both = counts.first().split('|');
        EXPECT_EQ(both.at(0), both.at(1)) << "messages stored twice among " << first << " to " << last;
        return both.at(1).toInt();
    }

    TivoraRuntimeCache *cache = nullptr;
};

TEST_F(MessageDeliveryTest, TenMessagesAreStoredAndConfirmedInPushOrder)
{
    connect();
    std::string burst;
    std::vector<long long> ids;
    for (long long id = 101; id <= 110; ++id) {
        burst += text(id, 20002);
        ids.push_back(id);
    }
    ASSERT_TRUE(peer.sendRaw(burst));
    ASSERT_TRUE(waitForReceipts(10));
    EXPECT_EQ(receiptIds(), ids);
    for (long long id : ids) {
        const ChatMsgEntity row = stored(QString::number(id));
        EXPECT_EQ(row.conversationId(), "1__1001__20002") << id;
        EXPECT_FALSE(row.isReaded());
    }
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 110);
    // The cache shows them and counts them unread.
    EXPECT_TRUE(waitUntil([&] { return messages().getUnreadMsgCount() == 10; }));
}

TEST_F(MessageDeliveryTest, TheOpenConversationIsReadAndSyncedOthersAreNot)
{
    AppState::instance()->setCurrentConversationId(QStringLiteral("1__1001__20002"));
    connect();
    ASSERT_TRUE(peer.sendRaw(text(201, 20002) + text(202, 20003)));
    ASSERT_TRUE(waitForReceipts(2));
    ASSERT_TRUE(waitUntil([&] { return !framesOf(1031).empty(); }));
    tivora::test::settle(200);
    EXPECT_TRUE(stored("201").isReaded());
    EXPECT_FALSE(stored("202").isReaded());
    const auto syncs = framesOf(1031);
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].header.from, 1001);
    EXPECT_EQ(syncs[0].header.to, 1001);
    const QJsonObject status = bodyOf(syncs[0]).value("data").toObject();
    EXPECT_EQ(status.value("partnerId").toInt(), 20002);
    EXPECT_EQ(status.value("groupId").toInt(), 0);
    EXPECT_EQ(status.value("deviceType").toInt(), 1);
}

// Two frames of one id in one write. When the second reaches the dispatch before the first is stored (the usual
// case), both are stored and confirmed, the second over the first's row; when the first is stored already, the
// second is a repeat the dispatch drops unconfirmed. Either way one row holds the id, under the first local id.
TEST_F(MessageDeliveryTest, OneMessageDeliveredTwiceLeavesOneRowUnderTheFirstLocalId)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(301, 20002, 1001, 1, "first") + text(301, 20002, 1001, 1, "again")));
    const QByteArray repeat = QStringLiteral("重复消息 msgId： 301").toUtf8();
    const auto repeated = [&] { return !log.recordsContaining(repeat).isEmpty(); };
    ASSERT_TRUE(waitUntil([&] { return receiptIds().size() >= 2 || (receiptIds().size() == 1 && repeated()); }))
        << receiptIds().size() << " receipts; the records of the message:\n"
        << trail("301").toStdString();
    EXPECT_EQ(tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "ChatMsg", "MsgId = '301'"), 1);
    const ChatMsgEntity row = stored("301");
    ASSERT_TRUE(waitUntil([&] { return cache->getMessageModel(row.conversationId(), row.id()) != nullptr; }));
    if (repeated()) {
        EXPECT_EQ(row.msgContent(), "first");
        tivora::test::settle(200);
        EXPECT_EQ(receiptIds().size(), 1u);
    } else {
        EXPECT_EQ(row.msgContent(), "again");
        EXPECT_EQ(receiptIds().size(), 2u);
        // The row kept the local id the first frame was stored under.
        EXPECT_TRUE(log.waitForRecord("receiveOnlineMessage update chatMsgEntity"));
        EXPECT_FALSE(log.recordsContaining("oldChatMsgEntity.id:" + row.id().toUtf8()).isEmpty());
    }
}

TEST_F(MessageDeliveryTest, ShareDynIsNotShownAndAnUnknownGroupIsShown)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(chatFrame(chatHeader(401, 20002, 1001), "shareDyn", R"({"text":"x"})") +
                             text(402, 20002, 555, 2)));
    ASSERT_TRUE(waitForReceipts(2));
    const ChatMsgEntity share = stored("401");
    ASSERT_FALSE(share.id().isEmpty());
    const ChatMsgEntity group = stored("402");
    EXPECT_EQ(group.conversationId(), "2__1001__555");
    EXPECT_TRUE(log.waitForRecord("group is not exist , groudId:555, msgId:402"));
    EXPECT_TRUE(waitUntil([&] { return cache->getMessageModel(group.conversationId(), group.id()) != nullptr; }));
    tivora::test::settle(100);
    EXPECT_EQ(cache->getMessageModel(share.conversationId(), share.id()), nullptr);
}

TEST_F(MessageDeliveryTest, AMessageThatCannotBeStoredIsNotConfirmed)
{
    ASSERT_TRUE(
        tivora::test::refuse(tivoraSDK::tivoraMsgDatabase::instance(), "INSERT", "ChatMsg", "new.MsgId = '501'"));
    connect();
    ASSERT_TRUE(peer.sendRaw(text(501, 20002) + text(502, 20002)));
    ASSERT_TRUE(waitForReceipts(1));
    tivora::test::settle(200);
    EXPECT_EQ(receiptIds(), std::vector<long long>{502});
    EXPECT_TRUE(stored("501").id().isEmpty());
    EXPECT_TRUE(log.waitForRecord("Save Failed , msgId:501"));
    ASSERT_TRUE(tivora::test::refuseNothing(tivoraSDK::tivoraMsgDatabase::instance()));
}

// Pushed at once, the three are stored together: the refused one undoes only itself, the one before it is
// committed and the one after it stored in a commit of its own.
TEST_F(MessageDeliveryTest, AMessageRefusedAmongOthersIsTheOnlyOneNotStoredAndNotConfirmed)
{
    ASSERT_TRUE(
        tivora::test::refuse(tivoraSDK::tivoraMsgDatabase::instance(), "INSERT", "ChatMsg", "new.MsgId = '512'"));
    connect();
    ASSERT_TRUE(peer.sendRaw(text(511, 20002) + text(512, 20002) + text(513, 20002)));
    ASSERT_TRUE(waitForReceipts(2));
    tivora::test::settle(200);
    EXPECT_EQ(receiptIds(), (std::vector<long long>{511, 513}));
    EXPECT_FALSE(stored("511").id().isEmpty());
    EXPECT_TRUE(stored("512").id().isEmpty());
    EXPECT_FALSE(stored("513").id().isEmpty());
    EXPECT_TRUE(log.waitForRecord("Save Failed , msgId:512"));
    EXPECT_EQ(log.recordsContaining("Save Failed").size(), 1);
    EXPECT_TRUE(waitUntil([&] { return messages().getUnreadMsgCount() == 2; }));
    ASSERT_TRUE(tivora::test::refuseNothing(tivoraSDK::tivoraMsgDatabase::instance()));
}

// A message stored already and pushed again among new ones: the look-up of their ids drops it alone, unconfirmed
// and logged as a repeat, and the row keeps the first delivery.
TEST_F(MessageDeliveryTest, AStoredMessagePushedAgainAmongNewOnesIsDroppedAlone)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(521, 20002)));
    ASSERT_TRUE(waitForReceipts(1));
    ASSERT_TRUE(peer.sendRaw(text(522, 20002) + text(521, 20002, 1001, 1, "again") + text(523, 20002)));
    ASSERT_TRUE(waitForReceipts(3));
    EXPECT_TRUE(log.waitForRecord("重复消息 msgId： 521"));
    tivora::test::settle(200);
    EXPECT_EQ(receiptIds(), (std::vector<long long>{521, 522, 523}));
    EXPECT_EQ(log.recordsContaining("重复消息").size(), 1);
    EXPECT_EQ(tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "ChatMsg", "MsgId = '521'"), 1);
    EXPECT_EQ(stored("521").msgContent(), "hi");
    EXPECT_FALSE(stored("523").id().isEmpty());
}

// The store's record names the message by its id and the length of its content, whatever marks the content
// holds; the content itself is in no record.
TEST_F(MessageDeliveryTest, TheStoreRecordNamesTheContentByItsLengthOnly)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(531, 20002, 1001, 1, "50%3 off %1 %4")));
    ASSERT_TRUE(waitForReceipts(1));
    const ChatMsgEntity row = stored("531");
    ASSERT_FALSE(row.id().isEmpty());
    EXPECT_EQ(row.msgContent(), "50%3 off %1 %4");
    EXPECT_TRUE(log.waitForRecord("saveOnlineMessage, msgId:531, msgContent:<text of 14 chars>,bl:1,localId:" +
                                  row.id().toUtf8()))
        << trail("531").toStdString();
    EXPECT_FALSE(log.everything().contains("50%3 off")) << "no record or debug line holds the content";
}

// The queue's thread sleeps a poll only while nothing comes: a push wakes it.
TEST_F(MessageDeliveryTest, APushWakesTheIdleQueueAtOnce)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(541, 20002)));
    ASSERT_TRUE(waitForReceipts(1));
    tivoraSDK::sdkTimings().queuePoll = 60s;
    tivora::test::settle(200); // the queue's thread is in a wait of the long poll now
    ASSERT_TRUE(peer.sendRaw(text(542, 20002)));
    // The wait for the receipt is far shorter than the poll.
    EXPECT_TRUE(waitForReceipts(2));
    tivoraSDK::sdkTimings().queuePoll = 10ms;
}

TEST_F(MessageDeliveryTest, OfflinePagesAreStoredAndShownWithoutReceipts)
{
    std::vector<OfflineRecord> records;
    records.push_back({1003, kTime + 601, text(601, 20002), true});
    records.push_back({1003, kTime + 602, chatFrame(chatHeader(602, 20002, 1001), "img", R"({"url":"a.png"})"), false});
    records.push_back({1003, kTime + 603, text(603, 30003), false});
    tivora::peers::serveOfflinePages(peer, records);
    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitUntil([&] { return !stored("603").id().isEmpty(); }));
    EXPECT_TRUE(stored("601").isReaded());
    const ChatMsgEntity image = stored("602");
    EXPECT_FALSE(image.isReaded());
    EXPECT_EQ(image.msgState(), 2);
    // Without its thumbnail the image is shown with a placeholder all the same.
    EXPECT_TRUE(waitUntil([&] { return cache->getMessageModel(image.conversationId(), image.id()) != nullptr; }));
    EXPECT_TRUE(log.waitForRecord("friendId is not exist , friendId:30003, msgId:603"));
    const ChatMsgEntity stranger = stored("603");
    tivora::test::settle(100);
    EXPECT_EQ(cache->getMessageModel(stranger.conversationId(), stranger.id()), nullptr);
    EXPECT_TRUE(framesOf(1045).empty());
}

// The store refuses the middle message of a page: the replay ends there and the received time stays before it;
// the next start asks for it and what followed it again and stores them, the first one still once.
TEST_F(MessageDeliveryTest, AnOfflineMessageTheStoreRefusedIsAskedForAgainAtTheNextStartAndThenStored)
{
    std::vector<OfflineRecord> records;
    for (long long id : {901, 902, 903})
        records.push_back({1003, kTime + id, text(id, 20002), false});
    tivora::peers::serveOfflinePages(peer, records);
    tivoraSDK::tivoraMsgDatabase *database = tivoraSDK::tivoraMsgDatabase::instance();
    ASSERT_TRUE(tivora::test::refuse(database, "INSERT", "ChatMsg", "new.MsgId = '902'"));
    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(1));
    const QString firstId = stored("901").id();
    EXPECT_FALSE(firstId.isEmpty());
    EXPECT_TRUE(stored("902").id().isEmpty());
    EXPECT_TRUE(stored("903").id().isEmpty());
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 901);
    EXPECT_EQ(timeOnFile(), QString::number(kTime + 901));

    // The next start.
    ASSERT_TRUE(tivora::test::refuseNothing(database));
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(2));
    const auto requests = offlineRequests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.front().second, 0);
    EXPECT_EQ(requests.at(requests.size() - 3), std::make_pair(int(TivoraMessageManager::DownLoading), kTime + 901));
    EXPECT_FALSE(stored("902").id().isEmpty());
    EXPECT_FALSE(stored("903").id().isEmpty());
    EXPECT_EQ(stored("901").id(), firstId);
    EXPECT_EQ(tivora::test::countRows(database, "ChatMsg"), 3);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 903);
}

// The chat messages of a page are stored together, up to a record of another kind: a retraction finds the
// message before it in the page stored. The messages after it are refused at their commit: none of them is
// stored, the received time stays at the retraction, and the next start asks for them again.
TEST_F(MessageDeliveryTest, ARetractionInAPageFindsTheMessageBeforeItAndARefusedCommitIsAskedForAgain)
{
    std::vector<OfflineRecord> records;
    records.push_back({1003, kTime + 931, text(931, 20002), false});
    records.push_back(
        {1003, kTime + 932, chatFrame(chatHeader(932, 20002, 1001), "retract", R"({"retractId":"931"})"), false});
    for (long long id : {933, 934})
        records.push_back({1003, kTime + id, text(id, 20002), false});
    tivora::peers::serveOfflinePages(peer, records);
    tivoraSDK::tivoraMsgDatabase *database = tivoraSDK::tivoraMsgDatabase::instance();
    ASSERT_TRUE(tivora::test::refuseCommit(database, "ChatMsg", "new.MsgId = '934'"));
    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(1));
    EXPECT_TRUE(stored("931").id().isEmpty()) << "retracted";
    EXPECT_EQ(stored("932").msgContent(), "对方撤回了一条消息");
    EXPECT_TRUE(stored("933").id().isEmpty());
    EXPECT_TRUE(stored("934").id().isEmpty());
    EXPECT_TRUE(log.waitForRecord("Save Failed , msgId:933"));
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 932);
    EXPECT_EQ(timeOnFile(), QString::number(kTime + 932));

    // The next start.
    ASSERT_TRUE(tivora::test::refuseNothing(database));
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(2));
    const auto requests = offlineRequests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.at(requests.size() - 3), std::make_pair(int(TivoraMessageManager::DownLoading), kTime + 932));
    EXPECT_FALSE(stored("933").id().isEmpty());
    EXPECT_FALSE(stored("934").id().isEmpty());
    EXPECT_EQ(tivora::test::countRows(database, "ChatMsg"), 3);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 934);
}

// Times received within the write interval stay in memory; the next offline request is made from the newest,
// which the file holds before the request leaves, and a time received later is on file once the server's logout
// notice has come.
TEST_F(MessageDeliveryTest, TheSettingsFileHoldsTheNewestTimeBeforeAnOfflineRequestAndAfterALogout)
{
    AppState::setReceivedTimeWriteInterval(std::chrono::hours(1));
    connect();
    ASSERT_TRUE(peer.sendRaw(text(1001, 20002)));
    ASSERT_TRUE(waitForReceipts(1));
    ASSERT_TRUE(waitUntil([] { return timeOnFile() == QString::number(kTime + 1001); }));
    ASSERT_TRUE(peer.sendRaw(text(1002, 20002) + text(1003, 20002)));
    ASSERT_TRUE(waitForReceipts(3));
    EXPECT_EQ(timeOnFile(), QString::number(kTime + 1001)) << "within the interval the newest time is in memory";

    tivora::peers::serveOfflinePages(peer, {});
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    EXPECT_EQ(timeOnFile(), QString::number(kTime + 1003));
    ASSERT_TRUE(waitForClosingRequests(1));
    EXPECT_EQ(offlineRequests().front().second, kTime + 1003);

    ASSERT_TRUE(peer.sendRaw(text(1004, 20002)));
    ASSERT_TRUE(waitForReceipts(4));
    EXPECT_EQ(timeOnFile(), QString::number(kTime + 1003));
    ImHeader logout;
    logout.apiId = 1074;
    logout.id = 1005;
    logout.to = 1001;
    logout.time = double(kTime + 1005);
    ASSERT_TRUE(peer.sendFrame(logout, R"({"api":"Logout","data":{}})"));
    EXPECT_TRUE(waitUntil([] { return timeOnFile() == QString::number(kTime + 1004); }));
}

// The SDK of a process that is killed: started by the test below with its folder and servers, it stores and
// confirms what the IM server pushes until it is killed. The received time is written at most once an hour
// here, so everything after the first write is only in memory when the process dies.
TEST(KilledWithinTheWriteInterval, DISABLED_SdkProcess)
{
    AppState::setReceivedTimeWriteInterval(std::chrono::hours(1));
    if (!tivora::test::signInSdkProcess())
        GTEST_SKIP() << "started only by AProcessKilledWithinTheWriteIntervalIsAskedAgainAndStoresNothingTwice";
    // The start's pull finds nothing: from then on what is pushed moves the received time.
    ASSERT_TRUE(tivora::test::connectAndPull());
    waitUntil([] { return false; }, 60000);
    FAIL() << "the process was not killed";
}

TEST_F(MessageDeliveryTest, AProcessKilledWithinTheWriteIntervalIsAskedAgainAndStoresNothingTwice)
{
    tivora::peers::serveOfflinePages(peer, {});
    const pid_t child = startSdkProcess("KilledWithinTheWriteInterval.DISABLED_SdkProcess");
    const auto end = [child] {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    if (!peer.waitForConnections(1, 30s) || !waitForClosingRequests(1)) {
        end();
        FAIL() << "the SDK process did not connect and pull";
    }

    // The first message's time reaches the file; the next three arrive within the interval and are confirmed,
    // then the process is killed.
    std::vector<OfflineRecord> records;
    for (long long id : {951, 952, 953, 954})
        records.push_back({1003, kTime + id, text(id, 20002), false});
    const bool firstWritten = peer.sendRaw(records[0].frame, 1) && waitForReceipts(1) &&
                              waitUntil([] { return timeOnFile() == QString::number(kTime + 951); });
    const bool restConfirmed =
        firstWritten && peer.sendRaw(records[1].frame + records[2].frame + records[3].frame, 1) && waitForReceipts(4);
    end();
    ASSERT_TRUE(firstWritten);
    ASSERT_TRUE(restConfirmed);
    EXPECT_EQ(timeOnFile(), QString::number(kTime + 951));
    std::vector<QString> localIds;
    for (long long id : {951, 952, 953, 954}) {
        localIds.push_back(stored(QString::number(id)).id());
        EXPECT_FALSE(localIds.back().isEmpty()) << id;
    }

    // The next start asks from the time on file: the server serves the three again, and none is stored twice.
    tivora::peers::serveOfflinePages(peer, records);
    const std::size_t before = offlineRequests().size();
    connectService();
    ASSERT_TRUE(peer.waitForConnections(2, 5s));
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(2));
    ASSERT_GT(offlineRequests().size(), before);
    EXPECT_EQ(offlineRequests().at(before).second, kTime + 951);
    EXPECT_TRUE(log.waitForRecord("saveOfflineMessage update chatMsgEntity"));
    EXPECT_EQ(tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "ChatMsg"), 4);
    std::size_t index = 0;
    for (long long id : {951, 952, 953, 954})
        EXPECT_EQ(stored(QString::number(id)).id(), localIds[index++]) << id;
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 954);
}

TEST_F(MessageDeliveryTest, PushedReadStateReadsTheNamedConversationAndIsConfirmed)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(701, 20002) + text(702, 20002)));
    ASSERT_TRUE(waitForReceipts(2));
    ASSERT_TRUE(waitUntil([&] { return messages().getUnreadMsgCount() == 2; }));
    QSignalSpy totals(&messages(), &TivoraMessageManager::unreadMsgCountChanged);

    // The answer to this device's own notice changes nothing.
    ImHeader answer;
    answer.apiId = 1031;
    answer.id = 711;
    answer.reply = 1;
    answer.time = double(kTime + 5000);
    ASSERT_TRUE(peer.sendFrame(answer, R"({"api":"SyncMsgStatus","data":{"partnerId":20002}})"));
    ASSERT_TRUE(waitForReceipts(3));
    EXPECT_FALSE(stored("701").isReaded());
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 5000);

    // A partner and a group: the partner's conversation is read.
    ImHeader notice = answer;
    notice.id = 712;
    notice.reply = 0;
    notice.time = double(kTime + 6000);
    ASSERT_TRUE(peer.sendFrame(notice, R"({"api":"SyncMsgStatus","data":{"partnerId":20002,"groupId":555}})"));
    ASSERT_TRUE(waitForReceipts(4));
    EXPECT_EQ(receiptIds().back(), 712);
    EXPECT_TRUE(waitUntil([&] { return stored("702").isReaded() && messages().getUnreadMsgCount() == 0; }));
    EXPECT_TRUE(stored("701").isReaded());
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 6000);
    ASSERT_EQ(totals.count(), 1);
    EXPECT_EQ(totals.first().first().toInt(), 0);
    const tivoraSDK::ConversationModel *model = cache->getConversationModel("1__1001__20002");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getUnreadCount(), 0);
}

TEST_F(MessageDeliveryTest, SentReadStateNamesTheGroupOrThePartnerAndNeedsAnId)
{
    connect();
    messages().sendSyncMsgStatus("2__1001__555", ChatModeClass::ChatMode(2), 555);
    messages().sendSyncMsgStatus("1__1001__20002", ChatModeClass::ChatMode(1), 20002);
    ASSERT_TRUE(waitUntil([&] { return framesOf(1031).size() == 2; }));
    const auto sent = framesOf(1031);
    const QJsonObject group = bodyOf(sent[0]).value("data").toObject();
    EXPECT_EQ(group.value("groupId").toInt(), 555);
    EXPECT_EQ(group.value("partnerId").toInt(), 0);
    const QJsonObject partner = bodyOf(sent[1]).value("data").toObject();
    EXPECT_EQ(partner.value("groupId").toInt(), 0);
    EXPECT_EQ(partner.value("partnerId").toInt(), 20002);
    EXPECT_NE(sent[0].header.id, 0);

    web.stop();
    messages().sendSyncMsgStatus("1__1001__20002", ChatModeClass::ChatMode(1), 20002);
    tivora::test::settle(200);
    EXPECT_EQ(framesOf(1031).size(), 2u);
}

TEST_F(MessageDeliveryTest, ReadingAStrangersConversationLeavesTheTotal)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(801, 20002) +
                             chatFrame(chatHeader(802, 30003, 1001, 1, 1), "txt", R"({"text":"who is this"})")));
    ASSERT_TRUE(waitForReceipts(2));
    const ChatMsgEntity strangers = stored("802");
    ASSERT_TRUE(waitUntil([&] { return cache->getMessageModel(strangers.conversationId(), strangers.id()); }));
    ASSERT_TRUE(waitUntil([&] { return messages().getUnreadMsgCount() == 1; }));
    messages().sendSyncMsgStatus(strangers.conversationId(), ChatModeClass::ChatMode(1), 30003);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(stored("802").isReaded());
    EXPECT_EQ(messages().getUnreadMsgCount(), 1);
}

TEST_F(MessageDeliveryTest, APushWhoseIdIsStoredReachesNoHandlerAndGetsNoReceipt)
{
    connect();
    ASSERT_TRUE(peer.sendRaw(text(811, 20002)));
    ASSERT_TRUE(waitForReceipts(1));
    ImHeader created;
    created.apiId = 1012;
    created.id = 811;
    created.from = 20002;
    created.to = 1001;
    created.time = double(kTime + 9000);
    ASSERT_TRUE(peer.sendFrame(created, R"({"api":"CreateGroup","data":{"groupId":777,"groupName":"dup"}})"));
    ASSERT_TRUE(peer.sendRaw(text(812, 20002)));
    ASSERT_TRUE(waitForReceipts(2));
    EXPECT_EQ(receiptIds(), (std::vector<long long>{811, 812}));
    EXPECT_TRUE(log.waitForRecord("重复消息 msgId： 811"));
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 812);
}

// The SDK of a process killed while an offline page waits to be stored and newer messages, pushed just before the
// page arrived, are stored meanwhile: started by the test below, it ends itself once the pushed run is stored and
// the received time it holds is on file.
TEST(KilledBetweenAPushedRunAndAnOlderPage, DISABLED_SdkProcess)
{
    AppState::setReceivedTimeWriteInterval(0ms);
    if (!tivora::test::signInSdkProcess())
        GTEST_SKIP() << "started only by AProcessKilledWhileAPageWaitsAsksForThePageAgain";
    MessageReceivedQueue::setBeforeOfflineRunStored([] {
        waitUntil([] { return !ChatMsgDao().getChatMsg(QStringLiteral("161")).id().isEmpty(); }, 30000);
        AppState::instance()->flushReceivedMsgLastTime();
        std::_Exit(42);
    });
    ASSERT_TRUE(tivora::test::connectAndPull());
    waitUntil([] { return false; }, 60000);
    FAIL() << "the page was never stored";
}

// The start asks from the time before 81; the page holds 81 to 161, and 155 to 161 are pushed online just before
// it. The pushed run is stored while the page waits (its receipts wait for the IM thread), then the process dies: the
// next start asks from a time before 81 again, and every message is stored once.
TEST_F(MessageDeliveryTest, AProcessKilledWhileAPageWaitsAsksForThePageAgain)
{
    std::vector<OfflineRecord> records;
    for (long long id = 81; id <= 161; ++id)
        records.push_back({1003, kTime + id, text(id, 20002), false});
    peer.onFrame(1101, [&records](const tivora::peers::ImFrame &request) {
        std::vector<std::string> answer;
        for (long long id = 155; id <= 161; ++id)
            answer.push_back(records[std::size_t(id - 81)].frame);
        answer.push_back(tivora::peers::offlinePageFrame(request, records));
        return answer;
    });
    const pid_t child = startSdkProcess("KilledBetweenAPushedRunAndAnOlderPage.DISABLED_SdkProcess");
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000))
        << (::kill(child, SIGKILL), "the SDK process did not end");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "status " << status;
    EXPECT_EQ(storedOnce(155, 161), 7);
    EXPECT_EQ(storedOnce(81, 154), 0);
    EXPECT_LT(timeOnFile().toLongLong(), kTime + 81) << "the time on file passed messages that were not stored";

    tivora::peers::serveOfflinePages(peer, records);
    const std::size_t before = offlineRequests().size();
    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(1));
    ASSERT_GT(offlineRequests().size(), before);
    EXPECT_LT(offlineRequests().at(before).second, kTime + 81);
    EXPECT_EQ(storedOnce(81, 161), 81);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 161);
}

// Back after time away: the server holds what came meanwhile and pushes live messages as soon as the connection is
// up, before the start sends its pull (it synchronises contacts over the web first). The pull asks from the time
// before the absence, so every message the server holds is stored; the last page's closing request carries the
// time of what is stored.
TEST_F(MessageDeliveryTest, ASignInWhosePullLeavesAfterLiveMessagesStoresEverythingTheServerHolds)
{
    std::vector<OfflineRecord> records;
    for (long long id = 1100; id <= 1170; ++id)
        records.push_back({1003, kTime + id, text(id, 20002), false});
    tivora::peers::serveOfflinePages(peer, {records.front()});
    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(1));
    ASSERT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 1100);

    // Signed out; meanwhile 1101 to 1170 reach the server. The next sign-in gets 1161 to 1170 live first.
    TivoraIMService::intance()->stop();
    tivora::peers::serveOfflinePages(peer, records);
    connectService();
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    std::string live;
    for (long long id = 1161; id <= 1170; ++id)
        live += records[std::size_t(id - 1100)].frame;
    ASSERT_TRUE(peer.sendRaw(live, 2));
    ASSERT_TRUE(waitForReceipts(10));
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 1100);

    const std::size_t before = offlineRequests().size();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(2));
    const auto requests = offlineRequests();
    ASSERT_EQ(requests.size(), before + 3);
    EXPECT_EQ(requests[before], std::make_pair(int(TivoraMessageManager::DownLoading), kTime + 1100));
    EXPECT_EQ(requests[before + 1], std::make_pair(int(TivoraMessageManager::DownLoadLastPage), kTime + 1170));
    EXPECT_EQ(storedOnce(1100, 1170), 71);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + 1170);
}

// The message database's folder fills up while 6,000 messages are pushed: none is stored or confirmed, the cause is
// written once with SQLite's text and code, and the host is told. Space returns and more messages are stored and
// confirmed, but the received time stays before the first refused one; the next start's pull stores them all.
TEST_F(MessageDeliveryTest, AFullDiskLosesNothingOnceSpaceReturnsAndIsReportedOnce)
{
    tivora::test::SmallFileSystem disk(64 << 20);
    if (!disk.usable())
        GTEST_SKIP() << disk.whyNot();
    // The message database moves onto the small file system.
    const QString folder = QFileInfo(tivora::test::userDatabasePath("1001", "Msg", "tvmsg.db")).path();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(QString::fromStdString(disk.str()), folder));
    ASSERT_TRUE(tivora::test::prepareUserDatabases());
    QSignalSpy notices(TivoraIMService::intance(), &TivoraIMService::responseSysNotify);
    constexpr long long kFirst = 20001;
    constexpr long long kFull = 6000;
    constexpr long long kAfter = 200;
    std::vector<OfflineRecord> records;
    for (long long id = kFirst; id < kFirst + kFull + kAfter; ++id)
        records.push_back({1003, kTime + id, text(id, 20002), false});
    connect();

    // At once here; spread over TIVORA_SDK_FULL_DISK_MS when it is set (scripts/sdk-harness: 20 s).
    const int fullFor = qEnvironmentVariableIntValue("TIVORA_SDK_FULL_DISK_MS");
    const auto filled = std::chrono::steady_clock::now();
    ASSERT_TRUE(disk.fill());
    constexpr std::size_t kBurst = 100;
    for (std::size_t sent = 0; sent < std::size_t(kFull); sent += kBurst) {
        std::this_thread::sleep_until(filled + std::chrono::milliseconds(fullFor * sent / std::size_t(kFull)));
        std::string burst;
        for (std::size_t i = sent; i < sent + kBurst; ++i)
            burst += records[i].frame;
        ASSERT_TRUE(peer.sendRaw(burst));
    }
    ASSERT_TRUE(
        log.waitForRecord(QStringLiteral("saveOnlineMessage, msgId:%1,").arg(kFirst + kFull - 1).toUtf8(), 120000));
    std::this_thread::sleep_until(filled + std::chrono::milliseconds(fullFor));
    disk.release();
    std::cout
        << "the folder was full for "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - filled).count()
        << " ms while " << kFull << " messages arrived" << std::endl;
    std::string after;
    for (std::size_t i = std::size_t(kFull); i < records.size(); ++i)
        after += records[i].frame;
    ASSERT_TRUE(peer.sendRaw(after));
    ASSERT_TRUE(waitForReceipts(std::size_t(kAfter)));
    EXPECT_EQ(receiptIds().front(), kFirst + kFull) << "nothing refused is confirmed";
    EXPECT_EQ(storedOnce(kFirst, kFirst + kFull - 1), 0);
    EXPECT_LT(AppState::instance()->receivedMsgLastTime(), kTime + kFirst);

    // Each kind of failure is written once, with SQLite's code, and told to the host once; so is the end of it.
    QSet<int> codes;
    int writable = 0;
    for (const QList<QVariant> &notice : notices) {
        const QJsonObject body = notice.at(0).toJsonObject();
        if (body.value("notifyType") == "storeRefused")
            codes.insert(body.value("code").toInt());
        writable += body.value("notifyType") == "storeWritable";
    }
    EXPECT_TRUE(codes.contains(13)) << "database or disk is full";
    EXPECT_EQ(notices.size(), codes.size() + 1);
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(log.recordsContaining("the store refuses writes").size(), codes.size());
    EXPECT_EQ(log.recordsContaining("Save Failed").size(), 1);
    EXPECT_EQ(log.recordsContaining("nativeErrorCode:13,text:database or disk is full").size(), 1)
        << trail("store").toStdString();

    // The next start.
    tivora::peers::serveOfflinePages(peer, records);
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitForClosingRequests(1));
    const int storedAfterwards = storedOnce(kFirst, kFirst + kFull + kAfter - 1);
    QStringList refusedCodes;
    for (int code : codes)
        refusedCodes << QString::number(code);
    std::cout << storedAfterwards << " of " << kFull + kAfter << " messages stored after the pull; the host was told "
              << notices.size() << " times (refused with SQLite code " << refusedCodes.join(',').toStdString()
              << ", writable again); the cause was logged " << log.recordsContaining("the store refuses writes").size()
              << " times" << std::endl;
    EXPECT_EQ(storedAfterwards, int(kFull + kAfter));
    EXPECT_EQ(tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "ChatMsg"), int(kFull + kAfter));
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), kTime + kFirst + kFull + kAfter - 1);
}

} // namespace
