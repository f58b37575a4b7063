// The chat message store of the message database.
#include "sdk_db_fixture.h"

#include "cache/dao/chatmsgdao.h"
#include "log/tivoralog.h"

#include <QDir>

using namespace tivora::test;

namespace {

ChatMsgEntity message(const QString &id, const QString &msgId, const QString &conversationId, qint64 time,
                      const QString &type = "txt", int state = 3)
{
    ChatMsgEntity m;
    m.setId(id);
    m.setMsgId(msgId);
    m.setConversationId(conversationId);
    m.setMsgTime(time);
    m.setMsgType(type);
    m.setMsgState(state);
    return m;
}

QStringList fieldsOf(const ChatMsgEntity &m)
{
    return {m.id(),
            m.msgId(),
            m.conversationId(),
            QString::number(m.groupId()),
            QString::number(m.from()),
            QString::number(m.to()),
            m.msgType(),
            QString::number(m.msgTime()),
            m.msgContent(),
            m.msgBody(),
            QString::number(m.isSyncMsg()),
            m.toUserIds(),
            m.localFilePath(),
            m.senderName(),
            m.senderPhoto(),
            QString::number(m.msgState()),
            QString::number(m.isReaded())};
}

QStringList idsOf(const QList<ChatMsgEntity> &list)
{
    QStringList ids;
    for (const ChatMsgEntity &m : list)
        ids << m.id();
    return ids;
}

const QString kChat = "1__10001__20002";

class ChatMsgDaoTest : public SdkDatabaseTest
{
protected:
    // n messages of kChat, "m1" the oldest, one second apart.
    static void saveMessages(int n, const QString &conversationId = kChat)
    {
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(ChatMsgDao().saveChatMsg(message(conversationId + "-m" + QString::number(i),
                                                         conversationId + "-s" + QString::number(i), conversationId,
                                                         1700000000000LL + i * 1000)));
    }
};

TEST_F(ChatMsgDaoTest, AMessageRoundTripsWithEveryField)
{
    ChatMsgEntity m = message("local-1", "server-1", kChat, 1700000000123LL, "img", 4);
    m.setGroupId(0);
    m.setFrom(10001);
    m.setTo(20002);
    m.setMsgContent("[图片]");
    m.setMsgBody(R"({"id":"a1","width":3})");
    m.setIsSyncMsg(true);
    m.setToUserIds("20002,20003");
    m.setLocalFilePath("/tmp/a.png");
    m.setSenderName("Ann");
    m.setSenderPhoto("p/ann.png");
    m.setIsReaded(true);
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(m));

    EXPECT_EQ(fieldsOf(m), fieldsOf(ChatMsgDao().getChatMsgById("local-1")));
    EXPECT_EQ(fieldsOf(m), fieldsOf(ChatMsgDao().getChatMsg("server-1")));
    EXPECT_EQ(fieldsOf(m), fieldsOf(ChatMsgDao().getChatMsgList(kChat, 10).value(0)));
}

TEST_F(ChatMsgDaoTest, MessagesWithoutAServerIdDoNotReplaceEachOther)
{
    ChatMsgDao dao;
    ASSERT_TRUE(dao.saveChatMsg(message("pending-upload", "", kChat, 1)));
    ASSERT_TRUE(dao.saveChatMsg(message("refused", "", kChat, 2, "txt", -1)));
    ASSERT_TRUE(dao.saveChatMsg(message("refusal-notice", "", kChat, 3, "cmd")));
    EXPECT_EQ(3, countRows(messages(), "ChatMsg"));
    EXPECT_EQ(3, countRows(messages(), "ChatMsg", "MsgId IS NULL"));
    EXPECT_EQ("", dao.getChatMsgById("refused").msgId());
    EXPECT_TRUE(ChatMsgDao().getChatMsg("").id().isEmpty()) << "no server id is not an id";

    // Real server ids still collide: the newer row replaces the older one.
    ASSERT_TRUE(dao.saveChatMsg(message("a", "server-7", kChat, 4)));
    ASSERT_TRUE(dao.saveChatMsg(message("b", "server-7", kChat, 5)));
    EXPECT_EQ(QStringList{"b"}, rowsOf(messages(), "SELECT Id FROM ChatMsg WHERE MsgId = 'server-7'"));
}

TEST_F(ChatMsgDaoTest, ALookupThatFindsNothingKeepsWhatTheObjectHeld)
{
    saveMessages(1);
    EXPECT_TRUE(ChatMsgDao().getChatMsg("unknown").id().isEmpty());
    EXPECT_TRUE(ChatMsgDao().getChatMsgById("unknown").id().isEmpty());

    ChatMsgDao dao;
    ASSERT_EQ(kChat + "-m1", dao.getChatMsg(kChat + "-s1").id());
    EXPECT_EQ(kChat + "-m1", dao.getChatMsg("unknown").id());
}

// The ids of a whole commit in one look-up: the answer of isStored for each of them, however many they are.
TEST_F(ChatMsgDaoTest, ManyServerIdsAreLookedUpTogether)
{
    saveMessages(150);
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(message("unsent", "", kChat, 1)));
    QStringList manyStored;
    for (int i = 1; i <= 150; ++i)
        manyStored << kChat + "-s" + QString::number(i);
    const QString quoted = "x' OR '1'='1";

    struct Case
    {
        const char *what;
        QStringList asked;
        QStringList stored;
    };
    const QList<Case> cases{
        {"nothing asked", {}, {}},
        {"none stored", {"a", "b"}, {}},
        {"some stored, in any order", {"b", kChat + "-s3", "a", kChat + "-s1"}, {kChat + "-s1", kChat + "-s3"}},
        {"empty ids are no ids", {"", kChat + "-s2"}, {kChat + "-s2"}},
        {"a quote is only a value", {quoted}, {}},
        {"more than one statement takes", manyStored + QStringList{"a"}, manyStored},
    };
    for (const Case &c : cases) {
        const QSet<QString> found = ChatMsgDao().storedOf(c.asked);
        EXPECT_EQ(found, QSet<QString>(c.stored.begin(), c.stored.end())) << c.what;
        for (const QString &id : c.asked)
            EXPECT_EQ(found.contains(id), !id.isEmpty() && ChatMsgDao().isStored(id))
                << c.what << " " << id.toStdString();
    }

    // Without a database nothing is taken for stored.
    signIn("20002", false);
    messages()->init();
    EXPECT_TRUE(ChatMsgDao().storedOf({kChat + "-s1"}).isEmpty());
}

TEST_F(ChatMsgDaoTest, ListsAndPagesComeNewestFirst)
{
    saveMessages(25);
    saveMessages(2, "2__10001__30003");
    const auto newest = [](int n) {
        QStringList ids;
        for (int i = 25; i > 25 - n && i > 0; --i)
            ids << kChat + "-m" + QString::number(i);
        return ids;
    };

    struct Case
    {
        int count;
        int expected;
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{-1, 25}, Case{40, 25}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(newest(c.expected), idsOf(ChatMsgDao().getChatMsgList(kChat, c.count)));
    }
    for (const Case c : {Case{0, 0}, Case{1, 10}, Case{2, 20}, Case{3, 25}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(newest(c.expected), idsOf(ChatMsgDao().getChatMsgListPagedata(kChat, c.count)));
    }
    EXPECT_TRUE(ChatMsgDao().getChatMsgList("", 10).isEmpty());
    EXPECT_TRUE(ChatMsgDao().getChatMsgListPagedata("", 1).isEmpty());

    ChatMsgDao dao;
    ASSERT_EQ(3, dao.getChatMsgList(kChat, 3).size());
    EXPECT_EQ(2, dao.getChatMsgList("2__10001__30003", 3).size()) << "every list read starts empty";
}

TEST_F(ChatMsgDaoTest, ThePageTotalCountsPagesOfTen)
{
    struct Case
    {
        int messages;
        int pages;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{10, 1}, Case{11, 2}}) {
        SCOPED_TRACE(c.messages);
        ASSERT_TRUE(execOn(messages(), "DELETE FROM ChatMsg"));
        saveMessages(c.messages);
        EXPECT_EQ(c.pages, ChatMsgDao().getChatMsgPageTotal(kChat));
    }
    EXPECT_EQ(0, ChatMsgDao().getChatMsgPageTotal(""));

    ASSERT_TRUE(execOn(messages(), "DROP TABLE ChatMsg"));
    MessageCapture capture;
    EXPECT_EQ(0, ChatMsgDao().getChatMsgPageTotal(kChat)) << "a failed count is no page";
    EXPECT_TRUE(capture.contains("ChatMsgDao::getChatMsgPageTotal error, type:"));
}

TEST_F(ChatMsgDaoTest, TheHistoryHoldsSettledMessagesOfTheKindAndDayAskedFor)
{
    const QDate day(2024, 3, 5);
    const qint64 midnight = day.startOfDay().toMSecsSinceEpoch();
    const qint64 nextMidnight = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    ChatMsgDao dao;
    ASSERT_TRUE(dao.saveChatMsg(message("before", "s0", kChat, midnight - 1, "txt")));
    ASSERT_TRUE(dao.saveChatMsg(message("at-midnight", "s1", kChat, midnight, "img")));
    ASSERT_TRUE(dao.saveChatMsg(message("video", "s2", kChat, midnight + 5000, "video", 4)));
    ASSERT_TRUE(dao.saveChatMsg(message("file", "s3", kChat, midnight + 6000, "file")));
    ASSERT_TRUE(dao.saveChatMsg(message("sending", "s4", kChat, midnight + 7000, "txt", 1)));
    ASSERT_TRUE(dao.saveChatMsg(message("fetching", "s5", kChat, midnight + 8000, "img", 2)));
    ASSERT_TRUE(dao.saveChatMsg(message("failed", "s6", kChat, midnight + 9000, "txt", -1)));
    ASSERT_TRUE(dao.saveChatMsg(message("next-day", "s7", kChat, nextMidnight, "txt")));

    struct Case
    {
        int type;
        QDate date;
        QStringList ids;
    };
    const QList<Case> cases = {
        {0, QDate(), {"before", "at-midnight", "video", "file", "next-day"}},
        {3, day, {"at-midnight", "video", "file"}},
        {1, QDate(), {"at-midnight", "video"}},
        {2, day, {"file"}},
        {2, day.addDays(-1), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.ids, idsOf(ChatMsgDao().getChatHistoryMsgList(kChat, c.type, c.date)));
    }
}

TEST_F(ChatMsgDaoTest, GroupNoticesAndUnreadCounts)
{
    const QString group = "2__10001__555";
    ChatMsgEntity unread = message("g1", "gs1", group, 1, "addGroupNotice");
    ChatMsgEntity read = message("g2", "gs2", group, 2, "addGroupNotice");
    read.setIsReaded(true);
    ChatMsgDao dao;
    ASSERT_TRUE(dao.saveChatMsg(unread));
    ASSERT_TRUE(dao.saveChatMsg(read));
    ASSERT_TRUE(dao.saveChatMsg(message("g3", "gs3", group, 3, "txt")));
    saveMessages(2);
    ChatMsgEntity readChat = message("c9", "cs9", "1__10001__999", 4);
    readChat.setIsReaded(true);
    ASSERT_TRUE(dao.saveChatMsg(readChat));

    EXPECT_EQ(QStringList({"g2", "g1"}), idsOf(dao.getGroupNoticeMsgList(group)));
    const QHash<QString, int> counts = dao.getUnreadMsgCount();
    EXPECT_EQ((QHash<QString, int>{{group, 2}, {kChat, 2}}), counts);
}

TEST_F(ChatMsgDaoTest, ARetractReplacesTheMessageByItsNoticeOrNothing)
{
    saveMessages(2);
    ChatMsgDao dao;
    ASSERT_TRUE(dao.retractChatMsg(kChat + "-s1", message("notice-1", "retract-1", kChat, 10, "retract")));
    EXPECT_TRUE(ChatMsgDao().getChatMsg(kChat + "-s1").id().isEmpty());
    EXPECT_EQ("retract", ChatMsgDao().getChatMsgById("notice-1").msgType());

    // An unknown message id still stores the notice.
    ASSERT_TRUE(dao.retractChatMsg("unknown", message("notice-2", "retract-2", kChat, 11, "retract")));
    EXPECT_EQ("notice-2", ChatMsgDao().getChatMsgById("notice-2").id());

    // The notice is the second statement: when it fails the delete is rolled back.
    ASSERT_TRUE(refuse(messages(), "INSERT", "ChatMsg", "new.Id = 'notice-3'"));
    EXPECT_FALSE(dao.retractChatMsg(kChat + "-s2", message("notice-3", "retract-3", kChat, 12, "retract")));
    EXPECT_EQ(kChat + "-m2", ChatMsgDao().getChatMsg(kChat + "-s2").id());
}

TEST_F(ChatMsgDaoTest, AFailedMessageGetsItsStateAndNoticeTogether)
{
    ChatMsgDao dao;
    ASSERT_TRUE(dao.saveChatMsg(message("out", "", kChat, 1, "txt", 1)));
    ASSERT_TRUE(dao.toMsgStateChatMsg("out", -1, message("why", "", kChat, 2, "cmd")));
    EXPECT_EQ(-1, ChatMsgDao().getChatMsgById("out").msgState());
    EXPECT_EQ("cmd", ChatMsgDao().getChatMsgById("why").msgType());

    // A notice carrying the message's own local id overwrites the updated row with its own state.
    ASSERT_TRUE(dao.toMsgStateChatMsg("why", -1, message("why", "", kChat, 2, "cmd", 3)));
    EXPECT_EQ(3, ChatMsgDao().getChatMsgById("why").msgState());

    ASSERT_TRUE(dao.saveChatMsg(message("out2", "", kChat, 3, "txt", 1)));
    ASSERT_TRUE(refuse(messages(), "INSERT", "ChatMsg", "new.Id = 'why2'"));
    EXPECT_FALSE(dao.toMsgStateChatMsg("out2", -1, message("why2", "", kChat, 4, "cmd")));
    EXPECT_EQ(1, ChatMsgDao().getChatMsgById("out2").msgState()) << "the state change is rolled back";
}

TEST_F(ChatMsgDaoTest, MessagesLeftInFlightBecomeFailed)
{
    ChatMsgDao dao;
    const QList<int> states = {1, 2, 3, 4, -1};
    for (int state : states)
        ASSERT_TRUE(dao.saveChatMsg(message("s" + QString::number(state), "", kChat, state, "txt", state)));
    ASSERT_TRUE(dao.updateMsgStateToFail());
    EXPECT_EQ(QStringList({"s-1|-1", "s1|-1", "s2|-1", "s3|3", "s4|4"}),
              rowsOf(messages(), "SELECT Id, MsgState FROM ChatMsg ORDER BY Id"));
}

TEST_F(ChatMsgDaoTest, QuotesAndPlaceholdersInValuesChangeNoStatement)
{
    const QString group = "2__10001__77";
    ChatMsgEntity inGroup = message("g", "gs", group, 1);
    inGroup.setFrom(20002);
    inGroup.setGroupId(77);
    ChatMsgEntity inChat = message("c", "cs", kChat, 2);
    inChat.setFrom(20002);
    ChatMsgEntity other = message("o", "os", kChat, 3);
    other.setFrom(30003);
    other.setSenderName("Other");
    ChatMsgDao dao;
    for (const ChatMsgEntity &m : {inGroup, inChat, other})
        ASSERT_TRUE(dao.saveChatMsg(m));

    const QString tricky = "O'Brien %2 %1 '; DROP TABLE ChatMsg; --";
    ASSERT_TRUE(dao.updateGroupMsgSenderName(20002, tricky + " in group", 77));
    EXPECT_EQ(tricky + " in group", ChatMsgDao().getChatMsgById("g").senderName());
    EXPECT_EQ("", ChatMsgDao().getChatMsgById("c").senderName());
    ASSERT_TRUE(dao.updateMsgSenderName(20002, tricky));
    EXPECT_EQ(QStringList({"c|" + tricky, "g|" + tricky, "o|Other"}),
              rowsOf(messages(), "SELECT Id, SenderName FROM ChatMsg ORDER BY Id"));

    const QString injected = "x' OR '1'='1";
    EXPECT_TRUE(ChatMsgDao().getChatMsg(injected).id().isEmpty());
    EXPECT_TRUE(ChatMsgDao().getChatMsgList(injected, 10).isEmpty());
    ASSERT_TRUE(dao.deleteChatMsg(injected));
    ASSERT_TRUE(dao.retractChatMsg(injected, message("n%1'", "r%2'", kChat + "%1'", 4, "retract")));
    EXPECT_EQ(4, countRows(messages(), "ChatMsg"));
    EXPECT_EQ(kChat + "%1'", ChatMsgDao().getChatMsgById("n%1'").conversationId());
}

TEST_F(ChatMsgDaoTest, WithoutADatabaseEveryOperationFails)
{
    saveMessages(3);
    signIn("20002", false);
    messages()->init();

    ChatMsgDao dao;
    EXPECT_FALSE(dao.saveChatMsg(message("x", "y", kChat, 1)));
    EXPECT_FALSE(dao.deleteChatMsg("x"));
    EXPECT_FALSE(dao.retractChatMsg("y", message("x", "y", kChat, 1)));
    EXPECT_FALSE(dao.toMsgStateChatMsg("x", -1, message("x", "y", kChat, 1)));
    EXPECT_FALSE(dao.updateMsgSenderName(1, "a"));
    EXPECT_FALSE(dao.updateGroupMsgSenderName(1, "a", 2));
    EXPECT_FALSE(dao.updateMsgStateToFail());
    EXPECT_EQ(0, dao.getChatMsgPageTotal(kChat));
    EXPECT_TRUE(dao.getChatMsgList(kChat, 10).isEmpty());
    EXPECT_TRUE(dao.getChatHistoryMsgList(kChat, 0, QDate()).isEmpty());
    EXPECT_TRUE(dao.getUnreadMsgCount().isEmpty());
    EXPECT_TRUE(dao.getChatMsg(kChat + "-s1").id().isEmpty());
}

TEST_F(ChatMsgDaoTest, AFailedStatementIsReportedToTheErrorLogAndFreesTheLock)
{
    TivoraInfrastructure::setCacheDataPath(sandbox.home);
    signIn(kUser);
    TivoraLog::instance()->logStart();
    ASSERT_TRUE(refuse(messages(), "INSERT", "ChatMsg", "new.Id = 'bad'"));

    EXPECT_FALSE(ChatMsgDao().saveChatMsg(message("bad", "s", kChat, 1)));
    // The lock is free again: another thread's call right after goes through.
    bool saved = false;
    QThread *other = QThread::create([&] { saved = ChatMsgDao().saveChatMsg(message("good", "t", kChat, 2)); });
    other->start();
    ASSERT_TRUE(other->wait(30000));
    delete other;
    EXPECT_TRUE(saved);

    const QString folder = sandbox.home + "/v3/" + kUser + "/Log";
    EXPECT_TRUE(waitUntil([&] {
        for (const QString &name : QDir(folder).entryList({"error_*"}, QDir::Files)) {
            const QByteArray content = readAll(folder + "/" + name);
            if (content.contains("ChatMsgDao::saveChatMsg error, type:") && content.contains("refused by the test"))
                return true;
        }
        return false;
    }));
}

} // namespace
