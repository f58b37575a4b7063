#pragma once

// A JSON record as a log line may show it: every member whose name is an id or a number of the record (msgId, toId,
// msgType, code, msgSequence, fileSize, …) with its value when that is a number or looks like an id, the size of
// every array and the short "error" text of an answer; nested objects and the first element of an array the same
// way, a few levels deep. Texts, names, paths, URLs and members named as secrets are left out. Example:
// {msgId=m1, toId=u2, msgBody=[1 {msgType=1}]}
//
// The walk is written once over an adapter for the JSON values at hand:
//   struct Adapter {
//       using Value = …;
//       static bool isObject(const Value &), isArray(const Value &), isString(const Value &);
//       static std::size_t size(const Value &array);
//       static Value first(const Value &array);               // the array's first element
//       template <class F> static void forEachMember(const Value &object, F f);  // f(std::string name, Value member)
//                                                             // returns false to stop
//       static std::string string(const Value &);             // a string's UTF-8 text
//       static std::string scalar(const Value &);             // a number, a bool or null as text
//       static std::string ofText(const std::string &utf8);   // a text that is no id, by its length
//   };

#include <cstddef>
#include <string>
#include <string_view>

namespace tivora::platform::logtext {

constexpr int kDepth = 3;
constexpr std::size_t kLongest = 600;
constexpr std::size_t kLongestId = 64;
constexpr std::size_t kLongestError = 128;

// Members named as secrets (a token, a signature, a key) are left out whatever they hold.
inline bool secretName(std::string_view name)
{
    for (const char *part : {"ecret", "oken", "assword", "Sig", "sig", "Key", "key"})
        if (name.find(part) != std::string_view::npos)
            return true;
    return false;
}

// Names of members that identify a record or count something in it: ids, types, sequences, times, sizes,
// states and codes.
inline bool identifying(std::string_view name)
{
    for (const char *known : {"cmd", "command", "total", "ret", "result", "reply", "api", "from", "to"})
        if (name == known)
            return true;
    for (std::string_view suffix : {"Id",    "ID",       "id",     "Type",   "type",  "Code",  "code",   "Seq",
                                    "seq",   "Sequence", "Time",   "time",   "Count", "count", "Size",   "size",
                                    "State", "state",    "Status", "status", "Index", "Num",   "Random", "Mode"})
        if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return true;
    return false;
}

inline bool looksLikeId(std::string_view text)
{
    if (text.empty() || text.size() > kLongestId)
        return false;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.' || c == ':' || c == '@';
        if (!plain)
            return false;
    }
    return true;
}

// A short error text, with what would break the line made visible; cut at a character's start.
inline std::string errorText(std::string_view text)
{
    std::size_t length = text.size();
    if (length > kLongestError) {
        length = kLongestError;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::string shown = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c < 0x20 || c == '"' || c == '\\' ? '?' : static_cast<char>(c);
    }
    if (length < text.size())
        shown += "…";
    return shown + "\"";
}

template<class Adapter> class Describer
{
public:
    using Value = typename Adapter::Value;

    static void describe(const Value &value, int depth, std::string &out)
    {
        if (Adapter::isObject(value))
            describeObject(value, depth, out);
        else if (Adapter::isArray(value))
            describeArray(value, depth, out);
        else
            out += scalar(value);
    }

private:
    static std::string scalar(const Value &value)
    {
        if (!Adapter::isString(value))
            return Adapter::scalar(value);
        const std::string text = Adapter::string(value);
        return looksLikeId(text) ? text : Adapter::ofText(text);
    }

    static void describeArray(const Value &array, int depth, std::string &out)
    {
        const std::size_t size = Adapter::size(array);
        out += "[" + std::to_string(size);
        if (size > 0 && depth < kDepth) {
            const Value first = Adapter::first(array);
            if (Adapter::isObject(first) || Adapter::isArray(first)) {
                std::string shown;
                describe(first, depth + 1, shown);
                if (shown != "{}")
                    out += " " + shown;
            }
        }
        out += "]";
    }

    static void describeObject(const Value &object, int depth, std::string &out)
    {
        std::string members;
        Adapter::forEachMember(object, [&](const std::string &name, const Value &member) {
            if (members.size() >= kLongest)
                return false;
            if (secretName(name))
                return true;
            std::string shown;
            if (Adapter::isArray(member)) {
                describeArray(member, depth, shown);
            } else if (Adapter::isObject(member)) {
                if (depth < kDepth)
                    describe(member, depth + 1, shown);
                if (shown == "{}")
                    shown.clear();
            } else if (name == "error" && Adapter::isString(member)) {
                const std::string text = Adapter::string(member);
                if (!text.empty())
                    shown = errorText(text);
            } else if (identifying(name)) {
                shown = scalar(member);
            }
            if (shown.empty())
                return true;
            if (!members.empty())
                members += ", ";
            members += name + "=" + shown;
            return true;
        });
        if (members.size() >= kLongest)
            members += ", …";
        out += "{" + members + "}";
    }
};

template<class Adapter> std::string describe(const typename Adapter::Value &value)
{
    std::string out;
    Describer<Adapter>::describe(value, 0, out);
    return out;
}

} // namespace tivora::platform::logtext
