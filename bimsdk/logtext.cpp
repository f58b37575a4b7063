#include "bimsdk/logtext.h"

#include "bimsdk/jsontext.h"

#include <cstring>

namespace Brevanto::IM {

namespace {

constexpr int kDepth = 3;
constexpr size_t kLongest = 600;
constexpr size_t kLongestId = 64;
constexpr size_t kLongestError = 128;

bool endsWith(const std::string &name, const char *suffix)
{
    const size_t length = std::strlen(suffix);
    return name.size() >= length && name.compare(name.size() - length, length, suffix) == 0;
}

// Members named as secrets (a token, a signature, a key) are left out whatever they hold.
bool secretName(const std::string &name)
{
    static const char *const kSecretParts[] = {"ecret", "oken", "assword", "Sig", "sig", "Key", "key"};
    for (const char *part : kSecretParts)
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

// Names of members that identify a record or count something in it: ids, types, sequences, times, sizes,
// states and codes.
bool identifying(const std::string &name)
{
    static const char *const kNames[] = {"cmd", "command", "total", "ret", "result", "reply", "api", "from", "to"};
    for (const char *known : kNames)
        if (name == known)
            return true;
    static const char *const kSuffixes[] = {
        "Id",    "ID",    "id",   "Type", "type",  "Code",  "code",   "Seq",    "seq",   "Sequence", "Time",   "time",
        "Count", "count", "Size", "size", "State", "state", "Status", "status", "Index", "Num",      "Random", "Mode"};
    for (const char *suffix : kSuffixes)
        if (endsWith(name, suffix))
            return true;
    return false;
}

bool looksLikeId(const std::string &text)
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

std::string scalar(const Json::Value &value)
{
    if (value.isString()) {
        const std::string text = value.asString();
        return looksLikeId(text) ? text : describeText(text);
    }
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    if (value.isIntegral())
        return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
    if (value.isDouble())
        return std::to_string(value.asDouble());
    return "null";
}

// A short error text, with what would break the line made visible.
std::string errorText(const std::string &text)
{
    std::string shown = "\"";
    for (size_t i = 0; i < text.size() && i < kLongestError; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c < 0x20 || c == '"' || c == '\\' ? '?' : static_cast<char>(c);
    }
    if (text.size() > kLongestError)
        shown += "…";
    return shown + "\"";
}

void describe(const Json::Value &value, int depth, std::string &out);

void describeArray(const Json::Value &array, int depth, std::string &out)
{
    out += "[" + std::to_string(array.size());
    if (!array.empty() && depth < kDepth && (array[0].isObject() || array[0].isArray())) {
        std::string first;
        describe(array[0], depth + 1, first);
        if (first != "{}")
            out += " " + first;
    }
    out += "]";
}

void describeObject(const Json::Value &object, int depth, std::string &out)
{
    std::string members;
    for (auto it = object.begin(); it != object.end() && members.size() < kLongest; ++it) {
        const std::string name = it.name();
        const Json::Value &member = *it;
        if (secretName(name))
            continue;
        std::string shown;
        if (member.isArray()) {
            describeArray(member, depth, shown);
        } else if (member.isObject()) {
            if (depth < kDepth)
                describe(member, depth + 1, shown);
            if (shown == "{}")
                shown.clear();
        } else if (name == "error" && member.isString()) {
            if (!member.asString().empty())
                shown = errorText(member.asString());
        } else if (identifying(name)) {
            shown = scalar(member);
        }
        if (shown.empty())
            continue;
        if (!members.empty())
            members += ", ";
        members += name + "=" + shown;
    }
    if (members.size() >= kLongest)
        members += ", …";
    out += "{" + members + "}";
}

void describe(const Json::Value &value, int depth, std::string &out)
{
    if (value.isObject())
        describeObject(value, depth, out);
    else if (value.isArray())
        describeArray(value, depth, out);
    else
        out += scalar(value);
}

} // namespace

std::string describeJson(const Json::Value &value)
{
    std::string out;
    describe(value, 0, out);
    return out;
}

std::string describeJsonText(const char *begin, const char *end)
{
    const size_t length = begin && end > begin ? static_cast<size_t>(end - begin) : 0;
    std::string out = std::to_string(length) + " bytes";
    if (length == 0)
        return out;
    Json::Value value;
    std::string errors;
    // A lone number or word is no record: described, it would show the start of a text.
    if (!readJson(begin, end, value, errors) || !(value.isObject() || value.isArray()))
        return out + ", not JSON";
    return out + " " + describeJson(value);
}

std::string describeText(const std::string &text)
{
    return "<text of " + std::to_string(text.size()) + " bytes>";
}

std::string describePath(const std::string &path)
{
    return "<path of " + std::to_string(path.size()) + " bytes>";
}

} // namespace Brevanto::IM
