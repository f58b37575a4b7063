/*
 * Turns jsoncpp values into compact text, tells whether a text already has that exact form, and
 * reads text back into values. The writing functions share one recursive writer that appends to a
 * single string; they differ in whether bytes from 0x80 up are copied or escaped. The checker
 * walks a text once without building a value, so a change to the writer's escapes, key order or
 * number form must be mirrored there. Reading uses one jsoncpp reader per thread and turns its
 * exceptions into a false return.
 */
#include "bimsdk/jsontext.h"

#include "bimsdk/enginelog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace Brevanto::IM {

namespace {

// Compact text exactly as jsoncpp's stream writer makes it with no indentation (members in key order, "," and
// ":" without blanks, its escapes), written straight into one string: the stream writer goes through an output
// stream token by token, which costs several times as much.
class CompactWriter
{
public:
    // Keeps a reference and only appends, so out must outlive the writer and whatever it already
    // holds stays in front.
    CompactWriter(std::string &out, bool rawUtf8)
        : m_out(out)
        , m_rawUtf8(rawUtf8)
    {}

    // Appends one value and calls itself for elements and members; the enclosing branch adds the
    // commas and colons. A value built with b=[1,null] and then a=true comes out as
    // {"a":true,"b":[1,null]}, because jsoncpp iterates members in key order.
    void write(const Json::Value &value)
    {
        switch (value.type()) {
        case Json::nullValue:
            m_out += "null";
            break;
        case Json::intValue:
            m_out += std::to_string(value.asLargestInt());
            break;
        case Json::uintValue:
            m_out += std::to_string(value.asLargestUInt());
            break;
        case Json::realValue:
            // jsoncpp's own formatting is needed for identical text: std::to_string would turn 0.5
            // into 0.500000.
            m_out += Json::valueToString(value.asDouble());
            break;
        case Json::stringValue: {
            const char *begin = nullptr;
            const char *end = nullptr;
            // jsoncpp writes nothing at all for a string value without text.
            if (value.getString(&begin, &end))
                quoted(begin, end);
            break;
        }
        case Json::booleanValue:
            m_out += value.asBool() ? "true" : "false";
            break;
        case Json::arrayValue: {
            m_out += '[';
            const Json::ArrayIndex size = value.size();
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (i > 0)
                    m_out += ',';
                write(value[i]);
            }
            m_out += ']';
            break;
        }
        case Json::objectValue: {
            m_out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first)
                    m_out += ',';
                first = false;
                char const *nameEnd = nullptr;
                // Taking both ends of the name keeps a key with a zero byte in it whole.
                char const *name = it.memberName(&nameEnd);
                quoted(name, nameEnd);
                m_out += ':';
                write(*it);
            }
            m_out += '}';
            break;
        }
        }
    }

    void string(const char *begin, const char *end) { quoted(begin, end); }

private:
    void hex(unsigned codepoint)
    {
        static const char digits[] = "0123456789abcdef";
        const char text[6] = {'\\',
                              'u',
                              digits[(codepoint >> 12) & 0xF],
                              digits[(codepoint >> 8) & 0xF],
                              digits[(codepoint >> 4) & 0xF],
                              digits[codepoint & 0xF]};
        m_out.append(text, sizeof text);
    }

    // The code point of the UTF-8 sequence at s, as jsoncpp reads it: s is left on its last byte; a sequence
    // cut short, too long for its value or naming a surrogate gives U+FFFD.
    static unsigned codepoint(const char *&s, const char *end)
    {
        constexpr unsigned kReplacement = 0xFFFD;
        const auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(s[i])); };
        const unsigned first = byte(0);
        if (first < 0x80)
            return first;
        if (first < 0xE0) {
            // A sequence cut short leaves s on its lead byte, so only that byte is replaced and
            // the caller goes on with the next one. A complete one is consumed: C3 A9 gives (0x03
            // << 6) | 0x29 = 0xE9, with s left on A9.
            if (end - s < 2)
                return kReplacement;
            const unsigned value = ((first & 0x1F) << 6) | (byte(1) & 0x3F);
            s += 1;
            return value < 0x80 ? kReplacement : value;
        }
        if (first < 0xF0) {
            if (end - s < 3)
                return kReplacement;
            const unsigned value = ((first & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
            s += 2;
            // UTF-8 must not encode surrogate halves: ED A0 80 works out to 0xD800 and is
            // replaced, with all three bytes consumed.
            if (value >= 0xD800 && value <= 0xDFFF)
                return kReplacement;
            return value < 0x800 ? kReplacement : value;
        }
        if (first < 0xF8) {
            if (end - s < 4)
                return kReplacement;
            const unsigned value =
                ((first & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
            s += 3;
            return value < 0x10000 ? kReplacement : value;
        }
        return kReplacement;
    }

    // Copies text in runs: run marks the first byte not yet written, and plain bytes merely extend
    // it. At a byte that needs an escape, the run before it is flushed, the escape is appended and
    // run restarts behind it. The last run is flushed after the loop, so a text without escapes is
    // copied in a single append.
    void quoted(const char *begin, const char *end)
    {
        m_out += '"';
        const char *run = begin;
        for (const char *c = begin; c != end; ++c) {
            const auto u = static_cast<unsigned char>(*c);
            // With m_rawUtf8 set, bytes from 0x80 up stay in the run and codepoint is not called.
            // 0x7F passes unescaped in both forms.
            if (u >= 0x20 && u != '"' && u != '\\' && (u < 0x80 || m_rawUtf8))
                continue;
            m_out.append(run, static_cast<size_t>(c - run));
            switch (u) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    hex(u);
                } else {
                    // Moves c to the last byte of the sequence, so that the loop's ++c and the new
                    // run both start at the following character.
                    unsigned point = codepoint(c, end);
                    if (point < 0x80) {
                        m_out += static_cast<char>(point);
                    } else if (point < 0x10000) {
                        hex(point);
                    } else {
                        point -= 0x10000;
                        hex(0xD800 + ((point >> 10) & 0x3FF));
                        hex(0xDC00 + (point & 0x3FF));
                    }
                }
            }
            run = c + 1;
        }
        m_out.append(run, static_cast<size_t>(end - run));
        m_out += '"';
    }

    std::string &m_out;
    const bool m_rawUtf8;
};

std::string writeCompact(const Json::Value &value, bool rawUtf8)
{
    std::string out;
    CompactWriter(out, rawUtf8).write(value);
    return out;
}

// Checks that a text is the escaped compact writer's own output. Anything the writer would write differently
// (blanks, other escapes, raw UTF-8, reals, unsorted or repeated keys, text after the value) is refused.
class CompactEscapedCheck
{
public:
    CompactEscapedCheck(const char *begin, const char *end)
        : m_at(begin)
        , m_end(end)
    {}

    // The end test refuses text after a complete value, such as {}{} or a trailing blank. An empty
    // range already fails in value().
    bool whole() { return value(0) && m_at == m_end; }

private:
    // Bounds the recursion of value(). The outermost value has depth 0, so one at depth 200 is
    // still examined and one at 201 makes the whole check fail.
    static constexpr int kMaxDepth = 200;

    // The length is compared first, so memcmp cannot read past m_end. For "truex" this succeeds
    // and the caller refuses the x, which is neither a separator nor the end.
    bool literal(const char *word)
    {
        const size_t size = std::strlen(word);
        if (static_cast<size_t>(m_end - m_at) < size || std::memcmp(m_at, word, size) != 0)
            return false;
        m_at += size;
        return true;
    }

    // Also the landing place for any character that starts no other value: it yields no digits and
    // is refused. "-12" passes, "-0" and "007" do not.
    bool number()
    {
        const char *start = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        const char *digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        const size_t count = static_cast<size_t>(m_at - digits);
        // "0" alone, no leading zeros, no "-0"; 18 digits always fit the writer's 64-bit integers.
        if (count == 0 || count > 18 || (digits[0] == '0' && (count > 1 || digits != start)))
            return false;
        return m_at == m_end || (*m_at != '.' && *m_at != 'e' && *m_at != 'E');
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1; // the writer writes lower-case digits only
    }

    // Moves m_at only on success; on failure value may hold a partial result and must not be used.
    bool unicodeEscape(unsigned &value)
    {
        if (m_end - m_at < 6 || m_at[0] != '\\' || m_at[1] != 'u')
            return false;
        value = 0;
        for (int i = 2; i < 6; ++i) {
            const int digit = hexDigit(m_at[i]);
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        m_at += 6;
        return true;
    }

    // Keys with escapes are refused: their order would have to be judged on the decoded text.
    bool string(bool key)
    {
        if (m_at == m_end || *m_at != '"')
            return false;
        ++m_at;
        while (m_at != m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            // The writer escapes control characters and everything outside ASCII, so such a byte
            // standing raw cannot be its output.
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            // The size test makes m_at[1] readable for the escapes below.
            if (key || m_end - m_at < 2)
                return false;
            const char e = m_at[1];
            if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                m_at += 2;
                continue;
            }
            unsigned point = 0;
            if (!unicodeEscape(point))
                return false;
            const bool shortForm = point == '\b' || point == '\f' || point == '\n' || point == '\r' || point == '\t';
            if (point < 0x20) {
                if (shortForm)
                    return false;
            } else if (point < 0x80) {
                return false;
            } else if (point >= 0xD800 && point <= 0xDBFF) {
                unsigned low = 0;
                if (!unicodeEscape(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
            } else if (point >= 0xDC00 && point <= 0xDFFF) {
                return false; // a low half alone is read as a character the writer replaces
            }
        }
        return false;
    }

    // Consumes one value and leaves m_at just behind it. After a failure m_at is not restored, so
    // every caller has to pass the false on rather than try another reading.
    bool value(int depth)
    {
        if (m_at == m_end || depth > kMaxDepth)
            return false;
        switch (*m_at) {
        case '{': {
            ++m_at;
            // The empty object is handled before the loop, so a brace after a comma, as in
            // {"a":1,}, fails because string() wants a quote there. Arrays work the same way.
            if (m_at != m_end && *m_at == '}') {
                ++m_at;
                return true;
            }
            const char *previous = nullptr;
            size_t previousSize = 0;
            while (true) {
                const char *key = m_at + 1;
                if (!string(true))
                    return false;
                // m_at now stands behind the closing quote, so this counts the bytes between the
                // quotes: 2 for "ab".
                const size_t keySize = static_cast<size_t>(m_at - 1 - key);
                if (previous) {
                    const int order = std::memcmp(previous, key, std::min(previousSize, keySize));
                    // Keys must strictly ascend by bytes, then by length, as jsoncpp orders them.
                    // "a" before "ab" passes, since the shared byte is equal and 1 < 2; "ab"
                    // before "a" or a repeated "a" fails.
                    if (order > 0 || (order == 0 && previousSize >= keySize))
                        return false;
                }
                previous = key;
                previousSize = keySize;
                if (m_at == m_end || *m_at != ':')
                    return false;
                ++m_at;
                if (!value(depth + 1))
                    return false;
                if (m_at != m_end && *m_at == ',') {
                    ++m_at;
                    continue;
                }
                if (m_at != m_end && *m_at == '}') {
                    ++m_at;
                    return true;
                }
                return false;
            }
        }
        case '[': {
            ++m_at;
            if (m_at != m_end && *m_at == ']') {
                ++m_at;
                return true;
            }
            while (true) {
                if (!value(depth + 1))
                    return false;
                if (m_at != m_end && *m_at == ',') {
                    ++m_at;
                    continue;
                }
                if (m_at != m_end && *m_at == ']') {
                    ++m_at;
                    return true;
                }
                return false;
            }
        }
        case '"':
            return string(false);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    const char *m_at;
    const char *m_end;
};

// Building a reader from its settings costs more than reading a short text, so each thread keeps one.
Json::CharReader &threadReader()
{
    // A reader changes its own state while parsing, so keeping it thread_local also spares a lock.
    thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    return *reader;
}

} // namespace

std::string writeCompactJson(const Json::Value &value)
{
    return writeCompact(value, true);
}

std::string writeCompactJsonEscaped(const Json::Value &value)
{
    return writeCompact(value, false);
}

void appendJsonStringEscaped(std::string &out, const std::string &text)
{
    CompactWriter(out, false).string(text.data(), text.data() + text.size());
}

bool isCompactEscapedJson(const char *begin, const char *end)
{
    return CompactEscapedCheck(begin, end).whole();
}

bool readJson(const char *begin, const char *end, Json::Value &value, std::string &errors)
{
    try {
        return threadReader().parse(begin, end, &value, &errors);
    } catch (const std::exception &e) {
        // The reader throws instead of failing for some input, such as values nested deeper than it allows.
        errors = e.what();
        BIMLOG_ERROR("readJson: text of %zu bytes cannot be read: %s", static_cast<size_t>(end - begin), e.what());
        // A throw can leave the value partly filled, so it is reset to null. When parse merely
        // returns false, value stays as the reader left it.
        value = Json::Value();
        return false;
    }
}

} // namespace Brevanto::IM
