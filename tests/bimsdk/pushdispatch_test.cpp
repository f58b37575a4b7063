// The pushes about conversations and the user's account, sent as frames by the pipeline peer to a logged-in
// engine with a real encrypted store: what each one acknowledges, stores and tells the client, also when the
// store refuses; the ignored commands; the forced logout; and the conversation notice of incoming messages.

#include "bimsdk/bimcallback.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/network/protocolmanager.h"
#include "logcapture.h"
#include "messagestore_fixture.h"
#include "pipelinetestsupport.h"
#include "pushtestsupport.h"
#include "servicetestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Brevanto::IM;
using namespace pipelinetest;

namespace {

using pushtest::PushTest;

// The tests check pushes in two ways. The first tests send a frame through the pipeline peer and
// compare what comes back to the peer, what the client callbacks recorded and what the store
// holds. The notice tests leave the peer out: they call ProtocolManager directly on a prepared
// store and read the one recorded conversation event. Client callbacks of both groups end up in
// the process-wide Recorder, which other threads write to, so a test has to clear it first and
// wait before it reads.
const void *const kKickedUserData = reinterpret_cast<const void *>(0x1085);

// The kicked-offline callback also tells whether the logout had begun when it ran.
void registerKickedCallback()
{
    // The engine calls back with plain arguments, so the lambda captures nothing. It can still
    // compare with kKickedUserData because that constant has static storage.
    BIMSetKickedOfflineCallback(
        [](const char *json, const void *userData) {
            // The logout has begun before the client hears of it: the user's database is closed by now.
            bool closed = false;
            {
                // The inner scope releases the registry lock before Recorder::add() takes its own
                // mutex, so the two locks are not held together.
                SqlitePool::Registry &registry = SqlitePool::registry();
                std::lock_guard<std::mutex> lock(registry.mutex);
                // The whole registry must be empty: a single pool still open, whatever its
                // database, gives closed=no.
                closed = registry.pools.empty();
            }
            // All facts go into one string, for example
            // kicked|{"msgId":"k1"}|closed=yes|userData=kept, so a single comparison in the test
            // covers the body, the state of the logout and the user data.
            Recorder::instance().add(std::string("kicked|") + json + "|closed=" + (closed ? "yes" : "no") +
                                     "|userData=" + (userData == kKickedUserData ? "kept" : "lost"));
        },
        kKickedUserData);
}

using pushtest::PushCase;

// Joins the push fixture with a table row. googletest builds a new fixture object for each row, so
// SetUp and TearDown run around every case.
class PushCommand : public PushTest, public testing::WithParamInterface<PushCase>
{};

// The setting travels as a key and value inside the standardItem array. The matching case reads
// the 1 back from do_not_disturb.
const char kSettings[] =
    R"({"conversationId":"0_u1_u2","msgId":"m1","standardItem":[{"key":"doNotDisturb","value":1}]})";
// Here the setting is a plain member beside the ids, with no standardItem array. The unusual 77 is
// easy to recognise when it is read back from conversation_top.
const char kSettingsTop[] = R"({"conversationId":"0_u1_u2","conversationTop":77,"msgId":"m1"})";
const char kDeleted[] = R"({"conversationId":"0_u1_u2","msgId":"m2"})";
// The userId must be the user seeded as 'Old', since the cases tell a stored profile from a
// refused one by whether that row reads 'New' or 'Old'.
const char kProfile[] = R"({"msgId":"m3","standardItem":[{"key":"userName","value":"New"}],"userId":"u1"})";
// The outer and the inner msgId differ on purpose. The cases expect the acknowledgement to name
// r1, the recalled message inside data, and not top.
const char kRecall[] = R"({"data":{"fromId":"u1","itemType":0,"msgId":"r1","toId":"u2"},"msgId":"top"})";
// The data is the same as in kRecall; only the non-zero code and the error text are added. A
// different result in msg_state therefore comes from the refusal alone.
const char kRefusedRecall[] =
    R"({"code":50301,"data":{"fromId":"u1","itemType":0,"msgId":"r1","toId":"u2"},"error":"late","msgId":"top"})";

} // namespace

// All cases start from the same rows, though each uses only some of them. The expected values in
// the table depend on these starting values, so a change to a seed has to be matched there.
TEST_P(PushCommand, AcknowledgesStoresAndReportsAsItsCommandSays)
{
    const PushCase &c = GetParam();
    // No settings row is seeded. That is why a refused settings push expects a count of 0, and why
    // a value read after an accepted one must come from the push itself.
    addConversation("0_u1_u2", "u2", 0, 2);
    // 'Old' is what the refused profile update must leave in place.
    exec("insert into im_user (user_id, user_name) values ('u1', 'Old');");
    // The message starts in msg_state 2. An accepted recall moves it to 4, while a recall refused
    // by the server or by the store leaves it at 2.
    exec("insert into im_msg (msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_state, msg_index, "
         "msg_count) values ('r1', 'u1', 'u2', '0_u1_u2', 0, 1, 2, 0, 1);");
    // A forward to two conversations: one copy each, sending until the server acknowledges it.
    exec("insert into im_msg (msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_state, msg_index, "
         "msg_count) values ('f1', 'u1', 'u2', '0_u1_u2', 0, 1, 1, 0, 1), "
         "('f1', 'u1', 'g1', '1_u1_g1', 1, 1, 1, 0, 1);");
    runCase(c);
}

// Each row gives the test's name, the command, the body, the write the store is to refuse (empty
// for none), the ids acknowledged, the events reported, and a query with its expected result. The
// refusals fall into two groups: a settings or recall push that cannot be stored is neither
// acknowledged nor reported, while a conversation deletion or a profile is both, even though the
// row keeps its old content. The names become test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ConversationAndAccount, PushCommand,
    testing::Values(PushCase{"SettingsFromStandardItems",
                             5010,
                             kSettings,
                             "",
                             {"m1"},
                             {"conv|2"},
                             "select do_not_disturb from im_conversation_set where conversation_id = '0_u1_u2'",
                             "1"},
                    PushCase{"SettingsAtTheTopLevel",
                             5010,
                             kSettingsTop,
                             "",
                             {"m1"},
                             {"conv|2"},
                             "select conversation_top from im_conversation_set where conversation_id = '0_u1_u2'",
                             "77"},
                    PushCase{"SettingsRefusedAreNeitherAcknowledgedNorReported",
                             5010,
                             kSettings,
                             "insert on im_conversation_set",
                             {},
                             {},
                             "select count(1) from im_conversation_set",
                             "0"},
                    PushCase{"ConversationDeleted",
                             5011,
                             kDeleted,
                             "",
                             {"m2"},
                             {"delconv"},
                             "select count(1) from im_conversation",
                             "0"},
                    PushCase{"ConversationDeleteRefusedIsStillAcknowledgedAndReported",
                             5011,
                             kDeleted,
                             "delete on im_conversation",
                             {"m2"},
                             {"delconv"},
                             "select count(1) from im_conversation",
                             "1"},
                    PushCase{"OwnProfile",
                             1010,
                             kProfile,
                             "",
                             {"m3"},
                             {"self"},
                             "select user_name from im_user where user_id = 'u1'",
                             "New"},
                    PushCase{"OwnProfileRefusedIsStillAcknowledgedAndReported",
                             1010,
                             kProfile,
                             "update on im_user",
                             {"m3"},
                             {"self"},
                             "select user_name from im_user where user_id = 'u1'",
                             "Old"},
                    PushCase{
                        "InvitedIntoAGroup", 1025, R"({"groupId":"g1","msgId":"m4"})", "", {"m4"}, {"invite"}, "", ""},
                    PushCase{"AdminForcedExit", 3000, R"({"msgId":"m5"})", "", {"m5"}, {"adminexit"}, "", ""},
                    PushCase{"AdminDeletedUser", 3001, R"({"msgId":"m6"})", "", {"m6"}, {"admindel"}, "", ""},
                    PushCase{"UserForcedExit", 1083, R"({"msgId":"m7"})", "", {"m7"}, {"userexit"}, "", ""},
                    PushCase{"UserLoggedOut", 1074, R"({"msgId":"m8"})", "", {"m8"}, {"userlogout"}, "", ""},
                    PushCase{"UserLoggedIn", 1073, R"({"msgId":"m9"})", "", {"m9"}, {"userlogin"}, "", ""},
                    PushCase{"RecallAcknowledged",
                             1051,
                             kRecall,
                             "",
                             {"r1"},
                             {"recallack"},
                             "select msg_state from im_msg where msg_id = 'r1'",
                             "4"},
                    // The server refused the recall: the message stays as it was and the caller hears the refusal.
                    PushCase{"RecallRefusedByTheServerKeepsTheMessageAndIsReported",
                             1051,
                             kRefusedRecall,
                             "",
                             {"r1"},
                             {"recallack"},
                             "select msg_state from im_msg where msg_id = 'r1'",
                             "2"},
                    PushCase{"RecallAckRefusedIsNeitherAcknowledgedNorReported",
                             1051,
                             kRecall,
                             "update on im_msg",
                             {},
                             {},
                             "select msg_state from im_msg where msg_id = 'r1'",
                             "2"},
                    PushCase{"ForwardAcknowledgedStoresEveryCopyAsSent",
                             1049,
                             R"({"code":0,"msgId":"f1"})",
                             "",
                             {"f1"},
                             {"transfer"},
                             "select group_concat(msg_state) from im_msg where msg_id = 'f1'",
                             "2,2"},
                    PushCase{"ReadReportAcknowledgedIsNeverAcknowledgedBack",
                             1107,
                             R"({"data":{},"msgId":"rr"})",
                             "",
                             {},
                             {"readack"},
                             "",
                             ""},
                    PushCase{"Ignored4002", 4002, R"({"msgId":"i1"})", "", {}, {}, "", ""},
                    PushCase{"Ignored4003", 4003, R"({"msgId":"i2"})", "", {}, {}, "", ""}),
    [](const testing::TestParamInfo<PushCase> &info) { return std::string(info.param.name); });

// 1050 lies between 1049 and 1051, which the table above shows being handled. The warning also
// proves that the frame got as far as the dispatch, so the two empty lists do not just mean that
// nothing arrived.
TEST_F(PushTest, AnUnknownCommandIsDroppedWithAWarning)
{
    // Capturing has to begin before the push, or the warning could be written before anyone
    // listens.
    tivora::test::LogCapture log;
    push(1050, R"({"msgId":"x"})");
    EXPECT_TRUE(acknowledged().empty());
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(log.contains("ProtocolManager::proto_run cmd = 1050, not found!"));
}

// What is compared is the logout against the callback, through closed=yes. The acknowledgement is
// only required to arrive; its order relative to the callback is not checked.
TEST_F(PushTest, KickedOfflineIsAcknowledgedAndLoggedOutBeforeTheClientHears)
{
    registerKickedCallback();
    ASSERT_TRUE(peer.sendFrame(1085, R"({"msgId":"k1"})"));
    // The callback fires on an engine thread, so the test polls until something has been recorded
    // before it compares the text.
    ASSERT_TRUE(servicetest::eventually([&] { return !reported().empty(); }, 15s));
    EXPECT_EQ(reported(), std::vector<std::string>{R"(kicked|{"msgId":"k1"}|closed=yes|userData=kept)"});
    // The peer receives the acknowledgement independently of the callback, so it gets a wait of
    // its own. The list must hold k1 exactly once.
    ASSERT_TRUE(servicetest::eventually([&] { return acknowledged() == std::vector<std::string>{"k1"}; }));
    EXPECT_TRUE(peer.waitForDisconnect(1, 15s)) << "the connection closes after the logout delay";
}

// --- the conversation notice of incoming messages ----------------------------------------------------------

namespace {

// Works on the message store fixture without a pipeline connection. The tests call ProtocolManager
// themselves, and the notices reach the Recorder through the callback pool.
class ConversationNoticeTest : public messagestore_test::MessageStoreTest
{
protected:
    void SetUp() override
    {
        messagestore_test::MessageStoreTest::SetUp();
        // One worker is enough and keeps the callbacks in order: once a later task has run, the
        // notices queued before it have been delivered.
        CallbackThreadPool::instance().start(1);
        pushtest::registerPushCallbacks();
        // The Recorder lives as long as the process, so events of earlier tests would otherwise be
        // counted by notice().
        Recorder::instance().clear();
        // Bob is the name the notices must show for a conversation with u2.
        exec("insert into im_user (user_id, user_name) values ('u2', 'Bob');");
    }

    // The one notice the last call posted.
    Json::Value notice()
    {
        servicetest::callbackWorker();
        const auto texts = Recorder::instance().texts();
        // This is EXPECT and not ASSERT because a fatal assertion cannot be used in a function
        // that returns a value. The check below handles an empty list instead.
        EXPECT_EQ(texts.size(), 1u);
        // Clearing here lets a test call notice() once after each step and see just that step's
        // notice.
        Recorder::instance().clear();
        // The answer is a JSON string, so a missing notice cannot be mistaken for the JSON null
        // that stands for a conversation without a row.
        if (texts.empty() || texts[0].rfind("conv|2|", 0) != 0)
            return Json::Value("no notice");
        // The prefix conv|2| is 7 characters long; what follows is the JSON the client was given.
        return servicetest::json(texts[0].substr(7));
    }
};

struct UnreadCase
{
    const char *name;
    const char *sender;
    // When false, the member is left out of the message instead of being sent as false.
    bool badgeMode;
    bool stored; // the conversation has a row already (unread 5)
    // Expected twice: in the conversation's row and in the notice to the client.
    int unread;
};

} // namespace

TEST_F(ConversationNoticeTest, ANewConversationCountsSomeoneElsesMessageUnlessItAsksNotTo)
{
    // A new conversation starts at 1 for a message of the peer, and at 0 for the user's own
    // message or for badge mode. With a row already at 5 the call must leave 5, not 6.
    const UnreadCase cases[] = {
        {"from the peer", "u2", false, false, 1},
        {"own message from another device", "u1", false, false, 0},
        {"badge mode", "u2", true, false, 0},
        {"existing conversation is not written", "u2", false, true, 5},
    };
    for (const UnreadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without conversations, so the stored flag alone decides whether a row
        // exists.
        exec("delete from im_conversation;");
        if (c.stored)
            addConversation("0_u1_u2", "u2", 0, 5);
        Json::Value message;
        message["msgId"] = "n1";
        message["fromId"] = c.sender;
        if (c.badgeMode)
            message["badgeMode"] = true;
        ProtocolManager::instance().onReceiveNewMessageConversationUpdate(0, "0_u1_u2", c.sender, "", "u2", message);
        // The table and the notice are compared with the same number, so a notice built from
        // anything but the stored count would show up.
        EXPECT_EQ(number("select unread_count from im_conversation where conversation_id = '0_u1_u2'"), c.unread);
        const Json::Value list = notice()["conversationList"];
        // Stops here on an empty list. Its element 0 would read as null, whose asInt() is 0, and
        // would wrongly match the cases that expect 0.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["unReadCount"].asInt(), c.unread);
        EXPECT_EQ(list[0]["showName"], "Bob");
        EXPECT_EQ(list[0]["lastMessage"], message);
    }
}

TEST_F(ConversationNoticeTest, TheNoticeCarriesSettingsAndCustomItemsOrNullWithoutARow)
{
    addConversation("1_u1_g1", "g1", 1, 3);
    // The values 1 and 99 come back below as the disturb setting and the top value. They differ
    // from each other and from the unread count 3, so swapped fields would be noticed.
    addSettings("1_u1_g1", "g1", 1, 0, 1, 99);
    // No columns are named, so the values go in by position: conversation, key, value. The
    // statement breaks if the table gains a column or changes their order.
    exec("insert into im_conversation_set_extend values ('1_u1_g1', 'k', 'v');");
    exec("insert into im_group (group_id, group_name) values ('g1', 'Team');");
    // The last message is handed over as a bare string to show that it is passed through as it is.
    ProtocolManager::instance().notifyConversationChanged("1_u1_g1", "g1", 1, Json::Value("last"));
    const Json::Value object = notice()["conversationList"][0];
    EXPECT_EQ(object["conversationId"], "1_u1_g1");
    EXPECT_EQ(object["showName"], "Team");
    EXPECT_EQ(object["unReadCount"].asInt(), 3);
    EXPECT_EQ(object["doNotDistrub"].asInt(), 1);
    EXPECT_EQ(object["conversationTop"].asInt64(), 99);
    EXPECT_EQ(object["customItem"], servicetest::json(R"([{"key":"k","value":"v"}])"));
    EXPECT_EQ(object["lastMessage"], "last");

    // No row: the client is told "null". A conversation the store cannot create gets the same notice.
    ProtocolManager::instance().notifyConversationChanged("0_u1_u9", "u9", 0, Json::Value());
    // Json::Value() is null and equals the parsed text "null". It does not equal the "no notice"
    // string, so a notice must really have been posted.
    EXPECT_EQ(notice(), Json::Value());
    // The trigger aborts inserts only. Reading still works, so the engine finds no row for 0_u1_u2
    // and then fails to create one.
    exec("create trigger refuse before insert on im_conversation begin select raise(abort, 'refused'); end;");
    // Capturing starts after the first missing-row notice, so the error line can only belong to
    // the refused insert.
    tivora::test::LogCapture log;
    ProtocolManager::instance().onReceiveNewMessageConversationUpdate(0, "0_u1_u2", "u2", "", "u2", Json::Value());
    EXPECT_EQ(notice(), Json::Value());
    EXPECT_TRUE(log.contains("messageDao->createConversationByToItemId data base error!"));
}
