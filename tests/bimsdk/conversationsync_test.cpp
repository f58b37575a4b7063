// The conversation list and the conversation settings paged in from the web API peer after login: request
// sequences, what is stored and when the cursors move, the caller's id lists, and the bounded retries.

#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/service/conversationservice.h"
#include "servicetestsupport.h"

using namespace servicetest;
using namespace Brevanto::IM;
using tivora::peers::WebAnswer;

namespace {

// The two syncs use separate paths, so a test can queue answers for one without touching the
// other, and count its requests by path.
constexpr char kListPath[] = "/v3/msgService/syncConversationList";
constexpr char kSetPath[] = "/v3/msgService/syncConversationSetList";

// Builds the data part of one page. maxSequence is the value the next request has to start from,
// and completed ends the paging. dataList is created as an array up front, so that an empty page
// carries [] and not a missing member.
Json::Value listPage(long long maxSequence, bool completed, std::initializer_list<Json::Value> entries)
{
    Json::Value data(Json::objectValue);
    data["maxSequence"] = Json::Int64(maxSequence);
    data["isCompleted"] = completed;
    data["dataList"] = Json::Value(Json::arrayValue);
    for (const Json::Value &entry : entries)
        data["dataList"].append(entry);
    return data;
}

// The id is put together from the type and the other side, so conversation(1, "g1") gives
// "1_u1_g1". A last message time of 0 is used to test what the engine fills in for it.
Json::Value conversation(int itemType, const std::string &toId, long long lastMsgTime = 5000, int unread = 1)
{
    Json::Value entry;
    entry["conversationId"] = std::to_string(itemType) + "_u1_" + toId;
    entry["toId"] = toId;
    entry["itemType"] = itemType;
    entry["lastMsgId"] = "last-" + toId;
    entry["lastMsgTime"] = Json::Int64(lastMsgTime);
    entry["unreadCount"] = unread;
    entry["lastMsgSequence"] = 9;
    return entry;
}

// A deleted entry holds just its identity and the flag. The other kind also brings settings and
// two custom items, which become two rows in the store.
Json::Value setting(int itemType, const std::string &toId, bool deleted = false)
{
    Json::Value entry;
    entry["conversationId"] = std::to_string(itemType) + "_u1_" + toId;
    entry["toId"] = toId;
    entry["itemType"] = itemType;
    entry["conversationDelFlag"] = deleted;
    if (!deleted) {
        entry["doNotDisturb"] = true;
        entry["conversationTop"] = Json::Int64(11);
        entry["readedMsgSequence"] = Json::Int64(7);
        Json::Value item;
        item["key"] = "k1";
        item["value"] = "v1";
        entry["customItem"].append(item);
        // append() stored a copy, so the same object can be changed and added again. Its value
        // stays "v1", which is why both stored rows show that value.
        item["key"] = "k2";
        entry["customItem"].append(item);
    }
    return entry;
}

class ConversationSyncTest : public ServiceTest
{
protected:
    // The one-to-one pass and the group pass ask the same path and differ in itemType. Filtering
    // by it gives the requests of one pass in the order they arrived.
    std::vector<Json::Value> listRequests(int itemType) const
    {
        std::vector<Json::Value> out;
        for (const Json::Value &body : bodiesOf(kListPath))
            if (body["itemType"].asInt() == itemType)
                out.push_back(body);
        return out;
    }

    // Reads how far a sync has got, as it is kept between runs. A missing row means that the sync
    // never saved a position.
    std::string cursor(const std::string &name)
    {
        return value("select last_sequence from im_sync_item where item_name = '" + name + "';");
    }

    std::shared_ptr<ConversationService> service = std::make_shared<ConversationService>();
    // The two lists work in both directions: the list sync fills them with the ids it reads, and
    // the settings sync takes out those whose conversation the server has deleted.
    std::vector<std::string> groupIds;
    std::vector<std::string> userIds;
};

TEST_F(ConversationSyncTest, ListPagesBothPassesFromZeroAndStoresTheNewConversationsOnceAtTheEnd)
{
    addConversation("0_u1_known", "known", 0, 4);
    // This conversation is on the server's page too, with other values. The expected rows show the
    // local message id, unread count and draft unchanged, so the sync adds new conversations and
    // leaves known ones alone.
    exec("update im_conversation set last_msg_id = 'mine', draft_msg = 'kept' where conversation_id = '0_u1_known';");
    // A stored position of 99 must not be used as the starting point: the first request asks from
    // 0, and the row is then overwritten with 30.
    exec("insert into im_sync_item (item_name, last_sequence) values ('syncConversionSingleList', 99);");
    // One-to-one pass: two pages (an entry's own item type picks its list); group pass: one empty page.
    web.queueAnswer(kListPath, WebAnswer::envelope(
                                   0, "", listPage(20, false, {conversation(0, "known"), conversation(0, "u2", 0)})));
    // A group turns up in the one-to-one pass on purpose. Its own type decides where it belongs,
    // so g1 goes to groupIds even though the group pass itself returns nothing.
    web.queueAnswer(kListPath, WebAnswer::envelope(0, "", listPage(30, true, {conversation(1, "g1")})));
    web.queueAnswer(kListPath, WebAnswer::envelope(0, "", listPage(40, true, {})));

    ASSERT_TRUE(service->getConversationFromWeb(groupIds, userIds));

    const auto single = listRequests(0);
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(web.requests()[0].body, R"({"clientType":4,"fromId":"u1","itemType":0,"lastSequence":0})");
    EXPECT_EQ(single[1]["lastSequence"].asInt64(), 20);
    const auto group = listRequests(1);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0]["lastSequence"].asInt64(), 0) << "every pass starts at 0";

    EXPECT_EQ(userIds, (std::vector<std::string>{"known", "u2"}));
    EXPECT_EQ(groupIds, (std::vector<std::string>{"g1"}));
    // The time of u2 came as 0 and is replaced by the server time, while g1 keeps the 5000 it was
    // sent with.
    EXPECT_EQ(rows("select conversation_id, item_id, item_type, last_msg_id, last_msg_time, unread_count, draft_msg "
                   "from im_conversation order by conversation_id;"),
              (std::vector<std::vector<std::string>>{
                  {"0_u1_known", "known", "0", "mine", "0", "4", "kept"},
                  {"0_u1_u2", "u2", "0", "last-u2", std::to_string(kServerTimeMs), "1", ""},
                  {"1_u1_g1", "g1", "1", "last-g1", "5000", "1", ""}}));
    // Each pass saves the sequence of its own last page: 30 after pages 20 and 30, and 40 after
    // the single group page.
    EXPECT_EQ(cursor("syncConversionSingleList"), "30");
    EXPECT_EQ(cursor("syncConversionGoupList"), "40");
}

TEST_F(ConversationSyncTest, AListRefusedInTheGroupPassStoresNothingButKeepsTheIdsReadSoFar)
{
    web.queueAnswer(kListPath, WebAnswer::envelope(0, "", listPage(20, true, {conversation(0, "u2")})));
    // A readable answer with an error code is a refusal. It is not asked for again and the sync
    // still returns true, unlike a page that cannot be read.
    web.queueAnswer(kListPath, WebAnswer::envelope(1, "not now"));

    EXPECT_TRUE(service->getConversationFromWeb(groupIds, userIds));

    EXPECT_EQ(userIds, (std::vector<std::string>{"u2"}));
    // The one-to-one page was good, yet it is not stored, because the store is written once both
    // passes have finished. The positions stay unwritten for the same reason.
    EXPECT_EQ(number("select count(*) from im_conversation;"), 0);
    EXPECT_EQ(number("select count(*) from im_sync_item where item_name in ('syncConversionSingleList', "
                     "'syncConversionGoupList');"),
              0);
}

TEST_F(ConversationSyncTest, AListMemberOfTheWrongTypeFailsTheSync)
{
    Json::Value entry = conversation(0, "u2");
    // A text where a number belongs. The same page answers any further request, so asking again
    // could not help.
    entry["unreadCount"] = "many";
    web.setAnswer(kListPath, WebAnswer::envelope(0, "", listPage(20, true, {entry})));

    EXPECT_FALSE(service->getConversationFromWeb(groupIds, userIds));
    EXPECT_EQ(number("select count(*) from im_conversation;"), 0);
}

// A page that cannot be read is asked for again up to the retry limit (two here); a later good answer goes on
// from the same sequence, and at the limit the sync fails.
TEST_F(ConversationSyncTest, AnUnreadableListPageIsRetriedWithinTheLimit)
{
    web.queueAnswer(kListPath, WebAnswer::notJson());
    web.queueAnswer(kListPath, WebAnswer::drop());
    // The third try succeeds and ends the one-to-one pass after two retries. The group pass is
    // still tried three times, so the retries spent before are not taken from it.
    web.queueAnswer(kListPath, WebAnswer::envelope(0, "", listPage(20, true, {conversation(0, "u2")})));
    web.queueAnswer(kListPath, WebAnswer::notJson());

    EXPECT_FALSE(service->getConversationFromWeb(groupIds, userIds));

    const auto single = listRequests(0);
    ASSERT_EQ(single.size(), 3u);
    for (const Json::Value &body : single)
        EXPECT_EQ(body["lastSequence"].asInt64(), 0);
    EXPECT_EQ(listRequests(1).size(), 3u);
    // The conversation with u2 was read correctly, but the failed group pass keeps it from being
    // stored.
    EXPECT_EQ(number("select count(*) from im_conversation;"), 0);
}

TEST_F(ConversationSyncTest, ARefusedListStoreIsRetriedThenFailsTheSync)
{
    // The trigger rejects any insert into the table, so both passes are read without trouble and
    // just the final write fails. No position may be saved then, or the next sync would skip what
    // was never stored.
    exec("create trigger refuse before insert on im_conversation begin select raise(abort, 'refused'); end;");
    web.queueAnswer(kListPath, WebAnswer::envelope(0, "", listPage(20, true, {conversation(0, "u2")})));
    web.queueAnswer(kListPath, WebAnswer::envelope(0, "", listPage(30, true, {})));

    EXPECT_FALSE(service->getConversationFromWeb(groupIds, userIds));
    EXPECT_EQ(number("select count(*) from im_sync_item where item_name in ('syncConversionSingleList', "
                     "'syncConversionGoupList');"),
              0);
}

// One pairing of the sequence announced by the server with the one stored here, and what the
// settings sync must do about it.
struct StartCase
{
    const char *name;
    long long serverSequence;
    long long storedSequence;
    int requests;        // 0 or 1
    long long askedFrom; // lastSequence of the request
    bool settingsEmptied;
};

std::ostream &operator<<(std::ostream &out, const StartCase &c)
{
    return out << c.name;
}

class SettingsStart : public ConversationSyncTest, public ::testing::WithParamInterface<StartCase>
{};

TEST_P(SettingsStart, FollowsTheServersSequence)
{
    const StartCase &c = GetParam();
    exec("insert into im_sync_item (item_name, last_sequence) values ('syncConversationSetList', " +
         std::to_string(c.storedSequence) + ");");
    // An old settings row serves as the witness: it must survive an ordinary sync and be gone
    // after one that starts from scratch.
    addSettings("0_u1_old", "old", 0, 3);
    // The page is empty and already the last, so one request at most is needed, and a vanished row
    // cannot be blamed on its contents.
    web.setAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(12, true, {})));

    EXPECT_TRUE(service->getConversationSetFromWeb(c.serverSequence, groupIds, userIds));

    const auto bodies = bodiesOf(kSetPath);
    ASSERT_EQ(bodies.size(), static_cast<size_t>(c.requests));
    if (c.requests == 1) {
        EXPECT_EQ(bodies[0]["lastSequence"].asInt64(), c.askedFrom);
        EXPECT_EQ(web.requests()[0].body, R"({"fromId":"u1","lastSequence":)" + std::to_string(c.askedFrom) + "}");
    }
    EXPECT_EQ(number("select count(*) from im_conversation_set;"), c.settingsEmptied ? 0 : 1);
}

// A stored 7 or 9 against the server's 7 needs no request. A stored 5 is behind and asks from 5,
// and so does a server sequence of 0, which says nothing about being up to date. With -1 the
// stored 5 is ignored: the settings are emptied and the request starts at 0.
INSTANTIATE_TEST_SUITE_P(Sequences, SettingsStart,
                         ::testing::Values(StartCase{"UpToDate", 7, 7, 0, 0, false},
                                           StartCase{"StoredAhead", 7, 9, 0, 0, false},
                                           StartCase{"Behind", 7, 5, 1, 5, false},
                                           StartCase{"NoServerSequence", 0, 5, 1, 5, false},
                                           StartCase{"FromScratch", -1, 5, 1, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConversationSyncTest, SettingsPagesStoreSettingsDeleteRemovedConversationsAndMoveTheCursor)
{
    addConversation("0_u1_u2", "u2", 0);
    exec("insert into im_msg (msg_id, from_id, to_id, conversation_id, msg_index) values ('m1', 'u2', 'u1', '0_u1_u2', "
         "0);");
    // u2 is listed twice among the users and once among the groups. The deletion on the second
    // page has item type 0, so it takes one u2 out of the users, leaving {"u3","u2"}, and does not
    // touch the groups.
    userIds = {"u2", "u3", "u2"};
    groupIds = {"u2", "g1"};
    web.queueAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(15, false, {setting(0, "u3")})));
    web.queueAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(25, true, {setting(0, "u2", true)})));

    EXPECT_TRUE(service->getConversationSetFromWeb(-1, groupIds, userIds));

    const auto bodies = bodiesOf(kSetPath);
    ASSERT_EQ(bodies.size(), 2u);
    // The second request continues from the 15 that the first page gave as its maximum.
    EXPECT_EQ(bodies[1]["lastSequence"].asInt64(), 15);
    EXPECT_EQ(rows("select conversation_id, item_id, item_type, do_not_disturb, conversation_top, readed_msg_sequence "
                   "from im_conversation_set;"),
              (std::vector<std::vector<std::string>>{{"0_u1_u3", "u3", "0", "1", "11", "7"}}));
    EXPECT_EQ(rows("select id, doc_key, doc_value from im_conversation_set_extend order by doc_key;"),
              (std::vector<std::vector<std::string>>{{"0_u1_u3", "k1", "v1"}, {"0_u1_u3", "k2", "v1"}}));
    // The deletion flag removes the conversation row together with its message, so nothing of u2's
    // conversation is left behind.
    EXPECT_EQ(number("select count(*) from im_conversation;"), 0);
    EXPECT_EQ(number("select count(*) from im_msg;"), 0);
    EXPECT_EQ(userIds, (std::vector<std::string>{"u3", "u2"})) << "only the first occurrence leaves";
    EXPECT_EQ(groupIds, (std::vector<std::string>{"u2", "g1"}));
    EXPECT_EQ(cursor("syncConversationSetList"), "25");
}

TEST_F(ConversationSyncTest, ASettingsPageThatCannotBeStoredIsRetriedAndTheCursorStays)
{
    exec("insert into im_sync_item (item_name, last_sequence) values ('syncConversationSetList', 5);");
    exec("create trigger refuse before insert on im_conversation_set begin select raise(abort, 'refused'); end;");
    userIds = {"u2"};
    // The page carries a setting to store and a deletion. As the setting is rejected, the deletion
    // must not take effect in the caller's list either: u2 stays until the page as a whole is
    // stored.
    web.setAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(15, true, {setting(0, "u3"), setting(0, "u2", true)})));

    EXPECT_FALSE(service->getConversationSetFromWeb(0, groupIds, userIds));

    const auto bodies = bodiesOf(kSetPath);
    // One request and two retries, each from the stored 5. Moving the position before the page was
    // stored would lose the page for good.
    ASSERT_EQ(bodies.size(), 3u);
    for (const Json::Value &body : bodies)
        EXPECT_EQ(body["lastSequence"].asInt64(), 5);
    EXPECT_EQ(cursor("syncConversationSetList"), "5");
    EXPECT_EQ(userIds, (std::vector<std::string>{"u2"})) << "a page not stored takes nobody out of the lists";
}

TEST_F(ConversationSyncTest, AnUnreadableSettingsPageIsRetriedUpToTheLimitThenFails)
{
    // setAnswer applies to any number of requests, so no try can succeed and the count of three
    // marks the limit.
    web.setAnswer(kSetPath, WebAnswer::notJson());
    EXPECT_FALSE(service->getConversationSetFromWeb(0, groupIds, userIds));
    EXPECT_EQ(bodiesOf(kSetPath).size(), 3u);
}

// A page that is not the last and does not move on would be asked for forever: it is asked for again up to the retry
// limit, then the synchronisation fails.
TEST_F(ConversationSyncTest, APageThatNeverMovesOnFailsTheSyncAtTheRetryLimit)
{
    // The page says it is not the last, but its maximum of 0 equals the sequence just asked from,
    // so the next request would be identical. Three tries are made, and the ids on such a page are
    // not handed to the caller.
    web.setAnswer(kListPath, WebAnswer::envelope(0, "", listPage(0, false, {conversation(0, "u2")})));
    EXPECT_FALSE(service->getConversationFromWeb(groupIds, userIds));
    EXPECT_EQ(bodiesOf(kListPath).size(), 3u);
    EXPECT_TRUE(userIds.empty());

    web.setAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(0, false, {setting(0, "u3")})));
    EXPECT_FALSE(service->getConversationSetFromWeb(0, groupIds, userIds));
    EXPECT_EQ(bodiesOf(kSetPath).size(), 3u);
}

TEST_F(ConversationSyncTest, RefusedOrMisshapenSettingsEndThePagingWithTrue)
{
    Json::Value bad = setting(0, "u3");
    // A text in place of the sequence number makes the second page unusable. It is not marked as
    // the last, so exactly two requests show that the paging stopped there, with neither a retry
    // nor a further page.
    bad["readedMsgSequence"] = "seven";
    web.queueAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(15, false, {setting(0, "u4")})));
    web.queueAnswer(kSetPath, WebAnswer::envelope(0, "", listPage(25, false, {bad})));

    // The result is true although a page was misshapen. The list sync treats a member of the wrong
    // type differently and returns false.
    EXPECT_TRUE(service->getConversationSetFromWeb(0, groupIds, userIds));
    EXPECT_EQ(bodiesOf(kSetPath).size(), 2u);
    EXPECT_EQ(cursor("syncConversationSetList"), "15") << "the misshapen page moved no cursor";

    // A refusal also ends the paging with true and leaves the position at the 15 saved from the
    // last good page.
    web.setAnswer(kSetPath, WebAnswer::envelope(4, "later"));
    EXPECT_TRUE(service->getConversationSetFromWeb(0, groupIds, userIds));
    EXPECT_EQ(cursor("syncConversationSetList"), "15");
}

} // namespace
