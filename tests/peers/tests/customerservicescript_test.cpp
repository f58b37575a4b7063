// The customer-service peer as the desk meets it: the agent login answers the sample agent only for its login name
// and password, the online list and the web logout answer, and the peer records each request.
#include "customerservicescript.h"
#include "webapipeer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <map>
#include <sstream>

using namespace std::chrono_literals;

namespace {

// Parse errors are not reported here; they show up in the expectations on the returned value.
Json::Value parse(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

// GoogleTest builds a new fixture for each test, so each one starts its own peer and an empty
// request record.
class CustomerServicePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a peer that did not start.
        ASSERT_TRUE(web.start());
        tivora::peers::scriptCustomerService(web);
    }

    // Any method other than GET is sent as a POST with a JSON body, and a GET ignores body. The
    // token header goes with each call made here, logins included; a caller without it needs a
    // client of its own.
    Json::Value call(const char *method, const std::string &path, const std::string &body = {})
    {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(5s);
        // The desk sends its agent's token with every call but the login.
        client.set_default_headers({{"cstoken", tivora::peers::sampleAgent().token}});
        auto result = std::string(method) == "GET" ? client.Get(path.c_str())
                                                   : client.Post(path.c_str(), body, "application/json");
        // Without a response the result is a null value, which reads as code 0 and empty strings.
        // The HTTP status is not looked at.
        return result ? parse(result->body) : Json::Value();
    }

    tivora::peers::WebApiPeer web;
};

} // namespace

TEST_F(CustomerServicePeerTest, AgentLoginAnswersTheSampleAgentOnly)
{
    const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
    // The raw literals are cut where the values go in, so the JSON quotes around each value belong
    // to the literals beside it.
    const Json::Value ok = call("POST", "/csAccount/v1/pc/login",
                                R"({"account":")" + agent.loginName + R"(","pwd":")" + agent.password + R"("})");
    EXPECT_EQ(ok["code"].asInt(), 1);
    EXPECT_EQ(ok["data"]["serviceId"].asInt(), agent.serviceId);
    EXPECT_EQ(ok["data"]["accountNo"].asString(), agent.loginName);
    EXPECT_EQ(ok["data"]["token"].asString(), agent.token);
    EXPECT_EQ(ok["data"]["userSig"].asString(), agent.userSig);

    // One body is well formed with a wrong password, the other cannot be parsed; both must get a
    // JSON refusal.
    for (const char *body : {R"({"account":"agent01","pwd":"wrong"})", "not json"}) {
        const Json::Value refused = call("POST", "/csAccount/v1/pc/login", body);
        EXPECT_EQ(refused["code"].asInt(), 0) << body;
        // Code 0 alone would also be read from a null value when no response came; the message
        // shows that the peer really refused.
        EXPECT_FALSE(refused["message"].asString().empty());
        EXPECT_FALSE(refused.isMember("data"));
    }
    // One accepted and two refused logins make 3: refused requests are recorded too. The assertion
    // also ends the test before back() could be called on an empty list.
    ASSERT_EQ(web.requests().size(), 3u);
    // The body is kept as it was sent, even when it is not JSON.
    EXPECT_EQ(web.requests().back().body, "not json");
}

TEST_F(CustomerServicePeerTest, OnlineAgentsLogoutAndTheManagersCallsAnswer)
{
    const Json::Value online = call("GET", "/csAccount/v1/pc/onlineCustomer");
    EXPECT_EQ(online["code"].asInt(), 1);
    // Compares the whole JSON value, so a missing or additional field fails as well.
    EXPECT_EQ(online["data"], tivora::peers::onlineAgents());
    EXPECT_EQ(call("GET", "/csAccount/v1/pc/loginOut")["code"].asInt(), 1);
    // A complete request of each call is answered; the changes that keep something name what they keep.
    const std::map<std::string, std::string> bodies = {
        {"/csAccount/v1/pc/SetOnlineStatus", R"({"status":1,"clientType":4})"},
        {"/csAccount/v1/pc/addCustomer", R"({"accountNo":"13800000001","accountName":"客服009"})"},
        {"/customerapi/csAccount/v1/pc/addServiceTime", R"({"startTime":"08:00","endTime":"18:00","content":""})"},
        {"/customerapi/csQuickReply/v1/pc/addNormQuickReplyToCustom", R"({"categoryId":1,"contentId":12})"},
        {"/customerapi/csQuickReply/v1/pc/addCustomQuickReply", R"({"categoryId":2,"replyContent":"稍等","seqId":0})"},
        {"/customerapi/csQuickReply/v1/pc/updateCustomQuickReply",
         R"({"relId":1,"categoryId":1,"status":1,"replyContent":"您好","seqId":0})"},
    };
    // A path without an entry in bodies is sent an empty object. A call that comes to require
    // fields therefore needs an entry there, or it is refused and fails here under its path.
    for (const std::string &path : tivora::peers::customerServiceCallPaths()) {
        const auto body = bodies.find(path);
        EXPECT_EQ(call("POST", path, body == bodies.end() ? "{}" : body->second)["code"].asInt(), 1) << path;
    }
}

TEST_F(CustomerServicePeerTest, WhatARunChangesIsKeptAndAnIncompleteChangeKeepsNothing)
{
    const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
    const std::string login = R"({"account":")" + agent.loginName + R"(","pwd":")" + agent.password + R"("})";
    // Each row breaks one change, by leaving out a field (a service time without its end) or by a
    // value that is not accepted (status 7, relId 99, an empty text).
    const struct
    {
        const char *path;
        const char *body;
    } incomplete[] = {{"/csAccount/v1/pc/SetOnlineStatus", "{}"},
                      {"/csAccount/v1/pc/SetOnlineStatus", R"({"status":7})"},
                      {"/customerapi/csAccount/v1/pc/addServiceTime", R"({"startTime":"09:30"})"},
                      {"/csAccount/v1/pc/addCustomer", R"({"accountName":"客服009"})"},
                      {"/csAccount/v1/pc/addCustomer", R"({"accountNo":"agent01","accountName":"again"})"},
                      {"/customerapi/csQuickReply/v1/pc/addNormQuickReplyToCustom", R"({"contentId":99})"},
                      {"/customerapi/csQuickReply/v1/pc/addCustomQuickReply", R"({"categoryId":9,"replyContent":"x"})"},
                      {"/customerapi/csQuickReply/v1/pc/addCustomQuickReply", R"({"categoryId":1})"},
                      {"/customerapi/csQuickReply/v1/pc/updateCustomQuickReply", R"({"relId":99,"status":0})"},
                      {"/customerapi/csQuickReply/v1/pc/updateCustomQuickReply",
                       R"({"relId":1,"categoryId":1,"status":1,"replyContent":""})"},
                      {"/customerapi/csQuickReply/v1/pc/updateCustomQuickReply", R"({"relId":1,"categoryId":1})"}};
    // Path and body are printed on failure, as several rows share a path.
    for (const auto &c : incomplete) {
        const Json::Value refused = call("POST", c.path, c.body);
        EXPECT_EQ(refused["code"].asInt(), 0) << c.path << " " << c.body;
        EXPECT_FALSE(refused["message"].asString().empty()) << c.path;
    }
    // The reads from here on show that the refused changes left nothing behind. They also set the
    // starting points for the counts below: 3 customers and 5 own texts.
    EXPECT_EQ(call("POST", "/csAccount/v1/pc/login", login)["data"]["status"].asInt(), agent.status);
    const Json::Value firstTime = call("GET", "/customerapi/csAccount/v1/pc/getServiceTime")["data"];
    EXPECT_EQ(firstTime["startTime"].asString() + "-" + firstTime["endTime"].asString(), "08:00-18:00");
    EXPECT_EQ(call("GET", "/customerapi/csAccount/v1/pc/customers")["data"].size(), 3u);
    const Json::Value ownAtFirst = call("GET", "/csQuickReply/v1/pc/getCustomQuickReplys")["data"];
    EXPECT_EQ(ownAtFirst.size(), 5u);
    EXPECT_EQ(call("GET", "/csQuickReply/v1/pc/getNormQuickReplys")["data"].size(), 10u);

    EXPECT_EQ(call("POST", "/csAccount/v1/pc/SetOnlineStatus", R"({"status":2})")["code"].asInt(), 1);
    // The new status is read back through a fresh login, not from the answer to the change.
    EXPECT_EQ(call("POST", "/csAccount/v1/pc/login", login)["data"]["status"].asInt(), 2);
    // The agent's own record says so too, to him only.
    EXPECT_EQ(call("GET", "/customerapi/csAccount/v1/pc/customer")["data"]["status"].asInt(), 2);
    {
        // This client sends no token. The peer still has to give an HTTP response, with code 0 in
        // its body.
        httplib::Client stranger("127.0.0.1", web.port());
        const auto refused = stranger.Get("/customerapi/csAccount/v1/pc/customer");
        ASSERT_TRUE(refused);
        EXPECT_EQ(parse(refused->body)["code"].asInt(), 0);
    }
    EXPECT_EQ(call("POST", "/customerapi/csAccount/v1/pc/addServiceTime",
                   R"({"startTime":"09:30","endTime":"17:00","content":"请稍候"})")["code"]
                  .asInt(),
              1);
    // Read back with a separate call, so the test sees what was stored and not an echo of the
    // request.
    const Json::Value time = call("GET", "/customerapi/csAccount/v1/pc/getServiceTime")["data"];
    EXPECT_EQ(time["startTime"].asString(), "09:30");
    EXPECT_EQ(time["endTime"].asString(), "17:00");
    EXPECT_EQ(time["content"].asString(), "请稍候");
    EXPECT_EQ(
        call(
            "POST", "/csAccount/v1/pc/addCustomer",
            R"({"accountNo":"13800000001","accountName":"客服009","realName":"赵六","roleId":1,"onlineNum":8})")["code"]
            .asInt(),
        1);
    const Json::Value members = call("GET", "/customerapi/csAccount/v1/pc/customers")["data"];
    // The 3 customers from before and the new one. Fatal on a mismatch, because the entries are
    // read by position below, the new one last at index 3.
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0]["status"].asInt(), 2) << "the agent's own status";
    EXPECT_EQ(members[3]["accountName"].asString(), "客服009");
    EXPECT_EQ(members[3]["onlineNum"].asInt(), 8);
    // The list must not give out a password field.
    EXPECT_FALSE(members[3].isMember("accountPwd"));
    // A text of the library added twice is kept once; a text of the agent's own words joins it.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call("POST", "/customerapi/csQuickReply/v1/pc/addNormQuickReplyToCustom",
                       R"({"categoryId":3,"contentId":32})")["code"]
                      .asInt(),
                  1);
    EXPECT_EQ(call("POST", "/customerapi/csQuickReply/v1/pc/addCustomQuickReply",
                   R"({"categoryId":2,"replyContent":"稍等，我查一下","seqId":0})")["code"]
                  .asInt(),
              1);
    const Json::Value own = call("GET", "/csQuickReply/v1/pc/getCustomQuickReplys")["data"];
    // 5 own texts, 1 from the library although it was added twice, and 1 in the agent's own words
    // make 7, so the new ones are at 5 and 6.
    ASSERT_EQ(own.size(), 7u);
    EXPECT_EQ(own[5]["contentId"].asInt(), 32);
    // Only the category's number was sent; the peer supplies its name, and the text of library
    // entry 32 as well.
    EXPECT_EQ(own[5]["categoryName"].asString(), "分类三");
    EXPECT_EQ(own[5]["replyContent"].asString(), "我是1024号客服，很高心为您服务");
    // A text that does not come from the library has contentId 0.
    EXPECT_EQ(own[6]["contentId"].asInt(), 0);
    EXPECT_EQ(own[6]["replyContent"].asString(), "稍等，我查一下");

    // An own text changed keeps its place and id; one deleted is gone.
    const int changed = own[6]["relId"].asInt();
    // The relIds are taken from the peer's list, not assumed. Deleting the first entry while
    // changing the last makes a mix-up of position and id visible.
    const int deleted = own[0]["relId"].asInt();
    // Status 1 keeps the entry and replaces its text and category.
    EXPECT_EQ(call("POST", "/customerapi/csQuickReply/v1/pc/updateCustomQuickReply",
                   R"({"relId":)" + std::to_string(changed) +
                       R"(,"categoryId":4,"status":1,"replyContent":"马上就好","seqId":0})")["code"]
                  .asInt(),
              1);
    // Status 0 deletes the entry, and here no replyContent is needed; with status 1 an empty one
    // was refused above.
    EXPECT_EQ(call("POST", "/customerapi/csQuickReply/v1/pc/updateCustomQuickReply",
                   R"({"relId":)" + std::to_string(deleted) + R"(,"categoryId":1,"status":0,"seqId":0})")["code"]
                  .asInt(),
              1);
    const Json::Value after = call("GET", "/csQuickReply/v1/pc/getCustomQuickReplys")["data"];
    // 7 less the deleted one. The changed entry moves from index 6 to 5 only because the first is
    // gone, and it keeps its relId.
    ASSERT_EQ(after.size(), 6u);
    EXPECT_NE(after[0]["relId"].asInt(), deleted);
    EXPECT_EQ(after[5]["relId"].asInt(), changed);
    EXPECT_EQ(after[5]["replyContent"].asString(), "马上就好");
    // The name follows the new categoryId 4, where the entry was added under 2.
    EXPECT_EQ(after[5]["categoryName"].asString(), "分类四");
}
