// The engine's web API answers are read up to a ceiling: an endless answer from the web API peer ends in a clear
// error within moments and with a flat memory figure, an answer announcing more is refused before its body, one at
// the ceiling passes, and the default ceiling lies above a list of 10,000 friends.

#include "bimsdk/enginetimings.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/sdkcontext.h"
#include "logcapture.h"
#include "residentpeak.h"
#include "webapipeer.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace Brevanto::IM;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;

namespace {

// A friend of the sync answer, with a full profile: more than the peers give, so the list measured is no smaller
// than a deployment's.
Json::Value listedFriend(int index)
{
    const std::string id = "user-" + std::to_string(100000000 + index);
    Json::Value profile(Json::objectValue);
    profile["userId"] = id;
    profile["userName"] = "好友名字" + std::to_string(index);
    profile["userPhoto"] = "https://media.example.com/10000/HeadPortrait/" + id + "/photo-1700000000000.png";
    profile["userType"] = 1;
    profile["userSex"] = "1";
    profile["selfSignature"] = "每天都是新的一天，今天也要加油。Every day is a new day.";
    profile["location"] = "广东省 深圳市";
    Json::Value entry(Json::objectValue);
    entry["userId"] = id;
    entry["friendType"] = 1;
    entry["remark"] = "备注" + std::to_string(index);
    entry["addSource"] = "search";
    entry["joinFriendTime"] = Json::Int64(1700000000 + index);
    entry["sequence"] = Json::Int64(index + 1);
    entry["userProfile"] = profile;
    return entry;
}

class WebAnswerCeilingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.start());
        SdkContext &context = SdkContext::instance();
        context.setWebHost("http://127.0.0.1");
        context.setWebPort(static_cast<uint16_t>(m_peer.port()));
        context.setWebApiUrl(SdkContext::makeWebApiBaseUrl(context.webHost(), context.webPort()));
        context.setAppId("10000");
        context.setUserId("me");
        engineTimings().webApiTimeout = std::chrono::milliseconds(5000);
    }
    void TearDown() override
    {
        HttpClient::instance().setMaxAnswerBytes(HttpClient::kDefaultMaxAnswerBytes);
        m_peer.stop();
    }

    WebApiPeer m_peer;
};

TEST_F(WebAnswerCeilingTest, AnEndlessAnswerEndsAtTheCeilingWithAFlatMemoryFigure)
{
    HttpClient &client = HttpClient::instance();
    client.setMaxAnswerBytes(1 << 20);
    m_peer.setAnswer("/endless",
                     WebAnswer::endless(R"({"code":0,"error":"","data":{"friendList":[)", R"({"userId":"u-1"},)"));

    const tivora::test::ResidentPeak peak;
    const auto start = std::chrono::steady_clock::now();
    std::string reply = "kept:";
    const int code = client.post(m_peer.baseUrl() + "/endless", "{}", reply, std::chrono::milliseconds(5000));
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("endless answer, ceiling 1 MiB: cut after %lld ms, peak memory growth %lld KiB\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                peak.growthBytes() / 1024);

    EXPECT_EQ(code, HttpClient::kAnswerTooLong);
    EXPECT_EQ(HttpClient::errorText(code), "the answer is longer than the ceiling of 1048576 bytes");
    EXPECT_EQ(reply, "kept:") << "nothing of the refused answer is handed on";
    EXPECT_LT(took, std::chrono::seconds(4)) << "refused when it passed the ceiling, not at the time-out";
    EXPECT_LT(peak.growthBytes(), 16LL << 20);
}

TEST_F(WebAnswerCeilingTest, AnnouncedLengthsAreRefusedBeforeTheBodyAndTheCeilingItselfPasses)
{
    HttpClient &client = HttpClient::instance();
    client.setMaxAnswerBytes(4096);
    m_peer.setAnswer("/at", WebAnswer::raw(200, std::string(4096, 'a')));
    m_peer.setAnswer("/above", WebAnswer::raw(200, std::string(4097, 'a')));
    // Announces far more than it sends: refused for what it announces.
    m_peer.setAnswer("/announced", WebAnswer::held("{", 1 << 30));

    std::string reply;
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/at", "{}", reply, 2), 0);
    EXPECT_EQ(reply.size(), 4096u);
    reply.clear();
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/above", "{}", reply, 2), HttpClient::kAnswerTooLong);
    EXPECT_TRUE(reply.empty());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.post(m_peer.baseUrl() + "/announced", "{}", reply, 5), HttpClient::kAnswerTooLong);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A web API call logs the refusal with the path and the ceiling, and its caller gets no answer to read.
TEST_F(WebAnswerCeilingTest, AWebApiCallLogsTheRefusal)
{
    HttpClient::instance().setMaxAnswerBytes(64 * 1024);
    m_peer.setAnswer("/v3/friendship/syncFriendList", WebAnswer::endless(R"({"code":0,"data":[)", "{},"));
    tivora::test::LogCapture log;
    std::string response;
    FriendshipWebapi().getFriendListBySeq(0, response);
    EXPECT_TRUE(response.empty());
    EXPECT_TRUE(log.contains("web API answer of v3/friendship/syncFriendList refused: the answer is longer than the "
                             "ceiling of 65536 bytes"))
        << log.all();
}

TEST_F(WebAnswerCeilingTest, TheDefaultCeilingHoldsAListOfTenThousandFriends)
{
    Json::Value friends(Json::arrayValue);
    for (int i = 0; i < 10000; ++i)
        friends.append(listedFriend(i));
    Json::Value data(Json::objectValue);
    data["friendList"] = friends;
    data["lastSequence"] = 10000;
    data["isLastPage"] = true;
    m_peer.setAnswer("/v3/friendship/syncFriendList", WebAnswer::envelope(0, "", data));

    std::string response;
    FriendshipWebapi().getFriendListBySeq(0, response);
    std::printf("a list of 10,000 friends: %zu bytes, the default ceiling %zu bytes\n", response.size(),
                HttpClient::kDefaultMaxAnswerBytes);
    EXPECT_GT(response.size(), 3u << 20);
    EXPECT_LT(response.size() * 2, HttpClient::kDefaultMaxAnswerBytes) << "room for twice as long an answer";
}

} // namespace
