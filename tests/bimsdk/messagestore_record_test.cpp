// The engine message record: ids, copies of media messages, conversation ids, states and summaries of stored rows.

#include "messagestore_fixture.h"

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/service/messagerecord.h"
#include "bimsdk/service/messageservice.h"

namespace messagestore_test {
namespace {

TEST(MessageIdTest, IdOverThirtyTwoCharactersIsTheMd5OfItsText)
{
    SdkContext::instance().setPongServerTime(1700000000);
    SdkContext::instance().setDuration(0);
    // Golden digest written by hand for one 33-character id text.
    EXPECT_EQ(SdkContext::md5Hex("abcdefghij_12345678_1700000000000"), "59052f13cdd78f159abb180630605347");
    for (const std::string prefix : {"abcdefghi", "abcdefghij"}) {
        std::string digits;
        const std::string id = PipelineClient::getInstance()->createMsgId(0, prefix, digits);
        const std::string text = prefix + "_" + digits + "_1700000000000";
        EXPECT_EQ(id, text.size() > 32 ? SdkContext::md5Hex(text) : text);
        EXPECT_EQ(id.size(), 32u);
        // "msgRandom" is the eight digits read as a number: never below 10000000.
        EXPECT_GE(std::stoul(digits), 10000000ul);
        EXPECT_LE(std::stoul(digits), 99999999ul);
    }
}

TEST(MessageRecordTest, ReceivedStatesAndSummaries)
{
    struct Case
    {
        int type;
        int state;
        const char *content;
        const char *summary;
    };
    const Case cases[] = {
        {1, 5, R"({"text":"hi"})", "hi"},
        {2, 6, R"({"data":"{}"})", "[表情]"},
        {3, 6, R"({"text":"x"})", ""},
        {4, 6, R"({"fileName":"a.png"})", "a.png"},
        {5, 5, R"({"url":"k"})", "[语音]"},
        {6, 6, R"({"fileName":"v.mp4"})", "v.mp4"},
        {7, 6, R"({"fileName":"f.pdf"})", "f.pdf"},
        {8, 5, R"({"text":"notice"})", "notice"},
        {255, 5, R"({"text":"custom"})", "custom"},
        {9, 6, R"({"text":"other"})", ""},
    };
    for (const Case &c : cases) {
        Json::Value element;
        element["msgType"] = c.type;
        element["msgContent"] = parseJson(c.content);
        EXPECT_EQ(receivedMessageState(c.type), c.state) << c.type;
        EXPECT_EQ(messageSummaryText(element), c.summary) << c.type;
    }
}

TEST(MessageRecordTest, ConversationIdIsReadBack)
{
    struct Case
    {
        const char *id;
        int itemType;
        const char *itemId;
    };
    const Case cases[] = {{"1_u1_g9", 1, "g9"},
                          {"0_u1_u2", 0, "u2"},
                          {"12_a_b_c", 12, "c"},
                          {"x_u1_u2", 0, "u2"},
                          {"nounderscore", 0, ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(conversationItemType(c.id), c.itemType) << c.id;
        EXPECT_EQ(conversationItemId(c.id), c.itemId) << c.id;
    }
}

TEST(MessageRecordTest, MediaCopiesKeepFilePathOnlyInTheStoredCopy)
{
    MessageService service;
    const Json::Value file = parseJson(
        R"({"msgId":"m","msgBody":[{"msgType":7,"msgContent":{"fileName":"f.pdf","filePath":"/home/u/f.pdf"}}]})");
    std::string stored;
    std::string sent = service.fillFileMessageKeys(file, "Chat/f-key", stored);
    EXPECT_EQ(sent, R"({"msgBody":[{"msgContent":{"fileName":"f.pdf","url":"Chat/f-key"},"msgType":7}],"msgId":"m"})");
    EXPECT_EQ(stored, R"({"msgBody":[{"msgContent":{"fileName":"f.pdf","filePath":"/home/u/f.pdf","url":"Chat/f-key"},)"
                      R"("msgType":7}],"msgId":"m"})");

    const Json::Value image = parseJson(R"({"msgBody":[{"msgType":4,"msgContent":{"filePath":"/p.png","imageArray":)"
                                        R"([{"type":3},{"type":1},{"type":2},{"type":9}]}}]})");
    sent = service.fillImageMessageKeys(image, "thumb", "big", "orig", stored);
    EXPECT_EQ(sent, R"({"msgBody":[{"msgContent":{"imageArray":[{"type":3,"url":"thumb"},{"type":1,"url":"orig"},)"
                    R"({"type":2,"url":"big"},{"type":9,"url":"thumb"}]},"msgType":4}]})");
    EXPECT_EQ(parseJson(stored)["msgBody"][0]["msgContent"]["filePath"].asString(), "/p.png");
    EXPECT_EQ(parseJson(stored)["msgBody"][0]["msgContent"]["imageArray"][1]["url"].asString(), "orig");

    const Json::Value video =
        parseJson(R"({"msgBody":[{"msgType":6,"msgContent":{"filePath":"/v.mp4"}},{"msgType":1,"msgContent":{}}]})");
    sent = service.fillVideoMessageKeys(video, "vthumb", "vkey", stored);
    EXPECT_EQ(sent, R"({"msgBody":[{"msgContent":{"thumbUrl":"vthumb","videoUrl":"vkey"},"msgType":6},)"
                    R"({"msgContent":{"thumbUrl":"vthumb","videoUrl":"vkey"},"msgType":1}]})");
    EXPECT_EQ(parseJson(stored)["msgBody"][0]["msgContent"]["filePath"].asString(), "/v.mp4");

    EXPECT_EQ(service.stripLocalFilePaths(file),
              R"({"msgBody":[{"msgContent":{"fileName":"f.pdf"},"msgType":7}],"msgId":"m"})");
}

TEST(MessageRecordTest, MalformedImageElementEndsTheWalkWithoutThrowing)
{
    MessageService service;
    const Json::Value image = parseJson(
        R"({"msgBody":[{"msgType":4,"msgContent":{"imageArray":[{"type":1}]}},{"msgType":4,"msgContent":5}]})");
    std::string stored;
    const std::string sent = service.fillImageMessageKeys(image, "t", "b", "o", stored);
    EXPECT_EQ(parseJson(sent)["msgBody"][0]["msgContent"]["imageArray"][0]["url"].asString(), "o");
    EXPECT_EQ(parseJson(stored)["msgBody"][0]["msgContent"]["imageArray"][0]["url"].asString(), "o");
}

// --- stored rows ---

class MessageRecordStoreTest : public MessageStoreTest
{};

TEST_F(MessageRecordStoreTest, ConversationIdDerivation)
{
    struct Case
    {
        const char *name;
        int groupFlag;
        int state;
        const char *record;
        const char *conversationId;
    };
    const Case cases[] = {
        {"sent one-to-one", 0, 1, R"({"msgId":"a","fromId":"u1","toId":"u2"})", "0_u1_u2"},
        {"received, stored locally", 0, 5, R"({"msgId":"b","fromId":"u2","toId":"u1"})", "0_u1_u2"},
        {"failed one-to-one", 0, 3, R"({"msgId":"c","fromId":"u1","toId":"u3"})", "0_u1_u3"},
        {"group", 1, 1, R"({"msgId":"d","fromId":"u1","groupId":"g9"})", "1_u1_g9"},
    };
    MessageService service;
    for (const Case &c : cases) {
        Json::Value record = parseJson(c.record);
        record["msgTime"] = Json::Int64(1);
        record["msgBody"] = parseJson(R"([{"msgType":1,"msgContent":{"text":"t"}}])");
        ASSERT_TRUE(service.saveMessage(c.groupFlag, c.state, Json::FastWriter().write(record))) << c.name;
        EXPECT_EQ(value(std::string("select conversation_id from im_msg where msg_id = '") +
                        record["msgId"].asString() + "'"),
                  c.conversationId)
            << c.name;
    }

    // A pushed one-to-one message sent by the own user from another device belongs to its receiver.
    bool duplicate = false;
    const Json::Value pushed = parseJson(R"({"msgId":"e","fromId":"u1","toId":"u4","msgTime":5,)"
                                         R"("msgBody":[{"msgType":1,"msgContent":{"text":"t"}}]})");
    ASSERT_TRUE(service.saveReceiveMessage(0, pushed, 1, duplicate));
    EXPECT_EQ(value("select conversation_id from im_msg where msg_id = 'e'"), "0_u1_u4");

    // A forward is stored once per target.
    const std::string forward =
        R"({"msgId":"f","fromId":"u1","msgTime":7,"toId":[{"itemType":0,"itemId":"u5"},)"
        R"({"itemType":1,"itemId":"g7"}],"msgBody":[{"msgType":2,"msgContent":{"data":"{}"}}]})";
    ASSERT_TRUE(service.saveForwardMessage(forward, 1));
    EXPECT_EQ(rows("select conversation_id, item_type, to_id, msg_content from im_msg where msg_id = 'f' "
                   "order by conversation_id"),
              (std::vector<std::vector<std::string>>{{"0_u1_u5", "0", "u5", ""}, {"1_u1_g7", "1", "g7", ""}}));
}

TEST_F(MessageRecordStoreTest, ThreeElementMessageIsStoredAsThreeRows)
{
    addConversation("0_u1_u2", "u2", 0);
    const std::string record =
        R"({"msgId":"m1","fromId":"u1","toId":"u2","msgTime":1700000000000,"msgRandom":12345678,)"
        R"("msgBody":[{"msgType":1,"msgContent":{"text":"hello"}},)"
        R"({"msgType":4,"msgContent":{"fileName":"p.png","filePath":"/local/p.png"}},)"
        R"({"msgType":7,"msgContent":{"fileName":"f.pdf"}}]})";
    ASSERT_TRUE(MessageService().saveMessage(0, 1, record));
    EXPECT_EQ(
        rows("select msg_index, msg_count, msg_type, msg_content, msg_state, is_readed, msg_random, msg_sequence, "
             "at_member_list from im_msg where msg_id = 'm1' order by msg_index"),
        (std::vector<std::vector<std::string>>{{"0", "3", "1", "hello", "1", "1", "12345678", "0", ""},
                                               {"1", "3", "4", "p.png", "1", "1", "12345678", "0", ""},
                                               {"2", "3", "7", "f.pdf", "1", "1", "12345678", "0", ""}}));
    // The local copy keeps the path of the file it sent.
    EXPECT_EQ(value("select msg_body from im_msg where msg_id = 'm1' and msg_index = 1"),
              R"({"msgContent":{"fileName":"p.png","filePath":"/local/p.png"},"msgType":4})");
    // The first element is the conversation's last message.
    EXPECT_EQ(rows("select last_msg_id, last_msg_content, last_msg_time from im_conversation"),
              (std::vector<std::vector<std::string>>{{"m1", "hello", "1700000000000"}}));
}

TEST_F(MessageRecordStoreTest, PushedMessagesKeepNoFilePathAndTheirFullSequence)
{
    MessageService service;
    bool duplicate = false;
    const Json::Value pushed =
        parseJson(R"({"msgId":"p1","fromId":"u2","toId":"u1","msgTime":9,"msgSequence":4294967301,"badgeMode":0,)"
                  R"("msgBody":[{"msgType":7,"msgContent":{"fileName":"evil.sh","filePath":"/etc/passwd","url":"k"}},)"
                  R"({"msgType":5,"msgContent":{"url":"v"}}]})");
    ASSERT_TRUE(service.saveReceiveMessage(0, pushed, 4294967301LL, duplicate));
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(rows("select msg_index, msg_state, msg_sequence, msg_body from im_msg where msg_id = 'p1' "
                   "order by msg_index"),
              (std::vector<std::vector<std::string>>{
                  {"0", "6", "4294967301", R"({"msgContent":{"fileName":"evil.sh","url":"k"},"msgType":7})"},
                  {"1", "5", "4294967301", R"({"msgContent":{"url":"v"},"msgType":5})"}}));

    // The rewrite after a rename keeps no sender path either, and leaves the at-member column empty.
    Json::Value renamed = pushed;
    renamed["msgBody"][0]["msgContent"]["fileName"] = "evil(1).sh";
    renamed["atMemberList"] = parseJson(R"(["u1"])");
    ASSERT_TRUE(service.replaceReceiveMessage(0, renamed, 4294967301LL));
    EXPECT_EQ(value("select msg_body from im_msg where msg_id = 'p1' and msg_index = 0"),
              R"({"msgContent":{"fileName":"evil(1).sh","url":"k"},"msgType":7})");
    EXPECT_EQ(value("select at_member_list from im_msg where msg_id = 'p1' and msg_index = 0"), "");
}

TEST_F(MessageRecordStoreTest, AtMemberListIsStyledTextOrEmpty)
{
    MessageService service;
    const std::string withMentions = R"({"msgId":"a1","fromId":"u1","toId":"u2","atMemberList":["u2","u3"],)"
                                     R"("msgBody":[{"msgType":1,"msgContent":{"text":"@"}}]})";
    const std::string without = R"({"msgId":"a2","fromId":"u1","toId":"u2","msgBody":[{"msgType":1,"msgContent":{}}]})";
    ASSERT_TRUE(service.saveMessage(0, 1, withMentions));
    ASSERT_TRUE(service.saveMessage(0, 1, without));
    EXPECT_EQ(value("select at_member_list from im_msg where msg_id = 'a1'"), "[\n\t\"u2\",\n\t\"u3\"\n]\n");
    EXPECT_EQ(value("select at_member_list from im_msg where msg_id = 'a2'"), "");
}

TEST_F(MessageRecordStoreTest, ExportedLocalSaveAndDeleteWorkOnTheCallersThread)
{
    addConversation("0_u1_u2", "u2", 0, 1);
    BIMManager manager;
    ASSERT_TRUE(manager.saveLocalMessage(0, 5,
                                         R"({"msgId":"l1","fromId":"u2","toId":"u1","msgTime":10,)"
                                         R"("msgBody":[{"msgType":1,"msgContent":{"text":"local"}}]})"));
    EXPECT_EQ(rows("select conversation_id, msg_state from im_msg"),
              (std::vector<std::vector<std::string>>{{"0_u1_u2", "5"}}));
    EXPECT_EQ(value("select last_msg_content from im_conversation"), "local");
    EXPECT_FALSE(manager.saveLocalMessage(0, 5, "not json"));
    ASSERT_TRUE(manager.deleteLocalMessage("0_u1_u2", {"l1"}));
    EXPECT_EQ(number("select count(1) from im_msg"), 0);
    EXPECT_EQ(value("select last_msg_id from im_conversation"), "");
}

TEST_F(MessageRecordStoreTest, BadRecordsStoreNothing)
{
    MessageService service;
    bool duplicate = false;
    EXPECT_FALSE(service.saveMessage(0, 1, "{"));
    EXPECT_FALSE(service.saveMessage(0, 1, R"({"msgId":"x","msgTime":"soon","msgBody":[]})"));
    EXPECT_FALSE(service.saveMessage(0, 1, R"({"msgId":"y","msgBody":[{"msgType":1,"msgContent":7}]})"));
    EXPECT_FALSE(service.saveReceiveMessage(0, parseJson(R"({"msgId":"z","msgRandom":-1})"), 0, duplicate));
    EXPECT_FALSE(service.saveForwardMessage("[", 1));
    EXPECT_EQ(number("select count(1) from im_msg"), 0);
}

TEST_F(MessageRecordStoreTest, ForwardStopsAtTheFirstFailedTarget)
{
    MessageService service;
    // The second target's rows cannot be stored while the pool's connection is taken, so the store fails there.
    const std::string forward = R"({"msgId":"f","fromId":"u1","msgTime":7,"toId":[{"itemType":0,"itemId":"u5"}],)"
                                R"("msgBody":[{"msgType":1,"msgContent":{"text":"t"}}]})";
    {
        ConnectionGuard taken(SqlitePool::acquire("sdk_user"));
        ASSERT_TRUE(taken);
        EXPECT_FALSE(service.saveForwardMessage(forward, 1));
    }
    EXPECT_EQ(number("select count(1) from im_msg"), 0);
    EXPECT_TRUE(service.saveForwardMessage(forward, 1));
    EXPECT_EQ(number("select count(1) from im_msg"), 1);
}

} // namespace
} // namespace messagestore_test
