// What a connection that comes back carries, through the facade against the web API and pipeline peers: the
// messages the user sent while it was away, the pushes the engine could not store while its disk was full (the
// server delivers them again at the next login), and a chat that reads back in the order things happened after a
// reconnection and a new login.

#include "bimsdk/cache/sqlitepool.h"
#include "latepushes.h"
#include "logcapture.h"
#include "loginroadfixture.h"
#include "messagestore_fixture.h"
#include "pushbodies.h"
#include "smallfilesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>

using namespace Brevanto::IM;
using namespace loginroadtest;

namespace reconnectdelivery {

std::mutex g_deliveredMutex;
std::vector<std::string> g_delivered; // ids of the new messages handed to the client, in order

void onDelivered(const char *json, const void *)
{
    std::lock_guard<std::mutex> lock(g_deliveredMutex);
    g_delivered.push_back(servicetest::json(json)["msgId"].asString());
}

std::vector<std::string> delivered()
{
    std::lock_guard<std::mutex> lock(g_deliveredMutex);
    return g_delivered;
}

std::string textRecord(const std::string &text)
{
    return R"({"fromId":"u1","msgBody":[{"msgContent":{"text":")" + text + R"("},"msgType":1}],"toId":"u2"})";
}

class ReconnectDelivery : public LoginRoadTest
{
protected:
    void SetUp() override
    {
        LoginRoadTest::SetUp();
        engineTimings().sendRefuseWindow = 0ms; // a person typing several texts in a row
        BIMSetErrorMessageCallback(&onErrorMessage, nullptr);
        BIMSetRecvNewMsgCallback(&onDelivered, nullptr);
    }

    // The rows of a query on the user's database, read on the request worker: the engine's stores there share the
    // database's one connection, which a read from this thread would take from them.
    std::vector<std::vector<std::string>> stored(const std::string &sql)
    {
        auto rows = std::make_shared<std::promise<std::vector<std::vector<std::string>>>>();
        std::future<std::vector<std::vector<std::string>>> read = rows->get_future();
        ThreadPool::instance().enqueue([sql, rows] {
            ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
            rows->set_value(guard ? messagestore_test::rowsOf(*guard, sql) : std::vector<std::vector<std::string>>{});
        });
        EXPECT_EQ(read.wait_for(15s), std::future_status::ready) << sql;
        return read.valid() && read.wait_for(0s) == std::future_status::ready ? read.get()
                                                                              : std::vector<std::vector<std::string>>{};
    }

    // msg_id -> msg_state of the stored messages.
    std::map<std::string, int> states()
    {
        std::map<std::string, int> out;
        for (const auto &row : stored("select msg_id, msg_state from im_msg"))
            out[row[0]] = std::stoi(row[1]);
        return out;
    }

    // The message frames of a command the pipeline received: (msgId, connection), in arrival order.
    std::vector<std::pair<std::string, int>> received(std::uint16_t command) const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const auto &frame : pipe.frames())
            if (frame.command == command)
                out.emplace_back(servicetest::json(frame.body)["msgId"].asString(), frame.connection);
        return out;
    }

    // The ids of the conversation's history page, oldest first, as the client lists them after it opens the chat.
    std::vector<std::string> historyOrder(const std::string &conversationId)
    {
        servicetest::Reports page;
        manager.getConversationMessage(conversationId, 50, 0, page.callback());
        EXPECT_TRUE(page.waitFor(1));
        const servicetest::Report report = page.only();
        EXPECT_EQ(report.code, 0) << report.error;
        const Json::Value history = servicetest::json(report.data);
        std::vector<std::string> ids;
        for (const Json::Value &message : history["data"])
            ids.insert(ids.begin(), message["msgId"].asString());
        return ids;
    }

    size_t heartbeats() const
    {
        const auto frames = pipe.frames();
        return static_cast<size_t>(
            std::count_if(frames.begin(), frames.end(), [](const auto &frame) { return frame.command == 0xFFFF; }));
    }

    // Closes the pipe connection and waits for the engine's login on the next one.
    void reconnect()
    {
        const size_t logins = received(1002).size();
        ASSERT_TRUE(pipe.closeConnection(static_cast<int>(pipe.connectionCount())));
        ASSERT_TRUE(pipe.waitForFrame(1002, 20s, logins));
        ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 2, 20s));
    }
};

// Texts typed while the pipe is away wait out every time-out but the last (the first four of the production
// schedule, twenty times shorter); the connection comes back before the last. Each kept frame goes out on it once, in
// the order typed, right after the login; the server's acknowledgements mark them sent. One the server never answers is
// given up a whole last wait after that write, not at the time counted from when it was typed.
TEST_F(ReconnectDelivery, KeptFramesGoOutOnceOnAConnectionBackBeforeTheirGiveUp)
{
    constexpr auto kLastWait = 4000ms;
    engineTimings().resendSchedule = {250ms, 500ms, 1000ms, 1750ms, 1750ms + kLastWait};
    // Every message but the one nobody answers is acknowledged at once.
    auto sequence = std::make_shared<std::atomic<long long>>(0);
    pipe.onFrame(1103, [sequence](const tivora::peers::PipelineFrame &frame) {
        const Json::Value message = servicetest::json(frame.body);
        if (message["msgBody"][0]["msgContent"]["text"].asString() == "unanswered")
            return std::vector<std::string>{};
        return std::vector<std::string>{
            tivora::peers::pipelineMessageAck(1046, message["msgId"].asString(), "0_u1_u2", ++*sequence)};
    });
    loginAndConnect();

    pipe.stopListening();
    ASSERT_TRUE(pipe.closeConnection(1));
    ASSERT_TRUE(Recorder::instance().waitFor("net|1|1001|Disconnected"));
    std::vector<std::string> ids;
    for (const char *text : {"one", "two", "unanswered", "three"}) {
        const char *id = manager.sendNewMsg("0_u1_u2", kBIMConvSingle, textRecord(text).c_str(), BIMCommCallback());
        ASSERT_TRUE(id && *id) << text;
        ids.push_back(id);
    }
    // Each is kept for resending right after it is stored.
    ASSERT_TRUE(servicetest::eventually([&] { return states().size() == ids.size(); }));
    const auto kept = Clock::now();
    // Past the fourth time-out, before the last.
    std::this_thread::sleep_for(engineTimings().resendSchedule[3] + 300ms - between(kept, Clock::now()));
    ASSERT_TRUE(pipe.resumeListening());

    ASSERT_TRUE(servicetest::eventually([&] { return received(1103).size() >= ids.size(); }, 10s))
        << "the kept frames were not written on the connection that came back";
    const std::string unanswered = ids[2];
    const std::string givenUp =
        "error|{\"code\":1,\"data\":{\"msgId\":\"" + unanswered + "\"},\"error\":\"send msg fail!\"}";
    ASSERT_TRUE(Recorder::instance().waitFor(givenUp, 1, 20s));

    std::vector<std::pair<std::string, int>> expected;
    for (const std::string &id : ids)
        expected.emplace_back(id, 2);
    EXPECT_EQ(received(1103), expected) << "each once, in the order typed, on the connection that came back";
    const auto login = pipe.waitForFrame(1002, 1s, 1);
    ASSERT_TRUE(login);
    for (const auto &frame : pipe.frames()) {
        if (frame.command != 1103)
            continue;
        EXPECT_GE(frame.received, login->received) << "written after the login";
        if (servicetest::json(frame.body)["msgId"].asString() != unanswered)
            continue;
        for (const Event &event : Recorder::instance().events())
            if (event.text == givenUp) {
                EXPECT_GE(between(frame.received, event.at), kLastWait - 50ms)
                    << "given up a whole last wait after its write";
            }
    }
    ASSERT_TRUE(servicetest::eventually([&] {
        const std::map<std::string, int> state = states();
        return std::all_of(ids.begin(), ids.end(),
                           [&](const std::string &id) { return state.at(id) == (id == unanswered ? 3 : 2); });
    })) << "sent, and the unanswered one failed";
}

// The user database on a small file system that fills up while the server pushes: no push it refused is
// acknowledged, the client is told once, and once space is back the server's deliveries at the next login store each
// once.
class FullDiskRedelivery : public ReconnectDelivery
{
protected:
    void SetUp() override
    {
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        ReconnectDelivery::SetUp();
        pushes.setPipeline(&pipe);
        pushes.redeliverUnacknowledged(pipe);
    }

    std::string dataFolder() const override { return disk.str(); }

    // A one-to-one message from u2 with a text of a few kilobytes, so that a full disk refuses it.
    static std::string pushed(int number)
    {
        tivora::peers::PushedMessage message;
        message.msgId = "p" + std::to_string(number);
        message.fromId = "u2";
        message.toId = "u1";
        message.msgTime = 1700000000000LL + number;
        message.sequence = number;
        message.text = std::string(3000, 'x') + message.msgId;
        return tivora::peers::newMessagePush(message);
    }

    std::set<std::string> acknowledged(int connection = 0) const
    {
        std::set<std::string> out;
        for (const auto &[msgId, on] : received(1046))
            if (connection == 0 || on == connection)
                out.insert(msgId);
        return out;
    }

    std::set<std::string> storedIds()
    {
        std::set<std::string> out;
        for (const auto &row : stored("select distinct msg_id from im_msg where msg_id like 'p%'"))
            out.insert(row[0]);
        return out;
    }

    tivora::test::SmallFileSystem disk{8 << 20};
    tivora::peers::LatePushes pushes;
};

TEST_F(FullDiskRedelivery, APushRefusedByAFullDiskIsNotAcknowledgedAndStoredOnceAfterTheNextLogin)
{
    constexpr int kPushes = 40;
    loginAndConnect();
    pushes.push(0ms, 1103, pushed(0));
    ASSERT_TRUE(servicetest::eventually([&] { return acknowledged().count("p0") != 0; }));
    ASSERT_TRUE(disk.fill());

    for (int n = 1; n <= kPushes; ++n)
        pushes.push(0ms, 1103, pushed(n));
    // The recall of a message never received: neither can be kept, so the recall is not acknowledged either.
    ASSERT_TRUE(pipe.sendFrame(1052, R"({"fromId":"u2","itemType":0,"msgId":"r1","msgSequence":99,"originalMsg":)"
                                     R"({"msgBody":[{"msgContent":{"text":")" +
                                         std::string(3000, 'r') +
                                         R"("},"msgType":1}],"msgTime":1700000000099},"toId":"u1"})"));
    // Message 0 once more: stored before, it is acknowledged again once the engine has handled those before it.
    ASSERT_TRUE(pipe.sendFrame(1103, pushed(0)));
    ASSERT_TRUE(servicetest::eventually([&] {
        const auto acks = received(1046);
        return std::count(acks.begin(), acks.end(), std::make_pair(std::string("p0"), 1)) == 2;
    }));
    const std::set<std::string> whileFull = storedIds();
    ASSERT_LT(whileFull.size(), size_t(kPushes) + 1) << "the full disk refused none";
    EXPECT_EQ(acknowledged(), whileFull) << "acknowledged exactly what was stored";
    const bool recallKept = !stored("select 1 from im_msg where msg_id = 'r1'").empty();
    EXPECT_EQ(received(1045).size(), recallKept ? 1u : 0u) << "a recall is acknowledged only when it was kept";
    std::vector<std::string> told;
    for (const std::string &event : Recorder::instance().texts())
        if (event.rfind("error|", 0) == 0)
            told.push_back(event.substr(6));
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(told.front(), R"({"code":2,"data":{"sqliteCode":13,"store":"saveReceiveMessage"},)"
                            R"("error":"data base error: database or disk is full"})");

    disk.release();
    ASSERT_NO_FATAL_FAILURE(reconnect());
    std::set<std::string> all;
    for (int n = 0; n <= kPushes; ++n)
        all.insert("p" + std::to_string(n));
    ASSERT_TRUE(servicetest::eventually([&] { return acknowledged() == all; }, 30s));
    EXPECT_EQ(storedIds(), all);
    EXPECT_EQ(stored("select count(1) from im_msg where msg_id like 'p%'")[0][0], std::to_string(kPushes + 1))
        << "each stored once";
    std::set<std::string> redelivered;
    for (const std::string &id : all)
        if (!whileFull.count(id))
            redelivered.insert(id);
    EXPECT_EQ(acknowledged(2), redelivered) << "the refused ones came at the next login";
    std::map<std::string, int> reported;
    for (const std::string &id : delivered())
        ++reported[id];
    for (const std::string &id : all)
        EXPECT_EQ(reported[id], 1) << id << " handed to the client once";
}

// Texts typed right after each answer came, across several pongs that carry the server's whole seconds: read back
// after a reconnection and after a new login, the chat keeps the order things happened in, and the own texts' times
// never run back.
TEST_F(ReconnectDelivery, OwnTextsKeepTheirPlaceAmongAnswersAfterAReconnectionAndANewLogin)
{
    engineTimings().heartbeatInterval = 150ms;
    tivora::peers::answerHeartbeats(pipe, tivora::peers::systemServerClock());
    // The server acknowledges each text and a friend answers it at once; the server dates the answer with its own
    // milliseconds.
    auto answers = std::make_shared<std::atomic<int>>(0);
    pipe.onFrame(1103, [answers](const tivora::peers::PipelineFrame &frame) {
        const Json::Value message = servicetest::json(frame.body);
        const int n = ++*answers;
        tivora::peers::PushedMessage answer;
        answer.msgId = "a" + std::to_string(n);
        answer.fromId = "u2";
        answer.toId = "u1";
        answer.msgTime =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        answer.sequence = 2 * n;
        answer.text = "answer " + std::to_string(n);
        return std::vector<std::string>{
            tivora::peers::pipelineMessageAck(1046, message["msgId"].asString(), "0_u1_u2", 2 * n - 1),
            tivora::peers::encodePipelineFrame(1103, tivora::peers::newMessagePush(answer))};
    });
    loginAndConnect();
    ASSERT_TRUE(servicetest::eventually([] { return SdkContext::instance().pongServerTime() != 0; }));

    std::vector<std::string> live; // the order things happened in
    const size_t heartbeatsBefore = heartbeats();
    for (int n = 1; n <= 8; ++n) {
        const char *id = manager.sendNewMsg("0_u1_u2", kBIMConvSingle, textRecord("text " + std::to_string(n)).c_str(),
                                            BIMCommCallback());
        ASSERT_TRUE(id && *id);
        live.push_back(id);
        ASSERT_TRUE(servicetest::eventually([&] { return delivered().size() == size_t(n); }));
        live.push_back("a" + std::to_string(n));
        std::this_thread::sleep_for(60ms); // a person reads the answer before typing the next text
    }
    EXPECT_GE(heartbeats(), heartbeatsBefore + 2) << "the texts were typed across pongs";
    ASSERT_TRUE(servicetest::eventually([&] {
        const auto state = states();
        return std::all_of(live.begin(), live.end(), [&](const std::string &id) { return state.count(id); });
    }));

    std::map<std::string, long long> times;
    for (const auto &row : stored("select msg_id, msg_time from im_msg"))
        times[row[0]] = std::stoll(row[1]);
    for (size_t i = 1; i < live.size(); ++i)
        EXPECT_LT(times[live[i - 1]], times[live[i]]) << live[i - 1] << " then " << live[i];

    EXPECT_EQ(historyOrder("0_u1_u2"), live);
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_EQ(historyOrder("0_u1_u2"), live) << "after a reconnection";
    manager.logout(reports.callback());
    ASSERT_TRUE(pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), 15s));
    Recorder::instance().clear();
    loginAndConnect();
    EXPECT_EQ(historyOrder("0_u1_u2"), live) << "after a new login";
}

// The server acknowledges a text while another thread has the database's one connection (a page read, a download's
// record): the sent state is not lost, it is stored once the connection comes back, and the client is told.
TEST_F(ReconnectDelivery, AnAcknowledgementThatFindsTheConnectionOutIsStoredWhenItComesBack)
{
    tivora::test::LogCapture log;
    auto held = std::make_shared<std::atomic<database *>>(nullptr);
    pipe.onFrame(1103, [held](const tivora::peers::PipelineFrame &frame) {
        // The connection is out when the acknowledgement arrives.
        held->store(SqlitePool::acquire("sdk_user"));
        const Json::Value message = servicetest::json(frame.body);
        return std::vector<std::string>{
            tivora::peers::pipelineMessageAck(1046, message["msgId"].asString(), "0_u1_u2", 1)};
    });
    loginAndConnect();
    std::atomic<int> sent{0};
    BIMSetSendMessageCallback(
        [](const char *, const void *counter) { ++*static_cast<std::atomic<int> *>(const_cast<void *>(counter)); },
        &sent);
    const char *id = manager.sendNewMsg("0_u1_u2", kBIMConvSingle, textRecord("busy").c_str(), BIMCommCallback());
    ASSERT_TRUE(id && *id);
    const std::string msgId = id;
    ASSERT_TRUE(servicetest::eventually([&] { return held->load() != nullptr; })) << "the connection taken";
    ASSERT_TRUE(servicetest::eventually([&] { return log.contains("the sent state of " + msgId + " waits for it"); }))
        << "the acknowledgement met the connection out";
    EXPECT_EQ(sent.load(), 0) << "nothing is reported before it is stored";
    SqlitePool::release(held->exchange(nullptr));
    ASSERT_TRUE(servicetest::eventually([&] { return sent.load() == 1; })) << "the client is told once it is stored";
    EXPECT_EQ(states()[msgId], 2);
    BIMSetSendMessageCallback(nullptr, nullptr);
}

} // namespace reconnectdelivery
