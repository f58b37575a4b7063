// History pages, message lookups and state updates.

#include "messagestore_fixture.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/sqlitelibrary.h"

#include <functional>

#include <set>

namespace messagestore_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class HistoryTest : public MessageStoreTest
{
protected:
    // The fixture gives u2 a member name in two groups, so a lookup that ignores the group could
    // show the wrong name or double the row. There is no user row for u3, which the group page
    // relies on.
    void SetUp() override
    {
        MessageStoreTest::SetUp();
        exec("insert into im_user (user_id, user_name, remark, user_photo) values "
             "('u1', 'Me', '', 'me.png'), ('u2', 'Bob', 'Bobby', 'b.png');");
        exec("insert into im_group_member (group_id, group_member_id, group_member_name) values "
             "('g9', 'u2', 'Bob in team'), ('g8', 'u2', 'elsewhere');");
    }

    // Stores one element, that is one row of im_msg. A message of several elements takes one call
    // per element with the same id and count but a different index, as m3 in OneToOnePage does.
    // The defaults describe a received message with a single element and no sequence.
    void add(const std::string &msgId, const std::string &fromId, const std::string &toId,
             const std::string &conversationId, int itemType, int msgType, const std::string &body, long long time,
             int state = 5, int index = 0, int count = 1, long long sequence = 0)
    {
        MessageRecord r;
        r.msgId = msgId;
        r.fromId = fromId;
        r.toId = toId;
        r.conversationId = conversationId;
        r.itemType = itemType;
        r.msgType = msgType;
        r.msgBody = body;
        r.msgTime = time;
        r.msgState = state;
        r.isReaded = 1;
        r.msgIndex = index;
        r.msgCount = count;
        r.msgRandom = 4000000000LL; // beyond a signed 32-bit value, as an unsigned random number may be
        r.msgSequence = sequence;
        ASSERT_TRUE(MessageDao().replaceReceiveMessage({r}));
    }
};

// Checks the exact text of a page, so a renamed, added or missing key fails here as well as a
// wrong value.
TEST_F(HistoryTest, OneToOnePage)
{
    add("m1", "u2", "u1", "0_u1_u2", 0, 1, R"({"msgContent":{"text":"a"},"msgType":1})", 100);
    add("m2", "u1", "u2", "0_u1_u2", 0, 7, "not json", 200, 2);
    add("m3", "u2", "u1", "0_u1_u2", 0, 1, R"({"msgType":1})", 300, 5, 0, 2);
    add("m3", "u2", "u1", "0_u1_u2", 0, 4, R"({"msgType":4})", 300, 6, 1, 2);
    add("x", "u2", "u1", "0_u1_u3", 0, 1, "{}", 150);

    MessageDao dao;
    std::string page;
    // The before time is exclusive: 300 leaves out both elements of m3 and gives m2 and then m1,
    // newest first. The total still covers the whole conversation, 4 rows with m3 counted twice,
    // while x belongs to another one. The body of m2 does not parse as JSON and appears as an
    // empty string instead of failing the page.
    ASSERT_TRUE(dao.getConversationMessage("0_u1_u2", 2, 300, page));
    EXPECT_EQ(page,
              R"({"conversationId":"0_u1_u2","data":[)"
              R"({"fromId":"u1","isReaded":1,"itemType":0,"msgBody":[""],"msgId":"m2","msgState":2,"msgTime":200,)"
              R"("msgType":7,"toId":"u2","userName":"Me","userPhoto":"me.png","userRemark":""},)"
              R"({"fromId":"u2","isReaded":1,"itemType":0,"msgBody":[{"msgContent":{"text":"a"},"msgType":1}],)"
              R"("msgId":"m1","msgState":5,"msgTime":100,"msgType":1,"toId":"u1","userName":"Bob",)"
              R"("userPhoto":"b.png","userRemark":"Bobby"}],)"
              R"("totalCount":4,"unReadCount":0})");

    // Before time 0: the newest rows; each element of a message is one object of the page.
    ASSERT_TRUE(dao.getConversationMessage("0_u1_u2", 2, 0, page));
    const Json::Value newest = parseJson(page);
    ASSERT_EQ(newest["data"].size(), 2u);
    // Both elements of m3 have time 300, so the test does not depend on which comes first and
    // compares the bodies as a multiset.
    std::multiset<std::string> bodies;
    for (const Json::Value &item : newest["data"]) {
        EXPECT_EQ(item["msgId"].asString(), "m3");
        bodies.insert(Json::FastWriter().write(item["msgBody"]));
    }
    EXPECT_EQ(bodies, (std::multiset<std::string>{"[{\"msgType\":1}]\n", "[{\"msgType\":4}]\n"}));

    // A conversation without messages is no error: the call succeeds, but the page has no "data"
    // key at all, not an empty array.
    ASSERT_TRUE(dao.getConversationMessage("0_u1_u9", 20, 0, page));
    EXPECT_EQ(page, R"({"conversationId":"0_u1_u9","totalCount":0,"unReadCount":0})");
}

TEST_F(HistoryTest, GroupPageShowsTheMemberNameOfThatGroup)
{
    add("g1", "u2", "g9", "1_u1_g9", 1, 1, R"({"msgType":1})", 100);
    // The sender u3 has neither a user row nor a member row. The message must still be listed,
    // with empty names, so the joins may not drop it.
    add("g2", "u3", "g9", "1_u1_g9", 1, 1, R"({"msgType":1})", 200);
    std::string page;
    ASSERT_TRUE(MessageDao().getConversationMessage("1_u1_g9", 10, 0, page));
    EXPECT_EQ(page,
              R"({"conversationId":"1_u1_g9","data":[)"
              R"({"fromId":"u3","groupMemberName":"","isReaded":1,"itemType":1,"msgBody":[{"msgType":1}],)"
              R"("msgId":"g2","msgState":5,"msgTime":200,"msgType":1,"toId":"g9","userName":"","userPhoto":"",)"
              R"("userRemark":""},)"
              R"({"fromId":"u2","groupMemberName":"Bob in team","isReaded":1,"itemType":1,"msgBody":[{"msgType":1}],)"
              R"("msgId":"g1","msgState":5,"msgTime":100,"msgType":1,"toId":"g9","userName":"Bob",)"
              R"("userPhoto":"b.png","userRemark":"Bobby"}],"totalCount":2,"unReadCount":0})");
}

// Kind 1 selects the message types 4 and 6, kind 2 selects type 7, and kind 0 takes every type.
TEST_F(HistoryTest, HistoryByType)
{
    add("i1", "u2", "u1", "0_u1_u2", 0, 4, "{}", 100);
    add("v1", "u2", "u1", "0_u1_u2", 0, 6, "{}", 200);
    add("f1", "u2", "u1", "0_u1_u2", 0, 7, "{}", 300);
    add("t1", "u2", "u1", "0_u1_u2", 0, 1, "{}", 400);
    add("i2", "u2", "u1", "0_u1_u2", 0, 4, "{}", 500);

    struct Case
    {
        int kind;
        long long before;
        int count;
        std::vector<std::string> ids;
        long long total;
    };
    // Page and total follow different rules for kinds 1 and 2. With kind 1, before 250 and count
    // 2, the page holds the newest two, i2 at 500 and v1 at 200, while the total counts v1 and i1,
    // the two rows earlier than 250. With before 0 no row is earlier, so the total is 0 beside a
    // page of three. Kind 0 turns this round: 450 leaves i2 off the page, yet the total is all 5
    // rows.
    const Case cases[] = {
        {1, 0, 10, {"i2", "v1", "i1"}, 0}, // the count is bounded by the before time only
        {1, 250, 2, {"i2", "v1"}, 2},      // the page ignores the before time
        {2, 1000, 10, {"f1"}, 1},          //
        {0, 450, 2, {"t1", "f1"}, 5},      // kind 0 is the plain history
    };
    MessageDao dao;
    for (const Case &c : cases) {
        std::string page;
        ASSERT_TRUE(dao.getConversationMessageByType("0_u1_u2", c.kind, c.before, c.count, page)) << c.kind;
        const Json::Value root = parseJson(page);
        std::vector<std::string> ids;
        for (const Json::Value &item : root["data"])
            ids.push_back(item["msgId"].asString());
        EXPECT_EQ(ids, c.ids) << c.kind << " " << c.before;
        EXPECT_EQ(root["totalCount"].asInt64(), c.total) << c.kind << " " << c.before;
    }
    // An unknown kind returns false and leaves the caller's string as it was.
    std::string page = "unchanged";
    EXPECT_FALSE(dao.getConversationMessageByType("0_u1_u2", 3, 0, 10, page));
    EXPECT_EQ(page, "unchanged");

    // A group conversation's page of files.
    add("gf", "u2", "g9", "1_u1_g9", 1, 7, "{}", 100);
    ASSERT_TRUE(dao.getConversationMessageByType("1_u1_g9", 2, 0, 10, page));
    EXPECT_EQ(parseJson(page)["data"][0]["groupMemberName"].asString(), "Bob in team");
}

TEST_F(HistoryTest, Lookups)
{
    // Elements stored out of order come back in element order.
    add("s1", "u1", "u2", "0_u1_u2", 0, 4, "body1", 100, 2, 1, 2, 70);
    add("s1", "u1", "u2", "0_u1_u2", 0, 1, "body0", 100, 2, 0, 2, 70);
    add("s2", "u1", "u2", "0_u1_u2", 0, 1, "body", 110, 3);
    add("s3", "u1", "u2", "0_u1_u2", 0, 1, "body", 120, 1);
    add("r1", "u2", "u1", "0_u1_u2", 0, 6, "video", 130, 8);
    MessageDao dao;

    // The message type picks the element within the message: type 4 is the one at index 1. A type
    // that the message lacks gives an empty string, not an error.
    EXPECT_EQ(dao.getMessageBodyByMessageId("s1", "0_u1_u2", 4), "body1");
    EXPECT_EQ(dao.getMessageBodyByMessageId("s1", "0_u1_u2", 6), "");

    // The lookup takes the peer's id and the item type instead of a conversation id.
    const auto resend = dao.getMessageByMsgId("s1", "u2", 0);
    ASSERT_EQ(resend.size(), 2u);
    EXPECT_EQ(resend[1].msgId, "s1");
    EXPECT_EQ(resend[1].fromId, "u1");
    EXPECT_EQ(resend[1].msgType, 4);
    EXPECT_EQ(resend[1].msgRandom, 4000000000LL);
    EXPECT_EQ(resend[0].msgBody, "body0");
    EXPECT_EQ(resend[1].msgBody, "body1");
    EXPECT_EQ(resend[1].conversationId, "0_u1_u2");
    EXPECT_EQ(resend[1].msgState, 0); // not read
    // Only the own user's messages can be resent.
    EXPECT_TRUE(dao.getMessageByMsgId("r1", "u1", 0).empty());

    // Only sent, received and downloaded messages can be forwarded.
    for (const char *id : {"s1", "r1"})
        EXPECT_FALSE(dao.getMessageByMsgIdAndConversationId(id, "0_u1_u2").empty()) << id;
    // States 3 and 1 are turned away here, while s1 with state 2 and r1 with state 8 were found
    // above.
    for (const char *id : {"s2", "s3"})
        EXPECT_TRUE(dao.getMessageByMsgIdAndConversationId(id, "0_u1_u2").empty()) << id;

    // Starting from -1 tells an output that was not written from a stored 0.
    int64_t sequence = -1;
    int64_t time = -1;
    ASSERT_TRUE(dao.getSequenceByMessageId("u1", "u2", 0, "s1", sequence, time));
    EXPECT_EQ(sequence, 70);
    EXPECT_EQ(time, 100);
    // An unknown id still returns true and leaves both outputs alone, so a caller has to preset
    // them to notice that nothing was found.
    sequence = time = -1;
    ASSERT_TRUE(dao.getSequenceByMessageId("u1", "u2", 0, "nope", sequence, time));
    EXPECT_EQ(sequence, -1);
    EXPECT_EQ(time, -1);
}

TEST_F(HistoryTest, StateUpdates)
{
    // Message a has two elements of different types, which shows whether an update reaches the
    // whole message or a single element.
    add("a", "u1", "u2", "0_u1_u2", 0, 1, "{}", 100, 1, 0, 2);
    add("a", "u1", "u2", "0_u1_u2", 0, 7, "{}", 100, 1, 1, 2);
    add("b", "u1", "u2", "0_u1_u2", 0, 1, "{}", 110, 1);
    MessageDao dao;

    // Acknowledged with a 64-bit sequence, then given up.
    ASSERT_TRUE(dao.updateMessageSendState("a", "0_u1_u2", 2, 5000000000LL));
    // This overload finds the message by its id alone and sets no sequence, so b keeps 0. The
    // sequence given to a is above the 32-bit range and has to arrive whole in both of its rows.
    ASSERT_TRUE(dao.updateMessageSendState("b", 3));
    EXPECT_EQ(rows("select msg_id, msg_index, msg_state, msg_sequence from im_msg order by msg_id, msg_index"),
              (Rows{{"a", "0", "2", "5000000000"}, {"a", "1", "2", "5000000000"}, {"b", "0", "3", "0"}}));

    // A download records the state of one element type.
    ASSERT_TRUE(dao.updateMessageState("a", "0_u1_u2", 7, 8));
    // Only the element of type 7, at index 1, changes to 8; the text element keeps the 2 from the
    // acknowledgement.
    EXPECT_EQ(rows("select msg_index, msg_state from im_msg where msg_id = 'a' order by msg_index"),
              (Rows{{"0", "2"}, {"1", "8"}}));

    // The acknowledgement of an update reports where the message belongs.
    add("g", "u1", "g9", "1_u1_g9", 1, 1, "gbody", 120, 1);
    std::string itemId;
    std::string result;
    // The return value is the item type of the message, 1 for the group and 0 for one-to-one, and
    // -1 when no message has the id. The item id is the other side of the conversation: g9 here,
    // u2 for message b.
    EXPECT_EQ(dao.getItemTypeByupdateMessageState("g", 2, 33, itemId, result), 1);
    EXPECT_EQ(itemId, "g9");
    EXPECT_EQ(result, R"({"conversationId":"1_u1_g9","fromId":"u1","itemType":1,"msgBody":["gbody"],"msgId":"g"})");
    EXPECT_EQ(number("select msg_sequence from im_msg where msg_id = 'g'"), 33);
    EXPECT_EQ(dao.getItemTypeByupdateMessageState("b", 2, 34, itemId, result), 0);
    EXPECT_EQ(itemId, "u2");
    // For an unknown id the item id is left untouched, but the result is still replaced, by an
    // object that holds only the id.
    itemId = "kept";
    EXPECT_EQ(dao.getItemTypeByupdateMessageState("none", 2, 1, itemId, result), -1);
    EXPECT_EQ(result, R"({"msgId":"none"})");
    EXPECT_EQ(itemId, "kept");

    // A pushed update of the body and sequence rewrites every element.
    ASSERT_TRUE(dao.updateMessageBodyAndSequence(
        parseJson(R"({"msgId":"a","conversionId":"0_u1_u2","msgSequence":77,"msgBody":[{"msgType":1}]})")));
    // The pushed array has one element, and both rows receive that element's text, not the array
    // around it. The line breaks and the tab come from the JSON writer and are part of what is
    // stored.
    EXPECT_EQ(rows("select msg_body, msg_sequence from im_msg where msg_id = 'a'"),
              (Rows{{"{\n\t\"msgType\" : 1\n}\n", "77"}, {"{\n\t\"msgType\" : 1\n}\n", "77"}}));
    // An update without "msgBody" succeeds too and empties the stored body, so leaving the key out
    // does not mean keeping the old text.
    ASSERT_TRUE(dao.updateMessageBodyAndSequence(parseJson(R"({"msgId":"a","conversionId":"0_u1_u2"})")));
    EXPECT_EQ(value("select msg_body from im_msg where msg_id = 'a'"), "");
    EXPECT_FALSE(dao.updateMessageBodyAndSequence(parseJson(R"({"msgId":"a","msgSequence":"x"})")));
}

TEST_F(HistoryTest, RecallLowersTheUnreadCountOfOthersMessagesOnly)
{
    struct Case
    {
        const char *name;
        const char *fromId;
        const char *toId;
        int itemType;
        const char *conversationId;
        int startUnread;
        int expectedUnread;
    };
    // A recalled message from someone else takes one off the unread count, 2 to 1, and in a group
    // 1 to 0. The count stops at 0 instead of turning negative, and recalling an own message
    // leaves 2 as it is.
    const Case cases[] = {
        {"peerMessage", "u2", "u1", 0, "0_u1_u2", 2, 1},
        {"peerMessageAtZero", "u2", "u1", 0, "0_u1_u2", 0, 0},
        {"ownMessage", "u1", "u2", 0, "0_u1_u2", 2, 2},
        {"groupMessage", "u2", "g9", 1, "1_u1_g9", 1, 0},
    };
    MessageDao dao;
    for (const Case &c : cases) {
        // Both tables are emptied for each case, which is what lets the checks below read the only
        // row without a where clause.
        exec("delete from im_msg; delete from im_conversation;");
        // The item id "x" matches no sender or receiver, so the count can only be lowered if the
        // conversation is found by its conversation id.
        addConversation(c.conversationId, "x", c.itemType, c.startUnread);
        add("r", c.fromId, c.toId, c.conversationId, c.itemType, 1, "{}", 100);
        ASSERT_TRUE(dao.updateMessageState("r", c.fromId, c.toId, c.itemType, 4)) << c.name;
        EXPECT_EQ(number("select msg_state from im_msg"), 4) << c.name;
        EXPECT_EQ(number("select unread_count from im_conversation"), c.expectedUnread) << c.name;
    }
}

// A message looked up or changed by its id and conversation is found through the table's key: the work does not
// grow with the conversation (the conversation index would read all of its 20,000 messages each time).
TEST_F(HistoryTest, AMessageOfALongConversationIsFoundByItsIdWithoutReadingTheConversation)
{
    // State 2 and a non-empty body matter here: the forwarding lookup accepts only some states,
    // and the body lookup is expected to return text.
    ASSERT_TRUE(MessageDao().saveMessage(textHistory("m", "u1", "u2", "0_u1_u2", 20000, 2)));
    const std::string conversation = "0_u1_u2";

    // Counts the virtual machine's steps, a thousand at a time, on the pool's one connection.
    static int thousands = 0;
    // The counter above is static because SQLite takes a plain function pointer, and a lambda
    // converts to one only if it captures nothing.
    const SqliteApi *sqlite = sqliteApi();
    {
        // The guard lives in a block of its own so that the connection is back in the pool before
        // the DAO calls need it.
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        ASSERT_TRUE(guard);
        sqlite->progress_handler(
            guard->handle(), 1000,
            [](void *) {
                ++thousands;
                // Zero lets the statement go on; any other value would make SQLite interrupt it.
                return 0;
            },
            nullptr);
    }
    Json::Value update;
    update["msgId"] = "m10000";
    update["conversionId"] = conversation;
    update["msgSequence"] = 9;
    update["msgBody"].append(Json::Value(Json::objectValue));
    // The order counts. Both state updates write 5, a state in which the forwarding lookup still
    // finds the message, and the delete comes last because every other call needs the row.
    const std::vector<std::pair<const char *, std::function<bool()>>> calls = {
        {"updateMessageSendState", [&] { return MessageDao().updateMessageSendState("m10000", conversation, 5, 7); }},
        {"updateMessageState", [&] { return MessageDao().updateMessageState("m10000", conversation, 1, 5); }},
        {"getMessageBodyByMessageId",
         [&] { return !MessageDao().getMessageBodyByMessageId("m10000", conversation, 1).empty(); }},
        {"getMessageByMsgIdAndConversationId",
         [&] { return MessageDao().getMessageByMsgIdAndConversationId("m10000", conversation).size() == 1; }},
        {"updateMessageBodyAndSequence", [&] { return MessageDao().updateMessageBodyAndSequence(update); }},
        {"deleteMessage", [&] { return MessageDao().deleteMessage(conversation, {"m10000"}); }},
    };
    for (const auto &[name, call] : calls) {
        thousands = 0;
        EXPECT_TRUE(call()) << name;
        // Reading 20,000 messages takes at least one step for each, so at least 20 calls of the
        // handler, which is twice the limit. A search by key stays far below it.
        EXPECT_LT(thousands, 10) << name << " took " << thousands << " thousand steps";
    }
    // One row less than was stored: the delete removed m10000 and nothing else.
    EXPECT_EQ(number("select count(1) from im_msg"), 19999);
    {
        ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
        // The handler belongs to the connection, not to the guard, and would go on counting for
        // later users of the pool. A step count of 0 switches it off.
        sqlite->progress_handler(guard->handle(), 0, nullptr, nullptr);
    }
}

} // namespace
} // namespace messagestore_test
