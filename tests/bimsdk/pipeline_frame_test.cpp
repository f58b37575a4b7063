// Frame layout, packet bodies and message ids of the pipeline protocol. Expected bytes are written by hand.

#include "bimsdk/network/packet.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/sdkcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Brevanto::IM;

namespace {

// Turns at most the first limit bytes into upper-case pairs split by single spaces, so {0x04,
// 0x4F} becomes "04 4F". A failed comparison then shows readable bytes, and a large frame is not
// printed whole.
std::string hex(const std::vector<char> &bytes, size_t limit = 64)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Where char is signed, 0xFF would be -1 and b >> 4 would index before the digit table;
        // the cast keeps both nibbles in 0 to 15.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

struct FrameCase
{
    std::uint16_t command;
    std::string body;
    std::string expected; // hex of header and body
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FrameCase. Without it a failing case is printed as raw object bytes.
void PrintTo(const FrameCase &c, std::ostream *os)
{
    *os << c.command;
}

class FrameLayout : public testing::TestWithParam<FrameCase>
{};

TEST_P(FrameLayout, HeaderThenBody)
{
    std::vector<char> frame;
    ASSERT_TRUE(buildPipelineFrame(GetParam().command, GetParam().body, frame));
    EXPECT_EQ(hex(frame), GetParam().expected);
}

// The first two bytes are the total length, high byte first, and count the 7 header bytes too. For
// command 1045 with "{}" that is 2 + 7 = 9, hence 00 09; 1045 is 0x0415, hence 04 15 in the fourth
// and fifth bytes.
INSTANTIATE_TEST_SUITE_P(Pipeline, FrameLayout,
                         testing::Values(FrameCase{0xFFFF, "", "00 07 00 FF FF 00 00"},
                                         FrameCase{1002, "", "00 07 00 03 EA 00 00"},
                                         FrameCase{1045, "{}", "00 09 00 04 15 00 00 7B 7D"},
                                         FrameCase{1147, "ab", "00 09 00 04 7B 00 00 61 62"}));

TEST(PipelineFrame, LargestBodyFillsTheLengthFieldAndOneMoreByteIsRefused)
{
    std::vector<char> frame;
    // The length field has 16 bits and includes the header, so the largest body is 65535 - 7 =
    // 65528 bytes. Command 1103 is 0x044F.
    ASSERT_TRUE(buildPipelineFrame(1103, std::string(65528, 'x'), frame));
    ASSERT_EQ(frame.size(), 65535u);
    EXPECT_EQ(hex(frame, 7), "FF FF 00 04 4F 00 00");

    // The vector starts with a marker byte so that the check below can tell an untouched output
    // from one that was cleared or partly filled.
    std::vector<char> refused{'k'};
    EXPECT_FALSE(buildPipelineFrame(1103, std::string(65529, 'x'), refused));
    EXPECT_EQ(refused, std::vector<char>{'k'}) << "nothing is built for a body that does not fit";
}

TEST(PipelineFrame, OversizedBodyIsReportedAsFailedSend)
{
    int code = 0;
    // The lambda writes to a local variable by reference, and code is read right after sendData
    // returns. The test therefore relies on the failure being reported before that return, not
    // later from another thread.
    BIMCommCallback completion([&code](int c, const char *, const char *, const void *) { code = c; }, nullptr);
    EXPECT_FALSE(PipelineClient::getInstance()->sendData(1103, std::string(65529, 'x'), completion));
    EXPECT_NE(code, 0);
}

// A stream of three frames (one without a body) cut into pieces of every size: the reader hands over the same
// frames whatever the pieces; a header naming fewer bytes than itself ends the stream.
TEST(PipelineFrameReader, SplitsAStreamIntoTheSameFramesWhateverItsPieces)
{
    // The frames take 20, 7 and 307 bytes, 334 in all. Piece sizes run from 1, which cuts every
    // header apart, to 334, which delivers all three frames in one call.
    std::vector<char> stream;
    for (const auto &[command, body] : std::vector<std::pair<std::uint16_t, std::string>>{
             {1103, R"({"msgId":"a"})"}, {0xFFFF, ""}, {1046, std::string(300, 'x')}}) {
        std::vector<char> frame;
        ASSERT_TRUE(buildPipelineFrame(command, body, frame));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (size_t piece = 1; piece <= stream.size(); ++piece) {
        // A reader holds the bytes of an unfinished frame between calls, so each piece size needs
        // a new one.
        PipelineFrameReader reader;
        std::vector<char> seen;
        int frames = 0;
        // The last piece may be shorter than the rest: pieces of 100 arrive as 100, 100, 100 and
        // 34 bytes.
        for (size_t at = 0; at < stream.size(); at += piece) {
            ASSERT_TRUE(
                reader.feed(stream.data() + at, std::min(piece, stream.size() - at), [&](char *frame, int length) {
                    // Copied before the zero is written, so that seen can be compared with the
                    // stream byte for byte.
                    seen.insert(seen.end(), frame, frame + length);
                    // When several frames arrive in one piece, this write must not hit the next
                    // frame. The third frame begins with 01 33 (307); a zero over its first byte
                    // would turn that length into 51.
                    frame[length] = 0; // the spare byte after every frame is writable
                    ++frames;
                }));
        }
        EXPECT_EQ(frames, 3) << "pieces of " << piece;
        EXPECT_EQ(seen, stream) << "pieces of " << piece;
    }

    PipelineFrameReader reader;
    // The length bytes say 6, one less than the 7-byte header. feed has to return false without
    // calling the handler, and length() then gives the refused value.
    const char shortHeader[] = {0, 6, 0, 0x04, 0x4F, 0, 0, '{', '}'};
    int frames = 0;
    EXPECT_FALSE(reader.feed(shortHeader, sizeof shortHeader, [&](char *, int) { ++frames; }));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(reader.length(), 6);
}

TEST(PipelinePacket, LoginBodyIsCompactWithSortedKeys)
{
    // The setters are called in another order than the keys come out, and the quote in the user id
    // must appear escaped.
    LoginRequest request;
    request.setMsgId("77857");
    request.setAppId("10000");
    request.setUserId("u\"1");
    request.setUserSig("sig");
    request.setImei("0a:1b");
    request.setClientType(4);
    request.setSdkVersion("3.0.0");
    EXPECT_EQ(request.toJson(), "{\"appId\":\"10000\",\"clientType\":4,\"imei\":\"0a:1b\",\"msgId\":\"77857\","
                                "\"sdkVersion\":\"3.0.0\",\"userId\":\"u\\\"1\",\"userSig\":\"sig\"}");

    LogoutRequest logout;
    logout.setUserId("张三");
    EXPECT_EQ(logout.toJson(),
              "{\"appId\":\"\",\"clientType\":0,\"imei\":\"\",\"msgId\":\"\",\"userId\":\"张三\",\"userSig\":\"\"}");
}

struct MsgIdCase
{
    std::string prefix;
    std::int64_t pongServerTime;
    std::int64_t duration;
    std::string pattern; // full match
};

// Two cases of one prefix differ in the server time: each test has a name of its own.
void PrintTo(const MsgIdCase &c, std::ostream *os)
{
    *os << c.prefix;
    if (c.pongServerTime == 0)
        *os << " before any pong";
}

class MessageId : public testing::TestWithParam<MsgIdCase>
{};

TEST_P(MessageId, Format)
{
    // The context is shared by all tests of the process, so every case sets both values instead of
    // relying on what an earlier test left behind.
    SdkContext::instance().setPongServerTime(GetParam().pongServerTime);
    SdkContext::instance().setDuration(GetParam().duration);
    std::string digits;
    const std::string id = PipelineClient::getInstance()->createMsgId(0, GetParam().prefix, digits);
    EXPECT_TRUE(std::regex_match(id, std::regex(GetParam().pattern))) << id;
    EXPECT_TRUE(std::regex_match(digits, std::regex("[1-9][0-9]{7}"))) << digits;
    // A pattern starting with '[' stands for a hashed id, in which the digits cannot be found
    // again. Otherwise they follow the prefix and one underscore: for "g" they are the 8
    // characters from index 2.
    if (GetParam().pattern.front() != '[') {
        EXPECT_EQ(id.substr(GetParam().prefix.size() + 1, 8), digits);
    }
}

// The last part is (server time + duration) in milliseconds: 1700000000 + 6 gives 1700000006000.
// Around the prefix there are 1 + 8 + 1 + 13 = 23 characters, so a 9-character prefix reaches
// exactly 32 and is kept, while a 10-character one gives 33 and is replaced by its hash.
INSTANTIATE_TEST_SUITE_P(
    Pipeline, MessageId,
    testing::Values(MsgIdCase{"abc123", 0, 0,
                              "abc123_[1-9][0-9]{7}_[1-9][0-9]{9}000"}, // the local time before any pong
                    MsgIdCase{"abc123", 1700000000, 6, "abc123_[1-9][0-9]{7}_1700000006000"}, // 29 characters
                    MsgIdCase{"g", 1700000000, 0, "g_[1-9][0-9]{7}_1700000000000"},
                    MsgIdCase{"a12345678", 1700000000, 0, "a12345678_[1-9][0-9]{7}_1700000000000"}, // 32: kept
                    MsgIdCase{"a123456789", 1700000000, 0, "[0-9a-f]{32}"},                         // 33: md5
                    MsgIdCase{"group-0123456789abcd", 1700000000, 3, "[0-9a-f]{32}"}));

TEST(MessageIdRandom, IdsMadeInOneClockStepDoNotCollide)
{
    // With server time, duration and prefix fixed, only the random digits can make two ids differ.
    SdkContext::instance().setPongServerTime(1700000000);
    SdkContext::instance().setDuration(0);
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i) {
        std::string digits;
        ids.insert(PipelineClient::getInstance()->createMsgId(0, "user01", digits));
    }
    // 8 digits drawn afresh each time: a clash among 2000 ids is practically impossible,
    // while a generator re-seeded with the clock would give the same id over and over.
    EXPECT_GE(ids.size(), 1999u);
}

} // namespace
