/*
 * Exercises WebApiPeer, an HTTP server scripted per path, with httplib clients and, where the bare
 * bytes matter, a RawSocket. A request is recorded first and then answered from what was set for
 * its path, or with the default envelope; tests wait on that record before they stop the peer or
 * lift a fault. Delays, dropped connections and faults laid through /loopback/fault are checked by
 * what the client receives and, for delays, how long it takes.
 */
#include "rawsocket.h"
#include "webapipeer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::peers::test::RawSocket;

namespace {

class WebApiPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        ASSERT_GT(peer.port(), 0);
    }

    WebApiPeer peer;
};

// httplib::Client cannot change its port after construction, so each test builds its own.
httplib::Client clientFor(const WebApiPeer &peer, std::chrono::milliseconds readTimeout = 5s)
{
    httplib::Client c("127.0.0.1", peer.port());
    // Tests of late answers pass their own limit here: it decides whether the client gives up
    // before the answer is due.
    c.set_read_timeout(readTimeout);
    c.set_connection_timeout(5s);
    return c;
}

TEST_F(WebApiPeerTest, RecordsTheRequestAndAnswersTheDefaultEnvelope)
{
    auto c = clientFor(peer);
    httplib::Headers headers{{"X-Token", "t0k"}, {"User-Agent", "tester"}};
    // The body is nine bytes: seven of JSON, a newline and a 0x01 byte, so trimming or text
    // conversion on the way would show. The query mixes two escapes with a parameter that has no
    // value.
    auto res = c.Post("/api/v1/login?appId=a%2Bb&x=1%202&flag", headers, std::string("{\"a\":1}\n\x01", 9),
                      "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"code":0,"data":{},"error":""})");
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");

    ASSERT_TRUE(peer.waitForRequests(1, 5s));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/v1/login");
    // The query is kept as sent; param() decodes, so %2B gives a plus and %20 a space.
    EXPECT_EQ(r.query, "appId=a%2Bb&x=1%202&flag");
    EXPECT_EQ(r.param("appId"), "a+b");
    EXPECT_EQ(r.param("x"), "1 2");
    EXPECT_EQ(r.params.count("flag"), 1u);
    EXPECT_EQ(r.header("x-token"), "t0k");
    EXPECT_TRUE(r.hasHeader("USER-AGENT"));
    EXPECT_FALSE(r.hasHeader("X-Missing"));
    EXPECT_EQ(r.body, std::string("{\"a\":1}\n\x01", 9));
}

// One scripted answer and what the client has to see of it. An empty body is not compared, while
// an empty contentType or location means the header has to be absent or empty.
struct AnswerCase
{
    const char *name;
    WebAnswer answer;
    int status;
    std::string body;
    std::string contentType;
    std::string location;
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class WebApiPeerAnswers : public WebApiPeerTest, public ::testing::WithParamInterface<AnswerCase>
{};

TEST_P(WebApiPeerAnswers, AnswersAsScripted)
{
    const auto &expected = GetParam();
    peer.setAnswer("/api/thing", expected.answer);
    auto c = clientFor(peer);
    // The answer is set for the bare path and still has to match when the request carries a query.
    auto res = c.Get("/api/thing?id=1");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, expected.status);
    if (!expected.body.empty()) {
        EXPECT_EQ(res->body, expected.body);
    }
    EXPECT_EQ(res->get_header_value("Content-Type"), expected.contentType);
    EXPECT_EQ(res->get_header_value("Location"), expected.location);
    // Other paths keep the default envelope.
    auto other = c.Get("/api/other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, R"({"code":0,"data":{},"error":""})");
}

Json::Value someData()
{
    Json::Value data(Json::objectValue);
    // JsonCpp keeps object members sorted by name, which is why token precedes ttl in the expected
    // text whatever the order here.
    data["token"] = "abc";
    data["ttl"] = 7200;
    return data;
}

// httplib does not follow redirects unless told to, so the 301 and 302 reach the test as they are
// and nothing is fetched from their targets.
INSTANTIATE_TEST_SUITE_P(
    Modes, WebApiPeerAnswers,
    ::testing::Values(
        AnswerCase{"Envelope", WebAnswer::envelope(10011, "token expired", someData()), 200,
                   R"({"code":10011,"data":{"token":"abc","ttl":7200},"error":"token expired"})", "application/json",
                   ""},
        AnswerCase{"Raw", WebAnswer::raw(201, "[1,2]"), 201, "[1,2]", "application/json", ""},
        AnswerCase{"NotJson", WebAnswer::notJson("<html>busy</html>"), 200, "<html>busy</html>", "text/html", ""},
        AnswerCase{"NotFoundPage", WebAnswer::errorPage(404), 404,
                   "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>",
                   "text/html", ""},
        AnswerCase{"ServerErrorPage", WebAnswer::errorPage(500), 500, "", "text/html", ""},
        AnswerCase{"MovedPermanently", WebAnswer::redirect(301, "http://127.0.0.1:1/moved"), 301, "", "",
                   "http://127.0.0.1:1/moved"},
        AnswerCase{"Found", WebAnswer::redirect(302, "/elsewhere"), 302, "", "", "/elsewhere"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebApiPeerTest, DropClosesWithoutAnyAnswer)
{
    peer.setAnswer("/api/drop", WebAnswer::drop());
    RawSocket raw;
    ASSERT_EQ(raw.connect(peer.port()), 0);
    ASSERT_TRUE(raw.send("GET /api/drop HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // No bytes and no time-out: the peer closed the stream without even a status line.
    EXPECT_EQ(raw.readToEnd(), "");
    EXPECT_FALSE(raw.timedOut());
    EXPECT_TRUE(peer.waitForRequests(1, 5s));

    auto c = clientFor(peer);
    auto res = c.Get("/api/drop");
    EXPECT_FALSE(res);
}

TEST_F(WebApiPeerTest, LateAnswerOutlastsTheClientTimeout)
{
    // The answer is due after 3 s and the client waits 200 ms; ending within 2 s shows that the
    // client gave up. The request still counts, as it is recorded before its answer goes out.
    peer.setAnswer("/api/slow", WebAnswer::envelope(0).late(3s));
    auto c = clientFor(peer, 200ms);
    auto started = std::chrono::steady_clock::now();
    auto res = c.Get("/api/slow");
    EXPECT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::Read);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(peer.requestCount(), 1u);
}

TEST_F(WebApiPeerTest, LateAnswerArrivesWhenTheClientWaits)
{
    peer.setAnswer("/api/slow", WebAnswer::envelope(5).late(300ms));
    auto c = clientFor(peer);
    auto started = std::chrono::steady_clock::now();
    auto res = c.Get("/api/slow");
    ASSERT_TRUE(res);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(res->body, R"({"code":5,"data":{},"error":""})");
}

TEST_F(WebApiPeerTest, StoppingCutsALateAnswerShort)
{
    peer.setAnswer("/api/slow", WebAnswer::envelope(0).late(60s));
    std::thread caller([&] {
        auto c = clientFor(peer, 60s);
        EXPECT_FALSE(c.Get("/api/slow"));
    });
    // stop() has to find the answer already pending; called earlier, it could end the server
    // before the request came in.
    ASSERT_TRUE(peer.waitForRequests(1, 5s));
    auto started = std::chrono::steady_clock::now();
    peer.stop();
    caller.join();
    // Both the delay and the client's limit are 60 s, so finishing in under 10 s has to come from
    // stop() breaking the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(WebApiPeerTest, QueuedAnswersGoInOrderAndTheLastStays)
{
    peer.queueAnswer("/api/seq", WebAnswer::errorPage(500));
    peer.queueAnswer("/api/seq", WebAnswer::envelope(1));
    peer.queueAnswer("/api/seq", WebAnswer::envelope(2));
    auto c = clientFor(peer);
    std::vector<std::string> seen;
    // Three answers are queued and four requests made: 500, 1, 2 and then 2 again, as the last one
    // is kept for later requests.
    for (int i = 0; i < 4; ++i) {
        auto res = c.Post("/api/seq", "", "application/json");
        ASSERT_TRUE(res);
        seen.push_back(std::to_string(res->status) + " " + (res->status == 200 ? res->body : std::string()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"500 ", R"(200 {"code":1,"data":{},"error":""})",
                                              R"(200 {"code":2,"data":{},"error":""})",
                                              R"(200 {"code":2,"data":{},"error":""})"}));

    // setAnswer replaces what the queue left behind, so code 3 comes back instead of 2.
    peer.setAnswer("/api/seq", WebAnswer::envelope(3));
    auto res = c.Post("/api/seq", "", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"code":3,"data":{},"error":""})");
}

TEST_F(WebApiPeerTest, WaitsForRequestsFromSeveralClients)
{
    EXPECT_FALSE(peer.waitForRequests(1, 50ms));
    std::vector<std::thread> callers;
    // Each thread takes its own copy of i; a reference would see the loop change it.
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&, i] { clientFor(peer).Delete("/api/item/" + std::to_string(i)); });
    EXPECT_TRUE(peer.waitForRequests(3, 5s));
    for (auto &t : callers)
        t.join();
    EXPECT_EQ(peer.requestCount(), 3u);
}

} // namespace

TEST(WebApiPeerLifetime, StopRightAfterStartEndsTheServer)
{
    // A stop that comes before the server loop has begun must still end it (ctest's time-out catches a hang).
    for (int i = 0; i < 50; ++i) {
        WebApiPeer quick;
        ASSERT_TRUE(quick.start());
        quick.stop();
        EXPECT_EQ(quick.port(), 0);
    }
}

// A fault laid over a path: refused requests are not done, every other fault lets the path do its work first.
TEST_F(WebApiPeerTest, FaultsLaidAtTheControlPathRefuseOrSpoilTheAnswerOfDoneRequests)
{
    // Counts the runs of the responder, which tells a refused request (no run) from one whose
    // answer was spoiled afterwards (a run).
    int done = 0;
    peer.setResponder("/api/change", [&](const tivora::peers::HttpRequestRecord &) {
        ++done;
        return WebAnswer::envelope(0, {}, Json::Value("changed"));
    });
    auto c = clientFor(peer, 2s);
    const auto lay = [&](const std::string &body) {
        auto res = c.Post("/loopback/fault", body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, R"({"code":0,"data":{},"error":""})") << body;
    };

    lay(R"({"path":"/api/change","fault":"refuse","code":7,"error":"no","times":1})");
    auto res = c.Post("/api/change", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"code":7,"data":{},"error":"no"})");
    EXPECT_EQ(done, 0);
    // Once is all it was asked for.
    res = c.Post("/api/change", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(done, 1);

    // Without times the fault stays until it is lifted: it still spoils the answer further down,
    // after the late fault is laid.
    lay(R"({"path":"/api/change","fault":"notjson"})");
    res = c.Post("/api/change", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(done, 2);

    lay(R"({"path":"*","fault":"late","delayMs":5000})");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.Post("/api/other", "{}", "application/json"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4500ms);
    // The path's own fault stands before the one over every path.
    res = c.Post("/api/change", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(done, 3);

    auto list = c.Get("/loopback/fault");
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find(R"("fault":"late")"), std::string::npos);
    // Laying none over * lifts the faults of single paths too: /api/change had its own notjson
    // fault and answers normally again.
    lay(R"({"path":"*","fault":"none"})");
    res = c.Post("/api/change", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"code":0,"data":"changed","error":""})");
    EXPECT_EQ(c.Post("/loopback/fault", R"({"path":"/x","fault":"melt"})", "application/json")->status, 400);
}

TEST_F(WebApiPeerTest, AHeldAnswerComesWhenTheFaultIsLiftedAndTheLauncherTextIsRead)
{
    ASSERT_TRUE(peer.setFaultFromText("/api/held:hold"));
    // The text is a path, a fault and an optional number, split by colons. Rejected here are an
    // empty text, a missing fault, an unknown one, a delay that is no number and an empty path.
    for (const char *bad : {"", "/x", "/x:melt", "/x:late:soon", ":late"})
        EXPECT_FALSE(peer.setFaultFromText(bad)) << bad;
    std::thread caller([&] {
        auto c = clientFor(peer, 10s);
        auto res = c.Get("/api/held");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, R"({"code":0,"data":{},"error":""})");
    });
    // The request is recorded while its answer is held, so the fault is lifted only after the peer
    // has it; lifting it earlier would leave nothing to hold.
    ASSERT_TRUE(peer.waitForRequests(1, 5s));
    std::this_thread::sleep_for(300ms);
    peer.clearFault("/api/held");
    caller.join();

    // For refuse, the number is the code put in the envelope.
    ASSERT_TRUE(peer.setFaultFromText("/api/refused:refuse:4301"));
    auto c = clientFor(peer);
    auto res = c.Get("/api/refused");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(R"("code":4301)"), std::string::npos);
}
