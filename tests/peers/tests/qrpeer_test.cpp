/*
 * Checks the protocol of QrPeer: the exact bytes of an encoded frame, requests cut across writes,
 * the scripted answer, a malformed stream and the JSON reply body. The answer is taken apart by
 * fixed offsets, with 10 bytes before the scrambled body and 10 after it.
 */
#include "impeer.h"
#include "qrpeer.h"
#include "rawsocket.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::encodeQrFrame;
using tivora::peers::imUnscramble;
using tivora::peers::QrPeer;
using tivora::peers::test::bytes;
using tivora::peers::test::RawSocket;

namespace {

TEST(QrFrameEncoding, MatchesHandWrittenBytes)
{
    // FF FF, body length 2, apiId 1084 (0x043C), "{}" scrambled, the tail.
    EXPECT_EQ(encodeQrFrame(1084, "{}"), bytes({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x3C, 0x04, 0x00, 0x00, 0xD6,
                                                0x24, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFE}));
}

TEST(QrPeerTest, RecordsRequestsCutFromAnyWritesAndAnswersThem)
{
    QrPeer peer;
    ASSERT_TRUE(peer.start());
    tivora::peers::answerLoginQRCode(peer, "code-1");
    RawSocket client;
    ASSERT_EQ(client.connect(peer.port()), 0);

    const std::string request = encodeQrFrame(1084, R"({"api":"GetLoginQRCode","apiId":1084,"data":{"imei":"x"}})");
    // Seven bytes reach one byte into the apiId field (2 + 4 + 1), and the second write joins the
    // rest to another whole frame, so the peer has to keep a partial frame and also cut two from
    // one write.
    ASSERT_TRUE(client.send(request.substr(0, 7)));
    ASSERT_TRUE(peer.waitForConnections(1, 5s));
    ASSERT_TRUE(client.send(request.substr(7) + encodeQrFrame(1093, "{}")));
    const auto first = peer.waitForFrame(1084, 5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, R"({"api":"GetLoginQRCode","apiId":1084,"data":{"imei":"x"}})");
    EXPECT_TRUE(peer.waitForFrame(1093, 5s));

    const std::string body = R"({"apiId":1084,"code":0,"data":{"qrCode":"code-1"}})";
    const std::string answer = client.readExactly(20 + body.size());
    // The JSON is 50 bytes, so the frame is 70. The size is asserted first because substr throws
    // when it starts past the end.
    ASSERT_EQ(answer.size(), 20 + body.size());
    EXPECT_EQ(answer.substr(6, 4), bytes({0x3C, 0x04, 0x00, 0x00}));
    EXPECT_EQ(imUnscramble(answer.substr(10, body.size())), body);
    EXPECT_EQ(answer.substr(answer.size() - 2), bytes({0xFF, 0xFE}));
}

TEST(QrPeerTest, ABrokenStreamIsAProtocolError)
{
    QrPeer peer;
    ASSERT_TRUE(peer.start());
    RawSocket client;
    ASSERT_EQ(client.connect(peer.port()), 0);
    // The second byte would have to be FF, as in the marker that opens a frame.
    ASSERT_TRUE(client.send(bytes({0xFF, 0x00, 0x01})));
    ASSERT_TRUE(peer.waitForConnections(1, 5s));
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_EQ(peer.protocolErrors(), 1u);
}

TEST(QrReplyBody, DataIsLeftOutOnlyWhenNotGiven)
{
    EXPECT_EQ(tivora::peers::qrReplyBody(1078, ""), R"({"apiId":1078,"code":0})");
    EXPECT_EQ(tivora::peers::qrReplyBody(1078, "null"), R"({"apiId":1078,"code":0,"data":null})");
}

} // namespace
