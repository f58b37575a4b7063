/*
 * Checks the loopback IM peer and its frame codec over a real socket, against fixed golden bytes.
 * The encoder is compared with those bytes directly; the fixture then starts a peer, and the tests
 * that exchange data connect a raw client before sending. Incoming streams are judged by what the
 * peer records and answers, malformed ones by the closed connection and the error count, outgoing
 * ones by the bytes the client reads. Settings such as ping answering or the auth reply are made
 * before connecting.
 */
#include "imgolden.h"
#include "impeer.h"
#include "rawsocket.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using tivora::peers::answerAuth;
using tivora::peers::encodeImFrame;
using tivora::peers::ImFrame;
using tivora::peers::ImHeader;
using tivora::peers::ImPeer;
using tivora::peers::imPingFrame;
using tivora::peers::imScramble;
using tivora::peers::imUnscramble;
using tivora::peers::test::bytes;
using tivora::peers::test::RawSocket;

namespace {

const std::string kPing = tivora::peers::golden::kImPing;
const std::string kMessage = tivora::peers::golden::kImMessage;

// These values must stay in step with kMessage, which is compared byte for byte with their
// encoding. Fields differ from each other (from 7, to 8, chatMode 2, chatType 3), so two swapped
// fields would show, and the id needs more than 32 bits.
ImHeader messageHeader()
{
    ImHeader header;
    header.apiId = 1003;
    header.id = 1234567890123;
    header.appId = 10000;
    header.from = 7;
    header.to = 8;
    header.time = 1700000000123.0;
    header.reply = 1;
    header.chatMode = 2;
    header.chatType = 3;
    return header;
}

class ImPeerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(peer.start()); }

    // Waits until the peer has registered the client, so that a test may send from the peer's side
    // at once. A failed ASSERT here returns from this helper only, not from the calling test.
    void connect()
    {
        ASSERT_EQ(client.connect(peer.port()), 0);
        ASSERT_TRUE(peer.waitForConnections(1, 5s));
    }

    ImPeer peer;
    RawSocket client;
};

TEST(ImFrameEncoding, MatchesHandWrittenBytes)
{
    EXPECT_EQ(imPingFrame(), kPing);
    EXPECT_EQ(encodeImFrame(messageHeader(), "{}"), kMessage);
    // In these vectors even positions lose 0xA5 and odd ones 0x59, modulo 256: 0x00 becomes 0x5B
    // or 0xA7, 0xFF becomes 0x5A or 0xA6, and the last pair becomes zero.
    EXPECT_EQ(imScramble(bytes({0x00, 0x00, 0xFF, 0xFF, 0xA5, 0x59})), bytes({0x5B, 0xA7, 0x5A, 0xA6, 0x00, 0x00}));
    EXPECT_EQ(imUnscramble(bytes({0x5B, 0xA7, 0x5A, 0xA6, 0x00, 0x00})), bytes({0x00, 0x00, 0xFF, 0xFF, 0xA5, 0x59}));
}

// However the client's bytes are cut into writes, the peer records pings and frames in order.
struct IncomingCase
{
    const char *name;
    std::vector<std::string> writes;
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const IncomingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImPeerIncoming : public ImPeerTest, public ::testing::WithParamInterface<IncomingCase>
{};

TEST_P(ImPeerIncoming, RecordsPingsAndFramesAndAnswersEachPing)
{
    connect();
    for (const auto &write : GetParam().writes) {
        ASSERT_TRUE(client.send(write));
        std::this_thread::sleep_for(5ms); // lets the peer see the pieces apart
    }
    // The second ping ends the stream, so once it is recorded the message before it is too, and
    // frames() needs no wait of its own.
    ASSERT_TRUE(peer.waitForPings(2, 5s));
    const auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].ping);
    EXPECT_TRUE(frames[2].ping);
    const ImFrame &message = frames[1];
    EXPECT_FALSE(message.ping);
    EXPECT_EQ(message.header.apiId, 1003);
    EXPECT_EQ(message.header.id, 1234567890123);
    EXPECT_EQ(message.header.appId, 10000);
    EXPECT_EQ(message.header.from, 7);
    EXPECT_EQ(message.header.to, 8);
    EXPECT_EQ(message.header.time, 1700000000123.0);
    EXPECT_EQ(message.header.reply, 1);
    EXPECT_EQ(message.header.chatMode, 2);
    EXPECT_EQ(message.header.chatType, 3);
    EXPECT_EQ(message.body, "{}");
    EXPECT_EQ(message.raw, kMessage);
    EXPECT_EQ(client.readExactly(2 * kPing.size()), kPing + kPing);
}

// Must stay below kPing and kMessage: constants of one source file are initialized in the order
// they are defined.
const std::string kStream = kPing + kMessage + kPing;

// With the body "{}" the message has 53 bytes: a 41-byte header, 2 of body and 10 after it.
// HeaderCut therefore splits at byte 20 inside the header, while BodyAndTailCut splits after the
// first body byte and again at 47, within the closing 10. The names become part of the test names,
// so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ImPeerIncoming,
    ::testing::Values(IncomingCase{"OneWrite", {kStream}}, IncomingCase{"PerFrame", {kPing, kMessage, kPing}},
                      IncomingCase{"PingCutInTwo", {kPing.substr(0, 5), kPing.substr(5) + kMessage + kPing}},
                      IncomingCase{"HeaderCut", {kPing + kMessage.substr(0, 20), kMessage.substr(20) + kPing}},
                      IncomingCase{
                          "BodyAndTailCut",
                          {kPing + kMessage.substr(0, 42), kMessage.substr(42, 5), kMessage.substr(47) + kPing}},
                      IncomingCase{"ByteByByte",
                                   [] {
                                       std::vector<std::string> one;
                                       for (char c : kStream)
                                           one.emplace_back(1, c);
                                       return one;
                                   }()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImPeerTest, SilentPeerRecordsPingsWithoutAnswering)
{
    peer.setAnswerPings(false);
    connect();
    ASSERT_TRUE(client.send(kPing + kPing));
    ASSERT_TRUE(peer.waitForPings(2, 5s));
    // Read only after both pings are recorded, so the silence is not just a peer that has yet to
    // see them. The timeout tells silence from a closed connection, which would also read as
    // empty.
    EXPECT_EQ(client.readSome(200ms), "");
    EXPECT_TRUE(client.timedOut());
}

TEST_F(ImPeerTest, AnswersTheAuthPacket)
{
    answerAuth(peer, 0);
    connect();
    ImHeader auth;
    auth.apiId = 1002;
    auth.id = 99;
    auth.from = 5;
    auth.time = 1700000000000.0;
    ASSERT_TRUE(client.send(encodeImFrame(auth, R"({"api":"Auth","data":{"token":"t"},"version":"1.0.2"})")));

    const std::string body = R"({"api":"Auth","code":0,"data":{},"error":"","version":"1.0.2"})";
    const std::string answer = client.readExactly(51 + body.size());
    // Stops a short answer here, before the slices below index into it.
    ASSERT_EQ(answer.size(), 51 + body.size());
    // The length is little-endian and counts the body alone, 62 bytes here out of 113. Writing it
    // as one byte followed by zeros holds only while the body stays under 256 bytes.
    EXPECT_EQ(answer.substr(0, 10), bytes({0xFF, 0xFF, static_cast<int>(body.size()), 0x00, 0x00, 0x00, 0xEA, 0x03,
                                           0x00, 0x00}));                // length, apiId 1002
    EXPECT_EQ(answer.substr(10, 8), bytes({0x63, 0, 0, 0, 0, 0, 0, 0})); // the request's id
    EXPECT_EQ(answer.substr(26, 4), bytes({0x05, 0, 0, 0}));             // to the sender
    EXPECT_EQ(answer[38], 1);                                            // reply
    EXPECT_EQ(imUnscramble(answer.substr(41, body.size())), body);
    EXPECT_EQ(answer.substr(answer.size() - 2), bytes({0xFF, 0xFE}));
}

struct MalformedCase
{
    const char *name;
    std::string bytes;
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const MalformedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImPeerMalformed : public ImPeerTest, public ::testing::WithParamInterface<MalformedCase>
{};

// Each case damages one part of an otherwise valid message. An empty read without a timeout means
// the peer closed without answering; the disconnect is awaited before the counters are read.
TEST_P(ImPeerMalformed, IsAProtocolErrorAndCloses)
{
    connect();
    ASSERT_TRUE(client.send(GetParam().bytes));
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_FALSE(client.timedOut());
    EXPECT_TRUE(peer.waitForDisconnect(1, 5s));
    EXPECT_EQ(peer.protocolErrors(), 1u);
    EXPECT_TRUE(peer.frames().empty());
}

// The length occupies bytes 2 to 5, and four 0xFF there read as -1 when signed.
INSTANTIATE_TEST_SUITE_P(
    Streams, ImPeerMalformed,
    ::testing::Values(MalformedCase{"BadStartBytes", bytes({0xFF, 0x00}) + kMessage.substr(2)},
                      MalformedCase{"NegativeLength",
                                    kMessage.substr(0, 2) + bytes({0xFF, 0xFF, 0xFF, 0xFF}) + kMessage.substr(6)},
                      MalformedCase{"SwappedTail", kMessage.substr(0, kMessage.size() - 2) + bytes({0xFE, 0xFF})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImPeerTest, SendsFramesOnDemandWholeSplitOrCoalesced)
{
    connect();
    ASSERT_TRUE(peer.sendFrame(messageHeader(), "{}"));
    EXPECT_EQ(client.readExactly(kMessage.size()), kMessage);
    ASSERT_TRUE(peer.sendSplit(kMessage, {5, 40}, 50ms));
    int reads = 0;
    EXPECT_EQ(client.readExactly(kMessage.size(), 5s, &reads), kMessage);
    // Only a lower bound, since TCP may join pieces even with the pause between them.
    EXPECT_GE(reads, 2);
    ASSERT_TRUE(peer.sendCoalesced({kMessage, kPing, kMessage}));
    EXPECT_EQ(client.readExactly(2 * kMessage.size() + kPing.size()), kMessage + kPing + kMessage);
    ASSERT_TRUE(peer.closeConnection());
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_FALSE(client.timedOut());
}

} // namespace
