// Storing and deleting messages: duplicates, unread counting, cursors, last-message summaries and repairs.

#include "messagestore_fixture.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/service/messageservice.h"
#include "logcapture.h"

namespace messagestore_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class StoreTest : public MessageStoreTest
{
protected:
    // A pushed one-to-one text message (two elements when twoElements is set).
    static Json::Value push(const std::string &msgId, const std::string &fromId, const std::string &toId, int64_t time,
                            int64_t sequence, bool twoElements = false)
    {
        Json::Value record;
        record["msgId"] = msgId;
        record["fromId"] = fromId;
        record["toId"] = toId;
        record["msgTime"] = Json::Int64(time);
        record["msgRandom"] = 12345678;
        record["msgSequence"] = Json::Int64(sequence);
        record["msgBody"].append(parseJson(R"({"msgType":1,"msgContent":{"text":"first"}})"));
        if (twoElements)
            record["msgBody"].append(parseJson(R"({"msgType":1,"msgContent":{"text":"second"}})"));
        return record;
    }
};

TEST_F(StoreTest, SecondPushOfAMessageIsADuplicate)
{
    addConversation("0_u1_u2", "u2", 0);
    MessageService service;
    bool duplicate = false;
    ASSERT_TRUE(service.saveReceiveMessage(0, push("m1", "u2", "u1", 100, 7, true), 7, duplicate));
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(number("select unread_count from im_conversation"), 2);

    Json::Value again = push("m1", "u2", "u1", 100, 7, true);
    again["msgBody"][0]["msgContent"]["text"] = "changed";
    tivora::test::LogCapture log;
    EXPECT_FALSE(service.saveReceiveMessage(0, again, 7, duplicate));
    EXPECT_TRUE(duplicate);
    EXPECT_TRUE(log.contains("saveReceiveMessage data base error!"));
    EXPECT_EQ(rows("select msg_index, msg_content from im_msg order by msg_index"),
              (Rows{{"0", "first"}, {"1", "second"}}));
    EXPECT_EQ(number("select unread_count from im_conversation"), 2);

    // The push handlers ask first; the sender, receiver and id must all match.
    EXPECT_TRUE(service.isMessageExist(push("m1", "u2", "u1", 0, 0)));
    EXPECT_FALSE(service.isMessageExist(push("m1", "u3", "u1", 0, 0)));
}

struct ReceiveCase
{
    const char *name;
    const char *fromId;
    bool badgeMode;
    bool openConversation;
    bool twoElements;
    int expectedUnread; // starting from 1
};

// Cases print as their name in test listings.
inline void PrintTo(const ReceiveCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReceiveUnreadTest : public StoreTest, public ::testing::WithParamInterface<ReceiveCase>
{};

TEST_P(ReceiveUnreadTest, CountsOnlyWhatTheUserHasNotSeen)
{
    const ReceiveCase &c = GetParam();
    addConversation("0_u1_u2", "u2", 0, 1);
    if (c.openConversation)
        SdkContext::instance().setCurrentConversationId("0_u1_u2");
    Json::Value record = push("m1", c.fromId, std::string(c.fromId) == "u1" ? "u2" : "u1", 500, 3, c.twoElements);
    record["badgeMode"] = c.badgeMode;
    bool duplicate = false;
    ASSERT_TRUE(MessageService().saveReceiveMessage(0, record, 3, duplicate));
    EXPECT_EQ(rows("select last_msg_id, last_msg_content, last_msg_time, unread_count from im_conversation"),
              (Rows{{"m1", "first", "500", std::to_string(c.expectedUnread)}}));
}

INSTANTIATE_TEST_SUITE_P(Rules, ReceiveUnreadTest,
                         ::testing::Values(ReceiveCase{"fromPeer", "u2", false, false, false, 2},
                                           ReceiveCase{"everyElementCounts", "u2", false, false, true, 3},
                                           ReceiveCase{"openConversation", "u2", false, true, false, 1},
                                           ReceiveCase{"ownSenderOnOtherDevice", "u1", false, false, false, 1},
                                           ReceiveCase{"badgeMode", "u2", true, false, false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreTest, ReceiveAdvancesTheCursorOfItsKind)
{
    MessageDao dao;
    MessageRecord single;
    single.msgId = "s1";
    single.fromId = "u2";
    single.toId = "u1";
    single.conversationId = "0_u1_u2";
    single.lifeTime = 1;
    bool duplicate = false;
    ASSERT_TRUE(dao.saveReceiveMessage(0, 41, {single}, duplicate));
    EXPECT_EQ(number("select last_sequence from im_sync_item where item_name = 'u1'"), 41);

    MessageRecord group = single;
    group.msgId = "g1";
    group.toId = "g9";
    group.itemType = 1;
    group.conversationId = "1_u1_g9";
    ASSERT_TRUE(dao.saveReceiveMessage(1, 5000000000LL, {group}, duplicate));
    EXPECT_EQ(rows("select item_id, sync_type, last_sequence from im_sync_multi_item"),
              (Rows{{"g9", "2", "5000000000"}}));

    // A record that has outlived its life time is dropped; the cursor still moves.
    MessageRecord expired = single;
    expired.msgId = "s2";
    expired.lifeTime = 0;
    ASSERT_TRUE(dao.saveReceiveMessage(0, 42, {expired}, duplicate));
    EXPECT_EQ(number("select count(1) from im_msg where msg_id = 's2'"), 0);
    EXPECT_EQ(number("select last_sequence from im_sync_item where item_name = ''"), 42);
}

struct OfflineCase
{
    const char *name;
    const char *conversationId;
    int64_t sequence;
    int state;
    const char *fromId;
    bool badgeMode;
    int64_t lifeTime;
    int startUnread;
    int expectedUnread;
    bool stored;
};

// Cases print as their name in test listings.
inline void PrintTo(const OfflineCase &c, std::ostream *os)
{
    *os << c.name;
}

class OfflineUnreadTest : public StoreTest, public ::testing::WithParamInterface<OfflineCase>
{};

TEST_P(OfflineUnreadTest, CountsAgainstTheReadSequence)
{
    const OfflineCase &c = GetParam();
    addConversation(c.conversationId, "peer", 0, c.startUnread);
    addSettings("0_u1_u2", "u2", 0, 10);
    // The conversation is open in the client: offline pages count regardless.
    SdkContext::instance().setCurrentConversationId(c.conversationId);
    MessageRecord r;
    r.msgId = "o1";
    r.fromId = c.fromId;
    r.toId = "u1";
    r.conversationId = c.conversationId;
    r.msgContent = "offline";
    r.msgTime = 900;
    r.msgSequence = c.sequence;
    r.msgState = c.state;
    r.badgeMode = c.badgeMode;
    r.lifeTime = c.lifeTime;
    ASSERT_TRUE(MessageDao().saveOfflineMessage({r}));
    EXPECT_EQ(number("select unread_count from im_conversation"), c.expectedUnread);
    EXPECT_EQ(number("select count(1) from im_msg"), c.stored ? 1 : 0);
    EXPECT_EQ(value("select last_msg_id from im_conversation"), c.stored ? "o1" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OfflineUnreadTest,
    ::testing::Values(OfflineCase{"atReadSequence", "0_u1_u2", 10, 5, "u2", false, 1, 1, 1, true},
                      OfflineCase{"aboveReadSequence", "0_u1_u2", 11, 5, "u2", false, 1, 1, 2, true},
                      OfflineCase{"recallAboveReadSequence", "0_u1_u2", 11, 4, "u2", false, 1, 1, 0, true},
                      OfflineCase{"recallNeverBelowZero", "0_u1_u2", 11, 4, "u2", false, 1, 0, 0, true},
                      OfflineCase{"ownSender", "0_u1_u2", 11, 2, "u1", false, 1, 1, 1, true},
                      OfflineCase{"badgeMode", "0_u1_u2", 11, 5, "u2", true, 1, 1, 1, true},
                      OfflineCase{"withoutSettingsRow", "0_u1_u3", 1, 5, "u3", false, 1, 1, 2, true},
                      OfflineCase{"expired", "0_u1_u2", 11, 5, "u2", false, 0, 1, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreTest, LastMessageSummaryIsCutToFiftyBytesOnACharacterBoundary)
{
    struct Case
    {
        std::string content;
        std::string expected;
    };
    const std::string chinese = "中文"; // 3 bytes per character
    std::string sixty;
    for (int i = 0; i < 10; ++i)
        sixty += chinese; // 60 bytes
    const Case cases[] = {
        {std::string(80, 'a'), std::string(50, 'a')},
        {sixty, sixty.substr(0, 48)},
        {std::string(49, 'a') + "é", std::string(49, 'a')},
        {std::string(48, 'a') + "é", std::string(48, 'a') + "é"},
        {"it's 'quoted'", "it's 'quoted'"},
    };
    MessageDao dao;
    addConversation("0_u1_u2", "u2", 0);
    int n = 0;
    for (const Case &c : cases) {
        MessageRecord r;
        r.msgId = "m" + std::to_string(++n);
        r.conversationId = "0_u1_u2";
        r.msgContent = c.content;
        r.msgTime = n;
        ASSERT_TRUE(dao.saveMessage({r}));
        EXPECT_EQ(value("select last_msg_content from im_conversation"), c.expected) << c.content;
        EXPECT_EQ(value("select msg_content from im_msg where msg_id = '" + r.msgId + "'"), c.content);
    }
    EXPECT_EQ(cutSummaryText(std::string("ab\0cd", 5), true), "ab");
}

TEST_F(StoreTest, SaveMessageUpdatesEachConversationFromItsFirstRecord)
{
    addConversation("0_u1_u2", "u2", 0);
    addConversation("1_u1_g9", "g9", 1);
    std::vector<MessageRecord> records(3);
    records[0].msgId = "a";
    records[0].conversationId = "1_u1_g9";
    records[0].msgContent = "group first";
    records[1].msgId = "a";
    records[1].msgIndex = 1;
    records[1].conversationId = "1_u1_g9";
    records[1].msgContent = "group second";
    records[2].msgId = "a";
    records[2].conversationId = "0_u1_u2";
    records[2].msgContent = "single";
    ASSERT_TRUE(MessageDao().saveMessage(records));
    EXPECT_EQ(rows("select conversation_id, last_msg_id, last_msg_content from im_conversation "
                   "order by conversation_id"),
              (Rows{{"0_u1_u2", "a", "single"}, {"1_u1_g9", "a", "group first"}}));
    // No conversation row is created by storing messages.
    MessageRecord orphan;
    orphan.msgId = "b";
    orphan.conversationId = "0_u1_u7";
    ASSERT_TRUE(MessageDao().saveMessage({orphan}));
    EXPECT_EQ(number("select count(1) from im_conversation"), 2);
}

TEST_F(StoreTest, DeletingRepairsTheConversationAndNeverGoesBelowZero)
{
    addConversation("0_u1_u2", "u2", 0, 1);
    MessageDao dao;
    std::vector<MessageRecord> records;
    for (int i = 1; i <= 3; ++i) {
        MessageRecord r;
        r.msgId = "m" + std::to_string(i);
        r.fromId = "u2";
        r.toId = "u1";
        r.conversationId = "0_u1_u2";
        r.msgContent = "text " + std::to_string(i);
        r.msgTime = i * 100;
        records.push_back(r);
    }
    ASSERT_TRUE(dao.saveMessage(records));

    ASSERT_TRUE(dao.deleteMessage("0_u1_u2", "m1", "u2", "u1", 0));
    EXPECT_EQ(rows("select last_msg_id, last_msg_content, last_msg_time, unread_count from im_conversation"),
              (Rows{{"m3", "text 3", "300", "0"}}));
    // Already at 0: the count stays there.
    ASSERT_TRUE(dao.deleteMessage("0_u1_u2", std::vector<std::string>{"m3"}));
    EXPECT_EQ(rows("select last_msg_id, last_msg_content, last_msg_time, unread_count from im_conversation"),
              (Rows{{"m2", "text 2", "200", "0"}}));
    // An empty list deletes nothing and still rewrites the last message.
    ASSERT_TRUE(dao.deleteMessage("0_u1_u2", std::vector<std::string>{}));
    EXPECT_EQ(number("select count(1) from im_msg"), 1);
    ASSERT_TRUE(MessageService().deleteLocalMessage("0_u1_u2", {"m2", "o'hara"}));
    EXPECT_EQ(rows("select last_msg_id, last_msg_content, last_msg_time, unread_count from im_conversation"),
              (Rows{{"", "", "0", "0"}}));
}

TEST_F(StoreTest, ReplaceRewritesRowsWithoutTouchingTheConversation)
{
    addConversation("0_u1_u2", "u2", 0, 4);
    MessageRecord r;
    r.msgId = "m1";
    r.fromId = "u2";
    r.toId = "u1";
    r.conversationId = "0_u1_u2";
    r.msgBody = "old";
    ASSERT_TRUE(MessageDao().saveMessage({r}));
    r.msgBody = "new";
    r.lifeTime = 0;
    ASSERT_TRUE(MessageDao().replaceReceiveMessage({r}));
    EXPECT_EQ(value("select msg_body from im_msg"), "new");
    EXPECT_EQ(number("select count(1) from im_msg"), 1);
    EXPECT_EQ(number("select unread_count from im_conversation"), 4);
}

TEST_F(StoreTest, AFailedStatementRollsTheWholeCallBack)
{
    MessageRecord blank; // a default record is stored as empty texts and zeros
    ASSERT_TRUE(MessageDao().saveMessage({blank}));
    EXPECT_EQ(rows("select msg_id, from_id, conversation_id, msg_type, msg_time, msg_state, msg_index, msg_count, "
                   "at_member_list from im_msg"),
              (Rows{{"", "", "", "0", "0", "0", "0", "0", ""}}));

    exec("drop table im_conversation;");
    tivora::test::LogCapture log;
    MessageRecord r;
    r.msgId = "m1";
    r.conversationId = "0_u1_u2";
    r.lifeTime = 1;
    bool duplicate = false;
    EXPECT_FALSE(MessageDao().saveMessage({r}));
    EXPECT_FALSE(MessageDao().saveReceiveMessage(0, 1, {r}, duplicate));
    EXPECT_FALSE(MessageDao().saveOfflineMessage({r}));
    EXPECT_FALSE(MessageDao().deleteMessage("", std::vector<std::string>{""}));
    EXPECT_TRUE(log.contains("MessageDao::saveMessage catch exception"));
    EXPECT_TRUE(log.contains("MessageDao::saveReceiveMessage catch exception"));
    // Neither the rows written before the failure nor the cursor stay.
    EXPECT_EQ(number("select count(1) from im_msg"), 1);
    EXPECT_EQ(number("select count(1) from im_sync_item where item_name = ''"), 0);
}

TEST_F(StoreTest, EveryMethodFailsSoftlyWhileTheConnectionIsTaken)
{
    ConnectionGuard taken(SqlitePool::acquire("sdk_user"));
    ASSERT_TRUE(taken);
    MessageDao dao;
    bool duplicate = false;
    std::string text = "unchanged";
    int64_t sequence = 5;
    EXPECT_FALSE(dao.saveMessage({MessageRecord()}));
    EXPECT_FALSE(dao.saveReceiveMessage(0, 1, {MessageRecord()}, duplicate));
    EXPECT_FALSE(duplicate);
    EXPECT_FALSE(dao.saveOfflineMessage({}));
    EXPECT_FALSE(dao.isMessageExist(Json::Value()));
    EXPECT_FALSE(dao.getConversationList(text));
    EXPECT_FALSE(dao.getConversationMessage("0_u1_u2", 10, 0, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(dao.updateConversationMessageReaded("0_u1_u2", sequence));
    EXPECT_EQ(sequence, 5);
    EXPECT_EQ(dao.getItemTypeByupdateMessageState("m", 2, 1, text, text), -1);
    EXPECT_TRUE(dao.getMessageByMsgId("m", "u2", 0).empty());
    EXPECT_EQ(dao.getMessageBodyByMessageId("m", "c", 1), "");
    EXPECT_FALSE(dao.updateConverSationSetAndExtend(std::string(R"({"conversationId":"0_u1_u2"})")));
}

} // namespace
} // namespace messagestore_test
