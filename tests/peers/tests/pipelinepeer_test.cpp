/*
 * Runs a PipelinePeer and a plain TCP client against each other over loopback and checks the bytes
 * that pass in both directions. The fixture starts a fresh peer for each test, and the client
 * connects to the port it reports. What the client sends comes out as recorded frames, which tests
 * await by command; what the peer sends, on demand or from a script, is compared byte for byte
 * with what the client reads. Scripts are set before the frame that triggers them is sent.
 */
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "rawsocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using tivora::peers::encodePipelineFrame;
using tivora::peers::PipelineFrame;
using tivora::peers::PipelinePeer;
using tivora::peers::test::bytes;
using tivora::peers::test::RawSocket;

namespace {

// Golden frames, written out byte by byte.
const std::string kHeartbeat = bytes({0x00, 0x07, 0x00, 0xFF, 0xFF, 0x00, 0x00});
// The first two bytes hold the length of the whole frame, high byte first, with the 7-byte header
// counted in: 0x0016 is 22, or 7 + 15. Bytes 3 and 4 hold the command the same way: 0x03EA is
// 1002.
const std::string kLogin = bytes({0x00, 0x16, 0x00, 0x03, 0xEA, 0x00, 0x00}) + R"({"userId":"u1"})"; // 15-byte body
const std::string kPong = bytes({0x00, 0x0B, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x65, 0x00, 0x00, 0x01});
const std::string kAck = bytes({0x00, 0x15, 0x00, 0x04, 0x15, 0x00, 0x00}) + R"({"msgId":"m7"})"; // 14-byte body

// GoogleTest builds a new fixture for each test, so connection numbers, recorded frames and
// scripts start afresh. Members are destroyed in reverse order, so the client's socket closes
// before the peer goes.
class PipelinePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        ASSERT_GT(peer.port(), 0);
    }

    void connect()
    {
        ASSERT_EQ(client.connect(peer.port()), 0);
        // The kernel can complete the handshake before the peer has taken the connection in, so
        // this wait keeps a test from sending on a connection the peer does not know yet.
        ASSERT_TRUE(peer.waitForConnections(1, 5s));
    }

    PipelinePeer peer;
    RawSocket client;
};

TEST(PipelineFrameEncoding, MatchesHandWrittenBytes)
{
    EXPECT_EQ(encodePipelineFrame(0xFFFF, ""), kHeartbeat);
    EXPECT_EQ(encodePipelineFrame(1002, R"({"userId":"u1"})"), kLogin);
    EXPECT_EQ(encodePipelineFrame(0xFFFE, bytes({0x65, 0x00, 0x00, 0x01})), kPong);
    EXPECT_EQ(encodePipelineFrame(1045, R"({"msgId":"m7"})"), kAck);
    // 65528 + 7 is 65535, or 0xFFFF, the largest value the two length bytes can hold; one more
    // body byte makes the encoder throw rather than wrap the length.
    const std::string largest(65528, 'x');
    EXPECT_EQ(encodePipelineFrame(1103, largest), bytes({0xFF, 0xFF, 0x00, 0x04, 0x4F, 0x00, 0x00}) + largest);
    EXPECT_THROW(encodePipelineFrame(1103, largest + "x"), std::length_error);
}

// However the client's bytes are cut into writes, the peer records whole frames in order.
struct PipelineIncomingCase
{
    const char *name;
    std::vector<std::string> writes;
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const PipelineIncomingCase &c, std::ostream *os)
{
    *os << c.name;
}

class PipelinePeerIncoming : public PipelinePeerTest, public ::testing::WithParamInterface<PipelineIncomingCase>
{};

TEST_P(PipelinePeerIncoming, RecordsEveryFrame)
{
    connect();
    for (const auto &write : GetParam().writes) {
        ASSERT_TRUE(client.send(write));
        std::this_thread::sleep_for(10ms); // lets the peer see the pieces apart
    }
    // The acknowledgement is the last frame written, so once it is recorded the two before it are
    // too, and the list can be checked without another wait.
    ASSERT_TRUE(peer.waitForFrame(1045, 5s).has_value());
    auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, 0xFFFF);
    EXPECT_EQ(frames[0].body, "");
    EXPECT_EQ(frames[1].command, 1002);
    EXPECT_EQ(frames[1].body, R"({"userId":"u1"})");
    EXPECT_EQ(frames[2].command, 1045);
    EXPECT_EQ(frames[2].body, R"({"msgId":"m7"})");
    EXPECT_EQ(frames[2].connection, 1);
}

const std::string kAll = kHeartbeat + kLogin + kAck;

// The cuts fall where a parser has to keep state: HeaderCutInTwo stops after the two length bytes,
// and BodyCut stops three bytes into a body (10 - 7), then sends the rest together with the next
// frame's bare header. ByteByByte makes 7 + 22 + 21 = 50 writes, so its pauses add up to at least
// half a second.
INSTANTIATE_TEST_SUITE_P(
    Cuts, PipelinePeerIncoming,
    ::testing::Values(
        PipelineIncomingCase{"OneWrite", {kAll}}, PipelineIncomingCase{"FramePerWrite", {kHeartbeat, kLogin, kAck}},
        PipelineIncomingCase{"HeaderCutInTwo", {kHeartbeat + kLogin.substr(0, 2), kLogin.substr(2), kAck}},
        PipelineIncomingCase{
            "BodyCut", {kHeartbeat + kLogin.substr(0, 10), kLogin.substr(10) + kAck.substr(0, 7), kAck.substr(7)}},
        PipelineIncomingCase{"ByteByByte",
                             [] {
                                 std::vector<std::string> one;
                                 for (char c : kAll)
                                     one.emplace_back(1, c);
                                 return one;
                             }()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PipelinePeerTest, WaitsForTheNthFrameOfACommand)
{
    connect();
    EXPECT_FALSE(peer.waitForFrame(1045, 50ms).has_value());
    ASSERT_TRUE(client.send(kAck + kHeartbeat + encodePipelineFrame(1045, "second")));
    // The last argument counts from zero among frames of the asked command: index 1 is the second
    // 1045, and the heartbeat between the two is skipped.
    auto second = peer.waitForFrame(1045, 5s, 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->body, "second");
}

TEST_F(PipelinePeerTest, LengthBelowHeaderIsAProtocolErrorAndCloses)
{
    connect();
    // A length of 6 is less than the 7-byte header itself, so no frame can be cut from it.
    ASSERT_TRUE(client.send(bytes({0x00, 0x06, 0x00, 0x03, 0xEA, 0x00, 0x00})));
    EXPECT_EQ(client.readToEnd(), "");
    // readToEnd also returns empty on a time-out; this check tells a closed stream from a silent
    // one.
    EXPECT_FALSE(client.timedOut());
    EXPECT_TRUE(peer.waitForDisconnect(1, 5s));
    EXPECT_EQ(peer.protocolErrors(), 1u);
    EXPECT_TRUE(peer.frames().empty());
}

TEST_F(PipelinePeerTest, SendsFramesOnDemand)
{
    connect();
    ASSERT_TRUE(peer.sendFrame(0xFFFE, bytes({0x65, 0x00, 0x00, 0x01})));
    EXPECT_EQ(client.readExactly(kPong.size()), kPong);
    ASSERT_TRUE(peer.sendRaw(kLogin));
    EXPECT_EQ(client.readExactly(kLogin.size()), kLogin);
}

TEST_F(PipelinePeerTest, SplitFrameArrivesIntactOverSeveralWrites)
{
    connect();
    ASSERT_TRUE(peer.sendSplit(kLogin, {3, 6}, 100ms));
    int reads = 0;
    EXPECT_EQ(client.readExactly(kLogin.size(), 5s, &reads), kLogin);
    // The counter takes in non-empty reads, so a frame that came in one piece would give 1. More
    // than 2 is not asked for, as TCP may join pieces before the client reads them.
    EXPECT_GE(reads, 2);
}

TEST_F(PipelinePeerTest, CoalescedFramesArriveIntactInOneStream)
{
    connect();
    ASSERT_TRUE(peer.sendCoalesced({kHeartbeat, kLogin, kPong}));
    const std::string all = kHeartbeat + kLogin + kPong;
    EXPECT_EQ(client.readExactly(all.size()), all);
}

TEST_F(PipelinePeerTest, ScriptedAnswerFollowsTheMatchingFrame)
{
    peer.onFrame(1002, [](const PipelineFrame &frame) {
        return std::vector<std::string>{encodePipelineFrame(1002, R"({"code":0})"),
                                        encodePipelineFrame(0xFFFE, bytes({0x65, 0x00, 0x00, 0x01}))};
    });
    connect();
    ASSERT_TRUE(client.send(kHeartbeat)); // no answer scripted for it
    ASSERT_TRUE(client.send(kLogin));
    // 0x0011 is 17: the header and the ten bytes of the first answer. The pong has to come after
    // it, in the order the script returned them.
    const std::string expected = bytes({0x00, 0x11, 0x00, 0x03, 0xEA, 0x00, 0x00}) + R"({"code":0})" + kPong;
    EXPECT_EQ(client.readExactly(expected.size()), expected);
    EXPECT_EQ(client.readSome(100ms), "");
    EXPECT_TRUE(client.timedOut());
}

// Each heartbeat's pong carries what the clock reads when the heartbeat arrives: a scripted clock may stand
// still, run back and jump forward; the system clock gives the time now.
TEST_F(PipelinePeerTest, PongsCarryTheClockAtEachHeartbeat)
{
    const std::vector<std::uint32_t> script = {0x65000001, 0x65000001, 0x64FFFFE3, 0x65000100};
    std::size_t next = 0;
    tivora::peers::answerHeartbeats(peer, [&] { return script[std::min(next++, script.size() - 1)]; });
    connect();
    for (std::uint32_t expected : script) {
        ASSERT_TRUE(client.send(kHeartbeat));
        EXPECT_EQ(client.readExactly(11), tivora::peers::pipelinePong(expected));
    }

    tivora::peers::answerHeartbeats(peer, tivora::peers::systemServerClock());
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_TRUE(client.send(kHeartbeat));
    const std::string pong = client.readExactly(11);
    ASSERT_EQ(pong.size(), 11u);
    // The body starts at byte 7, high byte first. The casts to uint8_t come first because a plain
    // char may be signed, and a byte of 0x80 or more would then fill the upper bits with ones.
    const std::uint32_t carried = std::uint32_t(std::uint8_t(pong[7])) << 24 |
                                  std::uint32_t(std::uint8_t(pong[8])) << 16 |
                                  std::uint32_t(std::uint8_t(pong[9])) << 8 | std::uint32_t(std::uint8_t(pong[10]));
    EXPECT_GE(carried, before);
    EXPECT_LE(carried, static_cast<std::uint32_t>(std::time(nullptr)));
}

TEST_F(PipelinePeerTest, AcknowledgesSentMessagesWithTheirConversationAndRisingSequences)
{
    tivora::peers::acknowledgeMessages(peer, 1103, 1046);
    tivora::peers::acknowledgeMessages(peer, 1104, 1047);
    connect();
    ASSERT_TRUE(client.send(encodePipelineFrame(1103, R"({"fromId":"u1","msgId":"m1","toId":"u2"})")));
    // A conversationId in the message is echoed; without one it is built, as 0_u1_u2 from the
    // sender and toId, or 1_u1_g1 from the sender and groupId.
    ASSERT_TRUE(client.send(encodePipelineFrame(1103, R"({"conversationId":"0_u1_u9","fromId":"u1","msgId":"m2"})")));
    ASSERT_TRUE(client.send(encodePipelineFrame(1104, R"({"fromId":"u1","groupId":"g1","msgId":"m3"})")));
    // Each 75-byte body after its header; every command counts its own sequences.
    const std::string expected = bytes({0x00, 0x52, 0x00, 0x04, 0x16, 0x00, 0x00}) +
                                 R"({"code":0,"data":{"conversationId":"0_u1_u2","msgId":"m1","msgSequence":1}})" +
                                 bytes({0x00, 0x52, 0x00, 0x04, 0x16, 0x00, 0x00}) +
                                 R"({"code":0,"data":{"conversationId":"0_u1_u9","msgId":"m2","msgSequence":2}})" +
                                 bytes({0x00, 0x52, 0x00, 0x04, 0x17, 0x00, 0x00}) +
                                 R"({"code":0,"data":{"conversationId":"1_u1_g1","msgId":"m3","msgSequence":1}})";
    EXPECT_EQ(client.readExactly(expected.size()), expected);
}

TEST_F(PipelinePeerTest, ClosesAfterPendingWrites)
{
    connect();
    ASSERT_TRUE(peer.sendFrame(0xFFFE, bytes({0x65, 0x00, 0x00, 0x01})));
    ASSERT_TRUE(peer.closeConnection());
    // Closing has to let the frame just sent go out first, so the client reads the whole pong and
    // then the end of the stream.
    EXPECT_EQ(client.readToEnd(), kPong);
    EXPECT_FALSE(client.timedOut());
    EXPECT_TRUE(peer.waitForDisconnect(1, 5s));
    EXPECT_FALSE(peer.sendRaw(kPong, 1));
}

TEST_F(PipelinePeerTest, NoticesClientHangingUp)
{
    connect();
    client.close();
    EXPECT_TRUE(peer.waitForDisconnect(1, 5s));
    EXPECT_EQ(peer.openConnectionCount(), 0u);
}

TEST_F(PipelinePeerTest, RefusesConnections)
{
    peer.setRefuseConnections(true);
    // Refusing still completes the TCP handshake, so connect returns 0 and the refusal shows as a
    // stream that ends with no bytes.
    ASSERT_EQ(client.connect(peer.port()), 0);
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_FALSE(client.timedOut());
    EXPECT_EQ(peer.openConnectionCount(), 0u);

    peer.setRefuseConnections(false);
    peer.stopListening();
    EXPECT_EQ(client.connect(peer.port()), ECONNREFUSED);

    ASSERT_TRUE(peer.resumeListening());
    ASSERT_EQ(client.connect(peer.port()), 0);
    ASSERT_TRUE(client.send(kHeartbeat));
    auto frame = peer.waitForFrame(0xFFFF, 5s);
    ASSERT_TRUE(frame.has_value());
    // The refused connection took number 1; the attempt that met ECONNREFUSED never reached the
    // peer and took none.
    EXPECT_EQ(frame->connection, 2);
}

// While it does not listen, the peer keeps its port: another process's peer (which binds reusing the address)
// cannot take it, so a test that expects refusals never reaches someone else.
TEST_F(PipelinePeerTest, KeepsItsPortWhileNotListening)
{
    peer.stopListening();
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    // SO_REUSEADDR makes this attempt as lenient as another peer's bind, so its failure shows that
    // the port is still held.
    const int on = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(peer.port()));
    const bool bound = ::bind(other, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(other);
    EXPECT_FALSE(bound);
    EXPECT_EQ(client.connect(peer.port()), ECONNREFUSED);

    ASSERT_TRUE(peer.resumeListening());
    EXPECT_EQ(client.connect(peer.port()), 0);
}

TEST_F(PipelinePeerTest, AnswersOnTheConnectionAskedFor)
{
    RawSocket second;
    connect();
    ASSERT_EQ(second.connect(peer.port()), 0);
    // Connection 1 is client, because connect() waits for it before second dials in. Waiting for
    // two makes second the newest by the time sendRaw picks one.
    ASSERT_TRUE(peer.waitForConnections(2, 5s));
    ASSERT_TRUE(peer.sendRaw(kPong, 1));
    ASSERT_TRUE(peer.sendRaw(kHeartbeat)); // newest connection
    EXPECT_EQ(client.readExactly(kPong.size()), kPong);
    EXPECT_EQ(second.readExactly(kHeartbeat.size()), kHeartbeat);
}

} // namespace
