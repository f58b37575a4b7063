// The pipeline connection against the loopback pipeline peer over real sockets: login frame, heartbeat,
// server clock, callbacks, connect retries, reconnect, whole-frame reads, writes and logout.

#include "pipelinetestsupport.h"

#include "bimsdk/network/tcpclient.h"

#include <json/json.h>

#include <atomic>
#include <set>

using namespace pipelinetest;
using namespace Brevanto::IM;
using tivora::peers::PipelineFrame;

namespace {

const std::string kHeartbeat("\x00\x07\x00\xFF\xFF\x00\x00", 7);

std::mutex g_logMutex;
std::string g_log;

void logSink(BIMLogLevel, const char *line, const void *)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log += line;
}

TEST_F(PipelineFixture, FirstConnectionWritesTheLoginFrameAndReportsInOrder)
{
    BIMSetLogCallback(kBIMLogAll, &logSink, nullptr);
    testing::internal::CaptureStdout();
    connectAndLogin();
    const auto login = peer.waitForFrame(1002, 15s);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->raw, kLoginFrame);
    EXPECT_EQ(Recorder::instance().texts(),
              (std::vector<std::string>{"net|2|1000|Connect", "net|0|0|<sys>", "connect|2|0|connecting pipe",
                                        "connect|1|0|connect pipe successed"}));
    EXPECT_EQ(SdkContext::instance().loginStatus(), 1);

    const std::string printed = testing::internal::GetCapturedStdout();
    BIMSetLogCallback(kBIMLogOff, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_logMutex);
    EXPECT_NE(printed.find("PipelineClient login userId:u1"), std::string::npos);
    EXPECT_EQ(printed.find("\"s1\""), std::string::npos) << "no signature on standard output";
    EXPECT_EQ(printed.find("userSig:s1"), std::string::npos) << "no signature on standard output";
    EXPECT_NE(g_log.find("TcpClient::startConnect"), std::string::npos);
    EXPECT_EQ(g_log.find("s1"), std::string::npos) << "no signature in the log";
}

TEST_F(PipelineFixture, HeartbeatStartsAtTheAcceptedLoginAnswerWithTwoFramesPerPeriod)
{
    engineTimings().heartbeatInterval = 1000ms;
    connect();
    ASSERT_TRUE(peer.waitForFrame(1002, 15s));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(countFrames(0xFFFF), 0u) << "no heartbeat before the login is accepted";

    const auto answeredAt = Clock::now();
    ASSERT_TRUE(peer.sendRaw(tivora::peers::pipelineLoginAnswer(0)));
    const auto first = peer.waitForFrame(0xFFFF, 15s, 0);
    const auto second = peer.waitForFrame(0xFFFF, 15s, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->raw, kHeartbeat);
    EXPECT_EQ(second->raw, kHeartbeat);
    // Two frames at the start of each period: the second of a pair within the period, the next pair one
    // period after the answer at the earliest (a late period on a loaded machine only comes later).
    const auto period = engineTimings().heartbeatInterval;
    EXPECT_LT(between(answeredAt, second->received), period);

    const auto third = peer.waitForFrame(0xFFFF, 15s, 2);
    const auto fourth = peer.waitForFrame(0xFFFF, 15s, 3);
    ASSERT_TRUE(third && fourth);
    EXPECT_GE(between(answeredAt, third->received), period - 5ms);
    EXPECT_LT(between(third->received, fourth->received), period);
}

TEST_F(PipelineFixture, RefusedLoginStartsNoHeartbeat)
{
    tivora::peers::answerLogins(peer, 5);
    connect();
    ASSERT_TRUE(Recorder::instance().waitFor("connect|4|5|connect pipe failed"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(countFrames(0xFFFF), 0u);
    EXPECT_EQ(SdkContext::instance().loginStatus(), 4);
}

TEST_F(PipelineFixture, PongSetsTheServerClock)
{
    // A server clock ahead of the local one, which the engine's clock follows from the first pong on.
    tivora::peers::answerHeartbeats(peer, 4000000000u);
    connectAndLogin();
    // Two heartbeats, two pongs; then the 3-second counter ticks (shortened to 50 ms).
    for (int i = 0; i < 100 && SdkContext::instance().pongServerTime() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(SdkContext::instance().pongServerTime(), 4000000000);
    const std::int64_t expectedDiff = 4000000000 - static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_NEAR(static_cast<double>(SdkContext::instance().diffTime()), static_cast<double>(expectedDiff), 2.0);
    for (int i = 0; i < 200 && SdkContext::instance().duration() < 6; ++i)
        std::this_thread::sleep_for(5ms);
    const std::int64_t duration = SdkContext::instance().duration();
    EXPECT_GE(duration, 6);
    EXPECT_EQ(duration % 3, 0);
    EXPECT_EQ(PipelineClient::serverTimeMs(), (4000000000 + duration) * 1000);
}

TEST_F(PipelineFixture, RefusedPortFollowsTheRetrySchedule)
{
    peer.stopListening();
    const auto started = Clock::now();
    connect();
    // Four attempts at the host (retries 1, 2 and 3 steps after the failure before them), then the client
    // stops, reports the disconnection and tries again one step later.
    ASSERT_TRUE(Recorder::instance().waitFor("net|3|-1|<sys>", 5, 15s));
    std::vector<Event> refused;
    std::vector<std::string> order;
    for (const Event &e : Recorder::instance().events()) {
        if (e.text == "net|3|-1|<sys>")
            refused.push_back(e);
        if (order.size() < 8)
            order.push_back(e.text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"net|2|1000|Connect", "net|3|-1|<sys>", "net|3|-1|<sys>",
                                               "net|3|-1|<sys>", "net|3|-1|<sys>", "net|1|1001|Disconnected",
                                               "net|2|1002|Connecting", "net|3|-1|<sys>"}));
    // Each attempt comes no sooner than the sum of the delays before it, counted from the connect (a loaded
    // machine only makes an attempt, or the report of one, later).
    const std::vector<std::chrono::milliseconds> gaps{100ms, 200ms, 300ms, 100ms};
    std::chrono::milliseconds due{0};
    for (size_t i = 0; i < gaps.size(); ++i) {
        due += gaps[i];
        EXPECT_GE(between(started, refused[i + 1].at), due - 5ms) << "attempt " << i + 2;
    }
}

// A reconnect synchronises the user's data before it logs in again: loginroad_test covers it with the web API
// and the user's database it needs. Without them the synchronisation fails, and the connection starts again.
TEST_F(PipelineFixture, PeerCloseLeadsToReconnectAndAFailedResyncToAnotherConnection)
{
    engineTimings().webRetryLimit = 0;
    connectAndLogin();
    Recorder::instance().clear();
    ASSERT_TRUE(peer.closeConnection(1));
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    ASSERT_TRUE(peer.waitForDisconnect(2, 15s));
    ASSERT_TRUE(peer.waitForConnections(3, 15s));
    EXPECT_EQ(countFrames(1002), 1u) << "no login without the user's data";
    const std::vector<std::string> events = Recorder::instance().texts();
    const std::vector<std::string> head(events.begin(), events.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"net|1|1001|Disconnected", "net|2|1002|Connecting", "net|0|0|<sys>"}));
}

// Synchronisations that keep failing (a store that refuses, a server that fails the pages) are not asked for again
// every few seconds for ever: after three reconnects in a row whose synchronisation failed, the connection ends and
// the client is told, as of a refused login.
TEST_F(PipelineFixture, ResynchronisationsThatKeepFailingEndTheConnectionAndTellTheClient)
{
    engineTimings().webRetryLimit = 0;
    connectAndLogin();
    Recorder::instance().clear();
    ASSERT_TRUE(peer.closeConnection(1));
    ASSERT_TRUE(Recorder::instance().waitFor("connect|4|1004|synchronisation failed"));
    ASSERT_TRUE(peer.waitForDisconnect(4, 15s)) << "the third reconnect's connection is closed too";
    const size_t connections = peer.connectionCount();
    EXPECT_EQ(connections, 4u) << "the login's connection and three reconnects";
    // Several reconnect steps later nothing more has been tried.
    std::this_thread::sleep_for(engineTimings().reconnectStep * 5);
    EXPECT_EQ(peer.connectionCount(), connections);
    EXPECT_EQ(countFrames(1002), 1u) << "no login without the user's data";
}

TEST_F(PipelineFixture, FramesSplitOrCoalescedArriveWhole)
{
    connectAndLogin();
    const std::string a = tivora::peers::pipelineErrorAnswer(1103, 23001, "split");
    ASSERT_TRUE(peer.sendSplit(a, {3, 5, 20}, 30ms));
    ASSERT_TRUE(Recorder::instance().waitFor(
        "error|{\"code\":2002,\"data\":{\"msgId\":\"split\"},\"error\":\"refused by server\"}"));

    ASSERT_TRUE(peer.sendCoalesced({tivora::peers::pipelineErrorAnswer(1103, 23002, "one"),
                                    tivora::peers::encodePipelineFrame(1004, "{\"code\":0}"),
                                    tivora::peers::pipelineErrorAnswer(1104, 23003, "two")}));
    ASSERT_TRUE(Recorder::instance().waitFor(
        "error|{\"code\":2000,\"data\":{\"msgId\":\"two\"},\"error\":\"refused by server\"}"));
    std::vector<std::string> errors;
    for (const std::string &text : Recorder::instance().texts())
        if (text.rfind("error|", 0) == 0)
            errors.push_back(text);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "error|{\"code\":2002,\"data\":{\"msgId\":\"split\"},\"error\":\"refused by server\"}",
                          "error|{\"code\":1001,\"data\":{\"msgId\":\"one\"},\"error\":\"refused by server\"}",
                          "error|{\"code\":2000,\"data\":{\"msgId\":\"two\"},\"error\":\"refused by server\"}"}));
}

TEST_F(PipelineFixture, LargestFrameFitsTheReadBuffer)
{
    connectAndLogin();
    const std::string head = "{\"code\":23004,\"pad\":\"";
    const std::string body = head + std::string(65528 - head.size() - 2, 'p') + "\"}";
    ASSERT_EQ(body.size(), 65528u);
    const std::string frame = std::string("\xFF\xFF\x00\x04\x4F\x00\x00", 7) + body;
    ASSERT_TRUE(peer.sendRaw(frame));
    ASSERT_TRUE(peer.sendRaw(tivora::peers::pipelineErrorAnswer(1103, 23001, "after")));
    ASSERT_TRUE(Recorder::instance().waitFor(
        "error|{\"code\":2002,\"data\":{\"msgId\":\"after\"},\"error\":\"refused by server\"}"));
    bool largest = false;
    for (const std::string &text : Recorder::instance().texts())
        largest =
            largest || text == "error|{\"code\":2003,\"pad\":\"" + std::string(65528 - head.size() - 2, 'p') + "\"}";
    EXPECT_TRUE(largest);
    EXPECT_EQ(peer.connectionCount(), 1u);
}

TEST_F(PipelineFixture, LengthBelowTheHeaderDropsTheConnection)
{
    connectAndLogin();
    Recorder::instance().clear();
    // Length 5, then bytes that must not be read as a frame.
    ASSERT_TRUE(peer.sendRaw(std::string("\x00\x05\x00\x04\x4F\x00\x00{\"code\":1}", 17)));
    EXPECT_TRUE(peer.waitForDisconnect(1, 15s));
    ASSERT_TRUE(Recorder::instance().waitFor("net|2|1002|Connecting"));
    EXPECT_TRUE(peer.waitForConnections(2, 15s));
    for (const std::string &text : Recorder::instance().texts())
        EXPECT_EQ(text.rfind("error|", 0), std::string::npos) << text;
}

TEST_F(PipelineFixture, WriteCompletionsAndAcknowledgementBodies)
{
    connectAndLogin();
    struct Done
    {
        std::mutex mutex;
        std::vector<std::string> reports;
    } done;
    BIMCommCallback completion(
        [](int code, const char *error, const char *data, const void *userData) {
            auto *d = static_cast<Done *>(const_cast<void *>(userData));
            std::lock_guard<std::mutex> lock(d->mutex);
            d->reports.push_back(std::to_string(code) + "|" + error + "|" + data);
        },
        &done);
    PipelineClient *pipe = PipelineClient::getInstance();
    ASSERT_TRUE(pipe->sendData(1106, "{\"toId\":\"u2\"}", completion));
    pipe->sendAck(1045, "a\"b");
    pipe->sendMessageAck(1146, "m1", "0_u1_u2", 9007199254740993LL);
    const std::string longId(300, 'i');
    pipe->sendAck(1045, longId);

    const auto read = peer.waitForFrame(1106, 15s);
    const auto ack = peer.waitForFrame(1045, 15s);
    const auto messageAck = peer.waitForFrame(1146, 15s);
    ASSERT_TRUE(read && ack && messageAck);
    EXPECT_EQ(read->raw, std::string("\x00\x14\x00\x04\x52\x00\x00{\"toId\":\"u2\"}", 20));
    EXPECT_EQ(ack->raw, std::string("\x00\x17\x00\x04\x15\x00\x00{\"msgId\":\"a\\\"b\"}", 23));
    EXPECT_EQ(messageAck->raw,
              std::string("\x00\x4F\x00\x04\x7A\x00\x00", 7) +
                  "{\"conversationId\":\"0_u1_u2\",\"msgId\":\"m1\",\"msgSequence\":9007199254740993}");
    const auto longAck = peer.waitForFrame(1045, 15s, 1);
    ASSERT_TRUE(longAck);
    EXPECT_EQ(longAck->body, "{\"msgId\":\"" + longId + "\"}") << "a long id is never cut";
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard<std::mutex> lock(done.mutex);
            if (!done.reports.empty())
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard<std::mutex> lock(done.mutex);
    EXPECT_EQ(done.reports, std::vector<std::string>{"0|send success|{\"toId\":\"u2\"}"});
}

TEST_F(PipelineFixture, WritesFromSeveralThreadsStayWhole)
{
    connectAndLogin();
    constexpr int kThreads = 4;
    constexpr int kFrames = 60;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kFrames; ++i) {
                // Bodies of different lengths, so frames that overwrite each other cannot go unnoticed.
                const std::string body = "{\"msgId\":\"" + std::to_string(t) + "_" + std::to_string(i) +
                                         "\",\"pad\":\"" + std::string(size_t(i * 37 % 700), 'p') + "\"}";
                PipelineClient::getInstance()->sendData(1106, body, BIMCommCallback());
            }
        });
    }
    for (auto &w : writers)
        w.join();
    ASSERT_TRUE(peer.waitForFrame(1106, 15s, kThreads * kFrames - 1));
    std::set<std::string> ids;
    std::vector<int> next(kThreads, 0);
    for (const PipelineFrame &frame : peer.frames()) {
        if (frame.command != 1106)
            continue;
        Json::Value body;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        ASSERT_TRUE(reader->parse(frame.body.data(), frame.body.data() + frame.body.size(), &body, &errors));
        const std::string id = body["msgId"].asString();
        ids.insert(id);
        const int t = std::stoi(id.substr(0, id.find('_')));
        EXPECT_EQ(std::stoi(id.substr(id.find('_') + 1)), next[size_t(t)]++) << "one thread's frames stay in order";
    }
    EXPECT_EQ(ids.size(), size_t(kThreads * kFrames));
}

TEST_F(PipelineFixture, LogoutClosesTheSocketAboutTwoHundredMillisecondsLater)
{
    connectAndLogin();
    const auto start = Clock::now();
    PipelineClient::getInstance()->logout(nullptr, BIMCommCallback());
    ASSERT_TRUE(peer.waitForDisconnect(1, 15s));
    EXPECT_GE(between(start, Clock::now()), engineTimings().logoutDelay - 10ms);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(peer.connectionCount(), 1u) << "no reconnect after logout";

    // A new login ends the old network thread and connects afresh.
    connect();
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    EXPECT_TRUE(peer.waitForFrame(1002, 15s, 1));
}

TEST_F(PipelineFixture, ASecondLoginEndsTheFirstNetworkThreadFirst)
{
    connectAndLogin();
    connect();
    ASSERT_TRUE(peer.waitForConnections(2, 15s));
    EXPECT_TRUE(peer.waitForDisconnect(1, 15s));
    const auto again = peer.waitForFrame(1002, 15s, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->connection, 2);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(peer.connectionCount(), 2u);
}

TEST_F(PipelineFixture, ALoginRightAfterAnotherDoesNotWaitForTheFirstThread)
{
    tivora::peers::answerLogins(peer, 0);
    // The first network thread may not have made its event loop yet when the second login ends it.
    connect();
    connect();
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed"));
    PipelineClient::getInstance()->logout(nullptr, BIMCommCallback());
    ASSERT_TRUE(peer.waitForDisconnect(static_cast<int>(peer.connectionCount()), 2000ms));
    Recorder::instance().clear();
    connect();
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed"));
}

TEST_F(PipelineFixture, LogoutWhileWaitingToReconnectConnectsNoMore)
{
    // The reconnect is due well after the logout step, also when this thread wakes late on a busy machine. Set
    // before the network thread starts, which reads it.
    engineTimings().reconnectStep = 1000ms;
    connectAndLogin();
    ASSERT_TRUE(peer.closeConnection(1));
    ASSERT_TRUE(Recorder::instance().waitFor("net|2|1002|Connecting"));
    PipelineClient::getInstance()->logout(nullptr, BIMCommCallback());
    std::this_thread::sleep_for(1400ms);
    EXPECT_EQ(peer.connectionCount(), 1u);
}

TEST_F(PipelineFixture, AnAddressWithoutAUsablePortLeavesNoConnectionToWriteTo)
{
    // A port outside 1-65535 starts no connection at all; the connect status says the pipe failed.
    PipelineClient::getInstance()->startConnectThread(loginRequest(), "127.0.0.1", -1, BIMCommCallback());
    ASSERT_TRUE(Recorder::instance().waitFor("connect|4|-1|connect pipe failed"));
    EXPECT_EQ(SdkContext::instance().loginStatus(), 4);
    std::atomic<int> code{0};
    BIMCommCallback completion([](int c, const char *, const char *,
                                  const void *d) { static_cast<std::atomic<int> *>(const_cast<void *>(d))->store(c); },
                               &code);
    // The network thread ends without a connection; writes then fail at once instead of waiting forever.
    bool handedOver = true;
    for (int i = 0; i < 200 && handedOver; ++i) {
        handedOver = PipelineClient::getInstance()->sendData(1106, "{\"toId\":\"u2\"}", completion);
        if (handedOver)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(code.load(), 1002);
    EXPECT_EQ(peer.connectionCount(), 0u);
}

TEST(PipelineBeforeConnection, SendAndLogoutBeforeTheFirstConnectionReportAFailedWrite)
{
    int code = 0;
    std::string error;
    BIMCommCallback completion(
        [&](int c, const char *e, const char *, const void *) {
            code = c;
            error = e;
        },
        nullptr);
    EXPECT_FALSE(PipelineClient::getInstance()->sendData(1103, "{\"msgId\":\"x\"}", completion));
    EXPECT_EQ(code, 1002);
    EXPECT_EQ(error, "network disconnect");
    PipelineClient::getInstance()->logout(nullptr, BIMCommCallback()); // nothing to close; must not crash

    code = 0;
    PipelineClient::getInstance()->login(loginRequest(), completion);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(error, "网络连接失败，无法登录");
}

} // namespace
