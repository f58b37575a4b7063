// The engine's compact JSON text is the text jsoncpp's own writer makes with no indentation, byte for byte, in
// both forms (UTF-8 kept, or escaped): a table of values that reach every escape, and random values made of
// random bytes.

#include "bimsdk/jsontext.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <limits>
#include <random>
#include <string>

using namespace Brevanto::IM;

namespace {

std::string jsoncppCompact(const Json::Value &value, bool utf8)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = utf8;
    return Json::writeString(builder, value);
}

// Uses EXPECT, not ASSERT, so a mismatch in the UTF-8 form still lets the escaped form be compared
// and the table go on to its next case.
void expectSameAsJsoncpp(const Json::Value &value)
{
    EXPECT_EQ(writeCompactJson(value), jsoncppCompact(value, true));
    EXPECT_EQ(writeCompactJsonEscaped(value), jsoncppCompact(value, false));
}

// The constructor from a pointer pair keeps NUL bytes inside the text; the one from a plain C
// string would stop at the first.
Json::Value text(const std::string &bytes)
{
    return Json::Value(bytes.data(), bytes.data() + bytes.size());
}

TEST(JsonText, WritesWhatJsoncppWrites)
{
    struct Case
    {
        const char *name;
        Json::Value value;
    };
    Json::Value object(Json::objectValue);
    // jsoncpp keeps members sorted by the bytes of their keys, so these are written as B, a, b and
    // then the key with the NUL, whatever the order of insertion.
    object["b"] = 1;
    object["a"] = Json::Value(Json::arrayValue);
    object["B"] = Json::Value(Json::objectValue);
    // The length 4 counts n, NUL, u and l; without it the key would end after n.
    object[std::string("n\0ul", 4)] = "key with NUL";
    Json::Value nested(Json::arrayValue);
    nested.append(object);
    nested.append(Json::Value(Json::arrayValue));
    nested.append(Json::Value());
    nested.append(true);
    // The broken UTF-8 row holds lead bytes without their continuation, an encoded surrogate (ED
    // A0 80), an overlong NUL (C0 80), a lead byte UTF-8 does not have (F8) and a lone
    // continuation byte (BF). What must match is jsoncpp's way of replacing each.
    const Case cases[] = {
        {"null", Json::Value()},
        {"integers",
         [] {
             Json::Value v(Json::arrayValue);
             // The smallest Int64 has no positive counterpart in its type, so negating it would
             // overflow, and the largest UInt64 does not fit a signed 64-bit integer.
             v.append(Json::Int64(std::numeric_limits<Json::Int64>::min()));
             v.append(Json::UInt64(std::numeric_limits<Json::UInt64>::max()));
             v.append(0);
             v.append(-1);
             return v;
         }()},
        {"reals",
         [] {
             Json::Value v(Json::arrayValue);
             for (double d : {0.0, 1.5, -2.0, 1e300, 3.14159265358979, 1.0 / 3})
                 v.append(d);
             return v;
         }()},
        {"escapes", text("\"\\/\b\f\n\r\t\x01\x1f\x7f end")},
        {"NUL inside", text(std::string("before\0after", 12))},
        {"two-, three- and four-byte characters", text("\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80")},
        {"broken UTF-8", text("\xc3 \xe4\xb8 \xed\xa0\x80 \xc0\x80 \xf8\x88 \xbf \xf0\x9f")},
        {"cut at the end", text("ab\xe4\xb8")},
        {"empty containers",
         [] {
             Json::Value v(Json::objectValue);
             v["array"] = Json::Value(Json::arrayValue);
             v["object"] = Json::Value(Json::objectValue);
             v["text"] = "";
             return v;
         }()},
        {"string value without text", Json::Value(Json::stringValue)},
        {"nested", nested},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsJsoncpp(c.value);
    }
}

// Random values: texts of random bytes (favouring the ones that need escapes or start UTF-8 sequences), keys
// included, nested up to four levels.
Json::Value randomValue(std::mt19937 &random, int depth)
{
    // Draws 0 to n - 1, so n must be above zero. The standard fixes the output of mt19937 but not
    // that of its distributions, so the plain remainder gives the same draws with every standard
    // library.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto bytes = [&] {
        // A brace list of characters gets no terminator, so sizeof is exactly the number of
        // entries and every index drawn from it is valid.
        static const char interesting[] = {'"',    '\\',   '\n',   '\0',   '\x1f', '\x7f', '\x80', '\xbf',
                                           '\xc3', '\xe4', '\xed', '\xf0', '\xf8', '\xff', 'a',    '/'};
        std::string s;
        const int length = pick(12);
        for (int i = 0; i < length; ++i)
            s += pick(2) ? interesting[pick(sizeof interesting)] : static_cast<char>(pick(256));
        return s;
    };
    // From depth 4 on only the scalar cases 0 to 3 can be drawn, which ends the recursion.
    switch (depth >= 4 ? pick(4) : pick(6)) {
    case 0:
        return text(bytes());
    case 1:
        // Shifts a draw of 0 to 4294967295 down to -2147483648 to 2147483647. No case makes a
        // real: the copy check refuses reals even when they are written back unchanged, so one
        // would break the last expectation of the copy check's random test.
        return Json::Int64(static_cast<std::int64_t>(random()) - (1LL << 31));
    case 2:
        return pick(2) == 0;
    case 3:
        return Json::Value();
    case 4: {
        Json::Value array(Json::arrayValue);
        for (int i = pick(4); i > 0; --i)
            array.append(randomValue(random, depth + 1));
        return array;
    }
    default: {
        Json::Value object(Json::objectValue);
        // A key drawn twice replaces the earlier value, so the object may end up with fewer
        // members than were drawn.
        for (int i = pick(4); i > 0; --i)
            object[bytes()] = randomValue(random, depth + 1);
        return object;
    }
    }
}

TEST(JsonText, RandomValuesAreWrittenAsJsoncppWritesThem)
{
    // The fixed seed repeats the same values on each run, so the index in a failure message leads
    // back to the same value.
    std::mt19937 random(20240315);
    for (int i = 0; i < 3000; ++i) {
        const Json::Value value = randomValue(random, 0);
        ASSERT_EQ(writeCompactJson(value), jsoncppCompact(value, true)) << "value " << i;
        ASSERT_EQ(writeCompactJsonEscaped(value), jsoncppCompact(value, false)) << "value " << i;
    }
}

// A stored text may be copied into written JSON only when reading and writing it again gives it back unchanged.
bool writtenBackUnchanged(const std::string &text)
{
    Json::Value value;
    // The value is written only after a successful read. {"a":1, "b":2} can be read but comes back
    // without its blank, so the result is false.
    return readJson(text, value) && writeCompactJsonEscaped(value) == text;
}

TEST(JsonText, TheCopyCheckPassesExactlyTheWritersOwnText)
{
    struct Case
    {
        const char *text;
        bool copied;
    };
    const Case cases[] = {
        {R"({"msgContent":{"text":"hi"},"msgType":1})", true},
        {R"({"a":[1,-2,0,true,false,null,"x\"\\\b\f\n\r\t\u001f\u00e4\ud83d\ude00"],"b":{}})", true},
        {R"([])", true},
        {R"("")", true},
        {R"({"msgType":1,"msgContent":{"text":"hi"}})", false}, // keys out of order
        {R"({"a":1,"a":2})", false},                            // a repeated key
        {R"({"a":1, "b":2})", false},                           // a blank
        {R"({"a":1.5})", false},                                // a real
        {R"({"a":1e3})", false},
        {R"({"a":01})", false},
        {R"({"a":-0})", false},
        {R"({"a":"\/"})", false}, // an escape the writer does not write
        {R"({"a":"\u0041"})", false},
        {R"({"a":"\u0008"})", false},
        {R"({"a":"\u00E4"})", false},    // upper-case digits
        {R"({"a":"\udc00"})", false},    // half a pair
        {"{\"a\":\"\xc3\xa4\"}", false}, // raw UTF-8
        {R"({"a":1}x)", false},          // text after the value
        {R"({"a":1)", false},
        {"", false},
        {"not json", false},
        {R"({"a\"b":1})", false}, // an escape in a key
    };
    for (const Case &c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(isCompactEscapedJson(text.data(), text.data() + text.size()), c.copied) << text;
        // Only accepted texts are checked further, because a refusal does not mean the text would
        // change: {"a":1.5} comes back unchanged and is still refused.
        if (c.copied) {
            EXPECT_TRUE(writtenBackUnchanged(text)) << text;
        }
    }
}

TEST(JsonText, TheCopyCheckNeverPassesATextThatWouldBeWrittenOtherwise)
{
    std::mt19937 random(20261214);
    int copied = 0;
    for (int i = 0; i < 3000; ++i) {
        const Json::Value value = randomValue(random, 0);
        // The styled form ends even a scalar with a line break, so it can never equal the compact
        // text and the check has to refuse it.
        for (const std::string &text :
             {writeCompactJsonEscaped(value), writeCompactJson(value), value.toStyledString()}) {
            if (isCompactEscapedJson(text.data(), text.data() + text.size())) {
                ++copied;
                ASSERT_TRUE(writtenBackUnchanged(text)) << "value " << i << ": " << text;
            }
        }
        // Whole numbers and ASCII keys written by the writer itself are always copied.
        const std::string own = writeCompactJsonEscaped(value);
        // Texts with a backslash are left out because the check refuses an escape in a key, even
        // one the writer itself makes.
        if (own.find('\\') == std::string::npos && writtenBackUnchanged(own)) {
            EXPECT_TRUE(isCompactEscapedJson(own.data(), own.data() + own.size())) << own;
        }
    }
    // Keeps the test from passing emptily: a check that refused everything would never reach the
    // assertion in the loop. Of the 9000 texts tried, more than 1000 must be accepted.
    EXPECT_GT(copied, 1000);
}

} // namespace
