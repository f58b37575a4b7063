// First handling of every frame the server sends: login answers, pongs, 1004 and error answers.
// The frames are written by hand and handed to the reader as the TCP client would.

#include "bimsdk/bimcallback.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/sdkcontext.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

using namespace Brevanto::IM;

namespace {

// Both callbacks record into this one shape; error events leave status and code at 0. The text is
// copied into a string, so it does not depend on the callback's pointer staying valid.
struct StatusEvent
{
    std::string kind;
    int status;
    int code;
    std::string text;
    const void *userData;
};

std::mutex g_mutex;
std::vector<StatusEvent> g_events;
// Only the addresses of these two tags matter: they are registered as user data and show which
// registration a call came from.
int g_errorTag = 0;
int g_connectTag = 0;

void onError(const char *json, const void *userData)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back({"error", 0, 0, json, userData});
}

void onConnect(BIMLoginStatus status, int code, const char *text, const void *userData)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back({"connect", status, code, text, userData});
}

// Header + body, with the spare byte the reader may write its terminating zero into.
std::vector<char> frame(std::uint16_t command, const std::string &body)
{
    // The length counts the 7 header bytes but not the spare byte, and is written high byte first:
    // an empty body gives 00 07.
    const size_t length = body.size() + 7;
    std::string bytes;
    bytes += char(length >> 8);
    bytes += char(length & 0xFF);
    // Appended as a character because the string literal "\0" would add nothing. The same holds
    // for the two zero bytes after the command, which are built with an explicit count.
    bytes += '\0';
    bytes += char(command >> 8);
    bytes += char(command & 0xFF);
    bytes += std::string(2, '\0');
    bytes += body;
    // The spare byte is not zero, so a body is terminated only if the reader writes the zero
    // itself.
    bytes += '#';
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Takes the bytes by value because the reader may write into them. The length passed leaves out
// the spare byte, which still lies inside the buffer.
void deliver(std::vector<char> bytes)
{
    PipelineClient::recvDataCallback(bytes.data(), int(bytes.size()) - 1);
}

class PipelineReader : public testing::Test
{
protected:
    // Context and callbacks outlive a single test, so each one starts again from the same state.
    // The result codes must be filled in for server codes to be mapped, and login status 3 is the
    // value that cases without a login answer expect to find unchanged. Clearing comes last and
    // drops whatever was recorded up to then.
    void SetUp() override
    {
        SdkContext::instance().fillResultCodes();
        SdkContext::instance().setLoginStatus(3);
        BIMSetErrorMessageCallback(&onError, &g_errorTag);
        BIMSetConnectStatusCallback(&onConnect, &g_connectTag);
        g_events.clear();
    }
};

struct RoutingCase
{
    // Also used as the suffix of the generated test name, so it must be unique and consist of
    // letters and digits.
    const char *name;
    std::uint16_t command;
    std::string body;
    std::vector<std::string> expected; // "kind|status|code|text"
    int loginStatus;                   // expected afterwards (3: unchanged)
};

void PrintTo(const RoutingCase &c, std::ostream *os)
{
    *os << c.name;
}

// PipelineReader is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Routing : public PipelineReader, public testing::WithParamInterface<RoutingCase>
{};

TEST_P(Routing, ReachesTheRightCallback)
{
    deliver(frame(GetParam().command, GetParam().body));
    std::vector<std::string> seen;
    for (const StatusEvent &e : g_events) {
        seen.push_back(e.kind + "|" + std::to_string(e.status) + "|" + std::to_string(e.code) + "|" + e.text);
        // Each callback must get back the pointer it was registered with; mixed-up user data fails
        // here even if the text is right.
        EXPECT_EQ(e.userData, e.kind == "error" ? static_cast<const void *>(&g_errorTag) : &g_connectTag);
    }
    EXPECT_EQ(seen, GetParam().expected);
    EXPECT_EQ(SdkContext::instance().loginStatus(), GetParam().loginStatus);
}

// A login answer without a code counts as code 0. In the mapped case 23001 becomes 2002, and the
// line break and padding of the body are gone from the text. A body that cannot be parsed, or
// whose code is an array, reaches no callback and leaves the login status alone.
INSTANTIATE_TEST_SUITE_P(
    Pipeline, Routing,
    testing::Values(RoutingCase{"LoginAccepted", 1002, "{\"code\": 0 }", {"connect|1|0|connect pipe successed"}, 1},
                    RoutingCase{"LoginWithoutCode", 1002, "{}", {"connect|1|0|connect pipe successed"}, 1},
                    RoutingCase{"LoginRefused", 1002, "{\"code\":5}", {"connect|4|5|connect pipe failed"}, 4},
                    RoutingCase{"NoActionWithCodeZero", 1004, "{\"code\":0}", {}, 3},
                    RoutingCase{"NoActionWithCodeSeven", 1004, "{\"code\":7}", {"error|0|0|{\"code\":7}"}, 3},
                    // The server's code is mapped; the text handed on is compact with sorted keys.
                    RoutingCase{"ErrorAnswerMapped",
                                1103,
                                "{ \"msg\" : \"x\",\n \"code\" : 23001 }        ",
                                {"error|0|0|{\"code\":2002,\"msg\":\"x\"}"},
                                3},
                    RoutingCase{
                        "ErrorAnswerUnknownCodeKept", 1103, "{\"code\":99999}", {"error|0|0|{\"code\":99999}"}, 3},
                    RoutingCase{"BodyNotJson", 1103, "{\"co", {}, 3},
                    RoutingCase{"CodeNotANumber", 1103, "{\"code\":[1,2]}", {}, 3}),
    [](const testing::TestParamInfo<RoutingCase> &info) { return std::string(info.param.name); });

TEST_F(PipelineReader, PongSetsTheServerClockAndAShortPongIsIgnored)
{
    SdkContext &context = SdkContext::instance();
    // Both start values differ from what the pong must leave, so a pong that changed nothing would
    // be noticed.
    context.setPongServerTime(0);
    // The explicit count of 4 keeps the final zero byte, where a plain literal would end. The
    // value is above 2147483647, so it has to be read as unsigned.
    context.setDuration(9);
    // 0xEE6B2800 = 4,000,000,000, ahead of the local clock that stands in before the first pong.
    deliver(frame(0xFFFE, std::string("\xEE\x6B\x28\x00", 4)));
    EXPECT_EQ(context.pongServerTime(), 4000000000);
    EXPECT_EQ(context.duration(), 0);
    const std::int64_t expectedDiff = 4000000000 - static_cast<std::int64_t>(std::time(nullptr));
    // The local clock may tick between the handling of the pong and the call to time, hence the
    // tolerance of 2 seconds.
    EXPECT_NEAR(static_cast<double>(context.diffTime()), static_cast<double>(expectedDiff), 2.0);
    EXPECT_EQ(PipelineClient::serverTimeMs(), 4000000000000);

    context.setDuration(3);
    // Three bytes are one short of a time stamp: neither the server time nor the duration of 3 may
    // change.
    deliver(frame(0xFFFE, std::string("\x70\x00\x00", 3)));
    EXPECT_EQ(context.pongServerTime(), 4000000000);
    EXPECT_EQ(context.duration(), 3);
    EXPECT_TRUE(g_events.empty());
}

} // namespace
