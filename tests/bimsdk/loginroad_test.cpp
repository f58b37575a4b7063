// The login road through the facade, against the web API peer (login, synchronisation, logout) and the pipeline
// peer (pipe login): what the client is told and in which order, what goes over the wire, reconnects, logout, and
// the ways a login ends early. Engine state is process-wide; every case runs in a process of its own.

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"
#include "faultypeer.h"
#include "logcapture.h"
#include "loginroadfixture.h"
#include "loginroadscript.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace Brevanto::IM;
using namespace pipelinetest;
using namespace loginroadtest;
using tivora::peers::WebAnswer;

namespace {

const std::vector<std::string> kFreshLoginEvents = {"login|0",
                                                    "load|0|0|upgrading",
                                                    "load|1|0|loading",
                                                    "load|2|0|loading",
                                                    "load|3|0|loading",
                                                    "load|4|0|loading",
                                                    "load|5|0|loading success",
                                                    "net|2|1000|Connect",
                                                    "net|0|0|<sys>",
                                                    "connect|2|0|connecting pipe",
                                                    "connect|1|0|connect pipe successed"};

// The paths of one login's synchronisation, in order, when there is nothing to synchronise.
const std::vector<std::string> kSyncPaths = {"/v3/common/syncCheck",
                                             "/v3/friendship/syncFriendApplyList",
                                             "/v3/friendship/syncFriendList",
                                             "/v3/friendship/syncFriendInfo",
                                             "/v3/friendship/syncBlackList",
                                             "/v3/group/syncJoinedGroupList",
                                             "/v3/group/syncGroupRemark",
                                             "/v3/msgService/syncConversationList",
                                             "/v3/msgService/syncConversationList",
                                             "/v3/msgService/syncConversationSetList",
                                             "/v3/emojis/syncEmojisList"};

// A last page of a sync path that ends at the given sequence.
WebAnswer lastPage(long long maxSequence)
{
    WebAnswer answer = tivora::peers::lastEmptyPage();
    answer.data["maxSequence"] = Json::Int64(maxSequence);
    return answer;
}

} // namespace

TEST_F(LoginRoadTest, AFreshLoginReportsInOrderAndSendsTheLoginFrame)
{
    tivora::test::LogCapture log;
    loginAndConnect();
    EXPECT_EQ(Recorder::instance().texts(), kFreshLoginEvents);

    // The completion carries the whole web answer and comes from the login thread.
    const auto done = reports.all();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].error, "");
    EXPECT_EQ(servicetest::json(done[0].data)["data"]["pipelinePort"].asInt(), pipe.port());
    EXPECT_NE(done[0].thread, std::this_thread::get_id());
    EXPECT_NE(done[0].thread, servicetest::requestWorker());

    const std::string imei = SdkContext::instance().imei();
    const auto login = webBodies("/v3/user/login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0], servicetest::json(R"({"clientType":4,"imei":")" + imei + R"(","userId":"u1","userSig":"s1"})"));
    EXPECT_EQ(web.requests().front().param("userSig"), "s1");
    EXPECT_EQ(web.requests().front().param("identifier"), "u1");

    const auto frame = pipe.waitForFrame(1002, 15s);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->body, R"({"appId":"10000","clientType":4,"imei":")" + imei +
                               R"(","msgId":"77857","sdkVersion":"3.0.0","userId":"u1","userSig":"s1"})");
    EXPECT_EQ(manager.getLoginStatus(), kBIMLoginStatusConnected);

    // The signature never reaches a log line.
    EXPECT_TRUE(log.contains("login postData:"));
    EXPECT_TRUE(log.contains("login url:"));
    EXPECT_FALSE(log.contains("\"s1\""));
    EXPECT_FALSE(log.contains("userSig=s1"));
}

// With no sequences from the sync check, every family is loaded from its start even where an earlier login has
// stored a position; the second login needs no upgrade and reaches a second login frame.
TEST_F(LoginRoadTest, SyncRunsInOrderAndALoginAfterALogoutConnectsAgain)
{
    for (const char *path :
         {"/v3/friendship/syncFriendApplyList", "/v3/friendship/syncFriendList", "/v3/friendship/syncFriendInfo",
          "/v3/friendship/syncBlackList", "/v3/group/syncJoinedGroupList", "/v3/msgService/syncConversationSetList"})
        web.setAnswer(path, lastPage(5));
    loginAndConnect();
    std::vector<std::string> expected{"/v3/user/login"};
    expected.insert(expected.end(), kSyncPaths.begin(), kSyncPaths.end());
    EXPECT_EQ(webPaths(), expected);

    manager.logout(reports.callback());
    ASSERT_TRUE(pipe.waitForDisconnect(1, 15s));
    Recorder::instance().clear();
    web.clearRequests();

    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 20s));
    expected[0] = "/v3/user/login";
    EXPECT_EQ(webPaths(), expected);
    for (const char *path :
         {"/v3/friendship/syncFriendApplyList", "/v3/friendship/syncFriendList", "/v3/friendship/syncFriendInfo",
          "/v3/friendship/syncBlackList", "/v3/group/syncJoinedGroupList", "/v3/msgService/syncConversationSetList"}) {
        const auto bodies = webBodies(path);
        ASSERT_EQ(bodies.size(), 1u) << path;
        EXPECT_EQ(bodies[0]["lastSequence"].asInt64(), 0) << path << " starts from the start";
    }
    const std::vector<std::string> events = Recorder::instance().texts();
    EXPECT_EQ(std::count(events.begin(), events.end(), "load|0|0|upgrading"), 0);
    const auto second = pipe.waitForFrame(1002, 15s, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->connection, 2);
}

// A conversation read before a logout is not open in the next login: its new messages count as unread.
TEST_F(LoginRoadTest, ALoginAfterALogoutStartsWithNoConversationOpen)
{
    loginAndConnect();
    servicetest::Reports history;
    manager.getConversationMessage("0_u1_u2", 10, 0, history.callback());
    ASSERT_TRUE(history.waitFor(1));
    ASSERT_EQ(SdkContext::instance().currentConversationId(), "0_u1_u2");

    manager.logout(reports.callback());
    ASSERT_TRUE(pipe.waitForDisconnect(1, 15s));
    Recorder::instance().clear();
    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 20s));
    EXPECT_EQ(SdkContext::instance().currentConversationId(), "");
}

TEST_F(LoginRoadTest, AnUnreadablePageEndsTheSynchronisationAtTheBoundWithoutAPipeLogin)
{
    tivora::test::LogCapture log;
    web.setAnswer("/v3/friendship/syncFriendList", WebAnswer::notJson());
    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(servicetest::eventually([&] { return reports.all().size() == 2; }, 20s));
    const auto done = reports.all();
    EXPECT_EQ(done[0].code, 0);
    EXPECT_EQ(done[1].code, kBIMLoginSyncFailed);
    EXPECT_EQ(webBodies("/v3/friendship/syncFriendList").size(), 3u) << "the request and two retries";
    EXPECT_TRUE(log.contains("the synchronisation failed"));
    EXPECT_EQ(Recorder::instance().texts(),
              (std::vector<std::string>{"login|0", "load|0|0|upgrading", "load|1|0|loading", "load|2|0|loading",
                                        "login|" + std::to_string(kBIMLoginSyncFailed)}));
    EXPECT_FALSE(pipe.waitForConnections(1, 300ms));
}

TEST_F(LoginRoadTest, TransferFailuresAreAskedAgainUntilTheServerAnswers)
{
    tivora::test::LogCapture log;
    web.setAnswer("/v3/user/login", WebAnswer::drop());
    web.queueAnswer("/v3/user/login", WebAnswer::drop());
    web.queueAnswer("/v3/user/login", tivora::peers::loginAnswer("127.0.0.1", pipe.port()));
    loginAndConnect();
    EXPECT_EQ(webBodies("/v3/user/login").size(), 3u);
    EXPECT_TRUE(log.contains("login CURLcode:"));
    EXPECT_EQ(Recorder::instance().texts(), kFreshLoginEvents);
}

// Answers that end the login at once, with a completion and an ERROR line: the web API's refusal with its own code
// and text, and answers that cannot be read.
struct EndingAnswer
{
    const char *name;
    WebAnswer answer;
    int code;
    const char *error;
    const char *logged;
};

void PrintTo(const EndingAnswer &c, std::ostream *out)
{
    *out << c.name;
}

class LoginEndingAnswer : public LoginRoadTest, public testing::WithParamInterface<EndingAnswer>
{};

TEST_P(LoginEndingAnswer, EndsTheLoginAtOnceWithACompletion)
{
    tivora::test::LogCapture log;
    web.setAnswer("/v3/user/login", GetParam().answer);
    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(servicetest::eventually([&] { return !reports.all().empty(); }, 15s));
    const auto done = reports.all();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, GetParam().code);
    EXPECT_EQ(done[0].error, GetParam().error);
    EXPECT_NE(done[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(log.contains("[ERROR]"));
    EXPECT_TRUE(log.contains(GetParam().logged));
    EXPECT_EQ(webPaths(), std::vector<std::string>{"/v3/user/login"}) << "not asked again";
    EXPECT_EQ(Recorder::instance().texts(), std::vector<std::string>{"login|" + std::to_string(GetParam().code)});
    EXPECT_FALSE(pipe.waitForConnections(1, 300ms));
}

INSTANTIATE_TEST_SUITE_P(
    LoginRoad, LoginEndingAnswer,
    testing::Values(EndingAnswer{"Refused", WebAnswer::envelope(5, "bad signature"), 5, "bad signature",
                                 "web login ret code = 5, error = bad signature"},
                    EndingAnswer{"NotJson", WebAnswer::notJson(), kBIMLoginWebUnreadable,
                                 "web login answer is not JSON", "web login answer is not JSON"},
                    EndingAnswer{"ErrorPage", WebAnswer::errorPage(502), kBIMLoginWebUnreadable,
                                 "web login answer is not JSON", "web login answer is not JSON"},
                    EndingAnswer{"CodeIsText", WebAnswer::raw(200, R"({"code":"0","error":"","data":{}})"),
                                 kBIMLoginWebUnreadable, "web login answer has no code", "no numeric \"code\""},
                    EndingAnswer{"NotAnObject", WebAnswer::raw(200, "[0]"), kBIMLoginWebUnreadable,
                                 "web login answer has no code", "no numeric \"code\""}),
    [](const testing::TestParamInfo<EndingAnswer> &info) { return std::string(info.param.name); });

// A web API that never gives a whole answer: the login asks again within its deadline, then ends with the last
// transfer's error, and asks no more.
struct WebFault
{
    const char *name;
    tivora::peers::FaultyPeer::Fault fault;
    const char *cause; // the transfer library's text
};

void PrintTo(const WebFault &c, std::ostream *out)
{
    *out << c.name;
}

class LoginAgainstAFaultyWebApi : public LoginRoadTest, public testing::WithParamInterface<WebFault>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(faulty.start());
        LoginRoadTest::SetUp();
        EngineTimings &timings = engineTimings();
        timings.loginWebTimeout = 400ms;
        timings.loginRetryInterval = 50ms;
        timings.loginWebDeadline = 1500ms;
        timings.webApiTimeout = 400ms; // the logout at the end asks the same peer
    }

    void TearDown() override
    {
        LoginRoadTest::TearDown();
        faulty.stop();
    }

    int webApiPort() const override { return faulty.port(); }

    tivora::peers::FaultyPeer faulty{GetParam().fault};
};

TEST_P(LoginAgainstAFaultyWebApi, EndsWithTheCauseOnceItsDeadlineHasPassed)
{
    tivora::test::LogCapture log;
    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(servicetest::eventually([&] { return !reports.all().empty(); }, 20s));
    const auto done = reports.all();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, kBIMLoginWebUnanswered);
    EXPECT_EQ(done[0].error.rfind("web login got no answer: ", 0), 0u) << done[0].error;
    EXPECT_NE(done[0].error.find(GetParam().cause), std::string::npos) << done[0].error;
    EXPECT_TRUE(log.contains("web login got no answer within 1500 ms"));
    EXPECT_EQ(Recorder::instance().texts(),
              std::vector<std::string>{"login|" + std::to_string(kBIMLoginWebUnanswered)});

    // What the login asked before its report, counted once the peer has taken in every connection made to it.
    const std::size_t asked = faulty.connectionCountOnceAccepted(5s);
    EXPECT_GE(asked, 2u) << "asked again within the deadline";
    EXPECT_FALSE(faulty.waitForConnections(asked + 1, 500ms)) << "and not after it";
}

INSTANTIATE_TEST_SUITE_P(
    LoginRoad, LoginAgainstAFaultyWebApi,
    testing::Values(WebFault{"Silent", tivora::peers::FaultyPeer::Fault::Silent, "Timeout was reached"},
                    WebFault{"Garbage", tivora::peers::FaultyPeer::Fault::Garbage, "Unsupported protocol"},
                    WebFault{"HalfReply", tivora::peers::FaultyPeer::Fault::HalfReply, "Timeout was reached"},
                    WebFault{"Close", tivora::peers::FaultyPeer::Fault::Close, "Server returned nothing"}),
    [](const testing::TestParamInfo<WebFault> &info) { return std::string(info.param.name); });

class LoginWithoutFolder : public LoginRoadTest
{
protected:
    std::string dataFolder() const override { return std::string(); }
};

TEST_F(LoginWithoutFolder, CompletesWith1002AtOnceOnTheCallersThread)
{
    manager.login("u1", "s1", reports.callback());
    const auto done = reports.all();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, 1002);
    EXPECT_EQ(done[0].error, "sdk root dir is empty");
    EXPECT_EQ(done[0].data, "");
    EXPECT_EQ(done[0].thread, std::this_thread::get_id());
    EXPECT_EQ(SdkContext::instance().userId(), "u1");
    EXPECT_FALSE(web.waitForRequests(1, 300ms));
}

// A user folder or database that cannot be used ends the login on the caller's thread with a code and an ERROR
// line, before any web call.
TEST_F(LoginRoadTest, ALocalFolderOrDatabaseThatCannotBeUsedIsReported)
{
    struct Case
    {
        const char *name;
        std::function<void(const std::filesystem::path &userFolder)> spoil;
        const char *logged;
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path &f) { std::ofstream(f) << "a file, not a folder"; },
         "is not a folder"},
        {"database",
         [](const std::filesystem::path &f) {
             std::filesystem::create_directories(f);
             std::ofstream(f / "bimdb.db") << std::string(4096, 'x');
         },
         "initLocalDatabase statement failed"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tivora::test::LogCapture log;
        const std::string user = "user" + std::to_string(++n);
        c.spoil(dir / user);
        LoginReports local;
        manager.login(user.c_str(), "s1", local.callback());
        const auto done = local.all();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].code, kBIMLoginLocalStoreFailed);
        EXPECT_EQ(done[0].thread, std::this_thread::get_id());
        EXPECT_TRUE(log.contains("[ERROR]"));
        EXPECT_TRUE(log.contains(c.logged));
    }
    EXPECT_FALSE(web.waitForRequests(1, 300ms));
}

TEST_F(LoginRoadTest, AnAddressWithoutAUsablePortLeavesNoHostAndTheConnectStatusSaysSo)
{
    tivora::test::LogCapture log;
    web.setAnswer("/v3/user/login", tivora::peers::loginAnswer("127.0.0.1", 70000));
    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(Recorder::instance().waitFor("connect|4|-1|connect pipe failed", 1, 20s));
    EXPECT_TRUE(log.contains("port 70000 refused"));
    EXPECT_EQ(manager.getLoginStatus(), kBIMLoginStatusConnectFailed);
    EXPECT_FALSE(pipe.waitForConnections(1, 300ms));
}

TEST_F(LoginRoadTest, ClosedByThePeerItReconnectsResynchronisesOnTheRequestWorkerAndLogsInAgain)
{
    loginAndConnect();
    web.clearRequests();
    Recorder::instance().clear();
    ASSERT_TRUE(pipe.closeConnection(1));

    const auto second = pipe.waitForFrame(1002, 20s, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->connection, 2);
    EXPECT_EQ(second->body, pipe.frames().front().body) << "the same login request";
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 15s));
    const std::vector<std::string> events = Recorder::instance().texts();
    const std::vector<std::string> head(events.begin(), events.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"net|1|1001|Disconnected", "net|2|1002|Connecting", "net|0|0|<sys>"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "load|5|0|loading success"), 1);
    EXPECT_EQ(webPaths(), kSyncPaths) << "the whole synchronisation runs again";

    // The resynchronisation ran on the request worker.
    const auto threads = loadThreads();
    ASSERT_GE(threads.size(), 2u);
    EXPECT_EQ(threads.back().first, kBIMLoadingDone);
    EXPECT_EQ(threads.back().second, servicetest::requestWorker());
}

TEST_F(LoginRoadTest, AFailedResynchronisationClosesTheSocketAndConnectsAgain)
{
    loginAndConnect();
    web.setAnswer("/v3/friendship/syncFriendList", WebAnswer::notJson());
    ASSERT_TRUE(pipe.closeConnection(1));

    // The second connection gets no login: the engine closes it and connects once more.
    ASSERT_TRUE(pipe.waitForConnections(2, 15s));
    ASSERT_TRUE(pipe.waitForDisconnect(2, 15s));
    ASSERT_TRUE(pipe.waitForConnections(3, 15s));
    for (const auto &frame : pipe.frames())
        EXPECT_FALSE(frame.command == 1002 && frame.connection == 2);

    web.setAnswer("/v3/friendship/syncFriendList", tivora::peers::lastEmptyPage());
    const auto again = pipe.waitForFrame(1002, 20s, 1);
    ASSERT_TRUE(again);
    EXPECT_GE(again->connection, 3);
}

// A connection dropped right after it opens, while the synchronisation of the connection before it still runs:
// that synchronisation ends with its connection instead of logging in on the next one, so each connection gets one
// login frame, after its own synchronisation, and the client is told once.
TEST_F(LoginRoadTest, AConnectionDroppedWhileItsSlowSynchronisationRunsGetsNoLoginAndTheNextLogsInOnce)
{
    loginAndConnect();
    std::mutex mutex;
    std::vector<Clock::time_point> synchronised; // when each synchronisation asked for its last page
    web.setResponder("/v3/emojis/syncEmojisList", [&](const tivora::peers::HttpRequestRecord &) {
        std::lock_guard<std::mutex> lock(mutex);
        synchronised.push_back(Clock::now());
        return tivora::peers::lastEmptyPage();
    });
    web.setAnswer("/v3/common/syncCheck", WebAnswer::envelope().late(600ms));
    Recorder::instance().clear();

    ASSERT_TRUE(pipe.closeConnection(1));
    ASSERT_TRUE(pipe.waitForConnections(2, 15s));
    ASSERT_TRUE(pipe.closeConnection(2));
    const auto login = pipe.waitForFrame(1002, 20s, 1);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->connection, 3);
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 15s));
    EXPECT_FALSE(pipe.waitForFrame(1002, 1500ms, 2)) << "a second login frame";

    std::map<int, int> loginsPerConnection{{1, 0}, {2, 0}, {3, 0}};
    for (const auto &frame : pipe.frames())
        loginsPerConnection[frame.connection] += frame.command == 1002 ? 1 : 0;
    EXPECT_EQ(loginsPerConnection, (std::map<int, int>{{1, 1}, {2, 0}, {3, 1}}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(synchronised.size(), 1u) << "the synchronisation of the dropped connection ended with it";
        EXPECT_GE(login->received, synchronised.front()) << "the login follows its own synchronisation";
    }
    const std::vector<std::string> events = Recorder::instance().texts();
    EXPECT_EQ(std::count(events.begin(), events.end(), "load|5|0|loading success"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "connect|1|0|connect pipe successed"), 1);
    EXPECT_EQ(manager.getLoginStatus(), kBIMLoginStatusConnected);
}

// What the pipeline server of the drop run saw and answered, kept as the frames arrive (the peer's own record is
// emptied as the run goes, so that it does not grow with thousands of connections). The peer's answers share the
// record: they may still run while the test ends.
class DropRunServer
{
public:
    explicit DropRunServer(tivora::peers::PipelinePeer &pipe)
    {
        const std::shared_ptr<Seen> seen = m_seen;
        pipe.onFrame(1002, [seen](const tivora::peers::PipelineFrame &frame) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            ++seen->logins[frame.connection];
            return std::vector<std::string>{tivora::peers::pipelineLoginAnswer(0)};
        });
        // A sent message is acknowledged at once, with the server's sequence.
        pipe.onFrame(1103, [seen](const tivora::peers::PipelineFrame &frame) {
            const Json::Value body = servicetest::json(frame.body);
            std::lock_guard<std::mutex> lock(seen->mutex);
            ++seen->received[body["msgId"].asString()];
            return std::vector<std::string>{
                tivora::peers::pipelineMessageAck(1046, body["msgId"].asString(), "0_u1_u2", ++seen->sequence)};
        });
        pipe.onFrame(1046, [seen](const tivora::peers::PipelineFrame &frame) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->acknowledged.insert(servicetest::json(frame.body)["msgId"].asString());
            return std::vector<std::string>{};
        });
    }

    int loginsOn(int connection) const
    {
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        const auto found = m_seen->logins.find(connection);
        return found == m_seen->logins.end() ? 0 : found->second;
    }
    std::map<int, int> logins() const
    {
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        return m_seen->logins;
    }
    bool acknowledged(const std::string &msgId) const
    {
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        return m_seen->acknowledged.count(msgId) != 0;
    }
    std::map<std::string, int> received() const
    {
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        return m_seen->received;
    }

private:
    struct Seen
    {
        std::mutex mutex;
        std::map<int, int> logins;           // login frames per connection
        std::map<std::string, int> received; // sent messages, with the times each arrived
        std::set<std::string> acknowledged;  // pushed messages the engine acknowledged
        long long sequence = 0;
    };
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
};

std::mutex g_reportedMutex;
std::map<std::string, int> g_reported; // new messages handed to the client, by id

void onNewMessage(const char *json, const void *)
{
    std::lock_guard<std::mutex> lock(g_reportedMutex);
    ++g_reported[servicetest::json(json)["msgId"].asString()];
}

std::string pushedText(int number)
{
    const std::string id = "p" + std::to_string(number);
    return R"({"fromId":"u2","msgBody":[{"msgContent":{"text":")" + id + R"("},"msgType":1}],"msgId":")" + id +
           R"(","msgRandom":1,"msgSequence":)" + std::to_string(number) + R"(,"msgTime":)" +
           std::to_string(1700000000000LL + number) + R"(,"toId":"u1"})";
}

// The connection is dropped again and again, at once after it opens or a moment after its login, while the server
// pushes messages (again, until they are acknowledged, as a server does) and the client sends some: every
// connection gets at most one login frame and the client is told once per login; every pushed message is stored
// and reported once, every sent one reaches the server and is stored once as sent. The run takes its number of
// drops from TIVORA_RECONNECT_DROPS; scripts/reconnect-drops runs it with thousands.
TEST_F(LoginRoadTest, ManyDroppedConnectionsLoseAndRepeatNoMessage)
{
    const char *given = std::getenv("TIVORA_RECONNECT_DROPS");
    const int drops = given ? std::max(1, std::atoi(given)) : 100;
    EngineTimings &timings = engineTimings();
    timings.reconnectStep = 2ms;
    timings.connectRetryStep = 5ms;
    timings.sendRefuseWindow = 0ms;
    // Resent while unacknowledged for a minute, every 20 ms.
    timings.resendSchedule.clear();
    for (int i = 1; i <= 3000; ++i)
        timings.resendSchedule.push_back(20ms * i);
    DropRunServer server(pipe);
    BIMSetRecvNewMsgCallback(&onNewMessage, nullptr);
    loginAndConnect();

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    int pushed = 0;
    std::vector<std::string> sent;
    const auto pushUnacknowledged = [&](int connection) {
        for (int n = 1; n <= pushed; ++n)
            if (!server.acknowledged("p" + std::to_string(n)))
                pipe.sendFrame(1103, pushedText(n), connection);
    };
    const auto start = Clock::now();
    for (int drop = 0; drop < drops; ++drop) {
        const int connection = static_cast<int>(pipe.connectionCount());
        if (random() % 4 != 0) {
            ASSERT_TRUE(servicetest::eventually([&] { return server.loginsOn(connection) > 0; }, 20s))
                << "connection " << connection << " got no login";
            pushed += 2;
            pushUnacknowledged(connection);
            const std::string id = "s" + std::to_string(sent.size() + 1);
            const std::string record = R"({"fromId":"u1","msgBody":[{"msgContent":{"text":")" + id +
                                       R"("},"msgType":1}],"msgId":")" + id + R"(","toId":"u2"})";
            manager.sendNewMsg("0_u1_u2", kBIMConvSingle, record.c_str(), BIMCommCallback());
            sent.push_back(id);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        } else {
            ASSERT_TRUE(pipe.waitForConnections(static_cast<std::size_t>(connection), 20s));
        }
        ASSERT_TRUE(pipe.closeConnection(connection));
        ASSERT_TRUE(pipe.waitForConnections(static_cast<std::size_t>(connection) + 1, 20s));
        pipe.clearFrames();
    }
    const int last = static_cast<int>(pipe.connectionCount());
    ASSERT_TRUE(servicetest::eventually([&] { return server.loginsOn(last) > 0; }, 20s));
    const auto dropsTook = Clock::now() - start;
    // The server delivers what the engine has not acknowledged until it is.
    ASSERT_TRUE(servicetest::eventually(
        [&] {
            pushUnacknowledged(last);
            for (int n = 1; n <= pushed; ++n)
                if (!server.acknowledged("p" + std::to_string(n)))
                    return false;
            return true;
        },
        60s));
    // (rows, state) of a message; the user database has one connection, which the engine may hold for a moment.
    const auto stateOf = [](const std::string &msgId) {
        std::pair<int, int> state{-1, -1};
        servicetest::eventually([&] {
            ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
            if (!guard)
                return false;
            query q(*guard, ("select count(1), max(msg_state) from im_msg where msg_id = '" + msgId + "'").c_str());
            for (auto it = q.begin(); it != q.end(); ++it)
                state = {(*it).get<int>(0), (*it).get<int>(1)};
            return true;
        });
        return state;
    };
    ASSERT_TRUE(servicetest::eventually(
        [&] {
            for (const std::string &id : sent)
                if (stateOf(id) != std::make_pair(1, 2))
                    return false;
            return true;
        },
        90s))
        << "every sent message is stored once, as sent";

    int lost = 0;
    int repeated = 0;
    for (int n = 1; n <= pushed; ++n) {
        const std::string id = "p" + std::to_string(n);
        const int rows = stateOf(id).first;
        std::lock_guard<std::mutex> lock(g_reportedMutex);
        const int reportedTimes = g_reported.count(id) ? g_reported[id] : 0;
        lost += rows == 0 || reportedTimes == 0 ? 1 : 0;
        repeated += rows > 1 || reportedTimes > 1 ? 1 : 0;
    }
    const std::map<std::string, int> received = server.received();
    for (const std::string &id : sent)
        lost += received.count(id) == 0 ? 1 : 0;
    int loginFrames = 0;
    for (const auto &[connection, count] : server.logins()) {
        EXPECT_EQ(count, 1) << "login frames on connection " << connection;
        loginFrames += count;
    }
    // A connection dropped between its synchronisation and its login frame, or before the login answer was read,
    // is told no more than once.
    const std::vector<std::string> events = Recorder::instance().texts();
    EXPECT_LE(std::count(events.begin(), events.end(), "connect|1|0|connect pipe successed"), loginFrames);
    EXPECT_LE(std::count(events.begin(), events.end(), "load|5|0|loading success"), last);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(repeated, 0);
    std::printf("reconnect drops: %d drops in %lld ms, %d connections, %d login frames, %d messages pushed, %zu sent, "
                "%d lost, %d repeated\n",
                drops, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(dropsTook).count()),
                last, loginFrames, pushed, sent.size(), lost, repeated);
}

// A pipeline server that takes the login frame and never answers it: the engine drops that connection and makes
// another one, as for any lost connection, until a server answers.
TEST_F(LoginRoadTest, APipeThatNeverAnswersTheLoginFrameIsDroppedAndConnectedAgain)
{
    tivora::test::LogCapture log;
    engineTimings().pipeLoginAnswerTimeout = 300ms;
    pipe.clearAutoAnswers();
    manager.login("u1", "s1", reports.callback());
    const auto first = pipe.waitForFrame(1002, 20s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->connection, 1);
    ASSERT_TRUE(pipe.waitForDisconnect(1, 15s));
    EXPECT_TRUE(log.contains("the login frame got no answer within 300 ms"));
    ASSERT_TRUE(Recorder::instance().waitFor("net|1|1001|Disconnected", 1, 15s));
    EXPECT_NE(manager.getLoginStatus(), kBIMLoginStatusConnected);

    tivora::peers::answerLogins(pipe, 0);
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 20s));
    const auto again = pipe.waitForFrame(1002, 15s, 1);
    ASSERT_TRUE(again);
    EXPECT_GE(again->connection, 2);
    EXPECT_EQ(again->body, first->body) << "the same login request";
    EXPECT_EQ(manager.getLoginStatus(), kBIMLoginStatusConnected);

    // An answered login is not dropped.
    const std::size_t open = pipe.openConnectionCount();
    EXPECT_FALSE(pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), 600ms));
    EXPECT_EQ(pipe.openConnectionCount(), open);
}

TEST_F(LoginRoadTest, LogoutCompletesAtOnceAndTheSocketClosesAboutTwoHundredMillisecondsLater)
{
    loginAndConnect();
    LoginReports loggedOut;
    const auto start = Clock::now();
    manager.logout(loggedOut.callback());
    const auto done = loggedOut.all();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, 0);
    EXPECT_EQ(done[0].data, "");
    EXPECT_EQ(done[0].thread, std::this_thread::get_id());
    EXPECT_EQ(SqlitePool::acquire("sdk_user"), nullptr) << "the databases close at once";

    ASSERT_TRUE(pipe.waitForDisconnect(1, 15s));
    const auto closedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_GE(closedAfter, engineTimings().logoutDelay - 20ms);
    EXPECT_LT(closedAfter, 3s);
    for (const auto &frame : pipe.frames())
        EXPECT_TRUE(frame.command == 1002 || frame.command == 0xFFFF) << "no logout frame: " << frame.command;
    const auto bodies = webBodies("/v3/user/logout");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["userId"], "u1");
}

TEST_F(LoginRoadTest, ALogoutWhileTheWebLoginRunsLeavesNoConnection)
{
    web.setAnswer("/v3/user/login", tivora::peers::loginAnswer("127.0.0.1", pipe.port()).late(400ms));
    manager.login("u1", "s1", reports.callback());
    ASSERT_TRUE(web.waitForRequests(1, 15s));
    LoginReports loggedOut;
    manager.logout(loggedOut.callback());
    ASSERT_EQ(loggedOut.all().size(), 1u);
    EXPECT_FALSE(pipe.waitForConnections(1, 1500ms));
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(LoginRoadTest, ANewLoginEndsTheEarlierOneWhichNeverConnects)
{
    web.setAnswer("/v3/user/login", tivora::peers::loginAnswer("127.0.0.1", pipe.port()).late(400ms));
    web.queueAnswer("/v3/user/login", tivora::peers::loginAnswer("127.0.0.1", pipe.port()));
    LoginReports first;
    manager.login("u1", "s1", first.callback());
    ASSERT_TRUE(web.waitForRequests(1, 15s));
    manager.login("u2", "s2", reports.callback());
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 20s));

    const auto frame = pipe.waitForFrame(1002, 15s);
    ASSERT_TRUE(frame);
    EXPECT_EQ(servicetest::json(frame->body)["userId"], "u2");
    EXPECT_FALSE(pipe.waitForFrame(1002, 1500ms, 1)) << "the first login never connects";
    EXPECT_EQ(pipe.connectionCount(), 1u);
    EXPECT_TRUE(first.all().empty());
    EXPECT_EQ(reports.all().size(), 1u);
}

// The process ends with the connection up and the login thread joined: static destruction ends the network
// thread before what it uses goes (under the sanitizers this runs without a report).
TEST(LoginRoadExit, AProcessThatEndsWhileConnectedEndsCleanly)
{
    shortenTimings();
    // Made before the engine's objects, so they outlive the engine's threads at exit.
    Recorder::instance().clear();
    BIMSetConnectStatusCallback(&onConnectStatus, nullptr);
    static tivora::test::TempDir dir;
    static tivora::peers::WebApiPeer web;
    static tivora::peers::PipelinePeer pipe;
    ASSERT_TRUE(web.start());
    ASSERT_TRUE(pipe.start());
    tivora::peers::answerLogins(pipe, 0);
    tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipe.port());
    BIMManager manager;
    ASSERT_EQ(manager.init("10000", engineConfig(dir.str(), web.port())), 0);
    manager.login("u1", "s1", BIMCommCallback());
    ASSERT_TRUE(Recorder::instance().waitFor("connect|1|0|connect pipe successed", 1, 20s));
    EXPECT_EQ(pipe.openConnectionCount(), 1u);
}
