/*
 * Builds the short descriptions that log lines carry in place of JSON, texts and paths. JSON text
 * is parsed with readJson and, if it holds an object or array, passed to describeJson, which runs
 * the shared describe template over it through the JsonCppValues accessors. Plain texts and paths
 * are reduced to their byte counts.
 */
#include "bimsdk/logtext.h"

#include "bimsdk/jsontext.h"

#include "platform/logtext/jsondescription.h"
#include "platform/logtext/jsonnumber.h"

namespace Brevanto::IM {

namespace {

struct JsonCppValues
{
    using Value = Json::Value;
    static bool isObject(const Value &value) { return value.isObject(); }
    static bool isArray(const Value &value) { return value.isArray(); }
    static bool isString(const Value &value) { return value.isString(); }
    static std::size_t size(const Value &array) { return array.size(); }
    // Needs a non-empty array: a const jsoncpp array yields null for a missing index, not an
    // error.
    static Value first(const Value &array) { return array[0]; }
    // Stops as soon as f returns false, so the visitor can end the walk early.
    template<class F> static void forEachMember(const Value &object, F f)
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!f(it.name(), *it))
                return;
    }
    static std::string string(const Value &value) { return value.asString(); }
    static std::string scalar(const Value &value)
    {
        if (value.isBool())
            return value.asBool() ? "true" : "false";
        // jsoncpp also counts a real with a whole value as integral, so 3.0 prints as 3. Negative
        // numbers fail isUInt64 and take the signed branch.
        if (value.isIntegral())
            return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
        if (value.isDouble())
            return tivora::platform::jsonnumber::text(value.asDouble());
        return "null";
    }
    static std::string ofText(const std::string &text) { return describeText(text); }
};

} // namespace

std::string describeJson(const Json::Value &value)
{
    return tivora::platform::logtext::describe<JsonCppValues>(value);
}

std::string describeJsonText(const char *begin, const char *end)
{
    // Null or reversed bounds count as length 0, which returns "0 bytes" without calling the
    // reader.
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
