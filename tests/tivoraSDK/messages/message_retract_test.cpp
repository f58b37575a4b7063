// Messages changed after they were stored: retractions pushed by the loopback IM server or served in its offline
// pages, a message sent again, media fetched again and a conversation cleared. User 1001 is signed in; the cache
// runs on the test's thread.
#include "message_testsupport.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/messagemodel.h"
#include "dao_contact_support.h"
#include "task/filedownloadqueue.h"
#include "task/messagereceivedqueue.h"
#include "task/messagesendqueue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tivora::IM::TivoraMessageManager;
using tivora::test::waitUntil;

namespace {

// Base for message times. The helpers add the message id to it, so message 901 is stored at
// 1750000000901 and its retraction 902 is later by exactly one.
constexpr long long kRetractTime = 1750000000000LL;

// The id is the retraction's own server id, while retractId names the message to withdraw. For a
// group, pass the group id as to and 2 as chatMode.
std::string retraction(long long id, int from, const std::string &retractId, int to = 1001, int chatMode = 1)
{
    // The retracted id is pasted into the JSON without escaping, so callers must pass plain ids
    // such as "901".
    return tivora::test::chatFrame(tivora::test::chatHeader(id, from, to, kRetractTime + id, chatMode), "retract",
                                   R"({"retractId":")" + retractId + R"("})");
}

// Tests lay down their messages with received() before any frame arrives, push retractions through
// the peer, and then compare three places: the database row, the model the cache shows, and the
// receipts the peer got back.
class MessageRetractTest : public tivora::test::SdkImTest
{
protected:
    void SetUp() override
    {
        SdkImTest::SetUp();
        cache = TivoraRuntimeCache::instance();
        // Ann has no remark and Bob has one. The group test depends on that difference, because a
        // remark takes precedence over what the member row says.
        FriendEntity ann = tivora::test::friendOf(20002, "Ann");
        FriendEntity bob = tivora::test::friendOf(20004, "Bob");
        bob.setUserRemark(QStringLiteral("Bobby"));
        emit cache->signal_setFriendEntityHash({ann, bob});
        // No event loop runs between these statements, so anything the signal queued for this
        // thread has to be delivered by hand.
        QCoreApplication::sendPostedEvents();
        // The count is reset here because the deletion test waits for exactly 2 unread messages.
        messages().setUnreadMsgCount(0);
        // Without the receive queue running, pushed frames would not be worked off and the waits
        // below would time out.
        MessageReceivedQueue::intance()->startReceived();
    }

    // A message from `from` in the conversation of chatMode and peer, stored with server id msgId and shown.
    ChatMsgEntity received(const QString &msgId, int from, int chatMode = 1, int peer = 20002,
                           const QString &type = "txt", const QString &body = R"({"text":"hello"})")
    {
        ChatMsgEntity message;
        // The local id is kept distinct from the server id, "901" giving "{local-901}", so a test
        // can tell whether a row was replaced or merely kept.
        message.setId("{local-" + msgId + "}");
        message.setMsgId(msgId);
        // Gives "1__1001__20002" for the chat with Ann and "2__1001__555" for group 555.
        message.setConversationId(QStringLiteral("%1__1001__%2").arg(chatMode).arg(peer));
        message.setFrom(from);
        message.setTo(chatMode == 1 ? 1001 : peer);
        message.setMsgType(type);
        message.setMsgBody(body);
        message.setMsgContent(QStringLiteral("hello"));
        // The server id must be numeric here, since it is added to the base time.
        message.setMsgTime(kRetractTime + msgId.toLongLong());
        message.setMsgState(3);
        return storeShown(message, chatMode, peer);
    }

    // A missing row comes back as an entity with an empty id, which is how the tests check that a
    // message is gone or was not stored.
    static ChatMsgEntity stored(const QString &msgId) { return ChatMsgDao().getChatMsg(msgId); }
    static ChatMsgEntity storedLocal(const QString &localId) { return ChatMsgDao().getChatMsgById(localId); }

    // Ids of the receipts the peer has received so far, in order of arrival. Comparing the whole
    // list also shows which frames got no receipt.
    std::vector<long long> receiptIds() const
    {
        std::vector<long long> ids;
        for (const auto &f : framesOf(1045))
            ids.push_back(f.header.id);
        return ids;
    }

    // A text pushed after the frames under test: its receipt shows they were all handled.
    void pushBarrier(long long id)
    {
        // The barrier is an ordinary message from Ann, so it is stored and counted as unread as
        // well; the deletion test uses it for just that. A failed assertion in this helper returns
        // from the helper only, not from the calling test.
        ASSERT_TRUE(peer.sendRaw(tivora::test::chatFrame(tivora::test::chatHeader(id, 20002, 1001, kRetractTime + id),
                                                         "txt", R"({"text":"barrier"})")));
        ASSERT_TRUE(waitUntil([&] {
            const auto ids = receiptIds();
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        }));
        QCoreApplication::sendPostedEvents();
    }

    TivoraRuntimeCache *cache = nullptr;
};

TEST_F(MessageRetractTest, AnOnlineRetractionIsStoredConfirmedAndReplacesTheShownMessage)
{
    const ChatMsgEntity original = received("901", 20002);
    // The spy must exist before the retraction is sent, or the signal could pass unseen.
    QSignalSpy replaced(cache, &TivoraRuntimeCache::retractMessage);
    connect();
    ASSERT_TRUE(peer.sendRaw(retraction(902, 20002, "901")));
    // The receipt carries the retraction's id, 902, not the id of the message it withdraws.
    ASSERT_TRUE(waitUntil([&] { return receiptIds() == std::vector<long long>{902}; }));
    // The notice takes the place of the original: no row answers to 901 any more, and the new row
    // has both a new server id and a new local id.
    EXPECT_TRUE(stored("901").id().isEmpty());
    const ChatMsgEntity notice = stored("902");
    EXPECT_EQ(notice.msgType(), "retract");
    EXPECT_EQ(notice.msgContent(), "对方撤回了一条消息");
    EXPECT_EQ(notice.conversationId(), original.conversationId());
    EXPECT_EQ(notice.msgTime(), kRetractTime + 902);
    EXPECT_TRUE(notice.isReaded());
    EXPECT_NE(notice.id(), original.id());
    const QJsonObject body = QJsonDocument::fromJson(notice.msgBody().toUtf8()).object();
    // The notice keeps the original's type, body, content and server id. The old body is held as a
    // string, not as a nested object, so its quotes are escaped in the outer JSON.
    EXPECT_EQ(body,
              (QJsonObject{
                  {"msgType", "txt"}, {"msgBody", R"({"text":"hello"})"}, {"msgContent", "hello"}, {"msgId", "901"}}));
    // A receipt does not prove that the shown model has been swapped yet, so this is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return replaced.count() == 1; }));
    EXPECT_EQ(replaced.first().first().toString(), original.id());
    EXPECT_NE(cache->getMessageModel(original.conversationId(), notice.id()), nullptr);

    // Retracted again under another id: nothing is left to retract.
    ASSERT_TRUE(peer.sendRaw(retraction(903, 20002, "901")));
    // A receipt that must not come cannot be waited for. Once 904 is confirmed, 903 has been
    // handled too, and its absence from the list means something.
    pushBarrier(904);
    EXPECT_EQ(receiptIds(), (std::vector<long long>{902, 904}));
    EXPECT_TRUE(log.waitForRecord("getChatMsg Failed , msgId:903, retractId:901"));
    EXPECT_EQ(replaced.count(), 1);
}

TEST_F(MessageRetractTest, ARetractionRecordIsNotRetractedAgain)
{
    // Each retraction of the record before it once nested that record's body, escaped, into its own: the escapes
    // doubled with every step, and a chain of thirty held gigabytes. The record keeps the first message's body.
    const ChatMsgEntity original = received("951", 20002);
    connect();
    std::string chain = retraction(952, 20002, "951");
    // Message 953 retracts 952, 954 retracts 953, and so on up to 972, which makes 21 frames with
    // the first one, all sent in a single write.
    for (long long id = 953; id < 973; ++id)
        chain += retraction(id, 20002, std::to_string(id - 1));
    ASSERT_TRUE(peer.sendRaw(chain));
    pushBarrier(980);
    // Only 952 finds an ordinary message. 953 is refused because its target is a retraction
    // record, and since 953 is not stored, the later links have no target at all.
    EXPECT_EQ(receiptIds(), (std::vector<long long>{952, 980}));
    const ChatMsgEntity notice = stored("952");
    // The body is still the first message's own text, one level deep, whatever followed in the
    // chain.
    EXPECT_EQ(QJsonDocument::fromJson(notice.msgBody().toUtf8()).object().value("msgBody").toString(),
              R"({"text":"hello"})");
    EXPECT_TRUE(log.waitForRecord("receiveRetractMessage refused , msgId:953, retractId:952 is a retraction itself"));
    EXPECT_TRUE(stored("953").id().isEmpty());
    EXPECT_NE(cache->getMessageModel(original.conversationId(), notice.id()), nullptr);
}

TEST_F(MessageRetractTest, GroupNoticesAndForgedRetractionsChangeNothing)
{
    // Three targets: a notice in group 555, Ann's private text, and her text in the same group.
    // Each forged frame below differs from a valid retraction in one respect.
    const ChatMsgEntity notice = received("911", 20002, 2, 555, "addGroupNotice", R"({"content":"rules"})");
    const ChatMsgEntity annsText = received("912", 20002);
    const ChatMsgEntity annsGroupText = received("913", 20002, 2, 555);
    connect();
    std::string frames;
    frames += retraction(921, 20002, "911", 555, 2); // a group notice
    frames += retraction(922, 20003, "912");         // another sender, from his own conversation
    frames += retraction(923, 20003, "913", 555, 2); // another member of the same group
    frames += retraction(924, 20002, "913");         // the sender, from another conversation
    ASSERT_TRUE(peer.sendRaw(frames));
    pushBarrier(925);
    // Only the barrier is confirmed; a refused retraction gets no receipt.
    EXPECT_EQ(receiptIds(), std::vector<long long>{925});
    for (const ChatMsgEntity &kept : {notice, annsText, annsGroupText}) {
        // An unchanged local id shows that the row was left alone, since a successful retraction
        // stores its record under a new one.
        EXPECT_EQ(stored(kept.msgId()).id(), kept.id()) << kept.msgId().toStdString();
        EXPECT_NE(cache->getMessageModel(kept.conversationId(), kept.id()), nullptr);
    }
    for (const char *id : {"921", "922", "923", "924"})
        EXPECT_TRUE(stored(id).id().isEmpty()) << id;
    EXPECT_TRUE(log.waitForRecord("receiveRetractMessage refused , msgId:922, retractId:912"));
    EXPECT_TRUE(log.waitForRecord("receiveRetractMessage refused , msgId:923, retractId:913"));
    EXPECT_TRUE(log.waitForRecord("receiveRetractMessage refused , msgId:924, retractId:913"));
}

TEST_F(MessageRetractTest, AGroupRetractionNamesTheSenderByRemarkMemoOrName)
{
    // A null memo means that no member row is written, while an empty one means a row without a
    // memo. The two lead to different texts.
    struct Case
    {
        int userId;
        const char *memo;
        const char *text;
    };
    const Case cases[] = {
        {20004, "memo of Bob", "Bobby撤回了一条消息"},       // a friend with a remark
        {20002, "memo of Ann", "memo of Ann撤回了一条消息"}, // a friend without one: the member's memo
        {20002, "", "member 20002撤回了一条消息"},           // no memo either: the member's name
        {30005, "", "member 30005撤回了一条消息"},           // not a friend
        {30006, nullptr, "hello"},                           // no member row: the text stays
    };
    connect();
    long long id = 931;
    for (const Case &c : cases) {
        // Each case gets a group of its own, 560 to 564, so the memo stored for user 20002 in the
        // second case cannot reach the third, which has the same user.
        const int group = 560 + int(id - 931);
        if (c.memo) {
            GroupMemberEntity member = tivora::test::memberOf(group, c.userId, 0, QString::fromUtf8(c.memo));
            member.setUserName(QStringLiteral("member %1").arg(c.userId));
            ASSERT_TRUE(GroupMemberDao().saveGroupMember(member));
        }
        const ChatMsgEntity original = received(QString::number(id), c.userId, 2, group);
        ASSERT_TRUE(peer.sendRaw(retraction(id + 100, c.userId, std::to_string(id), group, 2)));
        // The retraction of message 931 has id 1031, and so on. The row is awaited under that id
        // even in the last case, where a record is stored but its content is still "hello".
        ASSERT_TRUE(waitUntil([&] { return !stored(QString::number(id + 100)).id().isEmpty(); })) << c.userId;
        EXPECT_EQ(stored(QString::number(id + 100)).msgContent(), QString::fromUtf8(c.text)) << c.userId;
        ++id;
    }
}

TEST_F(MessageRetractTest, AnOwnRetractionFromAnOfflinePageIsStoredWithoutReceipt)
{
    const ChatMsgEntity own = received("941", 1001);
    std::vector<tivora::peers::OfflineRecord> records;
    // User 1001 is the sender here, so the retraction is addressed to the contact 20002.
    records.push_back({1003, kRetractTime + 942, retraction(942, 1001, "941", 20002), true});
    tivora::peers::serveOfflinePages(peer, records);
    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitUntil([&] { return !stored("942").id().isEmpty(); }));
    // For the user's own retraction the notice is worded "you", not "the other side" as in the
    // online test.
    EXPECT_EQ(stored("942").msgContent(), "您撤回了一条消息");
    EXPECT_TRUE(stored("941").id().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return cache->getMessageModel(own.conversationId(), stored("942").id()); }));
    // Leaves time for a stray receipt to arrive, because its absence gives nothing to wait for.
    tivora::test::settle(100);
    EXPECT_TRUE(framesOf(1045).empty());
}

TEST_F(MessageRetractTest, ResendStoresACopyUnderANewIdAndQueuesIt)
{
    // A message that failed to send has no server id, so this test finds it by its local id.
    ChatMsgEntity failed;
    failed.setId(QStringLiteral("{local-failed}"));
    failed.setConversationId(QStringLiteral("1__1001__20002"));
    failed.setFrom(1001);
    failed.setTo(20002);
    failed.setMsgType(QStringLiteral("txt"));
    failed.setMsgBody(R"({"text":"again"})");
    failed.setMsgContent(QStringLiteral("again"));
    failed.setMsgTime(kRetractTime);
    failed.setMsgState(-1);
    storeShown(failed, 1, 20002);
    QSignalSpy removed(&messages(), &TivoraMessageManager::removeMessage);
    // The send queue is shared, so the test compares with the count before rather than with a
    // fixed number.
    const int waiting = MessageSendQueue::instance()->waitingCount();

    // An unknown id and a copy that cannot be stored leave everything as it was.
    messages().resendMessage(QStringLiteral("{no-such-message}"));
    // The copy takes over the content "again", so this condition makes its insert fail while the
    // original row stays untouched.
    ASSERT_TRUE(tivora::test::refuse(tivoraSDK::tivoraMsgDatabase::instance(), "INSERT", "ChatMsg",
                                     "new.MsgContent = 'again'"));
    messages().resendMessage(failed.id());
    ASSERT_TRUE(tivora::test::refuseNothing(tivoraSDK::tivoraMsgDatabase::instance()));
    EXPECT_EQ(storedLocal(failed.id()).msgState(), -1);
    // One row means that the original is not given up when the copy cannot be stored, and that no
    // second row is left behind.
    EXPECT_EQ(tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "ChatMsg"), 1);
    EXPECT_EQ(removed.count(), 0);

    messages().resendMessage(failed.id());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(storedLocal(failed.id()).id().isEmpty());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first(), (QVariantList{failed.conversationId(), failed.id()}));
    // The copy's new id is not known in advance, so it is fetched through its conversation.
    const QList<ChatMsgEntity> rows = ChatMsgDao().getChatMsgList(failed.conversationId(), 10);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NE(rows.first().id(), failed.id());
    // The copy gets a fresh time instead of the time of the first attempt.
    EXPECT_GT(rows.first().msgTime(), kRetractTime);
    EXPECT_EQ(rows.first().msgContent(), "again");
    EXPECT_NE(cache->getMessageModel(failed.conversationId(), rows.first().id()), nullptr);
    EXPECT_EQ(MessageSendQueue::instance()->waitingCount(), waiting + 1);
}

TEST_F(MessageRetractTest, ReceivingAgainQueuesThumbnailAndFileOfMediaOnly)
{
    const ChatMsgEntity text = received("951", 20002);
    const ChatMsgEntity image = received("952", 20002, 1, 20002, "img", R"({"id":"big.png","smallId":"small.png"})");
    // A file message of a conversation the cache does not show.
    ChatMsgEntity file;
    file.setId(QStringLiteral("{local-953}"));
    file.setMsgId(QStringLiteral("953"));
    file.setConversationId(QStringLiteral("1__1001__20009"));
    file.setFrom(20009);
    file.setTo(1001);
    file.setMsgType(QStringLiteral("file"));
    file.setMsgBody(R"({"id":"doc.pdf","fileName":"doc.pdf"})");
    file.setMsgState(3);
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(file));

    Tivora::IM::Client::instance()->receiveAgainMessage(text.id());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stored("951").msgState(), 3);
    // An empty queue yields null. Each check below takes out what the call before it queued, so
    // the order of these steps matters.
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), nullptr);

    messages().receiveAgainMessage(image.id());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stored("952").msgState(), 2);
    tivoraSDK::MessageModel *shown = cache->getMessageModel(image.conversationId(), image.id());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(int(shown->getMsgState()), 2);
    // For a shown message the queue holds the very object the cache shows, not a copy of it.
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), shown);

    messages().receiveAgainMessage(file.id());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stored("953").msgState(), 2);
    tivoraSDK::MessageModel *own = FileDownloadQueue::intance()->takeFileDownload();
    ASSERT_NE(own, nullptr);
    // With no shown model to use, a separate one is built from the row and parented to the message
    // manager.
    EXPECT_EQ(own->parent(), &messages());
    EXPECT_EQ(own->getLocalMsgId(), file.id());
    EXPECT_EQ(int(own->getMsgType()), 5);
    EXPECT_EQ(own->getThumbnailFilePath(), "doc.pdf");
    EXPECT_FALSE(own->getIsSelfMsg());
    // Fetching the file again does not make the message appear in the cache.
    EXPECT_EQ(cache->getMessageModel(file.conversationId(), file.id()), nullptr);

    // The file only, for a shown message.
    messages().receiveAgainDownloadFile(image.id());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), shown);
    messages().receiveAgainDownloadFile(file.id());
    QCoreApplication::sendPostedEvents();
    // Unlike receiveAgainMessage, this call builds no model for a message that is not shown, so
    // nothing is queued.
    EXPECT_EQ(FileDownloadQueue::intance()->takeFileDownload(), nullptr);
}

TEST_F(MessageRetractTest, DeletingAConversationReadsItAndDeletesEverything)
{
    connect();
    pushBarrier(961);
    pushBarrier(962);
    // The two barriers are the conversation's unread messages; the count must reach 2 first, or
    // the later 0 would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return messages().getUnreadMsgCount() == 2; }));
    QSignalSpy deleted(&messages(), &TivoraMessageManager::deletedConversationMessage);
    messages().deleteConversationMessage(QStringLiteral("1__1001__20002"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(messages().getUnreadMsgCount(), 0);
    EXPECT_TRUE(ChatMsgDao().getChatMsgList(QStringLiteral("1__1001__20002"), 10).isEmpty());
    // The conversation's own row goes as well as its messages.
    EXPECT_EQ(tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "Conversation"), 0);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.first().first().toJsonObject(), (QJsonObject{{"code", 0}, {"conversationId", "1__1001__20002"}}));
}

} // namespace
