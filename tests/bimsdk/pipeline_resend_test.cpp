// Resend of message frames that wait for the server's acknowledgement, against the loopback pipeline peer.
// The schedule 5, 10, 20, 35 and 55 s is shortened 25-fold through the engine timings.

#include "bimsdk/service/filemessageinfo.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"

using namespace pipelinetest;
using namespace Brevanto::IM;
using tivora::peers::PipelineFrame;

namespace {

// The body is 39 bytes long, and its msgId is the id under which the frame is kept and
// acknowledged.
const std::string kBody = "{\"msgBody\":[],\"msgId\":\"m1\",\"toId\":\"u2\"}";
const std::string kGivenUp = "error|{\"code\":1,\"data\":{\"msgId\":\"m1\"},\"error\":\"send msg fail!\"}";

class PipelineResend : public PipelineFixture
{
protected:
    // The times count from the moment of keeping, not from the previous write. The first four
    // trigger another write and the last one gives the message up.
    void shorten(EngineTimings &timings) override { timings.resendSchedule = {200ms, 400ms, 800ms, 1400ms, 2200ms}; }

    // The peer also receives other frames, such as the login, so only command 1103 is counted.
    std::vector<PipelineFrame> messageFrames() const
    {
        std::vector<PipelineFrame> out;
        for (const PipelineFrame &frame : peer.frames())
            if (frame.command == 1103)
                out.push_back(frame);
        return out;
    }

    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (const std::string &t : Recorder::instance().texts())
            n += t == text ? 1 : 0;
        return n;
    }
};

TEST_F(PipelineResend, UnacknowledgedFrameIsWrittenAgainFourTimesThenGivenUp)
{
    connectAndLogin();
    // The completion captures nothing and reaches the counter through its user data pointer. The
    // counter is atomic because the completion may run on another thread.
    std::atomic<int> reports{0};
    BIMCommCallback completion([](int, const char *, const char *,
                                  const void *d) { ++*static_cast<std::atomic<int> *>(const_cast<void *>(d)); },
                               &reports);
    // Taken before the call, so the measured delays can only come out longer than the real ones.
    const auto kept = Clock::now();
    ASSERT_TRUE(PipelineClient::getInstance()->sendDataAndKeepForResend(1103, kBody, completion));
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s));
    const auto givenUp = Clock::now();
    // Leaves time for a surplus write or a second report to arrive before the counts are checked.
    std::this_thread::sleep_for(300ms);

    const std::vector<PipelineFrame> frames = messageFrames();
    ASSERT_EQ(frames.size(), 5u);
    // Earliest time of each write: the immediate one, then one for each of the first four
    // time-outs. At 2200 ms nothing is written any more.
    const std::vector<std::chrono::milliseconds> at{0ms, 200ms, 400ms, 800ms, 1400ms};
    for (size_t i = 0; i < frames.size(); ++i) {
        // Header and body make 7 + 39 = 46 bytes, which is 0x2E. Every repeat must equal the first
        // write byte for byte.
        EXPECT_EQ(frames[i].raw, std::string("\x00\x2E\x00\x04\x4F\x00\x00", 7) + kBody) << "write " << i;
        // A loaded machine can only make a write later than its time-out, never earlier.
        EXPECT_GE(between(kept, frames[i].received), at[i] - 5ms) << "write " << i;
    }
    EXPECT_GE(between(kept, givenUp), 2195ms);
    EXPECT_EQ(count(kGivenUp), 1u);
    EXPECT_EQ(reports.load(), 1) << "only the first write reports to the caller";
}

struct AckCase
{
    const char *name;
    // Builds the complete frame with which the peer acknowledges the given message id.
    std::function<std::string(const std::string &msgId)> answer;
};

void PrintTo(const AckCase &c, std::ostream *os)
{
    *os << c.name;
}

class Acknowledgement : public PipelineResend, public testing::WithParamInterface<AckCase>
{};

// The peer answers at once, so the acknowledgement may arrive before the write has even completed.
TEST_P(Acknowledgement, RemovesTheKeptFrame)
{
    // Copied so that the handler stored in the peer owns its own function object.
    const auto answer = GetParam().answer;
    peer.onFrame(1103, [answer](const PipelineFrame &) { return std::vector<std::string>{answer("m1")}; });
    connectAndLogin();
    ASSERT_TRUE(PipelineClient::getInstance()->sendDataAndKeepForResend(1103, kBody, BIMCommCallback()));
    // Longer than the last time-out of 2200 ms, so a frame that was still kept would have been
    // written again and given up by now.
    std::this_thread::sleep_for(2400ms);
    EXPECT_EQ(messageFrames().size(), 1u);
    EXPECT_EQ(count(kGivenUp), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, Acknowledgement,
    testing::Values(
        AckCase{"Single", [](const std::string &id) { return tivora::peers::pipelineMessageAck(1046, id); }},
        AckCase{"Group", [](const std::string &id) { return tivora::peers::pipelineMessageAck(1047, id); }},
        AckCase{"SingleOffline", [](const std::string &id) { return tivora::peers::pipelineMessageAck(1146, id); }},
        AckCase{"GroupOffline", [](const std::string &id) { return tivora::peers::pipelineMessageAck(1147, id); }},
        AckCase{"Transfer",
                [](const std::string &id) {
                    // Here the message id stands at the top level of the answer, while the message
                    // update below carries it inside data; the kept frame has to be found in both.
                    return tivora::peers::encodePipelineFrame(1049, "{\"code\":0,\"msgId\":\"" + id + "\"}");
                }},
        AckCase{"MessageUpdate",
                [](const std::string &id) {
                    return tivora::peers::encodePipelineFrame(1061, "{\"code\":0,\"data\":{\"msgId\":\"" + id + "\"}}");
                }}),
    [](const testing::TestParamInfo<AckCase> &info) { return std::string(info.param.name); });

TEST_F(PipelineResend, ErrorAnswerToAMessageDropsItAndReportsTheMappedCode)
{
    // The answer uses acknowledgement command 1046 but carries code 23001, which must be reported
    // as 2002. It also ends the resending, so neither another write nor the give-up report may
    // follow.
    peer.onFrame(1103, [](const PipelineFrame &) {
        return std::vector<std::string>{tivora::peers::pipelineErrorAnswer(1046, 23001, "m1")};
    });
    connectAndLogin();
    ASSERT_TRUE(PipelineClient::getInstance()->sendDataAndKeepForResend(1103, kBody, BIMCommCallback()));
    ASSERT_TRUE(Recorder::instance().waitFor(
        "error|{\"code\":2002,\"data\":{\"msgId\":\"m1\"},\"error\":\"refused by server\"}"));
    std::this_thread::sleep_for(2400ms);
    EXPECT_EQ(messageFrames().size(), 1u);
    EXPECT_EQ(count(kGivenUp), 0u);
}

TEST_F(PipelineResend, FrameIsNotWrittenWhileDisconnectedButStillGivenUp)
{
    connectAndLogin();
    ASSERT_TRUE(PipelineClient::getInstance()->sendDataAndKeepForResend(1103, kBody, BIMCommCallback()));
    // The first write must have arrived before the connection is cut, otherwise the count of one
    // frame below would not be certain.
    ASSERT_TRUE(peer.waitForFrame(1103, 15s));
    // Listening stops before the connection is closed, so that the client cannot reconnect in
    // between and write the frame again.
    peer.stopListening();
    ASSERT_TRUE(peer.closeConnection(1));
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s));
    EXPECT_EQ(messageFrames().size(), 1u);
    EXPECT_EQ(peer.connectionCount(), 1u);
}

TEST_F(PipelineResend, SecondKeepUnderAKeptIdStartsNoSecondTimer)
{
    connectAndLogin();
    ASSERT_TRUE(PipelineClient::getInstance()->sendDataAndKeepForResend(1103, kBody, BIMCommCallback()));
    // This call only keeps a frame and writes nothing itself. With m1 already kept it must have no
    // effect: a second timer would add four more writes, 9 instead of 5, and a second give-up
    // report.
    PipelineClient::getInstance()->sendDataWithResend(1103, kBody);
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(messageFrames().size(), 5u);
    EXPECT_EQ(count(kGivenUp), 1u);
}

TEST_F(PipelineResend, KeepingOnlyWritesNothingUntilTheFirstTimeOut)
{
    connectAndLogin();
    const auto kept = Clock::now();
    PipelineClient::getInstance()->sendDataWithResend(1103, kBody);
    const auto first = peer.waitForFrame(1103, 15s);
    ASSERT_TRUE(first);
    // An immediate write would arrive far earlier than the first time-out of 200 ms; 5 ms are
    // allowed for timer rounding.
    EXPECT_GE(between(kept, first->received), 195ms);
}

// Retry records of failed media uploads share the frames' timers: handed back to the message service at the first
// time-out while connected, given up at the last one otherwise.
class UploadRetryRecords : public PipelineResend
{
protected:
    // The base set-up runs first. The handler then takes the place of the message service and only
    // notes each record, so no upload is run again and a test decides itself what follows the
    // hand-over.
    void SetUp() override
    {
        PipelineResend::SetUp();
        // The handler keeps what it writes to alive: a timer of this test may still fire during the next one.
        PipelineClient::getInstance()->setFileResendHandler(
            [state = m_state](const std::shared_ptr<FileMessageInfo> &record) {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->handed.push_back({record->kind, record->msgJson, record->resent.load(), Clock::now()});
            });
    }

    // Only the kind varies, so a test can tell which of two records was kept. The body carries m1,
    // the same id the records are saved under.
    static std::shared_ptr<FileMessageInfo> record(int kind)
    {
        return std::make_shared<FileMessageInfo>(kind, kBody, 1103, 1, nullptr, nullptr, 1);
    }

    // Values copied at the moment of the hand-over, because the record is shared and its resent
    // mark can change later.
    struct HandedBack
    {
        int kind;
        std::string msgJson;
        int resent;
        Clock::time_point at;
    };

    // Returns a copy made under the lock, since the handler may add entries from another thread
    // while a test is looking.
    std::vector<HandedBack> handed() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->handed;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::vector<HandedBack> handed;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

TEST_F(UploadRetryRecords, ARecordIsHandedBackOnceAtTheFirstConnectedTimeOutAndItsTimerEndsThere)
{
    connectAndLogin();
    PipelineClient *pipeline = PipelineClient::getInstance();
    const auto kept = Clock::now();
    pipeline->saveMessageToResendMap("m1", record(7));
    pipeline->saveMessageToResendMap("m1", record(4)); // kept already: dropped
    // Hand-over happens on a timer, so the test polls for it. Kind 7 below shows that the first
    // record stayed and the second, of kind 4, was dropped.
    ASSERT_TRUE(servicetest::eventually([&] { return handed().size() == 1; }));
    const HandedBack first = handed().front();
    EXPECT_EQ(first.kind, 7);
    EXPECT_EQ(first.msgJson, kBody);
    EXPECT_EQ(first.resent, 1) << "marked before the hand-over";
    EXPECT_GE(between(kept, first.at), 195ms);
    // The record stays in the map after the hand-over; its mark is what later distinguishes a
    // re-run that failed from a first failure.
    ASSERT_TRUE(pipeline->getResendMessage("m1"));

    // The re-run's frame is kept under the same id with a timer of its own, written again until given up.
    ASSERT_TRUE(pipeline->sendDataAndKeepForResend(1103, kBody, BIMCommCallback()));
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s));
    // One immediate write and four repeats. The handed-back record must neither block the new
    // frame's timer nor be handed over a second time.
    EXPECT_EQ(messageFrames().size(), 5u);
    EXPECT_EQ(handed().size(), 1u);

    pipeline->removeResendMessage("m1");
    EXPECT_FALSE(pipeline->getResendMessage("m1"));
}

TEST_F(UploadRetryRecords, ARecordWaitingWhileDisconnectedIsGivenUpAtTheLastTimeOut)
{
    connectAndLogin();
    peer.stopListening();
    ASSERT_TRUE(peer.closeConnection(1));
    // Waits until the client itself has noticed the loss. Saved earlier, the record could meet its
    // first time-out while still counted as connected and be handed back.
    ASSERT_TRUE(Recorder::instance().waitFor("net|1|1001|Disconnected"));
    const auto kept = Clock::now();
    PipelineClient::getInstance()->saveMessageToResendMap("m1", record(6));
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s));
    EXPECT_GE(between(kept, Clock::now()), 2195ms);
    EXPECT_TRUE(handed().empty());
    EXPECT_FALSE(PipelineClient::getInstance()->getResendMessage("m1"));
}

TEST_F(UploadRetryRecords, ARerunThatFailsAgainOrARecordWithoutAConnectionIsGivenUpAtOnce)
{
    // Nothing has connected yet, so there is no event loop to run a timer on, and the record is
    // given up instead of waiting.
    PipelineClient::getInstance()->saveMessageToResendMap("m1", record(7));
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s)) << "no event loop yet";
    // Removes the first give-up report; otherwise the wait further down would be satisfied by it.
    Recorder::instance().clear();

    connectAndLogin();
    PipelineClient::getInstance()->saveMessageToResendMap("m1", record(7));
    ASSERT_TRUE(servicetest::eventually([&] { return handed().size() == 1; }));
    // The record under m1 has already been handed back once, so this save means the re-run failed.
    // It is given up, unlike a second save before the hand-over, which is merely dropped.
    PipelineClient::getInstance()->saveMessageToResendMap("m1", record(7));
    ASSERT_TRUE(Recorder::instance().waitFor(kGivenUp, 1, 15s));
    EXPECT_FALSE(PipelineClient::getInstance()->getResendMessage("m1"));
    EXPECT_EQ(handed().size(), 1u);
}

} // namespace
