// Sending through the facade against the loopback pipeline peer and a real user database: the frames the peer
// receives, the stored rows, the send-rate rule on the server clock that pongs set, refused records, resends,
// recall requests and read receipts, and the thread each report arrives on.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/service/messageservice.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"

#include <optional>
#include <regex>
#include <set>

using namespace Brevanto::IM;
using servicetest::Report;
using servicetest::Reports;
using tivora::peers::PipelineFrame;

namespace {

using namespace std::chrono_literals;

// The server clock of these tests, in seconds; the fixture's pong sets it.
constexpr uint32_t kT = 1700000000;
constexpr int64_t kThirtyDays = 30LL * 24 * 3600;

std::string textRecord(const std::string &text, const std::string &to = "u2")
{
    return R"({"fromId":"u1","msgBody":[{"msgContent":{"text":")" + text + R"("},"msgType":1}],"toId":")" + to +
           R"("})";
}

class SendPathTest : public messagestore_test::UserDatabaseTest<pipelinetest::PipelineFixture>
{
protected:
    void shorten(EngineTimings &timings) override
    {
        // The server clock moves only when a pong sets it.
        timings.serverClockTick = std::chrono::hours(1);
        timings.resendSchedule = {400ms, 800ms, 1200ms, 1600ms, 2000ms};
    }

    void SetUp() override
    {
        UserDatabaseTest::SetUp();
        connectAndLogin();
        pong(kT);
        test = std::this_thread::get_id();
        worker = servicetest::requestWorker();
    }

    // A pong, read once the engine's clock holds its time (a time behind the clock's leaves the clock as it was).
    void pong(int64_t seconds)
    {
        ASSERT_TRUE(peer.sendRaw(tivora::peers::pipelinePong(static_cast<uint32_t>(seconds))));
        ASSERT_TRUE(servicetest::eventually([&] { return SdkContext::instance().pongServerTime() == seconds; }));
    }

    std::string send(BIMConvType type, const std::string &record)
    {
        const char *id = manager.sendNewMsg("not read", type, record.c_str(), reports.callback());
        return id ? id : "<null>";
    }

    // The frames of a command, parsed.
    std::vector<Json::Value> bodies(std::uint16_t command) const
    {
        std::vector<Json::Value> out;
        for (const PipelineFrame &frame : peer.frames())
            if (frame.command == command)
                out.push_back(servicetest::json(frame.body));
        return out;
    }

    std::set<std::string> sentIds(std::uint16_t command = 1103) const
    {
        std::set<std::string> ids;
        for (const Json::Value &body : bodies(command))
            ids.insert(body["msgId"].asString());
        return ids;
    }

    // The first frame of command that carries the message id.
    std::optional<PipelineFrame> frameOf(std::uint16_t command, const std::string &msgId, size_t nth = 0)
    {
        std::optional<PipelineFrame> found;
        servicetest::eventually([&] {
            size_t seen = 0;
            for (const PipelineFrame &frame : peer.frames())
                if (frame.command == command && servicetest::json(frame.body)["msgId"].asString() == msgId &&
                    seen++ == nth) {
                    found = frame;
                    return true;
                }
            return false;
        });
        return found;
    }

    // A message pushed to the own user and stored as received.
    void receive(int groupFlag, const std::string &msgId, const std::string &from, const std::string &to,
                 int64_t sequence)
    {
        Json::Value record;
        record["msgId"] = msgId;
        record["fromId"] = from;
        record[groupFlag ? "groupId" : "toId"] = to;
        record["msgTime"] = Json::Int64(1600000000000LL + sequence);
        record["msgRandom"] = 11111111;
        record["msgSequence"] = Json::Int64(sequence);
        record["msgLifeTime"] = 100;
        record["msgBody"].append(servicetest::json(R"({"msgType":1,"msgContent":{"text":"hi"}})"));
        bool duplicate = false;
        ASSERT_TRUE(MessageService().saveReceiveMessage(groupFlag, record, sequence, duplicate));
    }

    BIMManager manager;
    Reports reports;
    std::thread::id test;
    std::thread::id worker;
};

struct SendCase
{
    const char *name;
    BIMConvType type;
    const char *record;
    std::uint16_t command;
    const char *idPattern;
    const char *conversationId;
};

std::ostream &operator<<(std::ostream &out, const SendCase &c)
{
    return out << c.name;
}

class Send : public SendPathTest, public ::testing::WithParamInterface<SendCase>
{};

TEST_P(Send, IsStoredSendingWrittenWithItsCommandReportedFromTheNetworkThreadAndKeptForResend)
{
    const SendCase &c = GetParam();
    const std::string id = send(c.type, c.record);
    ASSERT_TRUE(std::regex_match(id, std::regex(c.idPattern))) << id;

    const auto frame = frameOf(c.command, id);
    ASSERT_TRUE(frame);
    const Json::Value body = servicetest::json(frame->body);
    EXPECT_EQ(body["msgRandom"].asString(), id.substr(id.find('_') + 1, 8));
    // The pong's second plus the milliseconds since it came.
    EXPECT_GE(body["msgTime"].asInt64(), int64_t(kT) * 1000);
    EXPECT_LT(body["msgTime"].asInt64(), int64_t(kT + 3) * 1000);
    EXPECT_EQ(body["msgBody"][0]["msgContent"]["text"].asString(), "hi");

    ASSERT_TRUE(reports.waitFor(1));
    const Report report = reports.only();
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.error, "send success");
    EXPECT_EQ(report.data, frame->body);
    EXPECT_NE(report.thread, test);
    EXPECT_NE(report.thread, worker);

    EXPECT_EQ(rows("select msg_state, conversation_id, msg_id from im_msg;"),
              (std::vector<std::vector<std::string>>{{"1", c.conversationId, id}}));
    // Without the server's acknowledgement the kept frame is written again.
    const auto again = frameOf(c.command, id, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, frame->body);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Send,
    ::testing::Values(SendCase{"OneToOne", kBIMConvSingle,
                               R"({"fromId":"u1","msgBody":[{"msgContent":{"text":"hi"},"msgType":1}],"toId":"u2"})",
                               1103, "u1_[1-9][0-9]{7}_1700000000000", "0_u1_u2"},
                      SendCase{"Group", kBIMConvGroup,
                               R"({"fromId":"u1","groupId":"g1","msgBody":[{"msgContent":{"text":"hi"},"msgType":1}]})",
                               1104, "g1_[1-9][0-9]{7}_1700000000000", "1_u1_g1"}),
    [](const auto &info) { return std::string(info.param.name); });

struct RateStep
{
    int64_t clock; // server clock (seconds after kT) that a pong sets before the send
    int64_t stamp; // the send's time (seconds after kT); -1 when the send is refused
};

struct RateCase
{
    const char *name;
    std::vector<RateStep> steps;
    std::chrono::milliseconds window = 1000ms; // the refusal window
};

std::ostream &operator<<(std::ostream &out, const RateCase &c)
{
    return out << c.name;
}

class SendRate : public SendPathTest, public ::testing::WithParamInterface<RateCase>
{};

// A send is refused when the older of the two latest accepted sends lies less than the window before the current
// server time; the refusal is reported with code 2 from a thread of its own and nothing is sent. The server time
// counts whole seconds and never runs back, so with the one-second window nothing is refused, whatever the pongs. A
// message is dated in milliseconds from its stamp on (the pong's second plus the time since the pong came), before
// the next stamp three seconds later.
TEST_P(SendRate, FollowsTheServerClock)
{
    engineTimings().sendRefuseWindow = GetParam().window;
    std::vector<std::string> passed;
    size_t expectedReports = 0;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const RateStep &step = GetParam().steps[i];
        pong(kT + step.clock);
        const std::string record = textRecord("n" + std::to_string(i));
        const std::string id = send(kBIMConvSingle, record);
        ASSERT_TRUE(reports.waitFor(++expectedReports)) << "step " << i;
        const Report report = reports.all().back();
        if (step.stamp >= 0) {
            EXPECT_FALSE(id.empty()) << "step " << i;
            EXPECT_EQ(report.code, 0) << "step " << i;
            const int64_t msgTime = servicetest::json(report.data)["msgTime"].asInt64();
            EXPECT_GE(msgTime, (int64_t(kT) + step.stamp) * 1000) << "step " << i;
            EXPECT_LT(msgTime, (int64_t(kT) + step.stamp + 3) * 1000) << "step " << i;
            passed.push_back(id);
            continue;
        }
        EXPECT_EQ(id, "") << "step " << i;
        EXPECT_EQ(report.code, 2) << "step " << i;
        EXPECT_EQ(report.error, "") << "step " << i;
        EXPECT_EQ(report.data, record) << "step " << i;
        EXPECT_NE(report.thread, test);
        EXPECT_NE(report.thread, worker);
        EXPECT_NE(report.thread, reports.all().front().thread) << "not the network thread";
    }
    // Once the passing sends' frames are in, every job posted before has run: refused sends wrote nothing.
    const std::set<std::string> expected(passed.begin(), passed.end());
    servicetest::eventually([&] { return sentIds().size() >= expected.size(); });
    EXPECT_EQ(sentIds(), expected);
    EXPECT_EQ(number("select count(*) from im_msg;"), static_cast<long long>(passed.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, SendRate,
    ::testing::Values(RateCase{"ClockStandingStill", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
                      // A pong behind the clock leaves it where it was until the count passes it again.
                      RateCase{"ClockSetBackByAPong", {{-3, 0}, {0, 0}, {-3, 0}, {3, 3}, {-30, 3}, {6, 6}}},
                      RateCase{"ThreeSecondsPastTheOlder", {{0, 0}, {3, 3}, {3, 3}}},
                      // A 32-bit difference of 30 days wraps negative and would refuse this send.
                      RateCase{"ThirtyDaysLater", {{0, 0}, {3, 3}, {kThirtyDays, kThirtyDays}}},
                      // A wider window refuses a third send while the older time lies inside it.
                      RateCase{"InsideAWiderWindow", {{0, 0}, {3, 3}, {3, -1}, {6, 6}}, 5000ms}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SendPathTest, ARecordTooLongForAFrameIsRefusedBeforeItIsStored)
{
    const std::string record = textRecord(std::string(70000, 'a'));
    EXPECT_EQ(send(kBIMConvSingle, record), "");
    ASSERT_TRUE(reports.waitFor(1));
    const Report refused = reports.only();
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.error, "message too long");
    EXPECT_GT(refused.data.size(), 65528u);
    const int64_t msgTime = servicetest::json(refused.data)["msgTime"].asInt64();
    EXPECT_GE(msgTime, int64_t(kT) * 1000);
    EXPECT_LT(msgTime, int64_t(kT + 3) * 1000);
    EXPECT_NE(refused.thread, test);
    EXPECT_NE(refused.thread, worker);

    const std::string id = send(kBIMConvSingle, textRecord("short"));
    ASSERT_TRUE(frameOf(1103, id));
    EXPECT_EQ(sentIds(), std::set<std::string>{id});
    EXPECT_EQ(number("select count(*) from im_msg;"), 1);
}

TEST_F(SendPathTest, ARecordThatIsNotJsonGetsNoIdAndFailsToStore)
{
    EXPECT_EQ(send(kBIMConvSingle, "{not json"), "");
    ASSERT_TRUE(reports.waitFor(1));
    const Report report = reports.only();
    EXPECT_EQ(report.code, 2);
    EXPECT_EQ(report.error, "data base error");
    EXPECT_EQ(report.data, "");
    EXPECT_NE(report.thread, test);
    EXPECT_NE(report.thread, worker);
}

TEST_F(SendPathTest, ResendWritesTheStoredMessageAgainWithItsIdAndANewTimeWithoutKeepingIt)
{
    const std::string stored = R"({"fromId":"u1","msgBody":[{"msgContent":{"fileName":"a.png"},"msgType":4},)"
                               R"({"msgContent":{"text":"look"},"msgType":1}],"msgId":"m-old","msgRandom":87654321,)"
                               R"("msgTime":1600000000000,"toId":"u2"})";
    ASSERT_TRUE(manager.saveLocalMessage(0, 3, stored));
    pong(kT + 3);

    const char *unknown = "not-stored";
    EXPECT_EQ(manager.resendMsg(unknown, "u2", kBIMConvSingle, reports.callback()), unknown);
    EXPECT_EQ(std::string(manager.resendMsg("m-old", "u2", kBIMConvSingle, reports.callback())), "m-old");

    const auto frame = frameOf(1103, "m-old");
    ASSERT_TRUE(frame);
    // Dated anew, in milliseconds from the last pong's second on.
    std::string body = frame->body;
    const std::string timeKey = "\"msgTime\":";
    const size_t at = body.find(timeKey) + timeKey.size();
    const size_t end = body.find(',', at);
    ASSERT_NE(end, std::string::npos) << body;
    const int64_t msgTime = std::stoll(body.substr(at, end - at));
    EXPECT_GE(msgTime, int64_t(kT + 3) * 1000);
    EXPECT_LT(msgTime, int64_t(kT + 6) * 1000);
    body.replace(at, end - at, "T");
    EXPECT_EQ(body, R"({"badgeMode":0,"fromId":"u1","msgBody":[{"msgContent":{"fileName":"a.png"},"msgType":4},)"
                    R"({"msgContent":{"text":"look"},"msgType":1}],"msgId":"m-old","msgRandom":87654321,)"
                    R"("msgTime":T,"toId":"u2"})");
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.only().error, "send success");
    EXPECT_EQ(rows("select msg_state from im_msg where msg_id = 'm-old';"),
              (std::vector<std::vector<std::string>>{{"1"}, {"1"}}));

    // A send made afterwards is written again at its first time-out; by then a kept resend would have been too.
    const std::string later = send(kBIMConvSingle, textRecord("later"));
    ASSERT_TRUE(frameOf(1103, later, 1));
    size_t resent = 0;
    for (const Json::Value &body : bodies(1103))
        resent += body["msgId"].asString() == "m-old" ? 1 : 0;
    EXPECT_EQ(resent, 1u);
}

TEST_F(SendPathTest, RecallCarriesTheStoredSequenceAndTimeAndKeepsTheClientsMembers)
{
    receive(0, "m1", "u2", "u1", 42);

    manager.recallMsg(R"({"extra":"kept","fromId":"u2","itemType":0,"msgId":"m1","toId":"u1"})", reports.callback());
    manager.recallMsg(R"({"fromId":"u1","itemType":0,"msgId":"gone","toId":"u2"})", reports.callback());
    ASSERT_TRUE(peer.waitForFrame(1050, 15s, 1));

    const auto recalls = bodies(1050);
    ASSERT_EQ(recalls.size(), 2u);
    EXPECT_EQ(
        servicetest::json(R"({"fromId":"u1","itemType":0,"msgId":"gone","msgSequence":0,"msgTime":0,"toId":"u2"})"),
        recalls[1]);
    EXPECT_EQ(recalls[0]["msgSequence"].asInt64(), 42);
    EXPECT_EQ(recalls[0]["msgTime"].asInt64(), 1600000000042LL);
    EXPECT_EQ(recalls[0]["extra"].asString(), "kept");
    ASSERT_TRUE(reports.waitFor(2));
    for (const Report &report : reports.all()) {
        EXPECT_EQ(report.code, 0);
        EXPECT_EQ(report.error, "send success");
        EXPECT_NE(report.thread, test);
        EXPECT_NE(report.thread, worker);
    }
    EXPECT_EQ(value("select msg_state from im_msg where msg_id = 'm1';"), "5") << "only the server's notice recalls";
}

struct ReadCase
{
    const char *name;
    int itemType;
    const char *fromId;
    const char *toId;
    const char *conversationId;
};

std::ostream &operator<<(std::ostream &out, const ReadCase &c)
{
    return out << c.name;
}

class ReadReceipt : public SendPathTest, public ::testing::WithParamInterface<ReadCase>
{};

TEST_P(ReadReceipt, MarksTheConversationReadUpToItsHighestSequenceAndCarriesIt)
{
    const ReadCase &c = GetParam();
    const std::string itemId = conversationItemId(c.conversationId);
    addConversation(c.conversationId, itemId, c.itemType);
    addSettings(c.conversationId, itemId, c.itemType, 0);
    receive(c.itemType, "m1", c.itemType ? "u3" : "u2", c.itemType ? itemId : "u1", 9);
    receive(c.itemType, "m2", c.itemType ? "u3" : "u2", c.itemType ? itemId : "u1", 3);
    ASSERT_EQ(value("select unread_count from im_conversation;"), "2");

    const std::string request = std::string(R"({"fromId":")") + c.fromId + R"(","itemType":)" +
                                std::to_string(c.itemType) + R"(,"toId":")" + c.toId + R"(","x":1})";
    manager.setMsgReaded(request, reports.callback());
    const auto frame = peer.waitForFrame(1106, 15s);
    ASSERT_TRUE(frame);

    EXPECT_EQ(frame->body, std::string(R"({"fromId":")") + c.fromId + R"(","itemType":)" + std::to_string(c.itemType) +
                               R"(,"msgSequence":9,"toId":")" + c.toId + R"(","x":1})");
    EXPECT_EQ(value("select unread_count from im_conversation;"), "0");
    EXPECT_EQ(value("select readed_msg_sequence from im_conversation_set;"), "9");
    EXPECT_EQ(number("select count(*) from im_msg where is_readed = 1;"), 2);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.only().error, "send success");
    EXPECT_NE(reports.only().thread, worker);
}

INSTANTIATE_TEST_SUITE_P(Conversations, ReadReceipt,
                         ::testing::Values(ReadCase{"FromThePeer", 0, "u2", "u1", "0_u1_u2"},
                                           ReadCase{"ToThePeer", 0, "u1", "u2", "0_u1_u2"},
                                           ReadCase{"Group", 1, "u1", "g1", "1_u1_g1"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SendPathTest, RequestsThatAreNotJsonSendNothingAndReportNothing)
{
    manager.recallMsg("{not json", reports.callback());
    manager.setMsgReaded("[1,2", reports.callback());
    manager.recallMsg("[1]", reports.callback()); // JSON, but not a request
    manager.setMsgReaded(R"({"fromId":"u1","itemType":0,"toId":"u2"})", reports.callback());

    ASSERT_TRUE(peer.waitForFrame(1106, 15s));
    ASSERT_TRUE(reports.waitFor(1));
    servicetest::requestWorker();
    EXPECT_EQ(bodies(1050).size(), 0u);
    EXPECT_EQ(bodies(1106).size(), 1u);
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace
