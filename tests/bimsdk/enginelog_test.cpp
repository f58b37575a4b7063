// The engine log: line prefix, level ceiling, message length, secret masking, and what its lines say of a
// message, a push or an answer (ids, types, codes and lengths, never a text, a file name, a path or a secret).

#include "bimsdk/enginelog.h"
#include "bimsdk/logtext.h"
#include "bimsdk/sdkcontext.h"
#include "logcapture.h"
#include "logtext_cases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

using namespace Brevanto::IM;
using tivora::test::LogCapture;

namespace {

// Logs one line per level in rising order of number. LogCeiling compares the levels that reach the
// sink with a list in this same order.
void logAtEveryLevel()
{
    BIMLOG_DEBUG("d");
    BIMLOG_INFO("i");
    BIMLOG_WARN("w");
    BIMLOG_ERROR("e");
}

// The expected list holds the levels that reach the sink under this ceiling, in the order
// logAtEveryLevel() logs them.
struct CeilingCase
{
    BIMLogLevel ceiling;
    std::vector<BIMLogLevel> expected;
};

// gtest finds this by argument-dependent lookup and prints the ceiling for a failing case instead
// of the struct's raw bytes.
void PrintTo(const CeilingCase &c, std::ostream *out)
{
    *out << "ceiling" << c.ceiling;
}

class LogCeiling : public ::testing::TestWithParam<CeilingCase>
{};

} // namespace

// The expected prefix contains the class name gtest builds from the suite and test names, so
// renaming this test means changing the pattern too.
TEST(EngineLog, LineHasTheExactPrefix)
{
    LogCapture log;
    BIMLOG_INFO("hello %s %d", "world", 7);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The time and the two numeric fields are matched by shape only, since they change from run to
    // run or when lines move. Level, source and function are matched literally.
    const std::regex shape(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]\[INFO\]\[\d+\])"
                           R"(\[bimsdk/enginelog_test\]\[\d+\]\[EngineLog_LineHasTheExactPrefix_Test::TestBody\])"
                           R"(hello world 7\n)");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
}

TEST(EngineLog, PrefixFieldsAndNames)
{
    // The source keeps its path from bimsdk on and loses its extension. The signature loses its
    // return type and parameter list.
    const std::string prefix =
        formatLogPrefix(kBIMLogDebug, "/src/tivora/bimsdk/bimmanager.cpp", 85,
                        "int Brevanto::IM::BIMManager::init(const std::string&, const std::string&)");
    const std::regex shape(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]\[DEBUG\]\[\d+\])"
                           R"(\[bimsdk/bimmanager\]\[85\]\[Brevanto::IM::BIMManager::init\])");
    EXPECT_TRUE(std::regex_match(prefix, shape)) << prefix;

    // Off and All serve as ceilings, yet the formatter has a tag for them too. The brackets added
    // around each tag in the search make it a whole field that directly follows the one before it.
    const std::pair<BIMLogLevel, const char *> tags[] = {{kBIMLogOff, "[OFF]"},     {kBIMLogDebug, "[DEBUG]"},
                                                         {kBIMLogInfo, "[INFO]"},   {kBIMLogWarn, "[WARN]"},
                                                         {kBIMLogError, "[ERROR]"}, {kBIMLogAll, "[ALL]"}};
    for (const auto &tag : tags)
        EXPECT_NE(formatLogPrefix(tag.first, "f", 1, "g").find(std::string("]") + tag.second + "["), std::string::npos)
            << tag.second;

    EXPECT_EQ(shortSourceName("bimsdk/network/webapi/userwebapi.cpp"), "bimsdk/network/webapi/userwebapi");
    EXPECT_EQ(qualifiedFunctionName("void Brevanto::IM::PipelineClient::durationCounter()"),
              "Brevanto::IM::PipelineClient::durationCounter");
    // The return type is itself a qualified name after a `static`, so taking the text from the
    // first `::` name or after the first space would give the wrong function.
    EXPECT_EQ(qualifiedFunctionName("static Brevanto::IM::HttpClient& Brevanto::IM::HttpClient::instance()"),
              "Brevanto::IM::HttpClient::instance");
}

// The ceiling compares numbers, not severity, and Debug is the lowest of the four. At a ceiling of
// Warn, Debug, Info and Warn pass and Error is dropped; at Debug even errors are lost.
TEST_P(LogCeiling, AdmitsItsOwnLevelAndEveryLowerNumber)
{
    LogCapture log(GetParam().ceiling);
    logAtEveryLevel();
    EXPECT_EQ(log.levels(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ceilings, LogCeiling,
    ::testing::Values(CeilingCase{kBIMLogOff, {}}, CeilingCase{kBIMLogDebug, {kBIMLogDebug}},
                      CeilingCase{kBIMLogInfo, {kBIMLogDebug, kBIMLogInfo}},
                      CeilingCase{kBIMLogWarn, {kBIMLogDebug, kBIMLogInfo, kBIMLogWarn}},
                      CeilingCase{kBIMLogError, {kBIMLogDebug, kBIMLogInfo, kBIMLogWarn, kBIMLogError}},
                      CeilingCase{kBIMLogAll, {kBIMLogDebug, kBIMLogInfo, kBIMLogWarn, kBIMLogError}}));

TEST(EngineLog, NoSinkFormatsNothing)
{
    // The ceiling admits everything here, so the absent callback alone must stop the line. Further
    // down a sink is present and the ceiling alone stops it.
    BIMSetLogCallback(kBIMLogAll, nullptr, nullptr);
    int evaluated = 0;
    // Counts how often a log argument is evaluated. Because a suppressed line skips its arguments,
    // code must not rely on side effects inside a BIMLOG call.
    auto count = [&] { return ++evaluated; };
    BIMLOG_ERROR("%d", count());
    EXPECT_EQ(evaluated, 0) << "arguments are not evaluated when no line is made";

    LogCapture log(kBIMLogDebug);
    BIMLOG_WARN("%d", count());
    EXPECT_EQ(evaluated, 0);
    BIMLOG_DEBUG("%d", count());
    EXPECT_EQ(evaluated, 1);
}

TEST(EngineLog, LongMessagesAreCutAt8190Characters)
{
    LogCapture log;
    const std::string exact(8190, 'x');
    // The cut falls after the 8190th y, so TAIL and both newlines go, and the line still ends with
    // a newline added after the cut. The limit counts the message alone, without prefix or
    // newline.
    const std::string longer = std::string(8190, 'y') + "TAIL\n\n";
    BIMLOG_INFO("%s", exact.c_str());
    BIMLOG_INFO("%s", longer.c_str());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Finds where the prefix ends, whose length varies with its fields. Adding 1 steps over the
    // closing bracket to the first character of the message.
    const size_t prefixEnd = lines[0].find("]xxx") + 1;
    EXPECT_EQ(lines[0].substr(prefixEnd), exact + "\n");
    const size_t prefixEnd2 = lines[1].find("]yyy") + 1;
    EXPECT_EQ(lines[1].substr(prefixEnd2), std::string(8190, 'y') + "\n");
}

TEST(EngineLog, TrailingNewlinesCollapseToOne)
{
    LogCapture log;
    BIMLOG_INFO("two\n\n");
    BIMLOG_INFO("none");
    BIMLOG_INFO("inner\nline\n");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // Comparing the last four characters is enough: had both newlines been kept, they would read
    // "wo\n\n" instead of "two\n".
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "two\n");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), "none\n");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 11), "inner\nline\n");
}

TEST(EngineLog, SinkGetsItsUserDataAndLevel)
{
    struct Seen
    {
        const void *userData = nullptr;
        BIMLogLevel level = kBIMLogOff;
    };
    // Static because a lambda passed as a plain function pointer cannot capture, so it can reach
    // only objects of static storage.
    static Seen seen;
    int marker = 0;
    BIMSetLogCallback(
        kBIMLogAll,
        [](BIMLogLevel level, const char *, const void *userData) {
            seen.userData = userData;
            seen.level = level;
        },
        &marker);
    BIMLOG_WARN("x");
    // The sink goes before `marker` leaves scope, so no later line is handed a pointer to a dead
    // local.
    BIMSetLogCallback(kBIMLogOff, nullptr, nullptr);
    EXPECT_EQ(seen.userData, &marker);
    EXPECT_EQ(seen.level, kBIMLogWarn);
}

TEST(EngineLog, SecretsAreMasked)
{
    // Masking works in two ways. Values are masked by their name, as with userSig in a query or
    // token in JSON, even when they differ from this signature; the signature set here is also
    // masked wherever it stands in plain text.
    SdkContext::instance().setUserSig("SIG-abc123-secret");
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/v3/p?appId=1&identifier=u&userSig=SIG%2Dabc&random=1",
         "http://h/v3/p?appId=1&identifier=u&userSig=***&random=1"},
        {R"({"userId":"u","userSig":"other-sig","x":1})", R"({"userId":"u","userSig":"***","x":1})"},
        {R"({ "token" : "t\"k", "a" : 2 })", R"({ "token" : "***", "a" : 2 })"},
        {"plain SIG-abc123-secret inside", "plain *** inside"},
        {"nothing secret", "nothing secret"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maskSecrets(c.first), c.second);

    LogCapture log;
    // The secret comes in through a %s argument, so masking has to cover the formatted message and
    // not just the format string.
    BIMLOG_DEBUG("request url=%s", "http://h/v3/p?appId=1&userSig=SIG-abc123-secret&random=1");
    EXPECT_EQ(log.all().find("SIG-abc123-secret"), std::string::npos);
    EXPECT_TRUE(log.contains("userSig=***"));
    // The context is shared by the whole process, so the signature is taken back before other
    // tests run.
    SdkContext::instance().setUserSig("");
}

// A sink replaced while a line is being handed to it: the setter returns only after that call has ended, so its
// owner may go at once. A sink may also replace itself.
TEST(EngineLog, ReplacingTheSinkWaitsForTheLineInItsHands)
{
    // The mutex guards `entered` and `released`, which form the handshake between sink and test.
    // `replaced` is atomic because the replacing thread sets it without the lock.
    struct Blocking
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        std::atomic<bool> replaced{false};
        bool replacedWhileRunning = false;
    } state;
    BIMSetLogCallback(
        kBIMLogAll,
        [](BIMLogLevel, const char *, const void *userData) {
            auto *s = static_cast<Blocking *>(const_cast<void *>(userData));
            std::unique_lock<std::mutex> lock(s->mutex);
            s->entered = true;
            s->changed.notify_all();
            // Waiting gives up the mutex, which lets the test take it to set `released` while this
            // call is still in progress.
            s->changed.wait(lock, [&] { return s->released; });
            // Sampled while the sink is still running. It becomes true only if the setter returned
            // before this call ended.
            s->replacedWhileRunning = s->replaced.load();
        },
        &state);
    std::thread logger([] { BIMLOG_ERROR("held"); });
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        // The replacer must not start before the sink holds the line. If it did, it could remove
        // the sink first, and this wait would never end.
        state.changed.wait(lock, [&] { return state.entered; });
    }
    std::thread replacer([&] {
        BIMSetLogCallback(kBIMLogOff, nullptr, nullptr);
        // Set only after the setter has returned, so the flag marks the moment an owner could
        // destroy the user data.
        state.replaced = true;
    });
    // Give a setter that does not wait the time to return before the sink ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.released = true;
        state.changed.notify_all();
    }
    // Both threads are joined before the flags are checked and before `state` is destroyed, since
    // both use it.
    logger.join();
    replacer.join();
    EXPECT_FALSE(state.replacedWhileRunning);
    EXPECT_TRUE(state.replaced);

    static int selfReplacingCalls = 0;
    // This setter runs inside the very call it would wait for, so waiting there would deadlock. It
    // must return at once, and the next line must already find no sink.
    BIMSetLogCallback(
        kBIMLogAll,
        [](BIMLogLevel, const char *, const void *) {
            ++selfReplacingCalls;
            BIMSetLogCallback(kBIMLogOff, nullptr, nullptr);
        },
        nullptr);
    BIMLOG_ERROR("once");
    BIMLOG_ERROR("not heard");
    EXPECT_EQ(selfReplacingCalls, 1);
}

namespace {

TEST(LogTextTest, JsonIsDescribedByWhatIdentifiesIt)
{
    for (const tivora::test::LogTextCase &c : tivora::test::logTextCases()) {
        Json::Value value;
        ASSERT_TRUE(Json::Reader().parse(c.json, value)) << c.name;
        EXPECT_EQ(describeJson(value), c.described) << c.name;
    }
    Json::Value value;
    // The space keeps "two words" from passing as an id, so only its length of 9 bytes is shown.
    // The number is still shown as it is.
    ASSERT_TRUE(Json::Reader().parse(R"({"msgId":"two words","seq":-4})", value));
    EXPECT_EQ(describeJson(value), "{msgId=<text of 9 bytes>, seq=-4}") << "an id that is no id is measured";
}

TEST(LogTextTest, NumbersAreShownWithinTheirRange)
{
    for (const tivora::test::LogNumberCase &c : tivora::test::logNumberCases()) {
        Json::Value value;
        // Each number is wrapped as the msgTime member, a name whose value is shown, so the result
        // reveals how the number itself is written.
        ASSERT_TRUE(Json::Reader().parse(std::string(R"({"msgTime":)") + c.json + "}", value)) << c.json;
        EXPECT_EQ(describeJson(value), std::string("{msgTime=") + c.engine + "}") << c.json;
    }
}

TEST(LogTextTest, TextsArePrecededByTheirLength)
{
    EXPECT_EQ(describeJsonText(R"({"msgId":"m1"})"), "14 bytes {msgId=m1}");
    EXPECT_EQ(describeJsonText("MARKER is no JSON"), "17 bytes, not JSON");
    EXPECT_EQ(describeJsonText(""), "0 bytes");
    // A parser that stops after the first value would accept 2024 and ignore the rest, so the
    // whole text must be JSON to count as such.
    EXPECT_EQ(describeJsonText("2024 MARKER"), "11 bytes, not JSON") << "a text that starts with a number";
    // Lengths are in bytes: each of these two characters takes three in UTF-8.
    EXPECT_EQ(describeText("你好"), "<text of 6 bytes>");
    EXPECT_EQ(describePath("/home/a/MARKER.txt"), "<path of 18 bytes>");

    // A record of thousands of members says little more than its first ones.
    std::string many = "{";
    // Builds {"m0Id":0,"m1Id":1, and so on; the first member alone has no comma before it. The
    // description must stay below 800 bytes and end in the mark for left-out members.
    for (int i = 0; i < 5000; ++i)
        many += (i ? ",\"m" : "\"m") + std::to_string(i) + "Id\":" + std::to_string(i);
    many += "}";
    const std::string described = describeJsonText(many);
    EXPECT_LT(described.size(), 800u);
    EXPECT_NE(described.find(", …}"), std::string::npos) << described;
}

} // namespace
