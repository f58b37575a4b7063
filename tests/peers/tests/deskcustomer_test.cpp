// The desk's customer as the walk through the desk meets it: asked through the customer-service peer, the customer
// writes to the sample agent over the pipeline and leaves; the peer remembers the session statuses the desk
// reports; the web API peer answers the customer's profile beside the ones it knew, with a photo that the
// object-storage peer serves.
#include "customerservicescript.h"
#include "deskcustomer.h"
#include "drawnpictures.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "rawsocket.h"
#include "webapipeer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>

using namespace std::chrono_literals;
using tivora::peers::test::RawSocket;

namespace {

Json::Value call(int port, const char *method, const std::string &path, const std::string &body = {})
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5s);
    auto result =
        std::string(method) == "GET" ? client.Get(path.c_str()) : client.Post(path.c_str(), body, "application/json");
    return result ? tivora::peers::jsonObjectOf(result->body) : Json::Value();
}

class DeskCustomerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start() && customerService.start() && pipeline.start() && storage.start());
        // What the web API answered before: one profile it knows.
        web.setResponder("/v3/account/getUserStandardInfo", [](const tivora::peers::HttpRequestRecord &) {
            Json::Value known(Json::objectValue);
            known["userId"] = "20010";
            Json::Value data(Json::arrayValue);
            data.append(known);
            return tivora::peers::WebAnswer::envelope(0, "", data);
        });
        tivora::peers::scriptCustomerService(customerService, storage.baseUrl() + "/tivora");
        skill.apply(web, customerService, pipeline, storage, "tivora");
        ASSERT_EQ(agent.connect(pipeline.port()), 0);
        ASSERT_TRUE(pipeline.waitForConnections(1, 5s));
    }

    // The next frame the agent's connection receives: its command and its body parsed.
    std::pair<int, Json::Value> nextFrame()
    {
        if (m_pending.size() < 7)
            m_pending += agent.readExactly(7 - m_pending.size());
        if (m_pending.size() < 7)
            return {0, Json::Value()};
        const std::size_t length = (std::uint8_t(m_pending[0]) << 8) | std::uint8_t(m_pending[1]);
        const int command = (std::uint8_t(m_pending[3]) << 8) | std::uint8_t(m_pending[4]);
        if (m_pending.size() < length)
            m_pending += agent.readExactly(length - m_pending.size());
        const Json::Value body = tivora::peers::jsonObjectOf(m_pending.substr(7, length - 7));
        m_pending.erase(0, std::min(length, m_pending.size()));
        return {command, body};
    }

    tivora::peers::WebApiPeer web;
    tivora::peers::WebApiPeer customerService;
    tivora::peers::PipelinePeer pipeline;
    tivora::peers::ObjectStoragePeer storage;
    tivora::peers::DeskCustomerSkill skill;
    RawSocket agent;

private:
    std::string m_pending; // bytes received past the last frame read
};

} // namespace

TEST_F(DeskCustomerTest, TheCustomerWritesAndLeavesAndTheReportedStatusesAreKept)
{
    const tivora::peers::DeskCustomer &customer = tivora::peers::deskCustomer();
    const std::string agentId = std::to_string(tivora::peers::sampleAgent().serviceId);
    const Json::Value said = call(customerService.port(), "POST", "/loopback/customer/say", R"({"text":"在吗"})");
    EXPECT_EQ(said["code"].asInt(), 1);
    auto [command, message] = nextFrame();
    EXPECT_EQ(command, 1103);
    EXPECT_EQ(message["fromId"].asString(), customer.userId);
    EXPECT_EQ(message["toId"].asString(), agentId);
    EXPECT_EQ(message["msgId"].asString(), said["msgId"].asString());
    EXPECT_EQ(message["msgBody"][0]["msgContent"]["text"].asString(), "在吗");

    EXPECT_EQ(call(customerService.port(), "POST", "/loopback/customer/leave")["code"].asInt(), 1);
    auto [leftCommand, left] = nextFrame();
    EXPECT_EQ(leftCommand, 1103);
    EXPECT_EQ(left["msgBody"][0]["msgContent"]["text"].asString(), "客户已离线");
    EXPECT_NE(left["msgId"].asString(), message["msgId"].asString());
    EXPECT_GT(left["msgSequence"].asInt64(), message["msgSequence"].asInt64());
    EXPECT_EQ(call(customerService.port(), "POST", "/loopback/customer/say", "{}")["code"].asInt(), 0);

    const std::string conversation = "0_" + agentId + "_" + customer.userId;
    for (const std::string &body : {R"({"conversationId":")" + conversation + R"(","conversationStatus":0})",
                                    std::string(R"({"conversationId":"0_1234_7","conversationStatus":0})"),
                                    R"({"conversationId":")" + conversation + R"(","conversationStatus":1})"})
        EXPECT_EQ(call(customerService.port(), "POST", "/csIMSession/v1/pc/imSession/setStatus", body)["code"].asInt(),
                  1);
    const Json::Value status = call(customerService.port(), "GET", "/loopback/customer/status");
    EXPECT_EQ(status["conversationId"].asString(), conversation);
    ASSERT_EQ(status["statuses"].size(), 2u);
    EXPECT_EQ(status["statuses"][0].asInt(), 0);
    EXPECT_EQ(status["statuses"][1].asInt(), 1);
}

TEST_F(DeskCustomerTest, TheCustomersProfileJoinsTheKnownOnesAndItsPhotoIsServed)
{
    const Json::Value answer =
        call(web.port(), "POST", "/v3/account/getUserStandardInfo", R"({"userIdList":["20010","9001"]})");
    ASSERT_EQ(answer["data"].size(), 2u);
    EXPECT_EQ(answer["data"][0]["userId"].asString(), "20010");
    const Json::Value profile = answer["data"][1];
    EXPECT_EQ(profile["userName"].asString(), tivora::peers::deskCustomer().userName);
    const std::string photo = profile["userPhoto"].asString();
    ASSERT_EQ(photo.rfind(storage.baseUrl(), 0), 0u) << photo;
    httplib::Client client("127.0.0.1", storage.port());
    for (const std::string &path : {photo.substr(storage.baseUrl().size()), std::string("/tivora/head/agent01.png")}) {
        const auto fetched = client.Get(path.c_str());
        ASSERT_TRUE(fetched) << path;
        EXPECT_EQ(fetched->status, 200) << path;
        EXPECT_EQ(fetched->body.substr(1, 3), "PNG") << path;
    }
    // The agent's photo is drawn like the world's, on the ground of its own seed.
    const auto agentPhoto = client.Get("/tivora/head/agent01.png");
    ASSERT_TRUE(agentPhoto);
    EXPECT_EQ(agentPhoto->body, tivora::peers::drawnPicture("agent01", tivora::peers::PictureKind::Person, 200))
        << "drawn as large as the remembered agent's login shows it";
    // The agent login names the photo the storage serves.
    const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
    const Json::Value login = call(customerService.port(), "POST", "/csAccount/v1/pc/login",
                                   R"({"account":")" + agent.loginName + R"(","pwd":")" + agent.password + R"("})");
    EXPECT_EQ(login["data"]["photo"].asString(), storage.baseUrl() + "/tivora/head/agent01.png");
}

TEST_F(DeskCustomerTest, ATransferToAnotherAgentIsAnsweredByHimAndTheAgentHasHisColleagueAsAContact)
{
    const std::string apply = "/csIMSession/v1/pc/transfer/apply";
    const struct
    {
        const char *toId;
        const char *message; // of a refusal
    } refused[] = {{"1234", "不能转移给自己"}, {"4321", "该客服不在线"}, {"", "该客服不在线"}};
    for (const auto &c : refused) {
        const Json::Value answer =
            call(customerService.port(), "POST", apply,
                 std::string(R"({"toId":")") + c.toId + R"(","userId":1234,"conversationId":"c"})");
        EXPECT_EQ(answer["code"].asInt(), 0) << c.toId;
        EXPECT_EQ(answer["message"].asString(), c.message) << c.toId;
    }
    const Json::Value asked =
        call(customerService.port(), "POST", apply,
             R"({"toId":"1235","userId":1234,"userName":"客服001","conversationId":"0_1234_9001"})");
    EXPECT_EQ(asked["code"].asInt(), 1);
    // Only the accepted request is answered, by the agent asked.
    auto [command, answer] = nextFrame();
    EXPECT_EQ(command, 3003);
    EXPECT_EQ(answer["toId"].asString(), "1234");
    EXPECT_EQ(answer["fromId"].asString(), "1235");
    EXPECT_EQ(answer["userName"].asString(), "客服002");
    EXPECT_EQ(answer["conversationId"].asString(), "0_1234_9001");
    EXPECT_EQ(answer["approvStatus"].asInt(), 1);
    EXPECT_FALSE(answer["msgId"].asString().empty());

    // His colleague is the sample agent's one contact; another user's list stays as it was.
    const Json::Value friends = call(web.port(), "POST", "/v3/friendship/syncFriendList?identifier=1234", "{}");
    ASSERT_EQ(friends["data"]["dataList"].size(), 1u);
    EXPECT_EQ(friends["data"]["dataList"][0]["userId"].asString(), "1235");
    EXPECT_EQ(friends["data"]["dataList"][0]["userProfile"]["userName"].asString(), "客服002");
    EXPECT_FALSE(
        call(web.port(), "POST", "/v3/friendship/syncFriendList?identifier=20001", "{}")["data"].isMember("dataList"));
}
