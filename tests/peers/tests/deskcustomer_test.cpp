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

TEST_F(DeskCustomerTest, TheCustomerWritesAndTheServiceAnnouncesHisLeaveAndReturnAndTheReportedStatusesAreKept)
{
    const tivora::peers::DeskCustomer &customer = tivora::peers::deskCustomer();
    const std::string agentId = std::to_string(tivora::peers::sampleAgent().serviceId);
    const std::string conversation = "0_" + agentId + "_" + customer.userId;
    EXPECT_EQ(tivora::peers::deskConversationId(customer), conversation);
    const Json::Value said = call(customerService.port(), "POST", "/loopback/customer/say", R"({"text":"在吗"})");
    EXPECT_EQ(said["code"].asInt(), 1);
    // His first words open a session, which the service announces before them.
    auto [openCommand, opened] = nextFrame();
    EXPECT_EQ(openCommand, 3004);
    EXPECT_EQ(opened["conversationId"].asString(), conversation);
    EXPECT_EQ(opened["conversationStatus"].asInt(), 1);
    auto [command, message] = nextFrame();
    EXPECT_EQ(command, 1103);
    EXPECT_EQ(message["fromId"].asString(), customer.userId);
    EXPECT_EQ(message["toId"].asString(), agentId);
    EXPECT_EQ(message["msgId"].asString(), said["msgId"].asString());
    EXPECT_EQ(message["msgBody"][0]["msgContent"]["text"].asString(), "在吗");

    // The leave is the service's notice of its own, not a text of the customer; a second leave is refused.
    const Json::Value left = call(customerService.port(), "POST", "/loopback/customer/leave");
    EXPECT_EQ(left["code"].asInt(), 1);
    auto [leftCommand, notice] = nextFrame();
    EXPECT_EQ(leftCommand, 3004);
    EXPECT_EQ(notice["msgId"].asString(), left["msgId"].asString());
    EXPECT_EQ(notice["conversationId"].asString(), conversation);
    EXPECT_EQ(notice["userId"].asString(), customer.userId);
    EXPECT_EQ(notice["conversationStatus"].asInt(), 0);
    const Json::Value again = call(customerService.port(), "POST", "/loopback/customer/leave", "{}");
    EXPECT_EQ(again["code"].asInt(), 0);
    EXPECT_FALSE(again["message"].asString().empty());

    // Back: the service announces his session before his message.
    EXPECT_EQ(call(customerService.port(), "POST", "/loopback/customer/say", R"({"text":"我回来了"})")["code"].asInt(),
              1);
    auto [backCommand, back] = nextFrame();
    EXPECT_EQ(backCommand, 3004);
    EXPECT_EQ(back["conversationStatus"].asInt(), 1);
    auto [nextCommand, next] = nextFrame();
    EXPECT_EQ(nextCommand, 1103);
    EXPECT_EQ(next["msgBody"][0]["msgContent"]["text"].asString(), "我回来了");
    EXPECT_GT(next["msgSequence"].asInt64(), message["msgSequence"].asInt64());

    // What cannot be done is answered with a reason.
    const struct
    {
        const char *path;
        const char *body;
        int status;
    } refused[] = {{"/loopback/customer/say", "{}", 400},
                   {"/loopback/customer/say", R"({"text":"hi","customer":"4242"})", 404},
                   {"/loopback/customer/leave", R"({"customer":"4242"})", 404}};
    for (const auto &c : refused) {
        httplib::Client client("127.0.0.1", customerService.port());
        const auto answer = client.Post(c.path, c.body, "application/json");
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path << " " << c.body;
        EXPECT_EQ(tivora::peers::jsonObjectOf(answer->body)["code"].asInt(), 0) << c.path;
        EXPECT_FALSE(tivora::peers::jsonObjectOf(answer->body)["message"].asString().empty()) << c.path;
    }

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

// Three customers at once: each writes and leaves in his own conversation, and the statuses are kept apart.
TEST_F(DeskCustomerTest, ThreeCustomersWriteAndLeaveEachInHisOwnConversation)
{
    const auto &customers = tivora::peers::deskCustomers();
    ASSERT_EQ(customers.size(), 3u);
    for (const tivora::peers::DeskCustomer &customer : customers) {
        EXPECT_EQ(call(customerService.port(), "POST", "/loopback/customer/say",
                       R"({"text":"我是)" + customer.userName + R"(","customer":")" + customer.userId + R"("})")["code"]
                      .asInt(),
                  1);
        EXPECT_EQ(nextFrame().first, 3004) << "the session's announcement";
        auto [command, message] = nextFrame();
        EXPECT_EQ(command, 1103);
        EXPECT_EQ(message["fromId"].asString(), customer.userId);
        EXPECT_EQ(message["msgBody"][0]["msgContent"]["text"].asString(), "我是" + customer.userName);
    }
    EXPECT_EQ(
        call(customerService.port(), "POST", "/loopback/customer/leave", R"({"customer":"9002"})")["code"].asInt(), 1);
    auto [command, notice] = nextFrame();
    EXPECT_EQ(command, 3004);
    EXPECT_EQ(notice["conversationId"].asString(), "0_1234_9002");
    EXPECT_EQ(call(customerService.port(), "POST", "/csIMSession/v1/pc/imSession/setStatus",
                   R"({"conversationId":"0_1234_9002","conversationStatus":0})")["code"]
                  .asInt(),
              1);
    EXPECT_EQ(call(customerService.port(), "GET", "/loopback/customer/status?customer=9002")["statuses"].size(), 1u);
    EXPECT_EQ(call(customerService.port(), "GET", "/loopback/customer/status?customer=9003")["statuses"].size(), 0u);
    // The others did not leave: 9003 writes on in his open session, without a notice before his message.
    EXPECT_EQ(
        call(customerService.port(), "POST", "/loopback/customer/say", R"({"text":"还在","customer":"9003"})")["code"]
            .asInt(),
        1);
    EXPECT_EQ(nextFrame().first, 1103);

    // The web API knows the agent's conversations with them: pinned and deleted as he asks; another user's
    // request, or another conversation, is not theirs to answer.
    const std::string set = "/v3/msgService/setConversationList?identifier=1234";
    EXPECT_EQ(call(web.port(), "POST", set,
                   R"({"conversationId":"0_1234_9003","standardItem":[{"key":"conversationTop","value":5}]})")["code"]
                  .asInt(),
              0);
    EXPECT_EQ(call(web.port(), "POST", "/v3/msgService/deleteConversation?identifier=1234",
                   R"({"conversationId":"0_1234_9001"})")["code"]
                  .asInt(),
              0);
    httplib::Client client("127.0.0.1", web.port());
    for (const auto &[path, body] :
         {std::pair<std::string, std::string>{"/v3/msgService/setConversationList?identifier=20001",
                                              R"({"conversationId":"0_1234_9003"})"},
          {set, R"({"conversationId":"0_1234_1235"})"}}) {
        const auto answer = client.Post(path.c_str(), body, "application/json");
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path << " " << body;
    }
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

// The sessions as the service holds them: the agent ends one, and the customer's next words open a new one; a
// session handed to 客服002 takes the customer's words there; 客服002 offers one, which the agent refuses and then
// takes. The agent's settings and conversations come back at his next login, the settings from the sequence asked.
TEST_F(DeskCustomerTest, SessionsEndReopenAndChangeHandsAndTheAgentsConversationsComeBackAtHisLogin)
{
    const auto port = customerService.port();
    const auto session = [&](const char *customer) {
        const Json::Value status = call(port, "GET", std::string("/loopback/customer/status?customer=") + customer);
        return status["session"].asString() + "/" + status["agent"].asString();
    };
    const auto say = [&](const char *customer, const char *text) {
        return call(port, "POST", "/loopback/customer/say",
                    std::string(R"({"text":")") + text + R"(","customer":")" + customer + R"("})");
    };
    EXPECT_EQ(session("9001"), "none/");
    ASSERT_EQ(say("9001", "你好")["code"].asInt(), 1);
    EXPECT_EQ(nextFrame().first, 3004);
    EXPECT_EQ(nextFrame().first, 1103);
    EXPECT_EQ(session("9001"), "open/1234");

    // 强制离开: the service ends the session; a second stop has nothing to end.
    const std::string stop = "/csIMSession/v1/pc/imSession/stop";
    EXPECT_EQ(call(port, "POST", stop, R"({"userId":9001,"clientType":4})")["code"].asInt(), 1);
    EXPECT_EQ(session("9001"), "ended/");
    const Json::Value again = call(port, "POST", stop, R"({"userId":9001,"clientType":4})");
    EXPECT_EQ(again["code"].asInt(), 0);
    EXPECT_FALSE(again["message"].asString().empty());
    ASSERT_EQ(say("9001", "还在吗")["code"].asInt(), 1);
    auto [reopened, notice] = nextFrame();
    EXPECT_EQ(reopened, 3004);
    EXPECT_EQ(notice["conversationStatus"].asInt(), 1);
    EXPECT_EQ(nextFrame().first, 1103);

    // Handed to 客服002: the customer's words go to him.
    ASSERT_EQ(call(port, "POST", "/csIMSession/v1/pc/transfer/apply",
                   R"({"toId":"1235","userId":1234,"conversationId":"0_1234_9001"})")["code"]
                  .asInt(),
              1);
    EXPECT_EQ(nextFrame().first, 3003);
    EXPECT_EQ(session("9001"), "open/1235");
    const Json::Value toColleague = say("9001", "转给谁了？");
    EXPECT_EQ(toColleague["code"].asInt(), 1);
    EXPECT_EQ(toColleague["agent"].asString(), "1235");

    // 客服002 offers 9002's session: refused it stays his, accepted it is the agent's, with the customer's words.
    const std::string approve = "/csIMSession/v1/pc/transfer/approve";
    for (const int answer : {0, 1}) {
        const Json::Value offered = call(port, "POST", "/loopback/agent/transfer", R"({"customer":"9002"})");
        ASSERT_EQ(offered["code"].asInt(), 1);
        auto [command, offer] = nextFrame();
        EXPECT_EQ(command, 3002);
        EXPECT_EQ(offer["toId"].asString(), "1234");
        EXPECT_EQ(offer["fromId"].asString(), "1235");
        EXPECT_EQ(offer["userName"].asString(), "客服002");
        EXPECT_EQ(offer["conversationId"].asString(), "0_1235_9002");
        EXPECT_EQ(call(port, "POST", approve,
                       R"({"toId":"1235","userId":1234,"conversationId":"0_1235_9002","approvStatus":)" +
                           std::to_string(answer) + "}")["code"]
                      .asInt(),
                  1);
        if (answer == 0) {
            EXPECT_EQ(session("9002"), "open/1235");
        }
    }
    auto [announced, taken] = nextFrame();
    EXPECT_EQ(announced, 3004);
    EXPECT_EQ(taken["conversationId"].asString(), "0_1234_9002");
    EXPECT_EQ(taken["conversationStatus"].asInt(), 1);
    auto [words, question] = nextFrame();
    EXPECT_EQ(words, 1103);
    EXPECT_EQ(question["fromId"].asString(), "9002");
    EXPECT_EQ(session("9002"), "open/1234");
    EXPECT_EQ(call(port, "POST", approve, R"({"conversationId":"0_1235_9002","approvStatus":1})")["code"].asInt(), 0)
        << "an answer to no offer";

    // At the agent's next login: his settings from the sequence he asks from, his customers' conversations.
    const std::string agent = "?identifier=1234";
    EXPECT_EQ(call(web.port(), "POST", "/v3/msgService/setConversationList" + agent,
                   R"({"conversationId":"0_1234_9002","standardItem":[{"key":"conversationTop","value":7}]})")["code"]
                  .asInt(),
              0);
    const std::int64_t sequence =
        call(web.port(), "POST", "/v3/common/syncCheck" + agent, "{}")["data"]["syncConversationSetSequence"].asInt64();
    EXPECT_GT(sequence, 0);
    const Json::Value settings =
        call(web.port(), "POST", "/v3/msgService/syncConversationSetList" + agent, R"({"lastSequence":0})")["data"];
    ASSERT_EQ(settings["dataList"].size(), 1u);
    EXPECT_EQ(settings["dataList"][0]["conversationTop"].asInt64(), 7);
    EXPECT_EQ(settings["maxSequence"].asInt64(), sequence);
    EXPECT_EQ(call(web.port(), "POST", "/v3/msgService/syncConversationSetList" + agent,
                   R"({"lastSequence":)" + std::to_string(sequence) + "}")["data"]["dataList"]
                  .size(),
              0u);
    const Json::Value conversations = call(web.port(), "POST", "/v3/msgService/syncConversationList" + agent,
                                           R"({"lastSequence":0,"itemType":0})")["data"]["dataList"];
    ASSERT_EQ(conversations.size(), 2u) << "9001 and 9002 wrote to him";
    EXPECT_EQ(conversations[1]["conversationId"].asString(), "0_1234_9002");
    EXPECT_EQ(conversations[1]["lastMsgId"].asString(), question["msgId"].asString());
}
