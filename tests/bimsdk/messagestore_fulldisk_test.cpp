// Messages pushed while the disk under the user's database is full: SQLite refuses their stores, the engine
// acknowledges none of them, logs SQLite's cause once and tells the client once; once space returns, the server's
// deliveries again store every one of them, once.

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"
#include "bimsdk/threadpool.h"
#include "logcapture.h"
#include "messagestore_fixture.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"
#include "smallfilesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

using namespace Brevanto::IM;
using pipelinetest::Recorder;

namespace {

using namespace std::chrono_literals;

std::mutex g_newMutex;
std::map<std::string, int> g_newMessages; // reported to the client, by id

void onNewMessage(const char *json, const void *)
{
    std::lock_guard<std::mutex> lock(g_newMutex);
    ++g_newMessages[servicetest::json(json)["msgId"].asString()];
}

class FullDiskTest : public messagestore_test::UserDatabaseTest<pipelinetest::PipelineFixture>
{
protected:
    void SetUp() override
    {
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        UserDatabaseTest::SetUp();
        ASSERT_TRUE(web.start());
        servicetest::useWebPeer(web);
        CallbackThreadPool::instance().start(1);
        BIMSetRecvNewMsgCallback(&onNewMessage, nullptr);
        connectAndLogin();
    }

    void TearDown() override
    {
        servicetest::drain(ThreadPool::instance());
        UserDatabaseTest::TearDown();
        web.stop();
    }

    std::string dataFolder() const override { return disk.str(); }

    // A one-to-one message from u2 with a text of a few kilobytes, so that a full disk refuses it.
    static std::string pushed(int number)
    {
        const std::string id = "p" + std::to_string(number);
        return R"({"fromId":"u2","msgBody":[{"msgContent":{"text":")" + std::string(3000, 'x') + id +
               R"("},"msgType":1}],"msgId":")" + id + R"(","msgRandom":1,"msgSequence":)" + std::to_string(number) +
               R"(,"msgTime":)" + std::to_string(1700000000000LL + number) + R"(,"toId":"u1"})";
    }

    // How often the engine acknowledged each message.
    std::map<std::string, int> acknowledged() const
    {
        std::map<std::string, int> out;
        for (const auto &frame : peer.frames())
            if (frame.command == 1046)
                ++out[servicetest::json(frame.body)["msgId"].asString()];
        return out;
    }

    // The server delivers every message of 1..count not acknowledged yet, then message 1 once more: stored before,
    // it is acknowledged again, and its acknowledgement tells that the engine has handled the deliveries before it.
    void deliverUnacknowledged(int count)
    {
        const std::map<std::string, int> before = acknowledged();
        for (int n = 2; n <= count; ++n) {
            if (!before.count("p" + std::to_string(n))) {
                ASSERT_TRUE(peer.sendFrame(1103, pushed(n)));
            }
        }
        ASSERT_TRUE(peer.sendFrame(1103, pushed(1)));
        const int marks = before.count("p1") ? before.at("p1") : 0;
        ASSERT_TRUE(servicetest::eventually([&] { return acknowledged()["p1"] > marks; }, 30s));
    }

    tivora::test::SmallFileSystem disk{8 << 20};
    tivora::peers::WebApiPeer web;
};

TEST_F(FullDiskTest, RefusedStoresAreLoggedAndToldOnceAndAllStoredOnceSpaceReturns)
{
    constexpr int kMessages = 300;
    tivora::test::LogCapture log;
    ASSERT_TRUE(peer.sendFrame(1103, pushed(1)));
    ASSERT_TRUE(servicetest::eventually([&] { return acknowledged().count("p1") != 0; }));
    ASSERT_TRUE(disk.fill());

    for (int round = 0; round < 4; ++round)
        ASSERT_NO_FATAL_FAILURE(deliverUnacknowledged(kMessages));
    const std::map<std::string, int> whileFull = acknowledged();
    EXPECT_LT(whileFull.size(), size_t(kMessages) / 2) << "the full disk refused most of them";

    const std::vector<std::string> lines = log.lines();
    const auto causeLines = std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("database or disk is full (SQLite code 13)") != std::string::npos;
    });
    EXPECT_EQ(causeLines, 1) << "the cause is logged once, not once per delivery";
    // The only other store lines are those of message 1, delivered again once a round (a duplicate).
    const auto storeLines = std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("data base error") != std::string::npos;
    });
    EXPECT_LE(storeLines, 1 + 4);
    std::vector<std::string> told;
    for (const std::string &event : Recorder::instance().texts())
        if (event.rfind("error|", 0) == 0)
            told.push_back(event);
    ASSERT_EQ(told.size(), 1u);
    const Json::Value report = servicetest::json(told.front().substr(6));
    EXPECT_EQ(report["code"], 2);
    EXPECT_EQ(report["error"], "data base error: database or disk is full");
    EXPECT_EQ(report["data"]["sqliteCode"], 13);
    EXPECT_EQ(report["data"]["store"], "saveReceiveMessage");
    EXPECT_FALSE(report.isMember("msgId") || report["data"].isMember("msgId")) << "not a failed send";

    // A send has a completion of its own: it says why.
    servicetest::Reports sent;
    BIMManager manager;
    manager.sendNewMsg("0_u1_u2", kBIMConvSingle,
                       R"({"fromId":"u1","msgBody":[{"msgContent":{"text":"refused"},"msgType":1}],"toId":"u2"})",
                       sent.callback());
    ASSERT_TRUE(sent.waitFor(1));
    EXPECT_EQ(sent.only().code, 2);
    EXPECT_EQ(sent.only().error, "data base error: database or disk is full");

    disk.release();
    ASSERT_TRUE(servicetest::eventually(
        [&] {
            deliverUnacknowledged(kMessages);
            return acknowledged().size() == size_t(kMessages);
        },
        60s));
    EXPECT_EQ(number("select count(1) from im_msg"), kMessages);
    EXPECT_EQ(number("select count(distinct msg_id) from im_msg"), kMessages);
    {
        std::lock_guard<std::mutex> lock(g_newMutex);
        EXPECT_EQ(g_newMessages.size(), size_t(kMessages));
        for (const auto &[id, times] : g_newMessages)
            EXPECT_EQ(times, 1) << id;
    }
    EXPECT_TRUE(log.contains("the user's database takes writes again after"));
    for (const std::string &line : log.lines())
        if (line.find("takes writes again") != std::string::npos)
            std::printf("full disk: %zu of %d messages stored while full; %s", whileFull.size(), kMessages,
                        line.c_str());
}

} // namespace
