// The customer-service peer as the desk meets it: the agent login answers the sample agent only for its login name
// and password, the online list and the web logout answer, and the peer records each request.
#include "customerservicescript.h"
#include "webapipeer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <sstream>

using namespace std::chrono_literals;

namespace {

Json::Value parse(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

class CustomerServicePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start());
        tivora::peers::scriptCustomerService(web);
    }

    Json::Value call(const char *method, const std::string &path, const std::string &body = {})
    {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(5s);
        auto result = std::string(method) == "GET" ? client.Get(path.c_str())
                                                   : client.Post(path.c_str(), body, "application/json");
        return result ? parse(result->body) : Json::Value();
    }

    tivora::peers::WebApiPeer web;
};

} // namespace

TEST_F(CustomerServicePeerTest, AgentLoginAnswersTheSampleAgentOnly)
{
    const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
    const Json::Value ok = call("POST", "/csAccount/v1/pc/login",
                                R"({"account":")" + agent.loginName + R"(","pwd":")" + agent.password + R"("})");
    EXPECT_EQ(ok["code"].asInt(), 1);
    EXPECT_EQ(ok["data"]["serviceId"].asInt(), agent.serviceId);
    EXPECT_EQ(ok["data"]["accountNo"].asString(), agent.loginName);
    EXPECT_EQ(ok["data"]["token"].asString(), agent.token);
    EXPECT_EQ(ok["data"]["userSig"].asString(), agent.userSig);

    for (const char *body : {R"({"account":"agent01","pwd":"wrong"})", "not json"}) {
        const Json::Value refused = call("POST", "/csAccount/v1/pc/login", body);
        EXPECT_EQ(refused["code"].asInt(), 0) << body;
        EXPECT_FALSE(refused["message"].asString().empty());
        EXPECT_FALSE(refused.isMember("data"));
    }
    ASSERT_EQ(web.requests().size(), 3u);
    EXPECT_EQ(web.requests().back().body, "not json");
}

TEST_F(CustomerServicePeerTest, OnlineAgentsLogoutAndTheManagersCallsAnswer)
{
    const Json::Value online = call("GET", "/csAccount/v1/pc/onlineCustomer");
    EXPECT_EQ(online["code"].asInt(), 1);
    EXPECT_EQ(online["data"], tivora::peers::onlineAgents());
    EXPECT_EQ(call("GET", "/csAccount/v1/pc/loginOut")["code"].asInt(), 1);
    for (const std::string &path : tivora::peers::customerServiceCallPaths())
        EXPECT_EQ(call("POST", path, "{}")["code"].asInt(), 1) << path;
}
