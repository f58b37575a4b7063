// The TCP client against the loopback IM server: cutting the stream into frames, pings, connection events and
// sending. Each case runs in a process of its own.
#include "qt_test_env.h"
#include "wire_testsupport.h"

#include "client/outgoingclient.h"
#include "client/tivoraencryprotocol.h"
#include "impeer.h"
#include "packet/messagepackets.h"
#include "sdktimings.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <thread>

using namespace std::chrono_literals;
using tivora::peers::encodeImFrame;
using tivora::peers::ImHeader;
using tivora::peers::ImPeer;
using tivora::peers::imPingFrame;
using tivora::test::LogCapture;
using tivora::test::settle;
using tivora::test::TempDir;
using tivora::test::waitUntil;

namespace {

std::string frameOf(int apiId, qint64 id, const std::string &body)
{
    ImHeader header;
    header.apiId = apiId;
    header.id = id;
    header.from = 7;
    header.to = 1001;
    header.time = 1712345678901.0;
    return encodeImFrame(header, body);
}

const std::string kBodyA = R"({"api":"Message","data":{"subType":"txt"},"version":"1.0.2"})";
const std::string kFrameA = frameOf(1003, 11, kBodyA);
const std::string kFrameB = frameOf(1010, 12, R"({"api":"UpdateUser","data":{"userId":"7"},"version":"1.0.2"})");
const std::string kPing = imPingFrame();

// The client lives on this thread: waits on the peer's side go through waitUntil, which turns the event loop.

class TcpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        tivora::test::useImServer(cacheFolder(), QStringLiteral("127.0.0.1"), peer.port());
        client = std::make_unique<OutgoingClient>();
        QObject::connect(client.get(), &OutgoingClient::packetReceived, [this](const QJsonObject &json, bool &handled) {
            EXPECT_FALSE(handled);
            received.append(json);
        });
        QObject::connect(client.get(), &OutgoingClient::connectedResult, [this](bool ok, const QString &error) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(error.isEmpty());
            ++connects;
        });
        QObject::connect(client.get(), &OutgoingClient::disconnectedFromHost, [this] { ++disconnects; });
        QObject::connect(client.get(), &OutgoingClient::error, [this] { ++errors; });
    }

    void TearDown() override { client.reset(); }

    QString cacheFolder() const { return QString::fromStdString(m_cache.str()); }

    void connectClient()
    {
        const int before = connects;
        client->connectToHost();
        ASSERT_TRUE(waitUntil([&] { return connects > before; }));
        ASSERT_TRUE(peer.waitForConnections(static_cast<std::size_t>(connects), 15s));
    }

    QList<int> receivedApiIds() const
    {
        QList<int> ids;
        for (const QJsonObject &json : received)
            ids.append(json.value("apiId").toInt());
        return ids;
    }

    bool waitForReceived(int count)
    {
        return waitUntil([&] { return received.size() >= count; });
    }

    tivora::test::HomeSandbox sandbox;
    TempDir m_cache;
    LogCapture log{cacheFolder()};
    ImPeer peer;
    std::unique_ptr<OutgoingClient> client;
    QList<QJsonObject> received;
    int connects = 0;
    int disconnects = 0;
    int errors = 0;
};

// However the server's bytes are cut, the client emits each frame once, in order, and nothing for pings.
struct StreamCase
{
    const char *name;
    std::string stream;
    std::vector<std::size_t> pieces; // the stream goes out in writes of these sizes, 100 ms apart
    QList<int> apiIds;
    const char *record;       // a record the cut must leave, or null
    bool firstHasBody = true; // the first frame's body parses
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class StreamTest : public TcpClientTest, public ::testing::WithParamInterface<StreamCase>
{};

TEST_P(StreamTest, EmitsEachFrameOnceInOrder)
{
    const StreamCase &c = GetParam();
    connectClient();
    ASSERT_TRUE(peer.sendSplit(c.stream, c.pieces, 100ms));
    ASSERT_TRUE(waitForReceived(c.apiIds.size())) << receivedApiIds().size();
    settle(200);
    EXPECT_EQ(receivedApiIds(), c.apiIds);
    if (c.record) {
        EXPECT_TRUE(log.waitForRecord(c.record)) << c.record;
    }
    EXPECT_TRUE(log.recordsContaining("Read_Invalid_Packet!").isEmpty());

    // The frames arrive decoded: header values and the unscrambled body.
    const QJsonObject first = received.value(0);
    EXPECT_EQ(first.value("id").toString(), "11");
    EXPECT_EQ(first.value("from").toInt(), 7);
    EXPECT_EQ(first.value("to").toInt(), 1001);
    EXPECT_EQ(first.value("time").toDouble(), 1712345678901.0);
    if (c.firstHasBody) {
        EXPECT_EQ(first.value("data").toObject().value("data").toObject().value("subType").toString(), "txt");
    }
}

// A frame whose scrambled body holds the ping frame's twelve bytes (the body no longer parses; the frame
// around it must stay whole).
std::string frameWithPingInside()
{
    std::string frame = kFrameA;
    frame.replace(41 + 10, kPing.size(), kPing);
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, StreamTest,
    ::testing::Values(
        StreamCase{"SplitOverThreeReads", kFrameA, {20, 30}, {1003}, nullptr},
        StreamCase{"TwoFramesInOneRead", kFrameA + kFrameB, {}, {1003, 1010}, "apid_1010"},
        StreamCase{"TenTrailingBytes", kFrameA + kFrameB, {kFrameA.size() + 10}, {1003, 1010}, "packetLen:10,"},
        StreamCase{"PingAnswersAlone", kPing + kPing + kFrameA, {2 * kPing.size()}, {1003}, nullptr},
        StreamCase{"PingAnswerSplit", kPing + kFrameA, {5, 7}, {1003}, nullptr},
        StreamCase{"PingAnswersBetweenFrames", kPing + kFrameA + kPing + kFrameB + kPing, {}, {1003, 1010}, nullptr},
        StreamCase{"PingBytesInsideABody", frameWithPingInside() + kFrameB, {}, {1003, 1010}, nullptr, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TcpClientTest, FiftyBytesWaitForTheRest)
{
    connectClient();
    ASSERT_TRUE(peer.sendRaw(kFrameA.substr(0, 50)));
    settle(300);
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(peer.sendRaw(kFrameA.substr(50)));
    ASSERT_TRUE(waitForReceived(1));
    EXPECT_EQ(receivedApiIds(), QList<int>{1003});
    EXPECT_TRUE(log.recordsContaining("Read_Invalid_Packet!").isEmpty());
}

// A stream that cannot be cut: everything buffered goes, the frames behind the bad one included, and the next
// read starts afresh.
struct BadStreamCase
{
    const char *name;
    std::string bytes;
};

void PrintTo(const BadStreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadStreamTest : public TcpClientTest, public ::testing::WithParamInterface<BadStreamCase>
{};

std::string withLength(const std::string &frame, std::uint32_t length)
{
    std::string out = frame;
    for (int i = 0; i < 4; ++i)
        out[2 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return out;
}

TEST_P(BadStreamTest, DropsTheBufferAndReadsOn)
{
    connectClient();
    ASSERT_TRUE(peer.sendRaw(GetParam().bytes + kFrameA));
    ASSERT_TRUE(log.waitForRecord("Read_Invalid_Packet!"));
    settle(200);
    EXPECT_TRUE(received.isEmpty());

    ASSERT_TRUE(peer.sendRaw(kFrameB));
    ASSERT_TRUE(waitForReceived(1));
    EXPECT_EQ(receivedApiIds(), QList<int>{1010});
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BadStreamTest,
    ::testing::Values(BadStreamCase{"BadStartBytes", "\xFF" + std::string(1, '\0') + kFrameB.substr(2)},
                      BadStreamCase{"NegativeLength", withLength(kFrameB, 0xFFFFFFFF)},
                      BadStreamCase{"LengthBelowZeroFrame", withLength(kFrameB, 0xFFFFFFCD)},
                      BadStreamCase{"HugeLength", withLength(kFrameB, 0x7FFFFFFF)},
                      BadStreamCase{"JustPastTheBound", withLength(kFrameB, OutgoingClient::kMaxBodyLength + 1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TcpClientTest, PingsEveryPeriodAndStaysWhileAnswered)
{
    tivoraSDK::sdkTimings().pingInterval = 100ms;
    tivoraSDK::sdkTimings().pingTimeout = 400ms;
    const auto interval = tivoraSDK::sdkTimings().pingInterval;
    const auto start = std::chrono::steady_clock::now();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return peer.pingTimes().size() >= 8; }));
    // One ping a period from the connection on: a loaded machine may run a tick late and the next one on time,
    // but the n-th ping never comes before n periods have passed, less what a coarse timer may round off each
    // period: 5% of it, and the millisecond its clock is read in. Eight pings thus span twice the time-out, kept
    // alive by the answers.
    const auto times = peer.pingTimes();
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_GE(times[i] - start, (interval * 95 / 100 - 1ms) * int(i + 1)) << "ping " << i + 1;
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(peer.openConnectionCount(), 1u);
    EXPECT_TRUE(received.isEmpty()); // ping answers are not packets
}

TEST_F(TcpClientTest, SilentPeerIsDisconnectedAfterThePingTimeout)
{
    tivoraSDK::sdkTimings().pingInterval = 100ms;
    tivoraSDK::sdkTimings().pingTimeout = 400ms;
    peer.setAnswerPings(false);
    QElapsedTimer clock;
    clock.start();
    connectClient();
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
    EXPECT_GE(clock.elapsed(), 380);
    EXPECT_TRUE(peer.waitForDisconnect(1, 15s));
    EXPECT_TRUE(peer.waitForPings(2, 15s));
    EXPECT_TRUE(log.waitForRecord("OutgoingClient::solt_pingTimeout"));

    // No ping goes out once disconnected.
    const std::size_t pings = peer.pingTimes().size();
    settle(300);
    EXPECT_EQ(peer.pingTimes().size(), pings);
}

TEST_F(TcpClientTest, ReportsConnectionEvents)
{
    connectClient();
    EXPECT_TRUE(log.waitForRecord("Socket connected to 127.0.0.1"));
    ASSERT_TRUE(peer.closeConnection());
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));

    peer.stopListening();
    client->connectToHost();
    ASSERT_TRUE(waitUntil([&] { return errors >= 1; }));
    EXPECT_TRUE(log.waitForRecord("OutgoingClient::solt_q_socketError: "));
    EXPECT_EQ(connects, 1);
}

TEST_F(TcpClientTest, NoImServerConfiguredIsAnErrorNotAConnection)
{
    tivora::test::useImServer(cacheFolder(), QString(), 0);
    client->connectToHost();
    ASSERT_TRUE(waitUntil([&] { return errors == 1; }));
    EXPECT_TRUE(log.waitForRecord("no IM server configured"));
    settle(200);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(peer.connectionCount(), 0u);
}

TEST_F(TcpClientTest, ANewConnectionDropsTheRestOfTheLastOne)
{
    connectClient();
    ASSERT_TRUE(peer.sendRaw(kFrameA.substr(0, 30)));
    ASSERT_TRUE(peer.closeConnection());
    ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));

    connectClient();
    ASSERT_TRUE(peer.sendRaw(kFrameB));
    ASSERT_TRUE(waitForReceived(1));
    settle(200);
    EXPECT_EQ(receivedApiIds(), QList<int>{1010});
    EXPECT_TRUE(log.recordsContaining("Read_Invalid_Packet!").isEmpty());
}

int capturedSendLines()
{
    return tivora::test::capturedQtMessages().filter(QStringLiteral("OutgoingClient::slot_sendPacket")).size();
}

// The login frame as the IM service builds it: the account's token inside a scrambled body.
QByteArray authFrame(const QString &token)
{
    AuthPacket packet;
    packet.setId("4242");
    packet.setFrom(1001);
    packet.setTime(1712345678901);
    Auth auth;
    auth.setImei("00:11:22:33:44:55");
    auth.setToken(token);
    auth.setLogin(1);
    packet.setData(auth);
    TivoraEncryProtocol codec;
    return codec.generateDataPacket(packet,
                                    codec.encryptData(QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact)));
}

TEST_F(TcpClientTest, FramesSentFromAnyThreadAreWrittenAndTheTokenNeverLogged)
{
    const QString token = QStringLiteral("tok-5f2a9c1e-secret-value");
    tivora::peers::answerAuth(peer, 0);

    // Before the connection: the write fails and is logged, masked.
    emit client->signal_sendPacket(authFrame(token));
    ASSERT_TRUE(log.waitForRecord("OutgoingClient Sended Packet"));

    connectClient();
    const QByteArray frame = authFrame(token);
    std::thread sender([&] { emit client->signal_sendPacket(frame); });
    sender.join();
    std::optional<tivora::peers::ImFrame> auth;
    ASSERT_TRUE(waitUntil([&] { return (auth = peer.waitForFrame(1002, 0ms)).has_value(); }));
    EXPECT_EQ(auth->header.id, 4242);
    EXPECT_EQ(auth->header.from, 1001);
    EXPECT_EQ(auth->header.time, 1712345678901.0);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(auth->body)).object();
    EXPECT_EQ(body.value("api").toString(), "Auth");
    EXPECT_EQ(body.value("version").toString(), "1.0.2");
    EXPECT_EQ(body.value("data").toObject().value("token").toString(), token);

    // The server's answer comes back as a packet.
    ASSERT_TRUE(waitForReceived(1));
    EXPECT_EQ(received.first().value("apiId").toInt(), 1002);
    EXPECT_EQ(received.first().value("reply").toInt(), 1);

    // A ping passed in is written without a log line.
    const int sendLines = capturedSendLines();
    emit client->signal_sendPacket(OutgoingClient::pingFrame());
    ASSERT_TRUE(waitUntil([&] { return peer.pingTimes().size() == 1; }));
    settle(100);
    EXPECT_EQ(capturedSendLines(), sendLines);

    ASSERT_TRUE(log.waitForRecord("OutgoingClient Received Packet"));
    const QString everything = log.everything();
    EXPECT_TRUE(everything.contains("OutgoingClient::slot_sendPacket success strLog:"));
    EXPECT_TRUE(everything.contains("id=4242"));
    EXPECT_FALSE(everything.contains(token));
}

} // namespace
