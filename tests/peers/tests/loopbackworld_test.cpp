// The loopback world as a client meets it: the history in pages, the groups' members and the users' profiles on
// the web API peer, and the answering friend on the pipeline, who quotes a text and names a picture's size.
#include "loginroadscript.h"
#include "loginskill.h"
#include "loopbackworld.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "rawsocket.h"
#include "webapipeer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <sstream>

using namespace std::chrono_literals;
using tivora::peers::encodePipelineFrame;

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

class LoopbackWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start() && pipeline.start() && storage.start());
        tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipeline.port());
        login.apply(web, "127.0.0.1", pipeline.port());
        world.apply(web, pipeline, storage, "tivora");
    }

    Json::Value post(const std::string &path, const std::string &body)
    {
        httplib::Client client("127.0.0.1", web.port());
        client.set_read_timeout(5s);
        auto result = client.Post(path.c_str(), body, "application/json");
        if (!result)
            return Json::Value();
        return parse(result->body)["data"];
    }

    // Reads from the pipeline until the text arrives (as the peer writes it in JSON) or three seconds pass.
    bool receives(tivora::peers::test::RawSocket &socket, const std::string &plain)
    {
        const std::string quoted = tivora::peers::compactJson(Json::Value(plain));
        const std::string text = plain.front() == '"' ? plain : quoted.substr(1, quoted.size() - 2);
        std::string stream;
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (stream.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            stream += socket.readSome(100ms);
        return stream.find(text) != std::string::npos;
    }

    tivora::peers::WebApiPeer web;
    tivora::peers::PipelinePeer pipeline;
    tivora::peers::ObjectStoragePeer storage;
    tivora::peers::LoginSkill login;
    tivora::peers::WorldSkill world{tivora::peers::loopbackWorld(login.account()), login};
};

} // namespace

TEST_F(LoopbackWorldTest, HistoryMembersAndProfilesAreServedAsTheEngineAsks)
{
    const Json::Value first = post("/v3/msgService/syncMsgList", R"({"toId":"20010","lastSequence":0,"maxLimit":20})");
    EXPECT_EQ(first["dataList"].size(), 20u);
    EXPECT_FALSE(first["isCompleted"].asBool());
    EXPECT_EQ(first["maxSequence"].asInt64(), 20);
    const Json::Value rest = post("/v3/msgService/syncMsgList", R"({"toId":"20010","lastSequence":20,"maxLimit":20})");
    EXPECT_EQ(rest["dataList"].size(), 10u);
    EXPECT_TRUE(rest["isCompleted"].asBool());
    EXPECT_EQ(rest["dataList"][9]["msgSequence"].asInt64(), 30);
    EXPECT_LT(first["dataList"][0]["msgTime"].asInt64(), rest["dataList"][9]["msgTime"].asInt64());

    const Json::Value group =
        post("/v3/msgService/syncGroupMsgList", R"({"groupId":"30001","lastMsgSyncId":0,"maxLimit":50})");
    ASSERT_EQ(group["dataList"].size(), 20u);
    EXPECT_EQ(group["dataList"][19]["atMemberList"][0].asString(), login.account().userId) << "the mention";
    EXPECT_EQ(group["dataList"][19]["groupId"].asString(), "30001");

    const Json::Value members = post("/v3/group/syncGroupMemberList", R"({"groupId":"30001","lastSequence":0})");
    ASSERT_EQ(members["dataList"].size(), 5u);
    EXPECT_EQ(members["dataList"][0]["groupMemberId"].asString(), login.account().userId);
    EXPECT_EQ(members["dataList"][0]["groupMemberRole"].asInt(), 3) << "the account owns the first group";

    const Json::Value profiles =
        post("/v3/account/getUserStandardInfo", R"({"userIdList":["20040","20001","nobody","20050"]})");
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0]["userName"].asString(), "高远");
    EXPECT_EQ(profiles[1]["userName"].asString(), login.account().userName);
    EXPECT_EQ(profiles[0]["userType"].asInt(), 1);
    EXPECT_EQ(profiles[2]["userType"].asInt(), 3) << "the robot's profile tells what it is";

    EXPECT_EQ(storage.object("tivora", "Chat/world/squares.png")->substr(1, 3), "PNG");
}

TEST_F(LoopbackWorldTest, TheAnsweringFriendQuotesATextAndNamesAPicturesSize)
{
    tivora::peers::test::RawSocket socket;
    ASSERT_EQ(socket.connect(pipeline.port()), 0);
    ASSERT_TRUE(pipeline.waitForConnections(1, 5s));

    ASSERT_TRUE(socket.send(encodePipelineFrame(
        1103,
        R"({"fromId":"20001","msgBody":[{"msgContent":{"text":"在吗"},"msgType":1}],"msgId":"t1","toId":"20010"})")));
    EXPECT_TRUE(receives(socket, R"("msgId":"t1")")) << "the acknowledgement";
    EXPECT_TRUE(receives(socket, "你说：「在吗」")) << "the reply";

    const std::string picture =
        R"({"fromId":"20001","msgBody":[{"msgContent":{"imageArray":[{"type":1,"url":"Chat/world/squares.png"}]},)"
        R"("msgType":4}],"msgId":"p1","toId":"20010"})";
    ASSERT_TRUE(socket.send(encodePipelineFrame(1103, picture)));
    const std::size_t size = storage.object("tivora", "Chat/world/squares.png")->size();
    EXPECT_TRUE(receives(socket, "收到你的图片，" + std::to_string(size) + " 字节"));

    // A text to another friend is acknowledged and not answered.
    ASSERT_TRUE(socket.send(encodePipelineFrame(
        1103,
        R"({"fromId":"20001","msgBody":[{"msgContent":{"text":"x"},"msgType":1}],"msgId":"t2","toId":"20011"})")));
    EXPECT_TRUE(receives(socket, R"("msgId":"t2")"));
    EXPECT_FALSE(receives(socket, "你说：「x」"));
}
