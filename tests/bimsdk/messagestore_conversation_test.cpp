// The conversation list, conversation rows, unread counts, read sequences and drafts.

#include "messagestore_fixture.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitepool.h"
#include "webapipeer.h"

#include <utility>

namespace messagestore_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ConversationTest : public MessageStoreTest
{
protected:
    void addMessage(const std::string &msgId, const std::string &fromId, const std::string &toId,
                    const std::string &conversationId, int itemType, int msgType, const std::string &content,
                    long long time, long long sequence, int state, int index = 0, int count = 1,
                    const std::string &atMembers = "")
    {
        MessageRecord r;
        r.msgId = msgId;
        r.fromId = fromId;
        r.toId = toId;
        r.conversationId = conversationId;
        r.itemType = itemType;
        r.msgType = msgType;
        r.msgContent = content;
        r.msgTime = time;
        r.msgSequence = sequence;
        r.msgState = state;
        r.msgIndex = index;
        r.msgCount = count;
        r.atMemberList = atMembers;
        ASSERT_TRUE(MessageDao().replaceReceiveMessage({r}));
    }

    void addUser(const std::string &id, const std::string &name, const std::string &remark, const std::string &photo,
                 int type)
    {
        exec("insert into im_user (user_id, user_name, remark, user_photo, user_type) values ('" + id + "', '" + name +
             "', '" + remark + "', '" + photo + "', " + std::to_string(type) + ");");
    }

    std::string list()
    {
        std::string text;
        EXPECT_TRUE(MessageDao().getConversationList(text));
        return text;
    }
};

TEST_F(ConversationTest, EmptyListHasNullData)
{
    addConversation("2_u1_x", "x", 2); // neither one-to-one nor group: never listed
    EXPECT_EQ(list(), R"({"code":0,"data":null,"error":""})");
}

TEST_F(ConversationTest, GoldenListOfOneToOneAndGroupConversations)
{
    addUser("u2", "Bob", "", "b.png", 2);
    addUser("u3", "Carol", "CC", "c.png", 0);
    addUser("u4", "Dave", "", "d.png", 0);
    exec("insert into im_group (group_id, group_name, group_remark, group_photo, member_num) values "
         "('g9', 'Team', '', 'g.png', 3), ('g8', 'Club', 'My club', 'h.png', 12);");
    exec("insert into im_group_member (group_id, group_member_id, group_member_name) values "
         "('g9', 'u3', 'Carol in team'), ('g8', 'u4', '');");

    addConversation("0_u1_u2", "u2", 0, 2);
    exec("update im_conversation set last_msg_id = 'm1', last_msg_content = 'hello', last_msg_time = 1000, "
         "draft_msg = 'dr''aft' where conversation_id = '0_u1_u2';");
    // The last message has two elements: the conversation is still listed once, with the first element's type.
    addMessage("m1", "u2", "u1", "0_u1_u2", 0, 1, "hello", 1000, 8, 5, 0, 2);
    addMessage("m1", "u2", "u1", "0_u1_u2", 0, 4, "p.png", 1000, 8, 5, 1, 2);
    addSettings("0_u1_u2", "u2", 0, 5, 1, 77);
    // An older real mention is not hidden by a newer message without one.
    addMessage("m0", "u2", "u1", "0_u1_u2", 0, 1, "@you", 900, 6, 5, 0, 1, "[\n\t\"u1\"\n]\n");
    addMessage("m0b", "u2", "u1", "0_u1_u2", 0, 1, "plain", 950, 7, 5, 0, 1, "null\n");

    addConversation("1_u1_g9", "g9", 1);
    exec("update im_conversation set last_msg_id = 'g1', last_msg_content = 'yo' where conversation_id = '1_u1_g9';");
    addMessage("g1", "u3", "g9", "1_u1_g9", 1, 1, "yo", 1200, 3, 2);
    exec("insert into im_conversation_set_extend values ('1_u1_g9', 'k1', 'v1'), ('1_u1_g9', 'k2', 'v2'), "
         "('0_u1_u9', 'k3', 'v3');");

    addConversation("1_u1_g8", "g8", 1, 1);
    exec("update im_conversation set last_msg_id = 'g2', last_msg_time = 1300 where conversation_id = '1_u1_g8';");
    addMessage("g2", "u4", "g8", "1_u1_g8", 1, 7, "f.pdf", 1300, 4, 6);

    EXPECT_EQ(list(),
              R"({"code":0,"data":[)"
              R"({"atMemberList":"[\n\t\"u1\"\n]\n","conversationId":"0_u1_u2","conversationTop":77,"doNotDisturb":1,)"
              R"("draftMsg":"dr'aft","fromId":"u2","itemId":"u2","itemName":"Bob","itemPhoto":"b.png","itemType":0,)"
              R"("itemUserType":2,"lastMsgContent":"hello","lastMsgId":"m1","lastMsgState":5,"lastMsgTime":1000,)"
              R"("lastMsgType":1,"unreadCount":2},)"
              R"({"conversationId":"1_u1_g9","customItem":[{"key":"k1","value":"v1"},{"key":"k2","value":"v2"}],)"
              R"("fromId":"u3","itemId":"g9","itemName":"","itemPhoto":"g.png","itemTrueName":"Team","itemType":1,)"
              R"("lastMsgContent":"yo","lastMsgId":"g1","lastMsgState":2,"lastMsgTime":1700000000000,"lastMsgType":1,)"
              R"("memberNum":3,"unreadCount":0,"userName":"Carol in team"},)"
              R"({"conversationId":"1_u1_g8","fromId":"u4","itemId":"g8","itemName":"My club","itemPhoto":"h.png",)"
              R"("itemTrueName":"Club","itemType":1,"lastMsgContent":"","lastMsgId":"g2","lastMsgState":6,)"
              R"("lastMsgTime":1300,"lastMsgType":7,"memberNum":12,"unreadCount":1,"userName":"Dave"}],"error":""})");
}

TEST_F(ConversationTest, MentionRules)
{
    struct Mention
    {
        const char *text;
        long long sequence;
        long long time;
    };
    struct Case
    {
        const char *name;
        bool withSettings;
        std::vector<Mention> messages;
        const char *expected; // nullptr: no "atMemberList"
    };
    const std::string u1 = "[\n\t\"u1\"\n]\n";
    const std::string u3 = "[\n\t\"u3\"\n]\n";
    const Case cases[] = {
        {"newerWins", true, {{u1.c_str(), 6, 100}, {u3.c_str(), 7, 200}}, "[\n\t\"u3\"\n]\n"},
        {"belowReadSequence", true, {{u1.c_str(), 4, 100}}, nullptr},
        {"atReadSequence", true, {{u1.c_str(), 5, 100}}, "[\n\t\"u1\"\n]\n"},
        {"legacyNullDoesNotHide", true, {{u1.c_str(), 6, 100}, {"null\n", 7, 200}}, "[\n\t\"u1\"\n]\n"},
        {"emptyArrayDoesNotHide", true, {{u1.c_str(), 6, 100}, {"[]", 7, 200}}, "[\n\t\"u1\"\n]\n"},
        {"onlyPlainTexts", true, {{"null", 6, 100}, {"", 7, 200}, {"null\n", 8, 300}, {"{}", 9, 400}}, nullptr},
        {"withoutSettingsRow", false, {{u1.c_str(), 6, 100}}, nullptr},
    };
    // Read by a scan first, then through the index of mentions that logins make.
    for (const bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_TRUE(createUpgradedIndexes());
        }
        for (const Case &c : cases) {
            exec("delete from im_msg; delete from im_conversation; delete from im_conversation_set;");
            addConversation("0_u1_u2", "u2", 0);
            if (c.withSettings)
                addSettings("0_u1_u2", "u2", 0, 5);
            int n = 0;
            for (const Mention &m : c.messages)
                addMessage("x" + std::to_string(++n), "u2", "u1", "0_u1_u2", 0, 1, "t", m.time, m.sequence, 5, 0, 1,
                           m.text);
            const Json::Value item = parseJson(list())["data"][0];
            if (c.expected)
                EXPECT_EQ(item["atMemberList"].asString(), c.expected) << c.name << (indexed ? " indexed" : "");
            else
                EXPECT_FALSE(item.isMember("atMemberList")) << c.name << (indexed ? " indexed" : "");
        }
    }
    // The lookup walks the index, not every stored message.
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    ASSERT_TRUE(guard);
    query plan(*guard, "explain query plan select conversation_id, at_member_list, msg_sequence from im_msg "
                       "where at_member_list != '' and at_member_list != 'null' order by msg_time desc;");
    std::string details;
    for (auto it = plan.begin(); it != plan.end(); ++it)
        details += (*it).get<std::string>(3) + ";";
    EXPECT_NE(details.find("index_msg_at_member"), std::string::npos) << details;
}

TEST_F(ConversationTest, CreateConversationReplacesTheRowAndReportsDisplayData)
{
    addUser("u2", "Bob", "", "b.png", 0);
    exec("insert into im_group (group_id, group_name, group_remark, group_photo, member_num) values "
         "('g9', 'Team', 'Mine', 'g.png', 3);");
    addConversation("0_u1_u2", "u2", 0, 6);
    exec("update im_conversation set last_msg_id = 'm', last_msg_content = 'c', draft_msg = 'd';");

    MessageDao dao;
    std::string result;
    ConversationRecord single;
    single.conversationId = "0_u1_u2";
    single.itemId = "u2";
    single.unreadCount = 1;
    ASSERT_TRUE(dao.createConversationByToItemId(single, result));
    EXPECT_EQ(result, R"({"conversationId":"0_u1_u2","itemName":"Bob","itemPhoto":"b.png"})");
    EXPECT_EQ(rows("select item_id, item_type, last_msg_id, last_msg_content, last_msg_time, unread_count, "
                   "draft_msg is null from im_conversation"),
              (Rows{{"u2", "0", "", "", "1700000000000", "1", "1"}}));

    ConversationRecord group;
    group.conversationId = "1_u1_g9";
    group.itemId = "g9";
    group.itemType = 1;
    ASSERT_TRUE(dao.createConversationByToItemId(group, result));
    EXPECT_EQ(result, R"({"conversationId":"1_u1_g9","itemName":"Mine","itemPhoto":"g.png","itemTrueName":"Team",)"
                      R"("memberNum":3})");

    // A group that is not stored yet and a user without a row: only the id.
    group.conversationId = "1_u1_g0";
    group.itemId = "g0";
    ASSERT_TRUE(dao.createConversationByToItemId(group, result));
    EXPECT_EQ(result, R"({"conversationId":"1_u1_g0"})");
    EXPECT_TRUE(dao.isConversationIdExist("1_u1_g0"));
    EXPECT_FALSE(dao.isConversationIdExist("1_u1_g1"));
}

TEST_F(ConversationTest, CreateConversationLoadsAnUnknownPeerFromTheWeb)
{
    tivora::peers::WebApiPeer peer;
    ASSERT_TRUE(peer.start());
    SdkContext::instance().setWebHost("127.0.0.1");
    SdkContext::instance().setWebApiUrl(peer.baseUrl() + "/");
    Json::Value profiles(Json::arrayValue);
    profiles.append(parseJson(R"({"userId":"u9","userName":"Nina","userPhoto":"n.png","userType":1,)"
                              R"("customItem":[{"key":"dept","value":"sales"}]})"));
    peer.setAnswer("/v3/account/getUserStandardInfo", tivora::peers::WebAnswer::envelope(0, "", profiles));

    ConversationRecord single;
    single.conversationId = "0_u1_u9";
    single.itemId = "u9";
    std::string result;
    ASSERT_TRUE(MessageDao().createConversationByToItemId(single, result));
    // The profile load stores through the pool, so the connection was free during the web call.
    EXPECT_EQ(result, R"({"conversationId":"0_u1_u9","itemName":"Nina","itemPhoto":"n.png"})");
    EXPECT_EQ(rows("select user_name, user_type from im_user where user_id = 'u9'"), (Rows{{"Nina", "1"}}));
    EXPECT_EQ(rows("select doc_key, doc_value from im_user_extend where id = 'u9'"), (Rows{{"dept", "sales"}}));
    ASSERT_EQ(peer.requestCount(), 1u);
    EXPECT_NE(peer.requests()[0].body.find("u9"), std::string::npos);

    // A failed request leaves the conversation created, without display data.
    peer.setAnswer("/v3/account/getUserStandardInfo", tivora::peers::WebAnswer::envelope(1, "failed"));
    single.conversationId = "0_u1_u8";
    single.itemId = "u8";
    ASSERT_TRUE(MessageDao().createConversationByToItemId(single, result));
    EXPECT_EQ(result, R"({"conversationId":"0_u1_u8"})");
    EXPECT_TRUE(MessageDao().isConversationIdExist("0_u1_u8"));
}

TEST_F(ConversationTest, SaveConversionListKeepsStoredRows)
{
    addConversation("0_u1_u2", "u2", 0, 3);
    exec("update im_conversation set draft_msg = 'keep';");
    std::vector<ConversationRecord> fromServer(2);
    fromServer[0].conversationId = "0_u1_u2";
    fromServer[0].itemId = "u2";
    fromServer[0].unreadCount = 9;
    fromServer[1].conversationId = "1_u1_g9";
    fromServer[1].itemId = "g9";
    fromServer[1].itemType = 1;
    fromServer[1].lastMsgId = "g1";
    fromServer[1].lastMsgContent = "hi";
    fromServer[1].lastMsgTime = 5;
    fromServer[1].unreadCount = 4;
    MessageDao dao;
    ASSERT_TRUE(dao.saveConversionList(fromServer));
    ASSERT_TRUE(dao.saveConversionList({}));
    EXPECT_EQ(
        rows("select conversation_id, item_id, item_type, last_msg_id, last_msg_content, last_msg_time, "
             "unread_count, draft_msg from im_conversation order by conversation_id"),
        (Rows{{"0_u1_u2", "u2", "0", "", "", "0", "3", "keep"}, {"1_u1_g9", "g9", "1", "g1", "hi", "5", "4", ""}}));
}

TEST_F(ConversationTest, DeletingConversationsTakesTheirMessagesAndKeepsSettings)
{
    for (const char *id : {"0_u1_u2", "0_u1_u3", "0_u1_u4"}) {
        addConversation(id, "x", 0);
        addSettings(id, id, 0, 0);
        addMessage(std::string("m") + id, "x", "u1", id, 0, 1, "t", 1, 1, 5);
    }
    MessageDao dao;
    ASSERT_TRUE(dao.deleteConversationByConversationId("0_u1_u2"));
    ASSERT_TRUE(dao.deleteConversationList({"0_u1_u3", "x') or ('1'='1"}));
    ASSERT_TRUE(dao.deleteConversationList({}));
    EXPECT_EQ(rows("select conversation_id from im_conversation"), (Rows{{"0_u1_u4"}}));
    EXPECT_EQ(rows("select conversation_id from im_msg"), (Rows{{"0_u1_u4"}}));
    EXPECT_EQ(number("select count(1) from im_conversation_set"), 3);
}

TEST_F(ConversationTest, ReadingSetsCountsAndSequences)
{
    addConversation("0_u1_u2", "u2", 0, 4);
    addSettings("0_u1_u2", "u2", 0, 0);
    addMessage("a", "u2", "u1", "0_u1_u2", 0, 1, "t", 1, 7, 5);
    addMessage("b", "u2", "u1", "0_u1_u2", 0, 4, "t", 2, 8, 6);
    addMessage("c", "u1", "u2", "0_u1_u2", 0, 1, "t", 3, 9, 2);
    MessageDao dao;

    // The read sequence is that of the newest message in the received state.
    ASSERT_TRUE(dao.resetConversationUnReadCount("0_u1_u2"));
    EXPECT_EQ(number("select unread_count from im_conversation"), 0);
    EXPECT_EQ(number("select readed_msg_sequence from im_conversation_set"), 7);

    exec("update im_conversation set unread_count = 3; update im_msg set is_readed = 0;");
    int64_t sequence = 5;
    ASSERT_TRUE(dao.updateConversationMessageReaded("0_u1_u2", sequence));
    EXPECT_EQ(sequence, 9);
    EXPECT_EQ(number("select readed_msg_sequence from im_conversation_set"), 5);
    EXPECT_EQ(number("select unread_count from im_conversation"), 0);
    EXPECT_EQ(number("select count(1) from im_msg where is_readed != 1"), 0);

    // Without received messages the read sequence returns to 0.
    exec("delete from im_msg where msg_state = 5;");
    ASSERT_TRUE(dao.resetConversationUnReadCount("0_u1_u2"));
    EXPECT_EQ(number("select readed_msg_sequence from im_conversation_set"), 0);
}

TEST_F(ConversationTest, AReadReportWritesOnlyWhatIsUnreadAndNothingWhenAllIsRead)
{
    addConversation("0_u1_u2", "u2", 0, 2);
    addSettings("0_u1_u2", "u2", 0, 0);
    addMessage("a", "u2", "u1", "0_u1_u2", 0, 1, "t", 1, 7, 5);
    addMessage("b", "u2", "u1", "0_u1_u2", 0, 1, "t", 2, 8, 5);
    exec("update im_msg set is_readed = 0;");
    MessageDao dao;
    // Another connection to the file sees every commit of the report as a new data version.
    database watcher(userDatabasePath(), std::string(), kOpenReadWrite, nullptr);
    keyUserDatabase(watcher);
    auto committed = [&, version = watcher.dataVersion()]() mutable {
        const long long now = watcher.dataVersion();
        return std::exchange(version, now) != now;
    };

    struct Round
    {
        const char *change; // made before the report, from another connection
        MessageDao::ReadSequence stored;
        long long readSequence;
        bool writes;
    };
    const Round rounds[] = {
        {"", MessageDao::ReadSequence::Highest, 8, true},
        {"", MessageDao::ReadSequence::Highest, 8, false}, // read already: the same report writes nothing
        {"", MessageDao::ReadSequence::Highest, 8, false}, // and again, from the remembered scans
        {"update im_msg set is_readed = 0 where msg_id = 'b';", MessageDao::ReadSequence::Highest, 8, true},
        {"update im_conversation set unread_count = 1;", MessageDao::ReadSequence::Highest, 8, true},
        {"", MessageDao::ReadSequence::Given, 3, true}, // another read sequence is stored
        {"", MessageDao::ReadSequence::Given, 3, false},
    };
    for (const Round &round : rounds) {
        SCOPED_TRACE(std::string(round.change) + " stored " + std::to_string(round.readSequence));
        if (*round.change) {
            ASSERT_EQ(watcher.execute(round.change), 0) << watcher.errorMessage();
        }
        committed();
        int64_t sequence = 3;
        ASSERT_TRUE(dao.updateConversationMessageReaded("0_u1_u2", sequence, round.stored));
        EXPECT_EQ(sequence, 8);
        EXPECT_EQ(committed(), round.writes);
        EXPECT_EQ(number("select count(1) from im_msg where is_readed is not 1"), 0);
        EXPECT_EQ(number("select unread_count from im_conversation"), 0);
        EXPECT_EQ(number("select readed_msg_sequence from im_conversation_set"), round.readSequence);
    }
}

TEST_F(ConversationTest, DraftsAreStoredVerbatim)
{
    addConversation("0_u1_u2", "u2", 0);
    MessageDao dao;
    ASSERT_TRUE(dao.setConversationDraft("0_u1_u2", "it's a 'draft'; drop table im_msg; --"));
    EXPECT_EQ(value("select draft_msg from im_conversation"), "it's a 'draft'; drop table im_msg; --");
    EXPECT_TRUE(dao.setConversationDraft("0_u1_u9", "nowhere"));
    EXPECT_EQ(number("select count(1) from im_conversation"), 1);
}

} // namespace
} // namespace messagestore_test
