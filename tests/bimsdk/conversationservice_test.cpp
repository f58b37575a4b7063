// The conversation requests through the facade, against a real user database and the web API peer: what each
// reports, with which code, on which engine thread, and what the store holds afterwards.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/service/messageservice.h"
#include "servicetestsupport.h"

using namespace servicetest;
using namespace Brevanto::IM;
using tivora::peers::WebAnswer;

namespace {

// The id reads as item type, own user, other side: "0_u1_u2" is the one-to-one conversation of u1
// with u2, and "1_u1_g1" further down is one of type 1 with g1.
constexpr char kConversation[] = "0_u1_u2";
// The leading "/v3" is the engine's default web path prefix, so the answers must be registered
// under the full path.
constexpr char kDeletePath[] = "/v3/msgService/deleteConversation";
constexpr char kSettingsPath[] = "/v3/msgService/setConversationList";

// Requests go in through the manager and come back through reports, while messages are put
// straight into the store by receive(), without the peer. That keeps the peer's request list free
// for the calls under test.
class ConversationServiceTest : public ServiceTest
{
protected:
    // A text message from u2, stored as pushed (unread unless its conversation is open).
    void receive(const std::string &msgId, int64_t sequence, int msgType = 1)
    {
        Json::Value record;
        record["msgId"] = msgId;
        record["fromId"] = "u2";
        record["toId"] = "u1";
        // The sequence is added to the time, so a message with a higher sequence is also the later
        // one.
        record["msgTime"] = Json::Int64(kServerTimeMs + sequence);
        record["msgRandom"] = 12345678;
        record["msgLifeTime"] = 100;
        Json::Value element;
        element["msgType"] = msgType;
        element["msgContent"]["text"] = "hello " + msgId;
        // The text and the file name are both present whatever the type, so one record shape
        // serves the plain messages of type 1 and the one of type 4.
        element["msgContent"]["fileName"] = msgId + ".bin";
        record["msgBody"].append(element);
        bool duplicate = false;
        // A failed ASSERT leaves this helper but not the test that called it, so a test can run on
        // after a message was not stored.
        ASSERT_TRUE(MessageService().saveReceiveMessage(0, record, sequence, duplicate));
    }

    BIMManager manager;
    // Callbacks arrive on engine threads. The tests therefore wait for the expected number of
    // reports, or for the worker itself, before they look inside.
    Reports reports;
};

TEST_F(ConversationServiceTest, CreateAndListConversationsOnTheRequestWorker)
{
    manager.createConversation(kConversation, "u2", 0, reports.callback());
    // Waiting here makes sure the conversation exists before the list is asked for, and fixes
    // which report comes first.
    ASSERT_TRUE(reports.waitFor(1));
    manager.getConversationList(reports.callback());
    ASSERT_TRUE(reports.waitFor(2));

    const auto all = reports.all();
    const std::thread::id worker = requestWorker();
    EXPECT_EQ(all[0].code, 0);
    EXPECT_EQ(all[0].error, "");
    EXPECT_EQ(json(all[0].data)["conversationId"].asString(), kConversation);
    EXPECT_EQ(all[0].thread, worker);
    EXPECT_EQ(all[1].code, 0);
    const Json::Value list = json(all[1].data);
    ASSERT_EQ(list["data"].size(), 1u);
    EXPECT_EQ(list["data"][0]["conversationId"].asString(), kConversation);
    EXPECT_EQ(all[1].thread, worker);
}

TEST_F(ConversationServiceTest, HistoryIsAnsweredOnTheCallbackWorkerAndOnlyTheFullReadResetsTheUnreadCount)
{
    addConversation(kConversation, "u2", 0);
    receive("m1", 3);
    receive("m2", 4, 4);
    // This is the starting point for the two reads that follow: unless the count is 2 now, a later
    // 2 or 0 would prove nothing.
    ASSERT_EQ(value("select unread_count from im_conversation;"), "2");

    // The filtered read comes first because it must leave the count at 2, while it already makes
    // the conversation the current one. Of the two messages just m2, of type 4, counts as image or
    // video, so one entry is expected.
    manager.getConversationMessageByType(kConversation, kHistoryImageAndVideo, 0, 10, reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(value("select unread_count from im_conversation;"), "2");
    EXPECT_EQ(SdkContext::instance().currentConversationId(), kConversation);

    // The two numbers stand the other way round than in the call by type: 10, 0 here and 0, 10
    // there. Both are plain integers, so the compiler would not notice a swap.
    manager.getConversationMessage(kConversation, 10, 0, reports.callback());
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(value("select unread_count from im_conversation;"), "0");

    const auto all = reports.all();
    const std::thread::id worker = callbackWorker();
    // The two workers must be different threads, otherwise the thread comparisons below would hold
    // whichever pool had answered.
    EXPECT_NE(worker, requestWorker());
    EXPECT_EQ(all[0].code, 0);
    EXPECT_EQ(json(all[0].data)["data"].size(), 1u) << all[0].data;
    EXPECT_EQ(all[0].thread, worker);
    EXPECT_EQ(all[1].code, 0);
    EXPECT_EQ(json(all[1].data)["data"].size(), 2u) << all[1].data;
    EXPECT_EQ(all[1].thread, worker);
}

TEST_F(ConversationServiceTest, DeletingMessagesReportsWhatWasDeleted)
{
    receive("m1", 3);
    receive("m2", 4);
    receive("m3", 5);

    // The three requests are sent without waiting in between. The reports can still be told apart
    // by index, because the request pool has one worker, which takes its work in order.
    manager.deleteConversationMessage(kConversation, "m1", "u2", "u1", 0, reports.callback());
    manager.deleteConversationMessage(kConversation, std::vector<std::string>{"m2", "m3"}, reports.callback());
    manager.deleteConversationMessage(kConversation, std::vector<std::string>{}, reports.callback());
    ASSERT_TRUE(reports.waitFor(3));

    const auto all = reports.all();
    // The reply is compared as a whole text, so the set of members counts as well as their values.
    // They appear in alphabetical order, which is how JsonCpp writes an object.
    EXPECT_EQ(all[0].data, R"({"code":0,"conversationId":"0_u1_u2","error":"","fromId":"u2","msgId":"m1",)"
                           R"("msgIdx":0,"toId":"u1"})");
    EXPECT_EQ(all[1].data, R"({"code":0,"conversationId":"0_u1_u2","error":"","msgId":["m2","m3"]})");
    // An empty list of ids succeeds, and its reply has no msgId member at all rather than an empty
    // array.
    EXPECT_EQ(all[2].data, R"({"code":0,"conversationId":"0_u1_u2","error":""})");
    for (const Report &report : all) {
        EXPECT_EQ(report.code, 0);
        EXPECT_EQ(report.error, "");
    }
    EXPECT_EQ(number("select count(*) from im_msg;"), 0);
}

TEST_F(ConversationServiceTest, DraftIsStoredAndEchoedAlsoWithoutACallback)
{
    addConversation(kConversation, "u2", 0);
    // An empty callback means nobody is told, yet the draft must be stored. The second request
    // doubles as the signal: it runs on the same worker after this one, so its report shows that
    // the first draft has been dealt with.
    manager.setConversationDraft(kConversation, "half a thought", BIMCommCallback());
    manager.setConversationDraft("0_u1_nobody", "lost", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));

    const Report report = reports.only();
    EXPECT_EQ(report.code, 0) << "a conversation without a row changes nothing and succeeds";
    EXPECT_EQ(report.data, "lost");
    EXPECT_EQ(value("select draft_msg from im_conversation;"), "half a thought");
}

// One local request together with what it must answer when the store is closed. The error texts
// are compared exactly, and some end in an exclamation mark while others do not.
struct LocalFailure
{
    const char *name;
    std::function<void(BIMManager &, const BIMCommCallback &)> call;
    const char *error;
    const char *data;
    // Picks the thread the report has to come from, and whether the request must have made its
    // conversation the current one.
    bool history;
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream &operator<<(std::ostream &out, const LocalFailure &c)
{
    return out << c.name;
}

class ConversationStoreFailure : public ConversationServiceTest, public ::testing::WithParamInterface<LocalFailure>
{};

// With the store closed every local request answers code 1 with its own text, the history reads from the
// callback worker, and the history reads still make their conversation the current one.
TEST_P(ConversationStoreFailure, ReportsCodeOneWithItsText)
{
    const LocalFailure &c = GetParam();
    // The fixture has opened the store by now, so closing it here makes the request fail at the
    // database and not for want of a login.
    SqlitePool::closeAll();
    // Cleared so that the check at the end cannot pass on a value left from earlier.
    SdkContext::instance().setCurrentConversationId("");

    c.call(manager, reports.callback());
    ASSERT_TRUE(reports.waitFor(1));

    const Report report = reports.only();
    EXPECT_EQ(report.code, 1);
    EXPECT_EQ(report.error, c.error);
    // The data is empty apart from the draft request, which gives back the text it was handed
    // ("d") even though nothing was stored.
    EXPECT_EQ(report.data, c.data);
    EXPECT_EQ(report.thread, c.history ? callbackWorker() : requestWorker());
    if (c.history) {
        EXPECT_EQ(SdkContext::instance().currentConversationId(), kConversation);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ConversationStoreFailure,
    ::testing::Values(
        LocalFailure{"Create",
                     [](BIMManager &m, const BIMCommCallback &cb) { m.createConversation(kConversation, "u2", 0, cb); },
                     "data base error", "", false},
        LocalFailure{"List", [](BIMManager &m, const BIMCommCallback &cb) { m.getConversationList(cb); },
                     "data base error!", "", false},
        LocalFailure{
            "History",
            [](BIMManager &m, const BIMCommCallback &cb) { m.getConversationMessage(kConversation, 20, 0, cb); },
            "data base error!", "", true},
        LocalFailure{"HistoryByType",
                     [](BIMManager &m, const BIMCommCallback &cb) {
                         m.getConversationMessageByType(kConversation, kHistoryFile, 0, 20, cb);
                     },
                     "data base error!", "", true},
        LocalFailure{"DeleteOne",
                     [](BIMManager &m, const BIMCommCallback &cb) {
                         m.deleteConversationMessage(kConversation, "m1", "u2", "u1", 0, cb);
                     },
                     "data base error!", "", false},
        LocalFailure{"DeleteList",
                     [](BIMManager &m, const BIMCommCallback &cb) {
                         m.deleteConversationMessage(kConversation, std::vector<std::string>{"m1"}, cb);
                     },
                     "data base error!", "", false},
        LocalFailure{"Draft",
                     [](BIMManager &m, const BIMCommCallback &cb) { m.setConversationDraft(kConversation, "d", cb); },
                     "data base error", "d", false}),
    [](const auto &info) { return std::string(info.param.name); });

// One server answer to a delete request and its outcome: the code and error passed on to the
// caller, whether the local rows go, and the exact body the server must have received.
struct DeleteCase
{
    const char *name;
    const char *conversationId;
    WebAnswer answer;
    int code;
    const char *error;
    bool deleted;
    const char *requestBody;
};

std::ostream &operator<<(std::ostream &out, const DeleteCase &c)
{
    return out << c.name;
}

class DeleteConversation : public ConversationServiceTest, public ::testing::WithParamInterface<DeleteCase>
{};

TEST_P(DeleteConversation, DeletesLocallyOnlyWhenTheServerAgreedAndReportsItsAnswer)
{
    const DeleteCase &c = GetParam();
    const std::string itemId = conversationItemId(c.conversationId);
    addConversation(c.conversationId, itemId, conversationItemType(c.conversationId));
    // One message goes with the one conversation row, so a single expected number, 1 or 0, covers
    // both tables: they are emptied together or not touched.
    exec(std::string("insert into im_msg (msg_id, from_id, to_id, conversation_id, msg_index) values ('m1', 'u1', '") +
         itemId + "', '" + c.conversationId + "', 0);");
    web.setAnswer(kDeletePath, c.answer);

    manager.deleteConversation(c.conversationId, reports.callback());
    ASSERT_TRUE(web.waitForRequests(1, 15s));
    // Called for its wait, not for the id it returns. The peer having seen the request does not
    // mean the answer has been handled; once the worker has got through its queue, the report and
    // the store are final.
    requestWorker();

    EXPECT_EQ(web.requests()[0].body, c.requestBody);
    const Report report = reports.only();
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(report.error, c.error);
    // The report carries the bare conversation id here and not a JSON object, whether the deletion
    // went through or not.
    EXPECT_EQ(report.data, c.conversationId);
    const long long expected = c.deleted ? 0 : 1;
    EXPECT_EQ(number("select count(*) from im_conversation;"), expected);
    EXPECT_EQ(number("select count(*) from im_msg;"), expected);
}

// Two cases need care. A reply of {"code":0} without an error member counts as agreement with an
// empty error text. An empty reply with status 200 is not agreement: it gives the engine's own
// kBIMWebUnreadable, and the rows stay.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteConversation,
    ::testing::Values(DeleteCase{"Refused", "0_u1_u2", WebAnswer::envelope(5, "not yours"), 5, "not yours", false,
                                 R"({"conversationId":"0_u1_u2","fromId":"u1","itemId":"u1","itemType":0})"},
                      DeleteCase{"AgreedWithoutErrorText", "0_u1_u2", WebAnswer::raw(200, R"({"code":0})"), 0, "", true,
                                 R"({"conversationId":"0_u1_u2","fromId":"u1","itemId":"u1","itemType":0})"},
                      DeleteCase{"GroupAgreed", "1_u1_g1", WebAnswer::envelope(0, ""), 0, "", true,
                                 R"({"conversationId":"1_u1_g1","fromId":"u1","itemId":"u1","itemType":1})"},
                      DeleteCase{"EmptyReply", "0_u1_u2", WebAnswer::raw(200, ""), kBIMWebUnreadable,
                                 "the answer is empty", false,
                                 R"({"conversationId":"0_u1_u2","fromId":"u1","itemId":"u1","itemType":0})"}),
    [](const auto &info) { return std::string(info.param.name); });

// One server answer to a settings update, with the code and error to be reported and whether the
// new values may appear in the store.
struct SettingsCase
{
    const char *name;
    WebAnswer answer;
    int code;
    const char *error;
    bool stored;
};

std::ostream &operator<<(std::ostream &out, const SettingsCase &c)
{
    return out << c.name;
}

class ConversationSettings : public ConversationServiceTest, public ::testing::WithParamInterface<SettingsCase>
{};

TEST_P(ConversationSettings, AreStoredOnlyOnceTheServerAgreed)
{
    const SettingsCase &c = GetParam();
    addConversation(kConversation, "u2", 0);
    // The row starts with both settings at 0, so the stored 1 and 77 cannot be confused with what
    // was there before.
    addSettings(kConversation, "u2", 0, 0);
    web.setAnswer(kSettingsPath, c.answer);
    // The update mixes both kinds of setting. The standard items end up in columns of
    // im_conversation_set, and the custom item becomes a row of its own in
    // im_conversation_set_extend.
    const std::string update =
        R"({"conversationId":"0_u1_u2","customItem":[{"key":"color","value":"red"}],)"
        R"("standardItem":[{"key":"doNotDisturb","value":1},{"key":"conversationTop","value":77}]})";

    manager.setConversationMessage(update, reports.callback());
    ASSERT_TRUE(web.waitForRequests(1, 15s));
    requestWorker();

    EXPECT_EQ(web.requests()[0].body, update) << "the server gets the update as it was given";
    const Report report = reports.only();
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(report.error, c.error);
    EXPECT_EQ(report.data, update);
    // One row is expected either way: {"1","77"} after an agreement, and the untouched {"0","0"}
    // after anything else.
    EXPECT_EQ(rows("select do_not_disturb, conversation_top from im_conversation_set;"),
              (std::vector<std::vector<std::string>>{c.stored ? std::vector<std::string>{"1", "77"}
                                                              : std::vector<std::string>{"0", "0"}}));
    EXPECT_EQ(number("select count(*) from im_conversation_set_extend;"), c.stored ? 1 : 0);
}

// The last two cases get no usable answer. "<html></html>" is 13 characters long, the size named
// in the message, and a dropped connection is reported with libcurl's text and its code 52, for an
// empty reply.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConversationSettings,
    ::testing::Values(SettingsCase{"Agreed", WebAnswer::envelope(0, "noted"), 0, "noted", true},
                      SettingsCase{"Refused", WebAnswer::envelope(3, "no"), 3, "no", false},
                      SettingsCase{"NotJson", WebAnswer::raw(200, "<html></html>"), kBIMWebUnreadable,
                                   "the answer is not the web API's JSON (13 bytes)", false},
                      SettingsCase{"Unreachable", WebAnswer::drop(), kBIMWebNoAnswer,
                                   "Server returned nothing (no headers, no data) (transfer code 52)", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// After a request whose answer was lost, the engine asks the server again: a conversation the server deleted is
// deleted here too, a setting it holds is stored, and the list answered is the stored one.
TEST_F(ConversationServiceTest, AReloadStoresWhatTheServerHoldsOfTheConversations)
{
    addConversation(kConversation, "u2", 0);
    addConversation("0_u1_u3", "u3", 0);
    addSettings("0_u1_u3", "u3", 0, 0);
    Json::Value data;
    data["maxSequence"] = 9;
    // The page is marked as the last one, so a single request is enough to finish the reload.
    data["isCompleted"] = true;
    Json::Value deleted;
    deleted["conversationId"] = kConversation;
    deleted["toId"] = "u2";
    deleted["itemType"] = 0;
    deleted["conversationDelFlag"] = true;
    Json::Value pinned;
    pinned["conversationId"] = "0_u1_u3";
    pinned["toId"] = "u3";
    pinned["itemType"] = 0;
    // A time in milliseconds does not fit into 32 bits, hence the explicit 64-bit type. The query
    // below checks that it reaches the store unshortened.
    pinned["conversationTop"] = Json::Int64(1700000000000);
    data["dataList"].append(deleted);
    data["dataList"].append(pinned);
    web.setAnswer("/v3/msgService/syncConversationSetList", WebAnswer::envelope(0, "", data));

    manager.reloadConversationsFromServer(reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    const Report report = reports.only();
    EXPECT_EQ(report.code, 0);
    const Json::Value list = json(report.data);
    // Two conversations were stored and the server reported one as deleted, so one remains. The
    // list is read after the server's changes were applied, not before.
    ASSERT_EQ(list["data"].size(), 1u) << report.data;
    EXPECT_EQ(list["data"][0]["conversationId"].asString(), "0_u1_u3");
    EXPECT_EQ(value("select conversation_top from im_conversation_set where conversation_id = '0_u1_u3';"),
              "1700000000000");

    // Unanswered, it says so once, without asking again, and leaves the store as it was.
    web.clearRequests();
    web.setAnswer("/v3/msgService/syncConversationSetList", WebAnswer::notJson());
    // A second collector is used because only() is meant for a single report, and the first one
    // already holds the successful reload.
    Reports failed;
    manager.reloadConversationsFromServer(failed.callback());
    ASSERT_TRUE(failed.waitFor(1));
    EXPECT_EQ(failed.only().code, kBIMWebUnreadable);
    // A failed reload still hands over the stored list next to the error code, so the caller has
    // something to show.
    EXPECT_EQ(json(failed.only().data)["data"].size(), 1u);
    EXPECT_EQ(web.requests().size(), 1u);
}

} // namespace
