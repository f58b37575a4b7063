// A history page's "totalCount" is remembered between pages; every way the conversation's rows change must show
// in the next page, and so must the highest received sequence that opening a conversation stores.

#include "messagestore_fixture.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"

#include <functional>

namespace messagestore_test {
namespace {

// The SQL texts in stored(), readSequence and writeElsewhere spell this id out again, so a change
// here has to be made there too.
constexpr const char *kConversation = "0_u1_u2";

// Time and sequence are separate arguments because the tests need them apart: a message with
// sequence 0 still adds a row to the count but cannot raise the highest received sequence.
MessageRecord received(const std::string &msgId, long long time, long long sequence)
{
    MessageRecord r;
    r.msgId = msgId;
    r.fromId = "u2";
    r.toId = "u1";
    r.conversationId = kConversation;
    r.msgType = 1;
    r.msgBody = R"({"msgContent":{"text":"t"},"msgType":1})";
    r.msgTime = time;
    r.msgSequence = sequence;
    r.msgState = 5;
    r.msgCount = 1;
    r.lifeTime = 1;
    return r;
}

class CountTest : public MessageStoreTest
{
protected:
    void SetUp() override
    {
        MessageStoreTest::SetUp();
        addConversation(kConversation, "u2", 0);
        // Leaves m1 to m3 with times 100 to 300 and sequences 1 to 3, so the tests start from a
        // count of 3 and a highest sequence of 3.
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(MessageDao().replaceReceiveMessage({received("m" + std::to_string(i), 100 * i, i)}));
    }

    // Asks for a page of two rows, fewer than the three stored at the start, so the total cannot
    // be mistaken for the length of the page. A new MessageDao serves each call, so a remembered
    // total has to outlive the object that computed it.
    long long pageTotal(const std::string &conversationId = kConversation)
    {
        std::string page;
        EXPECT_TRUE(MessageDao().getConversationMessage(conversationId, 2, 0, page));
        return parseJson(page)["totalCount"].asInt64();
    }

    // Counts in the table itself, past the DAO, which tells a change that did not happen from a
    // total that went stale.
    long long stored() { return number("select count(1) from im_msg where conversation_id = '0_u1_u2'"); }

    // A write through a connection of its own, as another process would make it.
    static void writeElsewhere(const std::string &sql)
    {
        database other(userDatabasePath(), std::string(), kOpenReadWrite, nullptr);
        // The file is encrypted, so the key has to be set before the first statement runs.
        other.key(databasePassphrase());
        ASSERT_EQ(other.execute(sql.c_str()), 0) << other.errorMessage();
    }
};

TEST_F(CountTest, EveryChangeOfTheRowsShowsInTheNextPage)
{
    struct Case
    {
        const char *name;
        std::function<void()> change;
        long long expected;
    };
    bool duplicate = false;
    // The cases build on each other and their order matters. From 3 rows, s1, p1 and o1 make 6;
    // writing o1 again keeps 6; deleting m1 gives 5, and m2 with m3 gives 3; e1 from the other
    // connection makes 4. The delete without a where clause lets SQLite clear the table without
    // visiting its rows, a path that row by row tracking would miss.
    const Case cases[] = {
        {"sent", [] { ASSERT_TRUE(MessageDao().saveMessage({received("s1", 1000, 0)})); }, 4},
        {"pushed", [&] { ASSERT_TRUE(MessageDao().saveReceiveMessage(0, 9, {received("p1", 1100, 9)}, duplicate)); },
         5},
        {"offline", [] { ASSERT_TRUE(MessageDao().saveOfflineMessage({received("o1", 1200, 10)})); }, 6},
        {"rewritten", [] { ASSERT_TRUE(MessageDao().replaceReceiveMessage({received("o1", 1200, 10)})); }, 6},
        {"one element deleted", [] { ASSERT_TRUE(MessageDao().deleteMessage(kConversation, "m1", "u2", "u1", 0)); }, 5},
        {"listed messages deleted",
         [] {
             ASSERT_TRUE(MessageDao().deleteMessage(kConversation, std::vector<std::string>{"m2", "m3"}));
         },
         3},
        {"written by another connection",
         [] {
             writeElsewhere("insert into im_msg (msg_id, from_id, to_id, conversation_id, msg_index) values "
                            "('e1', 'u2', 'u1', '0_u1_u2', 0);");
         },
         4},
        {"emptied at once", [this] { exec("delete from im_msg;"); }, 0},
        {"refilled", [] { ASSERT_TRUE(MessageDao().saveMessage({received("r1", 2000, 0)})); }, 1},
        {"conversation deleted", [] { ASSERT_TRUE(MessageDao().deleteConversationByConversationId(kConversation)); },
         0},
    };
    ASSERT_EQ(pageTotal(), 3);
    for (const Case &c : cases) {
        pageTotal(); // remembered here
        c.change();
        EXPECT_EQ(stored(), c.expected) << c.name;
        EXPECT_EQ(pageTotal(), c.expected) << c.name;
    }
}

TEST_F(CountTest, AWriteRolledBackLeavesTheCountRight)
{
    ASSERT_EQ(pageTotal(), 3);
    // Raise(abort) undoes only the update it interrupts. The new im_msg row disappears only if
    // saveMessage rolls back its whole transaction, which the count of 3 below checks.
    exec("create trigger refuse before update on im_conversation begin select raise(abort, 'refused'); end;");
    EXPECT_FALSE(MessageDao().saveMessage({received("s1", 1000, 0)}));
    EXPECT_EQ(stored(), 3);
    EXPECT_EQ(pageTotal(), 3);
}

TEST_F(CountTest, OpeningAConversationStoresTheHighestReceivedSequenceOfTheMomentAsRead)
{
    // The row has to exist before the first reset: readSequence yields 0 for a missing row just as
    // for a stored 0.
    addSettings(kConversation, "u2", 0, 0);
    const auto readSequence = [&] {
        return number("select readed_msg_sequence from im_conversation_set where conversation_id = '0_u1_u2'");
    };
    ASSERT_TRUE(MessageDao().resetConversationUnReadCount(kConversation));
    EXPECT_EQ(readSequence(), 3);
    bool duplicate = false;
    ASSERT_TRUE(MessageDao().saveReceiveMessage(0, 7, {received("p1", 1100, 7)}, duplicate));
    ASSERT_TRUE(MessageDao().resetConversationUnReadCount(kConversation));
    EXPECT_EQ(readSequence(), 7);
    EXPECT_EQ(number("select unread_count from im_conversation where conversation_id = '0_u1_u2'"), 0);
    // Raises the sequence from 7 to 12 without adding a row, and from outside the pool, so neither
    // the row count nor the pooled connection's own writes hint that the highest sequence moved.
    writeElsewhere("update im_msg set msg_sequence = 12 where msg_id = 'p1';");
    ASSERT_TRUE(MessageDao().resetConversationUnReadCount(kConversation));
    EXPECT_EQ(readSequence(), 12);
}

// Opening a conversation that is read already only reads: it goes through while another connection holds the
// write lock, where a write transaction that changes nothing would still be refused as busy.
TEST_F(CountTest, OpeningAReadConversationTakesNoWriteLock)
{
    addSettings(kConversation, "u2", 0, 0);
    // Brings the conversation to the read state, with sequence 3 stored and nothing unread, so the
    // same call further down finds nothing to change.
    ASSERT_TRUE(MessageDao().resetConversationUnReadCount(kConversation));
    database other(userDatabasePath(), std::string(), kOpenReadWrite, nullptr);
    other.key(databasePassphrase());
    // Begin immediate takes the write lock at once instead of waiting for the first write.
    ASSERT_EQ(other.execute("begin immediate;"), 0) << other.errorMessage();

    EXPECT_TRUE(MessageDao().resetConversationUnReadCount(kConversation));

    // The lock has to go before the next exec, which writes through the pooled connection.
    ASSERT_EQ(other.execute("rollback;"), 0);
    // Something to change again takes the write lock as before.
    exec("update im_conversation set unread_count = 2;");
    ASSERT_TRUE(MessageDao().resetConversationUnReadCount(kConversation));
    EXPECT_EQ(number("select unread_count from im_conversation where conversation_id = '0_u1_u2'"), 0);
}

} // namespace
} // namespace messagestore_test
