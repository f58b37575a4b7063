// Conversion of previous-generation message bodies into engine message bodies.

#include "bimsdk/bimcallback.h"
#include "bimsdk/service/upgradeservice.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <sstream>

using namespace Brevanto::IM;

namespace {

// Runs stored bodies of the older format through the converter and compares the results with
// expected engine bodies as parsed JSON, so spacing and member order in the expected text do not
// matter. Text that does not parse fails the running test but still returns a value, so the
// comparison goes on and prints its own message. Separate tests check the mapping from old type
// names to numbers, and the log lines written for members of the wrong kind. Those lines reach a
// global buffer through a callback, both guarded by one mutex.
Json::Value parse(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text << ": " << errors;
    return value;
}

// One row of the conversion table. The fields are dereferenced without a check, both here and when
// the row is printed, so an absent value must be "" and not null.
struct ConversionCase
{
    const char *oldType;
    const char *msgBody;
    const char *msgContent;
    const char *localPath;
    const char *expected; // JSON, or "" for an empty body
};

// The test's name shows the case on one line, the same in every build: the old type, then the stored body, content
// and file where the case has them.
void PrintTo(const ConversionCase &c, std::ostream *os)
{
    // Drops leading blanks and turns each run of spaces and newlines into one space. A raw string
    // broken after a comma and indented on the next line prints as {"a":1, "b":2}.
    const auto oneLine = [](const char *text) {
        std::string line;
        for (const char *p = text; *p; ++p) {
            const bool space = *p == ' ' || *p == '\n';
            if (!space)
                line += *p;
            else if (!line.empty() && line.back() != ' ')
                line += ' ';
        }
        return line;
    };
    *os << c.oldType;
    // Empty parts are left out, so a row with only a content prints as the old type followed by
    // that content.
    for (const char *part : {c.msgBody, c.msgContent, c.localPath})
        if (*part)
            *os << ' ' << oneLine(part);
}

class BodyConversionTest : public ::testing::TestWithParam<ConversionCase>
{};

// The log callback is a plain function registered without user data, so its buffer and the lock
// for it live at file level.
std::mutex g_logMutex;
std::string g_log;

// Lines are appended with no separator of their own, which is enough for a test that searches for
// text within one line.
void captureLog(BIMLogLevel, const char *line, const void *)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log += line;
}

} // namespace

TEST_P(BodyConversionTest, ConvertsToTheEngineBody)
{
    const ConversionCase &c = GetParam();
    const std::string out = Upgradeservice::convertOldMessageBody(c.oldType, c.msgBody, c.msgContent, c.localPath);
    // An empty result is compared as text, because the empty string is not JSON and would fail in
    // parse.
    if (std::string(c.expected).empty()) {
        EXPECT_EQ("", out);
        return;
    }
    EXPECT_EQ(std::string::npos, out.find('\n')) << "compact JSON";
    EXPECT_EQ(parse(c.expected), parse(out)) << out;
}

// The rows show the defaults as well as the mapping: a missing number becomes 0, a missing string
// becomes "", and filePath appears only when a local path is given, though audio ignores it. The
// size 5000000000 does not fit in 32 bits, so it catches a narrowed fileSize. A cmd content is
// taken as raw text, while a retract content has to parse as JSON. The last three rows give an
// empty body for broken JSON, an unknown type and a string where a number belongs.
INSTANTIATE_TEST_SUITE_P(
    OldTypes, BodyConversionTest,
    ::testing::Values(
        ConversionCase{"txt", R"({"text":"hello"})", "", "", R"({"msgType":1,"msgContent":{"text":"hello"}})"},
        ConversionCase{"txt", R"({})", "", "", R"({"msgType":1,"msgContent":{"text":""}})"},
        ConversionCase{"img", R"({"fileSize":12,"width":3,"height":4,"sourceImageCode":"src","id":"big"})", "",
                       "/p/a.png",
                       R"({"msgType":4,"msgContent":{"imageFormat":1,"filePath":"/p/a.png","imageArray":[
                           {"type":1,"size":12,"width":3,"height":4,"url":"src"},{"type":2,"url":"big"},
                           {"type":3,"url":""}]}})"},
        ConversionCase{"gif", R"({"id":"g","smallId":"s"})", "", "",
                       R"({"msgType":4,"msgContent":{"imageFormat":1,"imageArray":[
                           {"type":1,"size":0,"width":0,"height":0,"url":""},{"type":2,"url":"g"},
                           {"type":3,"url":"s"}]}})"},
        ConversionCase{"file", R"({"id":"k","fileSize":5000000000,"fileName":"f.zip","img":"i","width":1})", "", "",
                       R"({"msgType":7,"msgContent":{"url":"k","fileSize":5000000000,"fileName":"f.zip",
                           "ext":{"height":0,"img":"i","width":1}}})"},
        ConversionCase{"file", R"({"id":"k"})", "", "/own/f.txt",
                       R"({"msgType":7,"msgContent":{"filePath":"/own/f.txt","url":"k","fileSize":0,"fileName":"",
                           "ext":{"height":0,"img":"","width":0}}})"},
        ConversionCase{"audio", R"({"id":"v","fileSize":9,"recordTime":3})", "", "/ignored",
                       R"({"msgType":7,"msgContent":{"url":"v","size":9,"second":3}})"},
        ConversionCase{"video",
                       R"({"id":"v","fileSize":9,"fileName":"m.mp4","recordTime":7,"previewId":"p","width":2,
                           "height":1})",
                       "", "/m.mp4",
                       R"({"msgType":6,"msgContent":{"filePath":"/m.mp4","videoUrl":"v","videoSize":9,
                           "fileName":"m.mp4","videoSecond":7,"thumbUrl":"p","thumbWidth":2,"thumbHeight":1,
                           "thumbFormat":3}})"},
        ConversionCase{"smallVideo", R"({"id":"v"})", "", "",
                       R"({"msgType":6,"msgContent":{"videoUrl":"v","videoSize":0,"fileName":"","videoSecond":0,
                           "thumbUrl":"","thumbWidth":0,"thumbHeight":0,"thumbFormat":3}})"},
        ConversionCase{"cmd", "", "not json at all", "", R"({"msgType":8,"msgContent":{"text":"not json at all"}})"},
        ConversionCase{"retract", "", R"({"any":1})", "", R"({"msgType":8,"msgContent":{"text":"[群名片]"}})"},
        ConversionCase{"retract", "", "not json", "", ""},
        ConversionCase{"addGroupNotice", "", "{}", "", R"({"msgType":8,"msgContent":{"text":"[群公告]"}})"},
        ConversionCase{"joinGroupCardBody", "", R"({"groupId":"7007","name":"Team","photo":"ph"})", "",
                       R"({"msgType":255,"msgContent":{"data":{"groupId":"7007","groupName":"Team",
                           "groupPhoto":"ph"},"text":"[入群邀请]"}})"},
        ConversionCase{"userCard", R"({"name":"Ann","photo":"p","phone":"123","userId":"2002"})", "", "",
                       R"({"msgType":255,"msgContent":{"data":{"name":"Ann","photo":"p","phone":"123",
                           "userId":"2002"},"text":"[名片]Ann","ext":{"command":"userCard"}}})"},
        ConversionCase{"foreignDyn", R"({"text":"t","extra":[1,2]})", "", "",
                       R"({"msgType":255,"msgContent":{"data":{"text":"t","extra":[1,2]},"text":"t",
                           "ext":{"command":"foreignDyn"}}})"},
        ConversionCase{"txt", "{broken", "", "", ""}, ConversionCase{"unknown", R"({"text":"x"})", "x", "", ""},
        ConversionCase{"img", R"({"fileSize":"big"})", "", "", ""}));

// This number is separate from the msgType written into a converted body. Audio maps to 5 here
// while its converted body carries 7, and userCard and joinGroupCardBody map to 8 while their
// bodies carry 255. Names match by exact case, so "TXT" gives 0, as does an empty name.
TEST(BodyConversionTypesTest, OldTypeNamesMapToEngineTypes)
{
    const std::pair<const char *, int> cases[] = {
        {"txt", 1},
        {"img", 4},
        {"gif", 4},
        {"audio", 5},
        {"video", 6},
        {"smallVideo", 6},
        {"file", 7},
        {"cmd", 8},
        {"retract", 8},
        {"joinGroupCardBody", 8},
        {"userCard", 8},
        {"addGroupNotice", 8},
        {"foreignDyn", 255},
        {"TXT", 0},
        {"", 0},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(type, Upgradeservice::messageTypeOfOldType(name)) << name;
}

TEST(BodyConversionTypesTest, AMemberOfTheWrongKindIsLoggedWithTheConversionName)
{
    // Installed before the conversions, since the lines they log are what the test looks for.
    BIMSetLogCallback(kBIMLogAll, captureLog, nullptr);
    // The text member is an object where a string is wanted; in the next call the whole body is an
    // array where an object is wanted. Both give an empty result and a log line naming the
    // conversion.
    EXPECT_EQ("", Upgradeservice::buildTextMessge(R"({"text":{"nested":true}})"));
    EXPECT_EQ("", Upgradeservice::buildVoiceMessage(R"([1,2])"));
    // Switched off before the buffer is read, so the callback does not stay installed for later
    // tests.
    BIMSetLogCallback(kBIMLogOff, nullptr, nullptr);
    // Taken only after the conversions. captureLog locks the same mutex, which is not recursive,
    // so holding it while they log on this thread would deadlock.
    std::lock_guard<std::mutex> lock(g_logMutex);
    EXPECT_NE(std::string::npos, g_log.find("Upgradeservice::buildTextMessge error "));
    EXPECT_NE(std::string::npos, g_log.find("Upgradeservice::buildVoiceMessage error "));
}
