/*
 * Pins down the byte layout of the IM and QR-code frames and the scrambling of their bodies by
 * comparing them with bytes written by hand. Both kinds of frame begin with FF FF, a little-endian
 * body length and a little-endian apiId, and end with the ten bytes of kTail; IM frames carry more
 * header fields before the body. A body is scrambled first and framed second, and decoding gives a
 * JSON object that is empty when the frame is rejected. Frames with chosen defects are put
 * together by hand from emptyHeader(), a body and kTail.
 */
#include "qt_test_env.h"
#include "wire_testsupport.h"

#include "client/bodyscramble.h"
#include "client/outgoingclient.h"
#include "client/tivoraencryprotocol.h"
#include "imgolden.h"
#include "packet/messagepackets.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

using tivora::test::LogCapture;
using tivora::test::TempDir;

namespace {

// Takes ints because a value such as 0xFF in braces would be a narrowing error where char is
// signed; the cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Eight bytes and then the end marker FF FE. With the 41 header bytes this makes 51, the size of
// an IM frame without a body.
const QByteArray kTail = bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFE});

// The golden message frame the IM server peer is held to as well.
const QByteArray kMessageFrame = QByteArray::fromStdString(tivora::peers::golden::kImMessage);

// A header with body length 0, apiId 1003 and every other field 0, ready for a body and the tail.
QByteArray emptyHeader(int bodyLength = 0)
{
    QByteArray header(41, '\0');
    header[0] = static_cast<char>(0xFF);
    header[1] = static_cast<char>(0xFF);
    // Fills just the lowest of the four length bytes, so lengths from 0 to 127 come out right by
    // themselves; a negative one needs bytes 3 to 5 set to FF as well.
    header[2] = static_cast<char>(bodyLength);
    // Low byte first: EB 03 is 0x03EB, which is 1003.
    header[6] = static_cast<char>(0xEB);
    header[7] = 0x03;
    return header;
}

class CodecTest : public ::testing::Test
{
protected:
    tivora::test::HomeSandbox sandbox;
    TivoraEncryProtocol codec;
};

TEST_F(CodecTest, FrameMatchesHandWrittenBytesBothWays)
{
    MessagePacket packet;
    packet.setId("1234567890123");
    packet.setAppId(10000);
    packet.setFrom(7);
    packet.setTo(8);
    packet.setTime(1700000000123);
    packet.setReply(1);
    packet.setChatMode(2);
    packet.setChatType(3);
    // The body must be scrambled before it is framed, since generateDataPacket() takes it as the
    // finished bytes. The packet gets no apiId here, so the 1003 decoded below comes from the
    // packet type.
    EXPECT_EQ(codec.generateDataPacket(packet, codec.encryptData("{}")), kMessageFrame);

    const QJsonObject decoded = TivoraEncryProtocol::instance()->decrypt(kMessageFrame);
    EXPECT_EQ(decoded.value("apiId").toInt(), 1003);
    EXPECT_EQ(decoded.value("id").toString(), "1234567890123");
    EXPECT_EQ(decoded.value("appId").toInt(), 10000);
    EXPECT_EQ(decoded.value("from").toInt(), 7);
    EXPECT_EQ(decoded.value("to").toInt(), 8);
    // Read as a double because the value does not fit the 32-bit int of toInt(); it is far below
    // 2^53 and therefore exact.
    EXPECT_EQ(decoded.value("time").toDouble(), 1700000000123.0);
    EXPECT_EQ(decoded.value("reply").toInt(), 1);
    EXPECT_EQ(decoded.value("chatMode").toInt(), 2);
    EXPECT_EQ(decoded.value("chatType").toInt(), 3);
    EXPECT_TRUE(decoded.value("data").isObject());
    // Nine header fields and "data", so an extra key in the decoded object fails here too.
    EXPECT_EQ(decoded.size(), 10);
}

TEST(PingFrame, IsTheFixedTwelveBytes)
{
    // Shorter than a message frame: start FF FF, four length bytes of 0, 31 04 00 00 (0x0431, or
    // 1073) where the other frames have their apiId, and FF FE at once, without the eight bytes
    // that precede it in kTail.
    EXPECT_EQ(OutgoingClient::pingFrame(),
              bytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x31, 0x04, 0x00, 0x00, 0xFF, 0xFE}));
    EXPECT_EQ(OutgoingClient::pingFrame(), QByteArray::fromStdString(tivora::peers::golden::kImPing));
}

TEST(BodyScramble, EveryByteAtBothParities)
{
    // Every byte value once at an even and once at an odd offset.
    QByteArray clear;
    // Appending each value twice puts value v at offset 2v, which is even, and at 2v + 1, which is
    // odd.
    for (int value = 0; value < 256; ++value)
        clear.append(static_cast<char>(value)).append(static_cast<char>(value));
    const QByteArray scrambled = TivoraEncryProtocol().encryptData(clear);
    // Has to stop the test on a mismatch, because the loop below indexes up to byte 511.
    ASSERT_EQ(scrambled.size(), clear.size());
    for (int value = 0; value < 256; ++value) {
        // The cast to unsigned char matters where char is signed: for value 100 the sum is 191,
        // which would otherwise be read as -65.
        EXPECT_EQ(static_cast<unsigned char>(scrambled[2 * value]), (value + 0x5B) % 256) << "even " << value;
        EXPECT_EQ(static_cast<unsigned char>(scrambled[2 * value + 1]), (value + 0xA7) % 256) << "odd " << value;
    }
    EXPECT_EQ(tivoraSDK::unscrambleBody(scrambled), clear);
    // QR-code bodies use the same scrambling as message bodies, so a change to one of the two must
    // be made to both.
    EXPECT_EQ(TivoraEncryProtocol().qrcodeEncrypt(clear), scrambled);

    // The wrap-around bytes by hand.
    EXPECT_EQ(TivoraEncryProtocol().encryptData(bytes({0xA5, 0x59, 0xFF, 0xFF})), bytes({0x00, 0x00, 0x5A, 0xA6}));
}

// Decoding whole frames: what is rejected, and what keeps only the header.
struct DecryptCase
{
    // Also the last part of the test's name, so it has to be unique in the list and made of
    // letters and digits.
    const char *name;
    QByteArray frame;
    bool rejected;
    // Read just for frames that are not rejected.
    bool hasData;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const DecryptCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecryptTest : public ::testing::TestWithParam<DecryptCase>
{};

TEST_P(DecryptTest, RejectsOrKeepsTheHeader)
{
    const DecryptCase &c = GetParam();
    const QJsonObject decoded = TivoraEncryProtocol::instance()->decrypt(c.frame);
    if (c.rejected) {
        EXPECT_TRUE(decoded.isEmpty());
        // A rejected frame yields no header fields either, so nothing is left to look up.
        return;
    }
    for (const char *key : {"apiId", "id", "appId", "from", "to", "time", "reply", "chatMode", "chatType"})
        EXPECT_TRUE(decoded.contains(key)) << key;
    EXPECT_EQ(decoded.value("apiId").toInt(), 1003);
    // A body that does not parse costs the frame its "data" key but not its header, so callers
    // have to test for the key.
    EXPECT_EQ(decoded.contains("data"), c.hasData);
    EXPECT_EQ(decoded.size(), c.hasData ? 10 : 9);
}

// The accepted frames differ in their body: none, two bytes that are not JSON, seven bytes that
// are, and a length of -1 (FF FF FF FF) whose two body bytes are ignored. The rejected ones are
// too short or have a wrong start or end marker.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecryptTest,
    ::testing::Values(
        DecryptCase{"Exactly51BytesEmptyBody", emptyHeader() + kTail, false, false},
        DecryptCase{"BodyNotJson", emptyHeader(2) + TivoraEncryProtocol().encryptData("{x") + kTail, false, false},
        DecryptCase{"BodyJson", emptyHeader(7) + TivoraEncryProtocol().encryptData(R"({"k":1})") + kTail, false, true},
        DecryptCase{"NegativeLengthIsNoBody",
                    emptyHeader(-1).replace(3, 3, bytes({0xFF, 0xFF, 0xFF})) + TivoraEncryProtocol().encryptData("{}") +
                        kTail,
                    false, false},
        DecryptCase{"Empty", QByteArray(), true, false},
        DecryptCase{"FiftyBytes", (emptyHeader() + kTail).left(49) + bytes({0xFE}), true, false},
        DecryptCase{"FirstByteNotFF", bytes({0x00}) + (emptyHeader() + kTail).mid(1), true, false},
        DecryptCase{"SecondByteNotFF", bytes({0xFF, 0x00}) + (emptyHeader() + kTail).mid(2), true, false},
        DecryptCase{"TailSwapped", emptyHeader() + kTail.left(8) + bytes({0xFE, 0xFF}), true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Header values through a frame and back.
struct HeaderCase
{
    const char *name;
    QString id;
    int reply;
    int chatMode;
    qint64 time;
    // What comes back can differ from what was set: an id that is no number becomes "0", and reply
    // and chatMode keep one byte each.
    QString decodedId;
    int decodedReply;
    int decodedChatMode;
};

void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// CodecTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class HeaderTest : public CodecTest, public ::testing::WithParamInterface<HeaderCase>
{};

TEST_P(HeaderTest, SurvivesTheFrame)
{
    const HeaderCase &c = GetParam();
    LogoutPacket packet;
    packet.setId(c.id);
    packet.setReply(c.reply);
    packet.setChatMode(c.chatMode);
    packet.setTime(c.time);
    // A negative sender shows that the field is decoded as a signed number.
    packet.setFrom(-5);
    const QByteArray frame = codec.generateDataPacket(packet, QByteArray());
    ASSERT_EQ(frame.size(), 51); // no body
    // One byte on the wire: reply 256 is 0x100 and leaves 0, while chatMode -1 leaves 0xFF,
    // decoded as 255.
    EXPECT_EQ(static_cast<unsigned char>(frame[38]), c.decodedReply);
    EXPECT_EQ(static_cast<unsigned char>(frame[39]), c.decodedChatMode);

    const QJsonObject decoded = codec.decrypt(frame);
    EXPECT_EQ(decoded.value("apiId").toInt(), 1074);
    EXPECT_EQ(decoded.value("id").toString(), c.decodedId);
    EXPECT_EQ(decoded.value("reply").toInt(), c.decodedReply);
    EXPECT_EQ(decoded.value("chatMode").toInt(), c.decodedChatMode);
    EXPECT_EQ(decoded.value("from").toInt(), -5);
    EXPECT_EQ(static_cast<qint64>(decoded.value("time").toDouble()), c.time);
    EXPECT_FALSE(decoded.contains("data"));
}

// The 17-digit id lies above 2^53 and keeps its last digits because it is decoded to a string. The
// time is decoded to a double, and 9007199254740992 is 2^53, after which not every whole number
// can be represented.
INSTANTIATE_TEST_SUITE_P(Values, HeaderTest,
                         ::testing::Values(HeaderCase{"IdNotANumber", "abc", 0, 0, 0, "0", 0, 0},
                                           HeaderCase{"EmptyId", "", 0, 0, 0, "0", 0, 0},
                                           HeaderCase{"SeventeenDigitId", "12345678901234567", 1, 2, 1,
                                                      "12345678901234567", 1, 2},
                                           HeaderCase{"Reply256", "1", 256, 1, 0, "1", 0, 1},
                                           HeaderCase{"ChatModeMinusOne", "1", 0, -1, 0, "1", 0, 255},
                                           HeaderCase{"MillisecondTime", "7", 0, 0, 1712345678901, "7", 0, 0},
                                           HeaderCase{"LargestExactTime", "7", 0, 0, 9007199254740992, "7", 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// QR-code frames: FF FF, length, apiId, body, tail.
const QByteArray kQRcodeFrame =
    bytes({0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 0xD1, 0x07, 0x00, 0x00, // length 7, apiId 2001
           0xD6, 0xC9, 0xC6, 0xC9, 0x95, 0xD8, 0xD8}) +                // {"k":1} scrambled
    kTail;

// Here the length must match the body exactly, whereas decrypt() accepts a negative length and
// keeps the header.
TEST(QRcodeFrame, MatchesHandWrittenBytesAndRejectsAWrongLength)
{
    TivoraEncryProtocol codec;
    EXPECT_EQ(codec.generateQRcodeDataPacket(2001, codec.qrcodeEncrypt(R"({"k":1})")), kQRcodeFrame);
    EXPECT_EQ(codec.qrcodeDecrypt(kQRcodeFrame), (QJsonObject{{"k", 1}}));

    QByteArray longer = kQRcodeFrame;
    longer[2] = 0x06; // one byte more than the length says
    EXPECT_TRUE(codec.qrcodeDecrypt(longer).isEmpty());
    QByteArray shorter = kQRcodeFrame;
    // Announces eight bytes where seven are present.
    shorter[2] = 0x08;
    EXPECT_TRUE(codec.qrcodeDecrypt(shorter).isEmpty());
    QByteArray badStart = kQRcodeFrame;
    badStart[1] = 0x00;
    EXPECT_TRUE(codec.qrcodeDecrypt(badStart).isEmpty());
    // Ten header and ten tail bytes with nothing between them give an empty object; an IM frame
    // without a body still yields its header.
    EXPECT_TRUE(codec.qrcodeDecrypt(codec.generateQRcodeDataPacket(2001, QByteArray())).isEmpty()); // 20 bytes
}

TEST(CodecLog, PacketWithoutApiIdIsFramedAndLoggedWithoutItsToken)
{
    TempDir cache;
    LogCapture capture(QString::fromStdString(cache.str()));
    AuthPacket packet;
    // With apiId 0 the log record can name the packet just by its type, here Auth.
    packet.setApiId(0);
    Auth auth;
    auth.setToken("tok-5f2a9c1e-secret");
    packet.setData(auth);
    const QByteArray body = QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray frame = TivoraEncryProtocol().generateDataPacket(packet, TivoraEncryProtocol().encryptData(body));
    // Scrambling keeps the length, so the frame is the JSON text plus 41 header and 10 tail bytes:
    // the missing apiId does not stop the framing.
    EXPECT_EQ(frame.size(), body.size() + 51);

    // The wait must come first and end the test on failure: with no record written yet, the check
    // that the token is absent would pass without proving anything.
    ASSERT_TRUE(capture.waitForRecord("TivoraEncryProtocol::generateDataPacket Error:"));
    EXPECT_TRUE(capture.everything().contains("generateDataPacket Error:{api=Auth")) << "named by what it is";
    EXPECT_FALSE(capture.everything().contains("tok-5f2a9c1e-secret"));
}

} // namespace
