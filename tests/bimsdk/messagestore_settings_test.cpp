// Conversation settings and their custom items.

#include "messagestore_fixture.h"

#include "bimsdk/cache/dao/messagedao.h"

namespace messagestore_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class SettingsTest : public MessageStoreTest
{
protected:
    Rows settings() { return rows("select * from im_conversation_set order by conversation_id"); }
    Rows items() { return rows("select * from im_conversation_set_extend order by id, doc_key"); }
};

struct UpdateCase
{
    const char *name;
    bool textForm;
    const char *update;
    bool existingRow; // "0_u1_u2" stored with do-not-disturb 0, top 5, read sequence 9
    Rows expected;
};

// Cases print as their name in test listings.
inline void PrintTo(const UpdateCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsUpdateTest : public SettingsTest, public ::testing::WithParamInterface<UpdateCase>
{};

TEST_P(SettingsUpdateTest, AppliesBothForms)
{
    const UpdateCase &c = GetParam();
    if (c.existingRow)
        addSettings("0_u1_u2", "u2", 0, 9, 0, 5);
    MessageDao dao;
    const bool ok = c.textForm ? dao.updateConverSationSetAndExtend(std::string(c.update))
                               : dao.updateConverSationSetAndExtend(parseJson(c.update));
    ASSERT_TRUE(ok);
    EXPECT_EQ(settings(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsUpdateTest,
    ::testing::Values(UpdateCase{"textCreatesRow", true,
                                 R"({"conversationId":"0_u1_u2","standardItem":[{"key":"doNotDisturb","value":1}]})",
                                 false, Rows{{"0_u1_u2", "u2", "0", "1", "0", "0"}}},
                      UpdateCase{"textChangesOnlyDoNotDisturb", true,
                                 R"({"conversationId":"0_u1_u2","standardItem":[{"key":"doNotDisturb","value":1}]})",
                                 true, Rows{{"0_u1_u2", "u2", "0", "1", "5", "9"}}},
                      UpdateCase{"textLastValueWins", true,
                                 R"({"conversationId":"0_u1_u2","standardItem":[{"key":"conversationTop","value":6},)"
                                 R"({"key":"other","value":"x"},{"key":"conversationTop","value":5000000000}]})",
                                 true, Rows{{"0_u1_u2", "u2", "0", "0", "5000000000", "9"}}},
                      UpdateCase{"textGroupRow", true,
                                 R"({"conversationId":"1_u1_g9","standardItem":[{"key":"conversationTop","value":3}]})",
                                 false, Rows{{"1_u1_g9", "g9", "1", "0", "3", "0"}}},
                      UpdateCase{"textWithoutKnownKeys", true,
                                 R"({"conversationId":"0_u1_u2","standardItem":[{"key":"other","value":1}]})", true,
                                 Rows{{"0_u1_u2", "u2", "0", "0", "5", "9"}}},
                      UpdateCase{"valueIgnoresStandardItem", false,
                                 R"({"conversationId":"0_u1_u2","conversationTop":8,)"
                                 R"("standardItem":[{"key":"doNotDisturb","value":1}]})",
                                 true, Rows{{"0_u1_u2", "u2", "0", "0", "8", "9"}}},
                      UpdateCase{"valueBoth", false,
                                 R"({"conversationId":"0_u1_u2","doNotDisturb":1,"conversationTop":0})", true,
                                 Rows{{"0_u1_u2", "u2", "0", "1", "0", "9"}}},
                      UpdateCase{"valueCreatesRow", false, R"({"conversationId":"0_u1_u3","doNotDisturb":1})", false,
                                 Rows{{"0_u1_u3", "u3", "0", "1", "0", "0"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsTest, CustomItemsAreReplacedByKey)
{
    addSettings("0_u1_u2", "u2", 0, 0);
    MessageDao dao;
    ASSERT_TRUE(dao.updateConverSationSetAndExtend(std::string(
        R"({"conversationId":"0_u1_u2","customItem":[{"key":"k","value":"1"},{"key":"q'uote","value":"it's"}]})")));
    ASSERT_TRUE(dao.updateConverSationSetAndExtend(
        parseJson(R"({"conversationId":"0_u1_u2","customItem":[{"key":"k","value":"2"}]})")));
    EXPECT_EQ(items(), (Rows{{"0_u1_u2", "k", "2"}, {"0_u1_u2", "q'uote", "it's"}}));
    EXPECT_EQ(settings(), (Rows{{"0_u1_u2", "u2", "0", "0", "0", "0"}}));
}

TEST_F(SettingsTest, BadUpdatesWriteNothing)
{
    MessageDao dao;
    EXPECT_FALSE(dao.updateConverSationSetAndExtend(std::string("not json")));
    EXPECT_FALSE(dao.updateConverSationSetAndExtend(std::string(R"(["array"])")));
    EXPECT_FALSE(dao.updateConverSationSetAndExtend(
        std::string(R"({"conversationId":"0_u1_u2","standardItem":[{"key":"doNotDisturb","value":"x"}]})")));
    EXPECT_TRUE(settings().empty());
    EXPECT_TRUE(items().empty());
}

TEST_F(SettingsTest, StoreReadAndClearTheSettingsList)
{
    MessageDao dao;
    ConversationSetRecord a;
    a.conversationId = "0_u1_u2";
    a.itemId = "u2";
    a.doNotDisturb = 1;
    a.conversationTop = 5000000000LL;
    a.readedSequence = 12;
    ConversationSetRecord b;
    b.conversationId = "1_u1_g9";
    b.itemId = "g9";
    b.itemType = 1;
    ExtendItemRecord item;
    item.id = "0_u1_u2";
    item.key = "k";
    item.value = "v";
    ASSERT_TRUE(dao.saveConversationSetList({a, b}, {item}));
    ASSERT_TRUE(dao.saveConversationSetList({}, {}));
    EXPECT_EQ(settings(),
              (Rows{{"0_u1_u2", "u2", "0", "1", "5000000000", "12"}, {"1_u1_g9", "g9", "1", "0", "0", "0"}}));

    // Another conversation of the same item replaces the stored row (one settings row per peer or group).
    ConversationSetRecord again = a;
    again.conversationId = "0_u1_u2_other";
    ASSERT_TRUE(dao.saveConversationSetList({again}, {}));
    EXPECT_EQ(number("select count(1) from im_conversation_set where item_id = 'u2'"), 1);
    EXPECT_EQ(value("select conversation_id from im_conversation_set where item_id = 'u2'"), "0_u1_u2_other");

    addConversation("0_u1_u2", "u2", 0, 3);
    exec("update im_conversation set last_msg_content = 'hi', last_msg_time = 7, draft_msg = 'd';");
    std::vector<ConversationRecord> conversations;
    std::vector<ConversationSetRecord> read;
    std::vector<ExtendItemRecord> readItems;
    ASSERT_TRUE(dao.getConversationAndExtendInfo({"0_u1_u2", "0_u1_u7"}, conversations, read, readItems));
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].conversationId, "0_u1_u2");
    EXPECT_EQ(conversations[0].lastMsgContent, "hi");
    EXPECT_EQ(conversations[0].lastMsgTime, 7);
    EXPECT_EQ(conversations[0].unreadCount, 3);
    EXPECT_EQ(conversations[0].draftMsg, "d");
    EXPECT_EQ(read.size(), 2u); // every settings row, listed or not
    ASSERT_EQ(readItems.size(), 1u);
    EXPECT_EQ(readItems[0].key, "k");

    // An empty id list: every settings row, no conversation and no item; lists are appended to.
    ASSERT_TRUE(dao.getConversationAndExtendInfo({}, conversations, read, readItems));
    EXPECT_EQ(conversations.size(), 1u);
    EXPECT_EQ(read.size(), 4u);
    EXPECT_EQ(readItems.size(), 1u);

    // Only the listed conversations' settings, as a notice about one conversation reads them.
    read.clear();
    ASSERT_TRUE(dao.getConversationAndExtendInfo({"0_u1_u2_other", "0_u1_u7"}, conversations, read, readItems,
                                                 MessageDao::SettingRows::OfListed));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].conversationId, "0_u1_u2_other");
    EXPECT_EQ(read[0].doNotDisturb, 1);

    ASSERT_TRUE(dao.deleteAllConversationSet());
    ASSERT_TRUE(dao.deleteAllConversationSet());
    EXPECT_TRUE(settings().empty());
    EXPECT_TRUE(items().empty());
}

} // namespace
} // namespace messagestore_test
