// The server clock that dates sent messages, against the loopback pipeline peer whose pongs follow a scripted
// clock: it stands still, runs back 30 seconds and jumps forward, while the engine's counter ticks (shortened) run
// ahead of it between pongs. A person's sends are never refused for it and their times never run back; before
// the first pong a message is dated by the local clock.

#include "bimsdk/bimmanager.h"
#include "bimsdk/service/messageservice.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"

#include <atomic>
#include <ctime>
#include <future>
#include <map>

using namespace Brevanto::IM;
using servicetest::Report;
using servicetest::Reports;

namespace {

using namespace std::chrono_literals;

std::string plainTextRecord(const std::string &text)
{
    return R"({"fromId":"u1","msgBody":[{"msgContent":{"text":")" + text + R"("},"msgType":1}],"toId":"u2"})";
}

int64_t localSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

class ServerClockTest : public messagestore_test::UserDatabaseTest<pipelinetest::PipelineFixture>
{
protected:
    void shorten(EngineTimings &timings) override { timings.heartbeatInterval = 300ms; }

    void SetUp() override
    {
        UserDatabaseTest::SetUp();
        // As after a start: no pong has set the clock yet.
        SdkContext::instance().setPongServerTime(0);
        SdkContext::instance().setDuration(0);
        // Heartbeats go unanswered until the test scripts the server's clock.
        tivora::peers::acknowledgeMessages(peer, 1103, 1046);
        connectAndLogin();
    }

    // Sends a text and returns its id (empty when refused at once).
    std::string send(const std::string &text)
    {
        const char *id =
            manager.sendNewMsg("not read", kBIMConvSingle, plainTextRecord(text).c_str(), reports.callback());
        return id ? id : "";
    }

    BIMManager manager;
    Reports reports;
};

TEST_F(ServerClockTest, SendsAreNeverRefusedAndTheirTimesNeverRunBackWhateverThePongsSay)
{
    // Before the first pong: the local time, in whole seconds.
    const int64_t before = localSeconds();
    const std::string early = send("before the first pong");
    ASSERT_FALSE(early.empty());
    ASSERT_TRUE(reports.waitFor(1));
    ASSERT_EQ(reports.all()[0].code, 0) << reports.all()[0].error;
    const int64_t earlyTime = servicetest::json(reports.all()[0].data)["msgTime"].asInt64();
    EXPECT_GE(earlyTime, (before - 1) * 1000);
    EXPECT_LE(earlyTime, (localSeconds() + 1) * 1000);
    EXPECT_EQ(earlyTime % 1000, 0);
    EXPECT_EQ(SdkContext::instance().pongServerTime(), 0) << "no pong came before the send";

    // The server's clock: six pongs at the local time, six 30 s behind it, then forward a minute and running.
    const int64_t base = localSeconds();
    auto pongs = std::make_shared<std::atomic<int>>(0);
    tivora::peers::answerHeartbeats(peer, [base, pongs] {
        const int n = (*pongs)++;
        const int64_t seconds = n < 6 ? base : n < 12 ? base - 30 : base + 60 + (n - 12);
        return static_cast<std::uint32_t>(seconds);
    });
    ASSERT_TRUE(servicetest::eventually([] { return SdkContext::instance().pongServerTime() != 0; }));

    // A person typing: thirty texts 600 ms apart, then three within a second.
    std::vector<std::string> ids{early};
    for (int i = 0; i < 30; ++i) {
        ids.push_back(send("text " + std::to_string(i)));
        std::this_thread::sleep_for(600ms);
    }
    for (int i = 0; i < 3; ++i)
        ids.push_back(send("quick " + std::to_string(i)));
    EXPECT_GT(pongs->load(), 12) << "the pongs reached the forward jump";

    ASSERT_TRUE(reports.waitFor(ids.size(), 10s));
    for (const Report &report : reports.all())
        EXPECT_EQ(report.code, 0) << report.error << " " << report.data;
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_FALSE(ids[i].empty()) << "send " << i << " was refused";

    // The stored times, in the order of the sends, never run back.
    // Read on the request worker, which the acknowledgements' stores share the connection with.
    std::map<std::string, int64_t> stored;
    std::promise<void> read;
    ThreadPool::instance().enqueue([&] {
        for (const auto &row : rows("select msg_id, msg_time from im_msg;"))
            stored[row[0]] = std::stoll(row[1]);
        read.set_value();
    });
    ASSERT_EQ(read.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(stored.size(), ids.size());
    int64_t last = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(stored.count(ids[i]), 1u) << ids[i];
        EXPECT_GE(stored[ids[i]], last) << "send " << i << " is dated before the one before it";
        last = stored[ids[i]];
    }
    EXPECT_GE(last, (base + 60) * 1000) << "the clock followed the server's forward jump";
}

} // namespace
